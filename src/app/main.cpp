// zo-game: the game's entry point. Windowed where a display is there,
// headless otherwise (or with --headless).
#include "app/Headless.h"
#include "app/Options.h"
#include "app/Replay.h"
#include "app/Report.h"

#include <cstdlib>
#include <iostream>

#ifdef ZO_HAVE_DESKTOP
#include "app/Windowed.h"
#endif

int main(int argc, char** argv) {
    zo::app::Options o;
    if (auto code = zo::app::parseOptions(argc, argv, &o, std::cout, std::cerr)) return *code;
    if (!o.report.empty()) return zo::app::runReport(o, argv[0], std::cout, std::cerr);
    if (o.listReplays) return zo::app::listReplays(zo::app::replayFolder(o), std::cout, std::cerr);
    if (!o.headless) {
#ifdef ZO_HAVE_DESKTOP
        const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        if (display) return zo::app::runWindowed(o, argv[0], std::cout, std::cerr);
        const char* why = "no display found";
#else
        const char* why = "built without a window";
#endif
        if (!o.screenshot.empty()) {
            std::cerr << "zo-game: --screenshot needs a display (" << why << ")\n";
            return 2;
        }
        // Nobody can play without a window: let the autopilot show the game.
        if (o.input.empty()) o.autopilot = true;
        std::cerr << "zo-game: " << why << "; running headless" << (o.autopilot ? " with the autopilot" : "")
                  << " (see --help)\n";
    }
    return zo::app::runHeadless(o, argv[0], std::cout, std::cerr);
}
