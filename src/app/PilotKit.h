// PilotKit.h - what every autopilot does the same way: finding the scene's
// buttons, and getting a run going between runs.
#pragma once

#include "engine/Runtime.h"
#include "platform/Ui.h"

#include <cstdint>
#include <string>

namespace zo::app {

// The button on the object at this path, or nullptr.
UiButton* findButton(engine::Runtime& rt, const std::string& path);

// Between runs a pilot plays like a person: a second after a game over it
// taps play again, and a stopped run is started (or resumed from a pause).
class RunStarter {
public:
    // True when this frame went to the menus, so the pilot does not steer.
    bool handle(engine::Runtime& rt, bool gameOver, bool running, std::uint64_t framesInScene);
    // Runs started with the start button.
    int plays() const { return plays_; }

private:
    int overFrames_ = 0;
    int plays_ = 0;
};

}  // namespace zo::app
