// Sync.h - the components' state into Bullet before a step, in passes over
// the records in add order; the bodies' motion back after it.
#pragma once

#include "engine/physics/State.h"

namespace zo::engine::physics {

// Bodies switched on or off, kinematic or not.
void syncBodyStates(State& s);
// Colliders: in or out, their body, size, material, place in their body.
void syncColliders(State& s);
// Dynamic bodies' shapes from their colliders; into the world when there is room.
void syncBodyShapes(State& s);
// Colliders that are Bullet objects of their own.
void syncSolos(State& s);
// Mass, damping, gravity, game-set velocities and transforms, queued forces.
void syncBodyMotion(State& s);
// Dynamic bodies' positions and velocities back to their objects.
void writeBack(State& s);

// A body's mass, as Bullet gets it, and its mass and inertia into Bullet.
float massOf(const RigidBody& comp);
void applyMass(BodyRec& b, float mass);

// A collider's leaving its dynamic body: the body's shape is rebuilt at the
// next step.
void leaveOwner(State& s, ColliderRec& c);
// The collider leaves the world: silently, without exit events.
void takeOut(State& s, ColliderRec& c);

}  // namespace zo::engine::physics
