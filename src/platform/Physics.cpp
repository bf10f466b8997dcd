/*
 * Registers the physics components' fields by name, queues forces on a body and finds the body a
 * collider belongs to.
 */
#include "platform/Physics.h"

namespace zo {

ZO_REGISTER(RigidBody)
void RigidBody::describe(ClassBuilder<RigidBody>& r) {
    // Velocity is a property, not a field, so that writes go through setVelocity() and mark it
    // dirty.
    r.field("mass", &RigidBody::mass)
        .field("drag", &RigidBody::drag)
        .field("angularDrag", &RigidBody::angularDrag)
        .field("useGravity", &RigidBody::useGravity)
        .field("isKinematic", &RigidBody::isKinematic)
        .field("freezeRotation", &RigidBody::freezeRotation)
        .field("continuous", &RigidBody::continuous)
        .property<glm::vec3>(
            "velocity", [](const RigidBody& b) { return b.velocity(); },
            [](RigidBody& b, glm::vec3 v) { b.setVelocity(v); });
}

// Calls between steps add up per mode until takePending() copies and clears the sums. The modes
// stay apart because mass and step length affect each differently.
void RigidBody::addForce(glm::vec3 f, ForceMode mode) {
    switch (mode) {
        case ForceMode::Force: pending_.force += f; break;
        case ForceMode::Acceleration: pending_.acceleration += f; break;
        case ForceMode::Impulse: pending_.impulse += f; break;
        case ForceMode::VelocityChange: pending_.velocityChange += f; break;
    }
}

ZO_REGISTER(BoxCollider)
void BoxCollider::describe(ClassBuilder<BoxCollider>& r) {
    r.field("size", &BoxCollider::size)
        .field("center", &BoxCollider::center)
        .field("isTrigger", &BoxCollider::isTrigger)
        .field("friction", &BoxCollider::friction)
        .field("bounciness", &BoxCollider::bounciness);
}

// Searches from the collider's own object upwards, so the nearest body wins; null means none up to
// the root.
RigidBody* BoxCollider::attachedRigidbody() const {
    for (SceneObject* o = &object(); o; o = o->parent())
        if (auto* b = o->getComponent<RigidBody>()) return b;
    return nullptr;
}

}  // namespace zo
