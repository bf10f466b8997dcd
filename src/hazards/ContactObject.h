// ContactObject.h - which object a trigger contact is about.
#pragma once

#include "platform/Physics.h"

// The object that entered: the body's object when the collider sits on a child
// of a rigid body, so a tagged obstacle with an untagged child collider still
// reads as the obstacle and is destroyed as a whole.
inline zo::SceneObject& contactObject(zo::BoxCollider& other) {
    if (zo::RigidBody* body = other.attachedRigidbody()) return body->object();
    return other.object();
}
