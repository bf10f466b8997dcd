// Autopilot.h - a built-in player for headless runs, soak tests and demos.
//
// It plays through the same UI controls a person uses: it clicks the start
// and play-again buttons and holds the move buttons; it only reads the world
// to decide where to go.
#pragma once

#include "app/Session.h"

#include <memory>
#include <string>

namespace zo::app {

// The autopilot for the scene the runtime holds, or nullptr when it does not
// know how to play it (*why, when given, may say what is missing).
// careless: start runs but never dodge. rewards: watch the rewarded videos
// offered (careful: the continue, careless: the start bonus on every second
// run).
std::unique_ptr<Pilot> makePilot(engine::Runtime& rt, bool careless, std::string* why = nullptr, bool rewards = false);

}  // namespace zo::app
