// Windowed.cpp - the session in a window: the window as the loop's front
// end, the camera's shake, the desktop loop and the screenshot run.
#include "app/Windowed.h"

#include "app/Outputs.h"
#include "platform/SceneObject.h"
#include "platform/Visuals.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

namespace zo::app {

namespace {
constexpr float kShakeTime = 0.15f;  // seconds a vibration shakes the camera
constexpr float kShakeSize = 0.12f;  // world units at the start of a shake
}  // namespace

std::unique_ptr<WindowedGame> WindowedGame::open(const Options& o, const char* argv0, const desktop::WindowConfig& config,
                                                 std::string* error, const StoreOpener& openStore) {
    std::unique_ptr<WindowedGame> g(new WindowedGame());
    desktop::WindowConfig c = config;
    c.mute = o.mute;
    c.recordAudio = o.recordAudio;
    if (!c.openPrefs && c.prefsFolder.empty()) c.prefsFolder = findDataDir(o);
    // Runs while the window starts, maybe on a thread of its own: it may
    // touch nothing but the session it makes.
    auto openGame = [&](std::string* why) -> std::optional<desktop::WindowGame> {
        g->session_ = Session::open(o, argv0, why, openStore);
        if (!g->session_) return std::nullopt;
        engine::Runtime& rt = g->session_->runtime();
        rt.log().setKeep(400);  // the inspector's log
        const PlatformKind platform = g->session_->device().platform();
        return desktop::WindowGame{&rt.log(), platform == PlatformKind::Android || platform == PlatformKind::IPhone};
    };
    g->window_ = desktop::Window::open(c, openGame, error);
    if (!g->window_) return nullptr;
    engine::Runtime& rt = g->runtime();
    if (!c.offscreen) {
        // A player closes an ad; screenshots and tests let it close by itself.
        rt.simulatedAds().setAutoClose(false);
    }
    g->session_->device().onVibrate = [w = g.get()](std::int64_t ms) {
        w->window_->rumble(ms);
        w->shakeLeft_ = kShakeTime;
    };
    g->loop_ = std::make_unique<Loop>(*g->session_, *g, o.frames);
    return g;
}

WindowedGame::~WindowedGame() {
    if (session_) session_->device().onVibrate = nullptr;
    loop_.reset();
    window_.reset();  // the window before the session whose log it writes to
}

FrameStart WindowedGame::beginFrame() {
    const desktop::WindowFrame f = window_->beginFrame();
    return {f.dt, Screen{f.width, f.height}};
}

bool WindowedGame::readInput(Input& in, const LoopKeys& loopKeys) { return window_->readInput(in, loopKeys); }

void WindowedGame::present(engine::Runtime& rt, float dt) {
    window_->listen(rt);
    updateShake(rt, dt);
    window_->draw(rt);
}

void WindowedGame::updateShake(engine::Runtime& rt, float dt) {
    Camera* cam = rt.mainCamera();
    if (shakeLeft_ > 0.0f) {
        shakeLeft_ = std::max(0.0f, shakeLeft_ - dt);
        const float k = shakeLeft_ / kShakeTime * kShakeSize;
        const auto t = static_cast<float>(rt.time().time);
        if (cam) cam->shake = (cam->object().right() * std::sin(t * 97.0f) + cam->object().up() * std::cos(t * 71.0f) * 0.7f) * k;
        shaking_ = true;
    } else if (shaking_) {
        if (cam) cam->shake = glm::vec3(0.0f);
        shaking_ = false;
    }
}

void WindowedGame::close() {
    if (closed_) return;
    closed_ = true;
    session_->close();
    window_->close();
}

bool WindowedGame::saveScreenshot(const std::string& file, std::string* error) {
    std::string png, why;
    if (!window_->screenshotPng(&png, error)) return false;
    if (!writeFile(file, png, &why)) {
        *error = "cannot write " + file + " (" + why + ")";
        return false;
    }
    return true;
}

int runWindowed(const Options& options, const char* argv0, std::ostream& out, std::ostream& err) {
    Options o = options;
    desktop::WindowConfig config;
    const bool shot = !o.screenshot.empty();
    if (shot) {
        if (o.frames && *o.frames == 0) {
            err << "zo-game: --screenshot needs at least one frame\n";
            return 2;
        }
        config.offscreen = true;
        config.fixedStep = 1.0f / 60.0f;
        if (!o.frames) o.frames = 60;
    }
    // A recording is in step with the frames, so frames are fixed and run flat out.
    if (!o.recordAudio.empty()) config.fixedStep = 1.0f / 60.0f;
    if (o.frames && *o.frames == 0) return 0;
    std::string error;
    auto app = WindowedGame::open(o, argv0, config, &error);
    if (!app) {
        err << "zo-game: " << error << "\n";
        return 1;
    }
    app->session().warnTo(&err);
    while (app->frame()) app->pace();
    int code = 0;
    if (app->session().scriptFailures() > 0) {
        err << "zo-game: " << app->session().scriptProblem() << "\n";
        code = 1;
    }
    if (shot) {
        if (app->saveScreenshot(o.screenshot, &error)) {
            if (!(out << "zo-game: wrote " << o.screenshot << "\n" << std::flush)) {
                err << "zo-game: cannot write to standard output\n";
                code = 1;
            }
        } else {
            err << "zo-game: " << error << "\n";
            code = 1;
        }
    }
    app->close();
    if (!o.summary.empty()) {
        nlohmann::ordered_json j;
        for (auto& [k, v] : app->session().summary()) j[k] = v;
        if (!writeFile(o.summary, j.dump(2) + "\n", &error)) {
            err << "zo-game: cannot write the summary to " << o.summary << " (" << error << ")\n";
            code = 1;
        }
    }
    return code;
}

}  // namespace zo::app
