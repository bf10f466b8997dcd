// Windowed.cpp - the desktop loop and the screenshot run.
#include "desktop/Windowed.h"

#include "app/Outputs.h"
#include "desktop/App.h"

#include <nlohmann/json.hpp>
#include <ostream>

namespace zo::desktop {

int runWindowed(const app::Options& options, const char* argv0, std::ostream& out, std::ostream& err) {
    app::Options o = options;
    AppConfig config;
    const bool shot = !o.screenshot.empty();
    if (shot) {
        // Must come before the general zero-frame exit below, which returns 0: a screenshot run
        // with no frames has no picture to save, so it ends with 2 instead.
        if (o.frames && *o.frames == 0) {
            err << "zo-game: --screenshot needs at least one frame\n";
            return 2;
        }
        config.offscreen = true;
        config.fixedStep = 1.0f / 60.0f;
        // 60 frames of 1/60 s make one second of game time before the picture is taken.
        if (!o.frames) o.frames = 60;
    }
    // A recording is in step with the frames, so frames are fixed and run flat out.
    if (!o.recordAudio.empty()) config.fixedStep = 1.0f / 60.0f;
    if (o.frames && *o.frames == 0) return 0;
    std::string error;
    auto app = App::open(o, argv0, config, &error);
    if (!app) {
        err << "zo-game: " << error << "\n";
        return 1;
    }
    app->session().warnTo(&err);
    while (app->frame()) app->pace();
    int code = 0;
    // A script failure only sets the exit code; the screenshot and summary below are still
    // written.
    if (app->session().scriptFailures() > 0) {
        err << "zo-game: " << app->session().scriptProblem() << "\n";
        code = 1;
    }
    if (shot) {
        if (app->saveScreenshot(o.screenshot, &error)) {
            // The flush forces the text out here, so a failed write shows in the stream state and
            // changes the exit code.
            if (!(out << "zo-game: wrote " << o.screenshot << "\n" << std::flush)) {
                err << "zo-game: cannot write to standard output\n";
                code = 1;
            }
        } else {
            err << "zo-game: " << error << "\n";
            code = 1;
        }
    }
    // Closing comes after the screenshot, but the session outlives it: its summary is read below.
    app->close();
    if (!o.summary.empty()) {
        nlohmann::ordered_json j;
        for (auto& [k, v] : app->session().summary()) j[k] = v;
        if (!app::writeFile(o.summary, j.dump(2) + "\n", &error)) {
            err << "zo-game: cannot write the summary to " << o.summary << " (" << error << ")\n";
            code = 1;
        }
    }
    return code;
}

}  // namespace zo::desktop
