// PhysicsSystem.h - rigid bodies and box colliders on Bullet.
//
// The runtime hands it every RigidBody and BoxCollider that is woken and takes
// them back when they go. step() pushes the components' state into Bullet,
// runs one fixed step, writes velocities and positions back, and reports the
// contacts that began or ended in that step, in a deterministic order.
//
// Components are read at each step, so field changes (size, centre, trigger,
// mass, isKinematic, enabled, active) apply at the next one. Dynamic bodies are
// written back; everything else follows its object's transform. A component
// belongs to one system at a time.
#pragma once

#include "platform/Physics.h"
#include "platform/Ref.h"

#include <memory>
#include <vector>

class btBroadphaseInterface;
class btDiscreteDynamicsWorld;

namespace zo::engine {

// The broadphase and world settings the system runs Bullet with, for a bare
// Bullet world that is to match it (the benchmarks' reference).
std::unique_ptr<btBroadphaseInterface> makeBroadphase();
void configure(btDiscreteDynamicsWorld& world);

struct ContactEvent {
    enum Kind { TriggerEnter, CollisionEnter, CollisionExit };
    Kind kind;
    // Both colliders of the pair; the runtime tells each side about the other.
    Ref<BoxCollider> a;
    Ref<BoxCollider> b;
};

class PhysicsSystem {
public:
    // Bullet objects the world holds at once (a body is one, as is each
    // collider of its own); what comes beyond waits outside until there is room.
    static constexpr int kCapacity = 4096;

    PhysicsSystem();
    ~PhysicsSystem();
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    // Adding twice is ignored. remove() also forgets the component's contacts:
    // a removed collider never appears in an event again, not even as an exit.
    // Removing only a body leaves its colliders in place, static.
    void add(RigidBody& body);
    void remove(RigidBody& body);
    void add(BoxCollider& collider);
    void remove(BoxCollider& collider);
    // Whether the component is in this system. Adding and removing are O(1).
    bool has(const RigidBody& body) const;
    bool has(const BoxCollider& collider) const;

    // One step of dt seconds (none for dt <= 0); appends the contact changes of
    // this step to out, ordered by the add order of the two colliders. Pairs
    // that start touching give TriggerEnter (either side a trigger) or
    // CollisionEnter; solid pairs that stop give CollisionExit. A collider that
    // is switched off or inactive leaves silently. A fast body that crossed a
    // trigger within the step still enters it.
    void step(float dt, std::vector<ContactEvent>& out);

    // Makes room in the world's lists for this many more bodies and
    // colliders, and adds the pool blocks their records and Bullet objects
    // take to blocks (size, count), for the caller to reserve.
    void reserve(int bodies, int colliders, std::vector<std::pair<std::size_t, std::size_t>>& blocks);

    glm::vec3 gravity() const;
    void setGravity(glm::vec3 g);
    int bodyCount() const;      // live rigid bodies, dynamic and kinematic, as of the last step
    // Of those, the calm riders: bodies resting flat on a static surface that
    // the system carries along it itself instead of Bullet (Riders.h).
    int riderCount() const;
    // Whether calm riders are carried (on at first); off, every body is
    // Bullet's, as the reference the carrying is measured against.
    void setRiders(bool on);
    bool isRider(const RigidBody& body) const;  // calm and carried, as of the last step
    bool riders() const;
    int colliderCount() const;  // live colliders in the world, as of the last step
    int waitingCount() const;   // bodies and colliders left outside for want of room, as of the last step
    // The work of the last step: sweeps through the world (ours for triggers
    // and Bullet's continuous detection), and pairs of objects close enough
    // to be tested, at most a fixed number per object.
    int queryCount() const;
    int pairCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zo::engine
