// Windowed.cpp - the session in a window: the window as the loop's front
// end, the camera's shake, the desktop loop and the screenshot run.
#include "app/Windowed.h"

#include "app/Outputs.h"
#include "platform/SceneObject.h"
#include "platform/Visuals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <ostream>

namespace zo::app {

namespace {

namespace fs = std::filesystem;

constexpr float kShakeTime = 0.15f;  // seconds a vibration shakes the camera
constexpr float kShakeSize = 0.12f;  // world units at the start of a shake

// A path as one shell word.
std::string shellWord(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Plays the replay off screen and writes a picture for every 1/60 s of
// game time: a long frame of the recording shows in several pictures, a
// short one may show in none.
bool playVideo(WindowedGame& app, const std::string& target, std::ostream& out, std::ostream& err) {
    const bool mp4 = target.size() > 4 && target.compare(target.size() - 4, 4, ".mp4") == 0;
    const fs::path folder = mp4 ? fs::path(target.substr(0, target.size() - 4) + "-frames") : fs::path(target);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        err << "zo-game: --video: cannot make the folder " << folder.string() << "\n";
        return false;
    }
    const std::uint64_t frames = app.session().replayFrames().value_or(0);
    std::uint64_t pictures = 0;
    std::string error;
    char name[32];
    for (bool more = true; more;) {
        more = app.frame();
        const double t = app.session().stats().simulated;
        while (static_cast<double>(pictures) / 60.0 <= t + 1e-9) {
            std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(pictures));
            if (!app.saveScreenshot((folder / name).string(), &error)) {
                err << "\nzo-game: " << error << "\n";
                return false;
            }
            ++pictures;
            if (pictures % 60 == 0)
                err << "\rzo-game: video: " << pictures << " pictures, game frame " << app.session().stats().frames
                    << " of " << frames << std::flush;
        }
    }
    err << "\rzo-game: video: " << pictures << " pictures of " << frames << " game frames in " << folder.string()
        << "\n";
    const std::string mp4Out = mp4 ? target : (folder / "replay.mp4").string();
    out << "ffmpeg -framerate 60 -i " << shellWord((folder / "frame-%06d.png").string())
        << " -c:v libx264 -pix_fmt yuv420p " << shellWord(mp4Out) << "\n";
    if (!out.flush()) {
        err << "zo-game: cannot write to standard output\n";
        return false;
    }
    return true;
}

// The window's threads (the fonts, the sounds, the driver's) allocate
// little once it runs: one heap for all of them, and large blocks always
// given back to the system, keep what start-up let go of from staying
// resident (0.8 MiB of the window's peak). Before any thread starts.
void limitHeaps() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace

std::unique_ptr<WindowedGame> WindowedGame::open(const Options& o, const char* argv0, const desktop::WindowConfig& config,
                                                 std::string* error, const StoreOpener& openStore) {
    std::unique_ptr<WindowedGame> g(new WindowedGame());
    desktop::WindowConfig c = config;
    c.mute = o.mute;
    c.recordAudio = o.recordAudio;
    if (!c.openPrefs && c.prefsFolder.empty()) c.prefsFolder = findDataDir(o);
    // Runs as the window starts, on the thread that plays the game.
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
    g->playback_.on = o.replay;
    if (!c.offscreen && !o.replay) {
        // A player closes an ad; screenshots and tests let it close by itself.
        // A replay closes them as its game did.
        rt.simulatedAds().setAutoClose(false);
    }
    g->session_->device().onVibrate = [w = g.get()](std::int64_t ms) {
        w->window_->rumble(ms);
        w->shakeLeft_ = kShakeTime;
    };
    // Off screen a replay stops at its end; in the window it stays on its last picture.
    const std::optional<std::uint64_t> limit =
        o.replay && c.offscreen ? o.frames.value_or(g->session_->replayFrames().value_or(0)) : o.frames;
    g->loop_ = std::make_unique<Loop>(*g->session_, *g, limit);
    if (o.replay) g->showPlayback();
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

bool WindowedGame::readInput(engine::InputState& in, const LoopKeys& loopKeys) {
    if (!playback_.on) return window_->readInput(in, loopKeys);
    scratch_.beginFrame();
    return window_->readInput(scratch_, [this](std::string_view key) { return playbackKey(key); });
}

void WindowedGame::present(engine::Runtime& rt, float dt) {
    if (desktop::Audio* audio = window_->audio()) {
        sound_.beforeListen(rt, audio->prefs());
        window_->listen(rt, sound_.heard());
        sound_.afterListen(audio->prefs());
    }
    updateShake(rt, dt);
    if (!drawSkipped_) window_->draw(rt);
}

bool WindowedGame::playbackKey(std::string_view key) {
    if (key == "Space") playback_.paused = !playback_.paused;
    else if (key == "Right" || key == ".") playback_.paused = playback_.step = true;
    else if (key == "Tab") playback_.speed = playback_.speed >= 4 ? 1 : playback_.speed * 2;
    else if (key == "1" || key == "2" || key == "4") playback_.speed = key[0] - '0';
    else return false;
    return true;
}

void WindowedGame::showPlayback() {
    if (window_->offscreen()) return;  // a video shows the game alone
    const std::uint64_t end = session_->replayFrames().value_or(0);
    window_->setBanner("replay " + std::to_string(playback_.speed) + "x  frame " +
                       std::to_string(session_->stats().frames) + " / " + std::to_string(end) +
                       (playback_.ended ? "  (end)" : playback_.paused ? "  (paused)" : "") +
                       "\nSpace: pause   Right: one frame   Tab: speed   F1: inspector");
}

bool WindowedGame::playbackFrame() {
    const std::uint64_t end = session_->replayFrames().value_or(0);
    int runs = playback_.paused ? (playback_.step ? 1 : 0) : playback_.speed;
    playback_.step = false;
    if (runs == 0 || session_->stats().frames >= end) {
        // Paused, or over: the picture stays and the keys still work.
        window_->beginFrame();
        if (!readInput(runtime().inputState(), {})) return false;
        showPlayback();
        window_->draw(runtime());
        return true;
    }
    for (int i = 0; i < runs; ++i) {
        drawSkipped_ = i + 1 < runs && session_->stats().frames + 1 < end;
        if (!drawSkipped_) showPlayback();
        const bool more = loop_->frame();
        drawSkipped_ = false;
        if (!more) return false;
        if (session_->stats().frames >= end) break;
    }
    if (session_->stats().frames >= end && !playback_.ended) {
        playback_.ended = true;
        playback_.paused = true;
        if (window_->offscreen()) return false;  // nobody watches the end
    }
    return true;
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
    limitHeaps();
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
    const bool video = !o.video.empty();
    if (video) {
        config.offscreen = true;
        config.fixedStep = 1.0f / 60.0f;  // the replay's own steps play the game
    }
    // Every game played in the window is kept as a replay.
    if (!shot && !video && !o.replay) o.keepReplays = true;
    if (o.frames && *o.frames == 0) return 0;
    std::string error;
    auto app = WindowedGame::open(o, argv0, config, &error);
    if (!app) {
        err << "zo-game: " << error << "\n";
        return 1;
    }
    app->session().warnTo(&err);
    int code = 0;
    if (video) {
        if (!playVideo(*app, o.video, out, err)) code = 1;
    } else {
        while (app->frame()) app->pace();
    }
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
