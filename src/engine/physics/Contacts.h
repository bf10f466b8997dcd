// Contacts.h - which colliders touch after a step, and what began or ended.
#pragma once

#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/State.h"

#include <vector>

namespace zo::engine::physics {

// The pairs Bullet's manifolds hold points for, predicted ones left out.
void collectTouching(State& s);
// Adds the triggers a fast body crossed within the step.
void sweepFastBodies(State& s);
// The differences from the last step's pairs, in add order; this step's
// pairs become the last.
void report(State& s, std::vector<ContactEvent>& out);

// Wakes the bodies that touched c, so nothing sleeps in the air once it is gone.
void wakeTouching(State& s, const ColliderRec& c);
// Forgets c's pairs without exit events.
void forgetPairs(State& s, const ColliderRec& c);

}  // namespace zo::engine::physics
