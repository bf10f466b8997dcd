// GatePilot.h - the autopilot of the gate variant.
//
// It plays the way a person does: it taps the start, lane and play-again
// buttons, dodges the obstacle rows it sees coming, and at a number gate
// reads the gates' colour and numbers and runs through the one that answers.
#pragma once

#include "app/Session.h"

#include <memory>
#include <string>

namespace zo::app {

// The pilot for the scene the runtime holds, or nullptr when the scene has no
// lane runner (Zo_Player2), or one without its three lanes (then *why says
// so). careless: starts runs but never changes lanes. rewards: as makePilot.
std::unique_ptr<Pilot> makeGatePilot(engine::Runtime& rt, bool careless, std::string* why = nullptr, bool rewards = false);

}  // namespace zo::app
