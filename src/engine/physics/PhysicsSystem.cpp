// PhysicsSystem.cpp - the system's face: components in and out, one step,
// gravity and counts. The work is in Sync (components into Bullet and back)
// and Contacts (what touches); Records says what maps to what.
#include "engine/physics/PhysicsSystem.h"

#include "engine/physics/Contacts.h"
#include "engine/physics/Riders.h"
#include "engine/physics/State.h"
#include "engine/physics/Sync.h"

#include <algorithm>

namespace zo::engine {

using namespace physics;

static_assert(PhysicsSystem::kCapacity == kMaxObjects);

std::unique_ptr<btBroadphaseInterface> makeBroadphase() { return newBroadphase(); }

void configure(btDiscreteDynamicsWorld& world) { configureWorld(world); }

struct PhysicsSystem::Impl : State {};

namespace {

// The record a component's link names in this system, if it names this one.
template <class Rec, class Comp>
Rec* recordIn(const State& s, const Comp& comp) {
    const PhysicsLink& link = PhysicsAccess::link(comp);
    return link.system == s.id ? static_cast<Rec*>(link.record) : nullptr;
}

}  // namespace

PhysicsSystem::PhysicsSystem() : impl_(std::make_unique<Impl>()) {}

PhysicsSystem::~PhysicsSystem() = default;

bool PhysicsSystem::has(const RigidBody& body) const { return recordIn<BodyRec>(*impl_, body) != nullptr; }

bool PhysicsSystem::has(const BoxCollider& collider) const {
    return recordIn<ColliderRec>(*impl_, collider) != nullptr;
}

void PhysicsSystem::add(RigidBody& body) {
    State& s = *impl_;
    if (recordIn<BodyRec>(s, body)) return;  // already here
    auto rec = std::make_unique<BodyRec>();
    rec->comp = &body;
    rec->seq = s.nextSeq++;
    PhysicsAccess::link(body) = {s.id, rec.get()};
    s.bodies.append(std::move(rec));
    s.resolveAll = true;  // colliders below it now belong to it
}

void PhysicsSystem::remove(RigidBody& body) {
    State& s = *impl_;
    BodyRec* rec = recordIn<BodyRec>(s, body);
    if (!rec) return;
    BodyRec& b = *rec;
    if (b.inWorld) s.world.removeRigidBody(b.rb.get());
    for (ColliderRec* c : b.riders) c->attached = nullptr;
    for (ColliderRec* c : b.members) {
        c->owner = nullptr;
        c->role = c->live ? Role::Solo : Role::Out;
    }
    PhysicsAccess::link(body) = {};
    s.bodies.take(b);
    s.resolveAll = true;
}

void PhysicsSystem::add(BoxCollider& collider) {
    State& s = *impl_;
    if (recordIn<ColliderRec>(s, collider)) return;
    auto rec = std::make_unique<ColliderRec>();
    rec->comp = &collider;
    rec->seq = s.nextSeq++;
    PhysicsAccess::link(collider) = {s.id, rec.get()};
    s.colliders.append(std::move(rec));
}

void PhysicsSystem::remove(BoxCollider& collider) {
    State& s = *impl_;
    ColliderRec* rec = recordIn<ColliderRec>(s, collider);
    if (!rec) return;
    ColliderRec& c = *rec;
    takeOut(s, c);  // also leaves its body, which rebuilds at the next step
    attach(c, nullptr);
    PhysicsAccess::link(collider) = {};
    s.colliders.take(c);
}

void PhysicsSystem::reserve(int bodies, int colliders, std::vector<std::pair<std::size_t, std::size_t>>& blocks) {
    State& s = *impl_;
    const auto nb = static_cast<std::size_t>(std::max(0, bodies)), nc = static_cast<std::size_t>(std::max(0, colliders));
    blocks.emplace_back(sizeof(BodyRec), nb);
    blocks.emplace_back(sizeof(ColliderRec), nc);
    // A body's Bullet body and empty shape; a collider's box and, on its own, its Bullet object.
    blocks.emplace_back(bulletBlockSize(sizeof(btRigidBody)), nb + nc);
    blocks.emplace_back(bulletBlockSize(sizeof(btEmptyShape)), nb);
    blocks.emplace_back(bulletBlockSize(sizeof(btBoxShape)), nc);
    // A body's three lists of its colliders, of one or two each.
    blocks.emplace_back(sizeof(ColliderRec*), 3 * nb);
    blocks.emplace_back(2 * sizeof(ColliderRec*), 3 * nb);
    const int objects = s.world.getNumCollisionObjects() + static_cast<int>(nb + nc);
    s.world.reserve(objects);
    // A body on the belt touches it and a few neighbours, a few points each.
    s.solver.reserve(objects, 8 * static_cast<int>(nb));
    s.cur.reserve(s.cur.size() + 4 * (nb + nc));
    s.prev.reserve(s.cur.capacity());  // the two lists trade places each step
    s.hits.reserve(256);
}

void PhysicsSystem::step(float dt, std::vector<ContactEvent>& out) {
    if (!(dt > 0.0f)) return;
    State& s = *impl_;
    s.waiting = 0;
    s.queries = 0;
    s.dt = dt;
    syncBodyStates(s);
    syncColliders(s);
    syncBodyShapes(s);
    syncSolos(s);
    syncBodyMotion(s);
    s.world.stepSimulation(dt, 0);  // exactly one step of dt
    writeBack(s);
    collectTouching(s);
    sweepFastBodies(s);
    report(s, out);
    settleRiders(s);
}

glm::vec3 PhysicsSystem::gravity() const { return impl_->gravity; }

void PhysicsSystem::setGravity(glm::vec3 g) {
    State& s = *impl_;
    s.gravity = g;
    s.world.setGravity(toBt(g));
    // Bullet passes the change to awake bodies only.
    for (BodyRec& b : s.bodies) {
        if (!b.inWorld || b.useGravity != 1) continue;
        b.rb->setGravity(toBt(g));
        b.rb->activate(true);
    }
}

int PhysicsSystem::waitingCount() const { return impl_->waiting; }

int PhysicsSystem::queryCount() const { return impl_->queries; }

int PhysicsSystem::pairCount() const { return impl_->broadphase.getOverlappingPairCache()->getNumOverlappingPairs(); }

int PhysicsSystem::bodyCount() const {
    int n = 0;
    for (const BodyRec& b : impl_->bodies)
        if (b.inWorld || (b.active && b.kinematic)) ++n;
    return n;
}

int PhysicsSystem::riderCount() const {
    int n = 0;
    for (const BodyRec& b : impl_->bodies)
        if (b.calm && b.inWorld) ++n;
    return n;
}

void PhysicsSystem::setRiders(bool on) {
    State& s = *impl_;
    s.riders = on;
    if (on) return;
    for (BodyRec& b : s.bodies) {
        b.calmSteps = 0;
        unsettle(s, b);
    }
}

bool PhysicsSystem::isRider(const RigidBody& body) const {
    const BodyRec* b = recordIn<BodyRec>(*impl_, body);
    return b && b->calm && b->inWorld;
}

bool PhysicsSystem::riders() const { return impl_->riders; }

int PhysicsSystem::colliderCount() const {
    int n = 0;
    for (const ColliderRec& c : impl_->colliders)
        if (c.live) ++n;
    return n;
}

}  // namespace zo::engine
