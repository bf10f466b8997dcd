// zo-game: the game's entry point. Windowed where a display is there,
// headless otherwise (or with --headless).
#include "app/Headless.h"
#include "app/Options.h"

#include <cstdlib>
#include <iostream>

#ifdef ZO_HAVE_DESKTOP
#include "desktop/Windowed.h"
#endif

int main(int argc, char** argv) {
    zo::app::Options o;
    if (auto code = zo::app::parseOptions(argc, argv, &o, std::cout, std::cerr)) return *code;
#ifdef ZO_HAVE_DESKTOP
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!o.headless && display) return zo::desktop::runWindowed(o, argv[0], std::cout, std::cerr);
    if (!o.headless) std::cerr << "zo-game: no display found; running headless (see --help)\n";
#else
    if (!o.headless) std::cerr << "zo-game: built without a window; running headless\n";
#endif
    if (!o.screenshot.empty()) {
        std::cerr << "zo-game: --screenshot needs a display\n";
        return 2;
    }
    return zo::app::runHeadless(o, argv[0], std::cout, std::cerr);
}
