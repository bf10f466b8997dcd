// Loop.h - the one loop of the game: a session and a front end, one frame at
// a time. Headless, window and page run the same frame, so the same seed and
// input give the same game in all three.
//
// One frame (Loop::frame):
//   1. FrontEnd::beginFrame()    the time step and the screen's size
//   2. Session::beginFrame()     last frame's edges cleared, script, autopilot
//   3. FrontEnd::readInput()     the platform's events into the same Input
//   4. the input hook            the frame's whole Input, before the engine sees it
//   5. Session::endFrame(dt)     engine::Runtime::frame(dt) and the summary's counts
//   6. FrontEnd::present()       sound and picture of what the frame did
// Pacing is the front end's, between frames: frame() never blocks.
#pragma once

#include "app/Session.h"
#include "engine/InputState.h"
#include "platform/World.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zo::app {

// Keys the loop answers itself rather than the game: true when the key is
// taken (neither its press nor its release reaches the game's Input).
using LoopKeys = std::function<bool(std::string_view key)>;

// What a front end says as a frame begins.
struct FrameStart {
    float dt = 1.0f / 60.0f;       // seconds this frame advances
    std::optional<Screen> screen;  // the screen in pixels; none: the runtime's stays
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    virtual FrameStart beginFrame() = 0;
    // Turns what happened since the last frame into in (on top of the
    // script's lines); keys loopKeys takes stay out. False: the player
    // closed the game, and the frame does not run.
    virtual bool readInput(engine::InputState& in, const LoopKeys& loopKeys) = 0;
    // Sound and picture of the frame the engine just ran.
    virtual void present(engine::Runtime& rt, float dt) = 0;
};

// No events and nothing shown: the headless run, 1/60 s a frame.
class NoFrontEnd final : public FrontEnd {
public:
    FrameStart beginFrame() override { return {}; }
    bool readInput(engine::InputState&, const LoopKeys&) override { return true; }
    void present(engine::Runtime&, float) override {}
};

class Loop {
public:
    // frameLimit: frames to run at most (none: until closed or the game quits).
    Loop(Session& session, FrontEnd& front, std::optional<std::uint64_t> frameLimit);

    // Runs one frame. False once the game should stop: the front end was
    // closed, the game quit or the frame limit was reached (that frame ran).
    bool frame();
    bool done() const { return done_; }
    // Frames run so far.
    std::uint64_t frames() const { return frames_; }

    // Called every frame with the frame's whole Input (script, autopilot and
    // front end) and the frame's number, before the engine runs the frame.
    void setInputHook(std::function<void(engine::InputState& in, std::uint64_t frame)> hook) { inputHook_ = std::move(hook); }
    void setLoopKeys(LoopKeys keys) { loopKeys_ = std::move(keys); }

    Session& session() { return session_; }

private:
    Session& session_;
    FrontEnd& front_;
    std::optional<std::uint64_t> frameLimit_;
    std::function<void(engine::InputState&, std::uint64_t)> inputHook_;
    LoopKeys loopKeys_;
    std::uint64_t frames_ = 0;
    bool done_ = false;
};

}  // namespace zo::app
