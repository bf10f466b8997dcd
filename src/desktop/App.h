// App.h - one windowed game: window, GL context, session, renderer, UI and
// inspector, advanced one frame at a time.
//
// frame() never blocks, so a browser can call it from its animation frame;
// the desktop loop calls frame() then pace() in a while loop.
#pragma once

#include "app/Loop.h"
#include "app/Options.h"
#include "app/Session.h"
#include "desktop/Audio.h"
#include "desktop/Font.h"
#include "desktop/InputMap.h"
#include "desktop/Inspector.h"
#include "desktop/Renderer.h"
#include "desktop/UiDraw.h"
#include "engine/UiLayout.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct SDL_Window;
struct ImFontAtlas;

namespace zo::desktop {

struct AppConfig {
    // Draws into a hidden window's off-screen framebuffer of exactly
    // width x height: screenshots, tests and benchmarks, whatever the display.
    bool offscreen = false;
    int width = 720;
    int height = 1280;
    float fixedStep = 0.0f;  // > 0: every frame advances exactly this much (no wall clock)
    app::StoreOpener openStore;  // empty: the settings file in the data folder
    // Where the front end's preferences are kept; empty: a file in the data folder.
    std::function<std::unique_ptr<engine::RecordMedium>()> openPrefs;
    std::string prefsName = "preferences.json";
};

class App final : public app::FrontEnd {
public:
    // Opens the window and the session; nullptr and a one-line reason on failure.
    static std::unique_ptr<App> open(const app::Options& o, const char* argv0, const AppConfig& config, std::string* error);
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // One frame: events, the game's frame, drawing. False once the game
    // should stop (window closed, the game quit, --frames reached).
    bool frame();
    // Waits for the next frame's slot when vsync does not pace us.
    void pace();
    // Saves the stored settings (a clean exit).
    void close();
    // Writes the last frame drawn off screen as PNG; false and a reason on failure.
    bool saveScreenshot(const std::string& file, std::string* error);

    app::Session& session() { return *session_; }
    app::Loop& loop() { return *loop_; }
    engine::Runtime& runtime() { return session_->runtime(); }
    // The screen size in pixels (the Runtime's screen).
    glm::vec2 screen() const { return screen_; }
    // A point of the screen (pixels, origin bottom-left) in SDL window coordinates.
    glm::vec2 toWindow(glm::vec2 screenPoint) const;
    // The UI as the last frame laid it out.
    const engine::UiLayout& layout() const { return drawLayout_; }
    const RenderStats& renderStats() const { return renderer_->stats(); }
    std::uint32_t windowId() const;
    bool vsync() const { return vsync_; }
    Inspector& inspector() { return inspector_; }
    // The sound; nullptr when it could not start.
    Audio* audio() { return audio_.get(); }

private:
    using Clock = std::chrono::steady_clock;
    App() = default;
    bool init(const app::Options& o, const char* argv0, const AppConfig& config, std::string* error);
    void loadFonts();
    void finishFonts();
    app::FrameStart beginFrame() override;
    bool readInput(Input& in, const app::LoopKeys& loopKeys) override;
    void present(engine::Runtime& rt, float dt) override;
    void updateShake(float dt);
    void draw();
    glm::vec2 windowSize() const;

    AppConfig config_;
    std::unique_ptr<app::Session> session_;
    std::unique_ptr<app::Loop> loop_;
    SDL_Window* window_ = nullptr;
    void* gl_ = nullptr;
    bool sdlUp_ = false, imguiUp_ = false;
    unsigned fbo_ = 0, colour_ = 0, depth_ = 0;
    glm::vec2 screen_{0.0f};
    SdfFont labelFont_;                 // its face's bytes also feed uiFonts_
    std::unique_ptr<ImFontAtlas> uiFonts_;  // Dear ImGui's, made before its context
    std::thread fontLoader_;
    std::vector<std::string> fontTrouble_;  // what loadFonts() could not do, for the log
    std::unique_ptr<Renderer> renderer_;  // GL objects: released before the context
    UiDraw uiDraw_;
    engine::UiLayout drawLayout_;
    InputMap input_;
    Inspector inspector_;
    std::unique_ptr<Audio> audio_;
    FrameFigures figures_;
    Clock::time_point frameStart_{};
    std::vector<std::string> loopKeysHeld_;  // taken by the loop: their releases are the loop's too
    bool closed_ = false;
    bool vsync_ = false;
    std::uint64_t frames_ = 0;
    Clock::time_point last_{}, next_{}, lastPace_{};
    int fastFrames_ = 0;  // frames that came quicker than vsync allows
    float dt_ = 0.0f;
    float shakeLeft_ = 0.0f;
    bool shaking_ = false;
};

}  // namespace zo::desktop
