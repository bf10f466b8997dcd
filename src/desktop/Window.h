// Window.h - the window (and the page's canvas): SDL events turned into the
// game's Input, the world drawn (the 3D scene, the UI, the ad overlay, the F1
// inspector), sound from what the game did, frames paced to the display.
//
// It knows nothing of the loop that drives it nor of the session behind the
// world: app/ calls beginFrame(), readInput(), listen() and draw() once a
// frame, then pace() between frames. Nothing here blocks but pace().
#pragma once

#include "desktop/Audio.h"
#include "desktop/Font.h"
#include "desktop/InputMap.h"
#include "desktop/Inspector.h"
#include "desktop/Renderer.h"
#include "desktop/UiDraw.h"
#include "engine/UiLayout.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct SDL_Window;
struct ImFontAtlas;

namespace zo::desktop {

struct WindowConfig {
    // Draws into a hidden window's off-screen framebuffer of exactly
    // width x height: screenshots, tests and benchmarks, whatever the display.
    bool offscreen = false;
    int width = 720;
    int height = 1280;
    float fixedStep = 0.0f;  // > 0: every frame advances exactly this much (no wall clock)
    bool mute = false;       // no sound at all
    std::string recordAudio;  // a WAV file the sound of each frame is written to
    // Where the front end's preferences are kept: openPrefs, else a file in prefsFolder.
    std::function<std::unique_ptr<engine::RecordMedium>()> openPrefs;
    std::string prefsFolder;
    std::string prefsName = "preferences.json";
};

// What the window needs of the game it shows.
struct WindowGame {
    engine::LogState* log = nullptr;  // where the window's troubles and notes go; kept for the inspector
    bool mouseIsTouch = false;  // phones: the mouse acts as the first finger
};

// Opens the game, on the thread that will play it, before the window is
// made: nullopt and a one-line reason on failure.
using GameOpener = std::function<std::optional<WindowGame>(std::string* error)>;

// Keys taken from the game: true when the key is the caller's.
using KeyFilter = std::function<bool(std::string_view key)>;

// What a frame begins with.
struct WindowFrame {
    float dt = 0.0f;  // seconds this frame advances: fixed, or the wall clock's
    int width = 0;    // the drawable in pixels
    int height = 0;
};

class Window {
public:
    // Opens the game, then the window; nullptr and a one-line reason on failure.
    static std::unique_ptr<Window> open(const WindowConfig& config, const GameOpener& openGame, std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowFrame beginFrame();
    // The events since the last frame into in; the keys taken (their presses
    // and releases) stay out. False once the window was closed.
    bool readInput(engine::InputState& in, const KeyFilter& taken);
    // The sound of what the game did this frame: the world as the frame left
    // it and what the app heard in it.
    void listen(const engine::Runtime& rt, const Heard& heard);
    // Draws the world as the frame left it and shows it. A read-only view:
    // only the inspector, asked by the developer, edits a field.
    void draw(const engine::Runtime& rt);
    // Waits for the next frame's slot when vsync does not pace us.
    void pace();
    // A note drawn at the top left over everything ("" none): the replay's state.
    void setBanner(std::string text) { banner_ = std::move(text); }
    // Rumbles the connected gamepads.
    void rumble(std::int64_t milliseconds) { input_.rumble(milliseconds); }
    // Ends the sound (the recording is finished).
    void close();
    // The last frame drawn off screen as PNG; false and a reason when there is none.
    bool screenshotPng(std::string* png, std::string* error);

    // The screen size in pixels (the Runtime's screen).
    glm::vec2 screen() const { return screen_; }
    // A point of the screen (pixels, origin bottom-left) in SDL window coordinates.
    glm::vec2 toWindow(glm::vec2 screenPoint) const;
    // The UI as the last frame laid it out.
    const engine::UiLayout& layout() const { return drawLayout_; }
    const RenderStats& renderStats() const { return renderer_->stats(); }
    std::uint32_t windowId() const;
    bool vsync() const { return vsync_; }
    bool offscreen() const { return config_.offscreen; }
    Inspector& inspector() { return inspector_; }
    // The sound; nullptr when it could not start.
    Audio* audio() { return audio_.get(); }

private:
    using Clock = std::chrono::steady_clock;
    Window() = default;
    bool init(const WindowConfig& config, const GameOpener& openGame, std::string* error);
    void loadFonts();
    void finishFonts();
    glm::vec2 windowSize() const;

    WindowConfig config_;
    engine::LogState* log_ = nullptr;  // the game's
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
    std::vector<std::string> takenHeld_;  // keys taken from the game: their releases are not its either
    bool closed_ = false;
    bool vsync_ = false;
    std::uint64_t frames_ = 0;
    Clock::time_point last_{}, next_{}, lastPace_{};
    int fastFrames_ = 0;  // frames that came quicker than vsync allows
    float dt_ = 0.0f;
    std::string banner_;
};

}  // namespace zo::desktop
