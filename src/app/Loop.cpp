// Loop.cpp - one frame, the same for every front end.
#include "app/Loop.h"

namespace zo::app {

Loop::Loop(Session& session, FrontEnd& front, std::optional<std::uint64_t> frameLimit)
    : session_(session), front_(front), frameLimit_(frameLimit) {}

bool Loop::frame() {
    // Testing before the frame as well lets a limit of 0 run nothing.
    if (!done_ && (session_.quitRequested() || (frameLimit_ && frames_ >= *frameLimit_))) done_ = true;
    if (done_) return false;
    engine::Runtime& rt = session_.runtime();
    const FrameStart start = front_.beginFrame();
    if (start.screen) rt.screenSize() = *start.screen;
    session_.beginFrame();
    if (!front_.readInput(rt.inputState(), loopKeys_)) {
        done_ = true;
        return false;
    }
    // frames_ counts finished frames here, so the first frame is number 0.
    if (inputHook_) inputHook_(rt.inputState(), frames_);
    session_.endFrame(start.dt);
    front_.present(rt, start.dt);
    ++frames_;
    // Tested again after counting: with a limit of 3, the third call runs its frame and already
    // returns false.
    if (session_.quitRequested() || (frameLimit_ && frames_ >= *frameLimit_)) done_ = true;
    return !done_;
}

}  // namespace zo::app
