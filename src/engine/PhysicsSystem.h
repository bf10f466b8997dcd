// PhysicsSystem.h - rigid bodies and box colliders on Bullet.
//
// The runtime hands it every RigidBody and BoxCollider that is woken and takes
// them back when they go. step() pushes the components' state into Bullet,
// runs one fixed step, writes velocities and positions back, and reports the
// contacts that began or ended in that step, in a deterministic order.
#pragma once

#include "platform/Physics.h"
#include "platform/Ref.h"

#include <memory>
#include <vector>

namespace zo::engine {

struct ContactEvent {
    enum Kind { TriggerEnter, CollisionEnter, CollisionExit };
    Kind kind;
    // Both colliders of the pair; the runtime tells each side about the other.
    Ref<BoxCollider> a;
    Ref<BoxCollider> b;
};

class PhysicsSystem {
public:
    PhysicsSystem();
    ~PhysicsSystem();
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    void add(RigidBody& body);
    void remove(RigidBody& body);
    void add(BoxCollider& collider);
    void remove(BoxCollider& collider);

    // One step of dt seconds; appends the contact changes of this step to out.
    void step(float dt, std::vector<ContactEvent>& out);

    glm::vec3 gravity() const;
    void setGravity(glm::vec3 g);
    int bodyCount() const;      // rigid bodies in the Bullet world
    int colliderCount() const;  // collision objects in the Bullet world

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zo::engine
