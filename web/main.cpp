// main.cpp - the page: one App, advanced by the browser's animation frame.
#include "app/Options.h"
#include "desktop/App.h"

#include <emscripten/emscripten.h>

#include <iostream>
#include <memory>

namespace {

void step(void* p) {
    auto* app = static_cast<zo::desktop::App*>(p);
    if (app->frame()) return;
    app->close();
    emscripten_cancel_main_loop();
    delete app;
}

}  // namespace

int main(int argc, char** argv) {
    zo::app::Options o;
    if (auto code = zo::app::parseOptions(argc, argv, &o, std::cout, std::cerr)) return *code;
    // Packed with the page by --preload-file.
    if (o.assets.empty()) o.assets = "/assets";
    std::string error;
    std::unique_ptr<zo::desktop::App> app = zo::desktop::App::open(o, argv[0], zo::desktop::AppConfig{}, &error);
    if (!app) {
        std::cerr << "zo-game: " << error << "\n";
        return 1;
    }
    // 0: the browser's own frame rate (requestAnimationFrame); never returns.
    emscripten_set_main_loop_arg(step, app.release(), 0, 1);
    return 0;
}
