// Windowed.h - the game in a window (or the page's canvas): a session, the
// window as its front end, and the one loop between them.
#pragma once

#include "app/Loop.h"
#include "app/Options.h"
#include "app/Session.h"
#include "app/SoundWiring.h"
#include "desktop/Window.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace zo::app {

class WindowedGame final : public FrontEnd {
public:
    // Opens the window and the session; nullptr and a one-line reason on
    // failure. The options fill in the window's sound and where its
    // preferences are kept (unless config names a place).
    static std::unique_ptr<WindowedGame> open(const Options& o, const char* argv0, const desktop::WindowConfig& config,
                                              std::string* error, const StoreOpener& openStore = {});
    ~WindowedGame() override;
    WindowedGame(const WindowedGame&) = delete;
    WindowedGame& operator=(const WindowedGame&) = delete;

    // One frame (Loop::frame()); never blocks. False once the game should stop.
    // A replay runs 1, 2 or 4 of the game's frames a drawn one, or none while paused.
    bool frame() { return playback_.on ? playbackFrame() : loop_->frame(); }
    // Waits for the next frame's slot (the desktop; the page's browser paces itself).
    void pace() { window_->pace(); }
    // Saves the stored settings and ends the sound (a clean exit).
    void close();
    // Writes the last frame drawn off screen as PNG; false and a reason on failure.
    bool saveScreenshot(const std::string& file, std::string* error);

    Session& session() { return *session_; }
    engine::Runtime& runtime() { return session_->runtime(); }
    desktop::Window& window() { return *window_; }
    Loop& loop() { return *loop_; }

    // Playing a replay: the window's events steer it (Space pauses, the
    // right arrow or "." runs one frame, Tab goes 1x, 2x, 4x; 1, 2 and 4
    // pick a speed) and never reach the game.
    struct Playback {
        bool on = false;
        int speed = 1;
        bool paused = false;
        bool step = false;  // paused: run one frame
        bool ended = false;
    };
    const Playback& playback() const { return playback_; }

private:
    WindowedGame() = default;
    FrameStart beginFrame() override;
    bool readInput(engine::InputState& in, const LoopKeys& loopKeys) override;
    void present(engine::Runtime& rt, float dt) override;
    void updateShake(engine::Runtime& rt, float dt);
    bool playbackFrame();
    bool playbackKey(std::string_view key);
    void showPlayback();

    std::unique_ptr<Session> session_;  // outlives the window, as the window's log is the session's
    std::unique_ptr<desktop::Window> window_;
    std::unique_ptr<Loop> loop_;
    SoundWiring sound_;  // what the window's sound needs of the world
    float shakeLeft_ = 0.0f;
    bool shaking_ = false;
    bool closed_ = false;
    Playback playback_;
    engine::InputState scratch_;           // a replay's window events land here, away from the game
    bool drawSkipped_ = false;  // a faster replay draws only the last of a drawn frame's frames
};

// Plays in a window until it is closed, the game quits or --frames are done;
// with --screenshot renders --frames fixed 1/60 s frames off screen and
// writes the last as PNG. Returns the exit code.
int runWindowed(const Options& o, const char* argv0, std::ostream& out, std::ostream& err);

}  // namespace zo::app
