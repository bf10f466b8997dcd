// Physics.h - rigid bodies and box colliders.
//
// These are data components: the engine's physics system reads them before
// each 0.02 s step and writes velocities and positions back after it. A
// collider without a rigid body on its object (or a parent's) is static and
// follows its object's transform, as does a kinematic body.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

#include <glm/vec3.hpp>

#include <cstdint>

namespace zo {

class PhysicsAccess;

// Which physics system holds a component, and its record there. Only the
// engine reads it, through PhysicsAccess (engine/physics/Records.h).
struct PhysicsLink {
    std::uint64_t system = 0;  // the system's id; 0: none
    void* record = nullptr;
};

enum class ForceMode {
    Force,         // mass * distance / s^2, applied over one step
    Impulse,       // mass * distance / s, applied at once
    Acceleration,  // distance / s^2 over one step, whatever the mass
    VelocityChange // distance / s at once, whatever the mass
};

class RigidBody : public Component {
public:
    RigidBody() : Component(Kind::RigidBody) {}
    static void describe(ClassBuilder<RigidBody>& r);

    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    bool freezeRotation = false;
    // Continuous collision detection for fast bodies.
    bool continuous = true;

    glm::vec3 velocity() const { return velocity_; }
    void setVelocity(glm::vec3 v) { velocity_ = v; velocityDirty_ = true; }
    glm::vec3 angularVelocity() const { return angularVelocity_; }
    void setAngularVelocity(glm::vec3 v) { angularVelocity_ = v; velocityDirty_ = true; }

    // Queued until the next physics step.
    void addForce(glm::vec3 f, ForceMode mode = ForceMode::Force);

    // What addForce() queued for the next step, by mode.
    struct Pending {
        glm::vec3 force{0.0f};         // as Force (scaled by 1)
        glm::vec3 acceleration{0.0f};  // as Acceleration
        glm::vec3 impulse{0.0f};
        glm::vec3 velocityChange{0.0f};
    };

private:
    // The physics system takes the queue and writes velocities back.
    friend class PhysicsAccess;
    Pending takePending() { Pending p = pending_; pending_ = {}; return p; }
    bool takeVelocityDirty() { bool d = velocityDirty_; velocityDirty_ = false; return d; }
    void syncVelocity(glm::vec3 v, glm::vec3 w) { velocity_ = v; angularVelocity_ = w; }

    PhysicsLink physics_;
    glm::vec3 velocity_{0.0f};
    glm::vec3 angularVelocity_{0.0f};
    bool velocityDirty_ = false;
    Pending pending_;
};

class BoxCollider : public Component {
public:
    BoxCollider() : Component(Kind::BoxCollider) {}
    static void describe(ClassBuilder<BoxCollider>& r);

    // Size and centre in the object's local space; a change takes effect at
    // the next physics step, also on a live collider.
    glm::vec3 size{1.0f};
    glm::vec3 center{0.0f};
    bool isTrigger = false;
    float friction = 0.6f;
    float bounciness = 0.0f;

    // The rigid body this collider belongs to: on its object or a parent.
    RigidBody* attachedRigidbody() const;

private:
    friend class PhysicsAccess;
    PhysicsLink physics_;
};

// Told by kind, not cast: the physics asks for bodies at every step.
template <>
struct ComponentCast<RigidBody> {
    static RigidBody* from(Component* c) { return c->kind_ == Component::Kind::RigidBody ? static_cast<RigidBody*>(c) : nullptr; }
};
template <>
struct ComponentCast<BoxCollider> {
    static BoxCollider* from(Component* c) { return c->kind_ == Component::Kind::BoxCollider ? static_cast<BoxCollider*>(c) : nullptr; }
};

}  // namespace zo
