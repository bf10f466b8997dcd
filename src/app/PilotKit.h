// PilotKit.h - what every autopilot does the same way: finding the scene's
// buttons, and getting a run going between runs.
#pragma once

#include "engine/Runtime.h"
#include "platform/Ui.h"

#include <cstdint>
#include <string>

namespace zo::app {

// The tags of what hurts the player: the belt's boxes, balls, spikes and big boxes.
bool isObstacleTag(const std::string& tag);

// The button on the object at this path, or nullptr.
UiButton* findButton(engine::Runtime& rt, const std::string& path);

// Which rewarded videos a pilot watches when they are offered.
struct Rewards {
    bool continues = false;   // the continue after a game over (one a scene)
    bool startBonus = false;  // the start bonus, on every second run
};

// Between runs a pilot plays like a person: a second after a game over it
// taps play again (or first watches the continue video), and a stopped run is
// started (or resumed from a pause or after a continue).
class RunStarter {
public:
    explicit RunStarter(Rewards rewards = {}) : rewards_(rewards) {}
    // True when this frame went to the menus, so the pilot does not steer.
    bool handle(engine::Runtime& rt, bool gameOver, bool running, std::uint64_t framesInScene);
    // Runs started: the first start of each scene's run, by button or bonus.
    int plays() const { return plays_; }
    // Continues watched to the reward (the game-over view went away).
    int continues() const { return continues_; }
    int startBonuses() const { return bonuses_; }

private:
    static constexpr int kVideoFrames = 15 * 60;  // longer than a rewarded video

    Rewards rewards_;
    int overFrames_ = 0;
    int plays_ = 0, continues_ = 0, bonuses_ = 0;
    std::uint64_t lastFrameInScene_ = 0;
    bool started_ = false;        // this scene's run has been started
    bool continueAsked_ = false;  // this scene's continue video was asked for
    bool continuePending_ = false;  // ... and has not paid yet
    int bonusWait_ = 0;           // frames left to wait for the bonus video or its button
    bool bonusAsked_ = false;
};

}  // namespace zo::app
