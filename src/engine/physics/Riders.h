// Riders.h - calm riders: bodies that rest flat on a static surface (the
// belt), touching nothing else, neither turning nor moving up or down, pushed
// only by accelerations along the surface. All Bullet's solver would do to one
// is hold it up and rub it with the surface's friction, so the engine does
// that itself and keeps the body as a kinematic object: no solving, no contact
// points but with triggers. Its touch of the surface is kept as a pair, so
// nobody sees it leave. Whatever comes near it, or acts on it otherwise, makes
// it dynamic again before anything can tell.
#pragma once

#include "engine/physics/State.h"

namespace zo::engine::physics {

// After the step's contacts: wakes the calm riders something came near and
// makes calm the bodies that have passed the calm test for a few steps.
void settleRiders(State& s);

// Before the step, for a calm rider: works out its motion from what acts on
// it, or makes it dynamic and returns false when more than an acceleration
// along its surface does (a force, an impulse, a velocity or place set).
bool carryRider(State& s, BodyRec& b, const RigidBody::Pending& p, bool velocitySet);

// After the step: calm riders to their places and velocities.
void placeRiders(State& s);

// A calm rider turns dynamic now, keeping its velocity.
void unsettle(State& s, BodyRec& b);

// A calm rider that has been taken out of the world is a dynamic body again.
void forgetCalm(BodyRec& b);

// The riders of a surface that leaves the world turn dynamic.
void releaseRiders(State& s, const ColliderRec& surface);

}  // namespace zo::engine::physics
