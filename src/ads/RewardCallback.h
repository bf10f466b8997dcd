// RewardCallback - what a flow hands to a rewarded controller: the call to
// make when the reward is earned, and a name for the log.
#pragma once

#include <functional>
#include <string>
#include <utility>

struct RewardCallback {
    std::string name;            // "Zo_Qx_GamecontrollerWithGame.Continue"
    std::function<void()> call;  // guards its own target's lifetime

    explicit operator bool() const { return static_cast<bool>(call); }
    void operator()() const {
        if (call) call();
    }
};
