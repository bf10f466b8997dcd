// Sync.cpp - copying the components into Bullet before a step, and the
// bodies' motion back after it.
#include "engine/physics/Sync.h"

#include "engine/physics/Contacts.h"
#include "engine/physics/Riders.h"
#include "platform/SceneObject.h"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>

namespace zo::engine::physics {

namespace {

// A flat box still needs some volume for Bullet's inertia and margins.
constexpr float kMinHalfExtent = 0.001f;
constexpr float kMinMass = 1e-6f;

// drag is a per-second rate (dv/dt = -drag * v); Bullet wants the fraction of
// velocity lost per second.
btScalar dampingOf(float drag) { return drag > 0.0f ? 1.0f - std::exp(-drag) : 0.0f; }

// The registered body a collider's attachedRigidbody() names, if any.
BodyRec* registeredBody(const State& s, const BoxCollider& c) {
    RigidBody* rb = c.attachedRigidbody();
    if (!rb) return nullptr;
    const PhysicsLink& link = PhysicsAccess::link(*rb);
    return link.system == s.id ? static_cast<BodyRec*>(link.record) : nullptr;
}

}  // namespace

void leaveOwner(State& s, ColliderRec& c) {
    if (!c.owner) return;
    BodyRec& b = *c.owner;
    b.members.erase(std::remove(b.members.begin(), b.members.end(), &c), b.members.end());
    b.dirty = true;
    c.owner = nullptr;
    if (c.role == Role::Part) {
        // Its box may go with it: take the body's shape apart now, it is
        // rebuilt at the next step.
        if (b.inWorld) {
            s.world.removeRigidBody(b.rb.get());
            b.inWorld = false;
        }
        forgetCalm(b);
        b.rb->setCollisionShape(b.empty.get());
        b.compound.reset();
        b.parts.clear();
        b.built = false;
        c.role = Role::Solo;
    }
}

static void joinOwner(ColliderRec& c, BodyRec& b) {
    auto it = std::lower_bound(b.members.begin(), b.members.end(), &c,
                               [](const ColliderRec* x, const ColliderRec* y) { return x->seq < y->seq; });
    b.members.insert(it, &c);
    b.dirty = true;
    c.owner = &b;
}

// The collider leaves the world: silently, without exit events.
void takeOut(State& s, ColliderRec& c) {
    releaseRiders(s, c);
    wakeTouching(s, c);
    forgetPairs(s, c);
    if (c.soloInWorld) {
        s.world.removeRigidBody(c.solo.get());
        c.soloInWorld = false;
    }
    leaveOwner(s, c);
    c.role = Role::Out;
    c.live = false;
}

// Drops the contact points of an object whose shape changed in place: the
// manifolds keep points on the old surface, which the next step would take
// for a touch. Its pairs stay and get fresh points in the next step.
static void forgetManifolds(State& s, btCollisionObject& o) {
    if (btBroadphaseProxy* proxy = o.getBroadphaseHandle())
        s.broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &s.dispatcher);
    o.activate(true);
}

// A solo that changed is awake for the next step, so its pairs are looked
// at even when all around it sleeps. One that never moves with a velocity
// may sleep again right after: an awake kinematic object keeps waking
// what rests on it, and the ground would keep the whole pile awake.
static void wake(ColliderRec& c) {
    c.solo->activate(true);
    if (!c.carry) c.solo->setDeactivationTime(gDeactivationTime);
}


static bool roomInWorld(State& s) {
    if (s.world.getNumCollisionObjects() < kMaxObjects) return true;
    ++s.waiting;
    return false;
}

// The collider's box relative to its owner's object.
static void updateLocal(ColliderRec& c) {
    SceneObject& obj = c.comp->object();
    SceneObject& bodyObj = c.owner->comp->object();
    const glm::vec3 offset = c.center * c.scale;
    c.onOwnerObject = &obj == &bodyObj;
    if (c.onOwnerObject) {
        c.local.setIdentity();
        c.local.setOrigin(toBt(offset));
        return;
    }
    const glm::quat inv = glm::inverse(bodyObj.rotation());
    const glm::quat rot = obj.rotation();
    const glm::vec3 pos = obj.position() + rot * offset;
    c.local.setOrigin(toBt(inv * (pos - bodyObj.position())));
    c.local.setRotation(toBt(inv * rot));
}

static btTransform worldOf(const ColliderRec& c) {
    const SceneObject& obj = c.comp->object();
    const glm::quat rot = obj.rotation();
    return btTransform(toBt(rot), toBt(obj.position() + rot * (c.center * c.scale)));
}

static void ensureBox(ColliderRec& c) {
    if (!c.box) {
        c.box = std::make_unique<btBoxShape>(c.half);
        c.shapeChanged = false;
    } else if (c.shapeChanged) {
        setBoxHalfExtents(*c.box, c.half);
        c.shapeChanged = false;
    }
}

static void createBody(BodyRec& b) {
    b.empty = std::make_unique<btEmptyShape>();
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, b.empty.get(), btVector3(1, 1, 1));
    b.rb = std::make_unique<btRigidBody>(info);
    b.rb->setUserIndex(kTagBody);
    b.rb->setUserPointer(&b);
    b.rb->setLinearVelocity(toBt(b.comp->velocity()));
    b.rb->setAngularVelocity(toBt(b.comp->angularVelocity()));
    const SceneObject& obj = b.comp->object();
    const btTransform t(toBt(obj.rotation()), toBt(obj.position()));
    b.rb->setWorldTransform(t);
    b.rb->setInterpolationWorldTransform(t);
    b.version = obj.transformVersion();
    b.lastOrigin = t.getOrigin();
    b.lastRotation = t.getRotation();
}

// Puts a body's members into its shape; in place when only sizes or
// offsets changed, so its contacts survive.
static void rebuildShape(State& s, BodyRec& b) {
    s.scratch.clear();
    for (ColliderRec* m : b.members)
        if (!m->trigger) s.scratch.push_back(m);
    const bool noResponse = s.scratch.empty() && !b.members.empty();
    if (noResponse) s.scratch = b.members;
    for (ColliderRec* m : b.members) m->role = Role::Solo;
    for (ColliderRec* p : s.scratch) p->role = Role::Part;

    const bool direct = s.scratch.size() == 1 && s.scratch[0]->onOwnerObject &&
                        s.scratch[0]->local.getOrigin() == btVector3(0, 0, 0);
    if (b.built && s.scratch == b.parts && direct == b.direct && noResponse == b.noResponse) {
        bool changed = false;
        for (std::size_t i = 0; i < b.parts.size(); ++i) {
            ColliderRec& p = *b.parts[i];
            changed = changed || p.shapeChanged;
            ensureBox(p);
            if (direct) continue;
            const btTransform& old = b.compound->getChildTransform(static_cast<int>(i));
            if (old.getOrigin() != p.local.getOrigin() || !(old.getBasis() == p.local.getBasis())) {
                b.compound->updateChildTransform(static_cast<int>(i), p.local, false);
                changed = true;
            }
        }
        if (changed && !direct) b.compound->recalculateLocalAabb();
        if (changed) unsettle(s, b);
        if (changed && b.inWorld) forgetManifolds(s, *b.rb);
    } else {
        if (b.inWorld) {
            s.world.removeRigidBody(b.rb.get());
            b.inWorld = false;
        }
        forgetCalm(b);
        btCollisionShape* shape = b.empty.get();
        std::unique_ptr<btCompoundShape> compound;
        for (ColliderRec* p : s.scratch) ensureBox(*p);
        if (direct) {
            shape = s.scratch[0]->box.get();
        } else if (!s.scratch.empty()) {
            compound = std::make_unique<btCompoundShape>(true, static_cast<int>(s.scratch.size()));
            for (ColliderRec* p : s.scratch) compound->addChildShape(p->local, p->box.get());
            shape = compound.get();
        }
        b.rb->setCollisionShape(shape);
        b.compound = std::move(compound);
        b.parts = s.scratch;
        b.direct = direct;
        b.noResponse = noResponse;
        int flags = b.rb->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if (noResponse) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        b.rb->setCollisionFlags(flags);
        b.built = true;
    }

    b.minHalf = 0.0f;
    b.point = !b.parts.empty();
    for (std::size_t i = 0; i < b.parts.size(); ++i) {
        const btVector3& h = b.parts[i]->half;
        const btScalar m = std::min(h.x(), std::min(h.y(), h.z()));
        b.minHalf = i == 0 ? m : std::min(b.minHalf, m);
        b.point = b.point && h.x() <= kMinHalfExtent && h.y() <= kMinHalfExtent && h.z() <= kMinHalfExtent;
    }
    const ColliderRec* material = b.parts.empty() ? nullptr : b.parts.front();
    b.rb->setFriction(material ? material->friction : 0.6f);
    b.rb->setRestitution(material ? material->bounciness : 0.0f);
    // Inertia follows the shape. A calm rider is still calm only when its
    // shape stayed as it was (a trigger beside it moved along).
    if (!b.calm) {
        b.mass = -1.0f;
        b.continuous = -1;
    }
    b.dirty = false;
}

void syncBodyStates(State& s) {
    for (BodyRec& b : s.bodies) {
        const bool active = b.comp->object().activeInHierarchy();
        const bool kinematic = b.comp->isKinematic;
        if (active == b.active && kinematic == b.kinematic) continue;
        b.active = active;
        b.kinematic = kinematic;
        b.dirty = true;
        s.resolveAll = true;
        if ((!active || kinematic) && b.inWorld) {
            s.world.removeRigidBody(b.rb.get());
            b.inWorld = false;
            forgetCalm(b);
        }
    }
}

void syncColliders(State& s) {
    for (ColliderRec& c : s.colliders) {
        BoxCollider& comp = *c.comp;
        SceneObject& obj = comp.object();
        if (!comp.enabled() || !obj.activeInHierarchy()) {
            if (c.live) takeOut(s, c);
            continue;
        }
        const std::uint64_t version = obj.transformVersion();
        c.moved = !c.live || version != c.version;
        bool joined = false;
        if (c.moved || s.resolveAll) {
            BodyRec* attached = registeredBody(s, comp);
            if (attached && !attached->active) attached = nullptr;
            BodyRec* owner = attached && !attached->kinematic ? attached : nullptr;
            if (owner != c.owner) {
                leaveOwner(s, c);
                if (owner) joinOwner(c, *owner);
                joined = owner != nullptr;
            }
            attach(c, attached);
            c.carry = attached && attached->kinematic;
            if (!owner) c.role = Role::Solo;
        }
        c.live = true;
        c.version = version;

        const glm::vec3 scale = c.moved ? obj.lossyScale() : c.scale;
        if (comp.size != c.size || comp.center != c.center || scale != c.scale) {
            c.size = comp.size;
            c.center = comp.center;
            c.scale = scale;
            const glm::vec3 h = glm::max(glm::abs(c.size * c.scale) * 0.5f, glm::vec3(kMinHalfExtent));
            c.half = toBt(h);
            c.shapeChanged = true;
            c.moved = true;  // the centre offset may have changed
        }
        if (comp.isTrigger != c.trigger) {
            c.trigger = comp.isTrigger;
            if (c.owner) c.owner->dirty = true;
        }
        if (comp.friction != c.friction || comp.bounciness != c.bounciness) {
            c.friction = comp.friction;
            c.bounciness = comp.bounciness;
            if (c.owner) c.owner->dirty = true;
            if (c.solo) {
                c.solo->setFriction(c.friction);
                c.solo->setRestitution(c.bounciness);
            }
        }
        if (c.owner && (c.moved || c.shapeChanged || joined)) {
            updateLocal(c);
            c.owner->dirty = true;
        }
    }
    s.resolveAll = false;
}

void syncBodyShapes(State& s) {
    for (BodyRec& b : s.bodies) {
        if (!b.active || b.kinematic) continue;
        if (!b.rb) createBody(b);
        if (b.dirty || !b.built) rebuildShape(s, b);
        if (!b.inWorld && roomInWorld(s)) {
            s.world.addRigidBody(b.rb.get(), kDynamic, kEverything);
            b.inWorld = true;
            b.useGravity = -1;  // adding resets the body's gravity
            b.rb->activate(true);
        }
    }
}

void syncSolos(State& s) {
    for (ColliderRec& c : s.colliders) {
        if (!c.live) continue;
        if (c.role != Role::Solo) {
            if (c.soloInWorld) {
                s.world.removeRigidBody(c.solo.get());
                c.soloInWorld = false;
            }
            continue;
        }
        const bool resized = c.shapeChanged;
        ensureBox(c);
        if (!c.solo) {
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, c.box.get());
            c.solo = std::make_unique<btRigidBody>(info);
            c.solo->setUserIndex(kTagCollider);
            c.solo->setUserPointer(&c);
            c.solo->setFriction(c.friction);
            c.solo->setRestitution(c.bounciness);
        }
        // A trigger beside a dynamic body's solid shape meets what the body meets.
        const int group = c.owner ? kDynamic
                          : c.carry ? (c.trigger ? kKinematicTrigger : kKinematicSolid)
                                    : (c.trigger ? kStaticTrigger : kStaticSolid);
        if (c.soloInWorld && (group != c.soloGroup || c.trigger != c.soloTrigger)) {
            s.world.removeRigidBody(c.solo.get());
            c.soloInWorld = false;
        }
        if (!c.soloInWorld) {
            if (!roomInWorld(s)) continue;
            int flags = btCollisionObject::CF_KINEMATIC_OBJECT;
            if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            c.solo->setCollisionFlags(flags);
            const btTransform t = worldOf(c);
            c.solo->setWorldTransform(t);
            c.solo->setInterpolationWorldTransform(t);
            c.solo->setLinearVelocity(btVector3(0, 0, 0));
            c.solo->setAngularVelocity(btVector3(0, 0, 0));
            s.world.addRigidBody(c.solo.get(), group, maskOf(group));
            c.soloInWorld = true;
            c.soloGroup = group;
            c.soloTrigger = c.trigger;
            wake(c);
        } else if (c.moved || resized) {
            if (resized) forgetManifolds(s, *c.solo);
            const btTransform t = worldOf(c);
            c.solo->setWorldTransform(t);
            // Bullet derives a kinematic object's velocity from its last
            // position; a teleported collider must not fling anything.
            if (!c.carry) c.solo->setInterpolationWorldTransform(t);
            wake(c);
        }
    }
}

float massOf(const RigidBody& comp) { return std::max(comp.mass, kMinMass); }

void applyMass(BodyRec& b, float mass) {
    btRigidBody& rb = *b.rb;
    b.mass = mass;
    btVector3 inertia(0, 0, 0);
    if (b.parts.empty())
        inertia = btVector3(mass, mass, mass) / 6.0f;  // a unit cube
    else
        rb.getCollisionShape()->calculateLocalInertia(mass, inertia);
    rb.setMassProps(mass, inertia);
    rb.updateInertiaTensor();
}

// A dynamic body's fields, and what the game did to it, into Bullet.
static void moveBody(State& s, BodyRec& b, const RigidBody::Pending& p, bool velocitySet) {
    RigidBody& comp = *b.comp;
    btRigidBody& rb = *b.rb;
    const float mass = massOf(comp);
    if (mass != b.mass) applyMass(b, mass);
    {
        if (comp.drag != b.drag || comp.angularDrag != b.angularDrag) {
            b.drag = comp.drag;
            b.angularDrag = comp.angularDrag;
            rb.setDamping(dampingOf(b.drag), dampingOf(b.angularDrag));
        }
        if (int g = comp.useGravity ? 1 : 0; g != b.useGravity) {
            b.useGravity = g;
            int flags = rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY;
            if (!g) flags |= BT_DISABLE_WORLD_GRAVITY;
            rb.setFlags(flags);
            rb.setGravity(g ? toBt(s.gravity) : btVector3(0, 0, 0));
        }
        if (int f = comp.freezeRotation ? 1 : 0; f != b.freezeRotation) {
            b.freezeRotation = f;
            rb.setAngularFactor(f ? 0.0f : 1.0f);
            if (f) rb.setAngularVelocity(btVector3(0, 0, 0));
        }
        // A body that cannot turn, or turns alike about every axis (a cube),
        // has no gyroscopic torque: Bullet would work out its rounding alone.
        const btVector3& inertia = rb.getInvInertiaDiagLocal();
        const bool round = inertia.x() == inertia.y() && inertia.y() == inertia.z();
        if (int g = b.freezeRotation || round ? 0 : 1; g != b.gyroscopic) {
            b.gyroscopic = g;
            int flags = rb.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
            if (g) flags |= BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
            rb.setFlags(flags);
        }
        if (int cc = comp.continuous ? 1 : 0; cc != b.continuous) {
            b.continuous = cc;
            // A point (a box sized 0 every way) moves with no sweep at all: a
            // pile of them falling fast would sweep each other at every step.
            const bool on = cc && b.minHalf > 0.0f && !b.point;
            rb.setCcdMotionThreshold(on ? b.minHalf : 0.0f);
            rb.setCcdSweptSphereRadius(on ? 0.8f * b.minHalf : 0.0f);  // 0.4 of the smallest extent
        }

        // Game code moved the object (or a parent): put the body there,
        // keeping its velocity.
        SceneObject& obj = comp.object();
        if (const std::uint64_t v = obj.transformVersion(); v != b.version) {
            const btTransform t(toBt(obj.rotation()), toBt(obj.position()));
            rb.setWorldTransform(t);
            rb.setInterpolationWorldTransform(t);
            rb.activate(true);
            b.version = v;
            b.lastOrigin = t.getOrigin();
            b.lastRotation = t.getRotation();
        }

        if (velocitySet) {
            rb.setLinearVelocity(toBt(comp.velocity()));
            rb.setAngularVelocity(b.freezeRotation ? btVector3(0, 0, 0) : toBt(comp.angularVelocity()));
            rb.activate(true);
        }
        if (p.velocityChange != glm::vec3(0.0f)) {
            rb.setLinearVelocity(rb.getLinearVelocity() + toBt(p.velocityChange));
            rb.activate(true);
        }
        if (p.impulse != glm::vec3(0.0f)) {
            rb.applyCentralImpulse(toBt(p.impulse));
            rb.activate(true);
        }
        if (const glm::vec3 f = p.force + p.acceleration * mass; f != glm::vec3(0.0f)) {
            rb.applyCentralForce(toBt(f));  // cleared by Bullet after the step
            rb.activate(true);
        }
        b.start = rb.getWorldTransform();
    }
}

void syncBodyMotion(State& s) {
    for (BodyRec& b : s.bodies) {
        RigidBody& comp = *b.comp;
        const bool velocitySet = PhysicsAccess::takeVelocityDirty(comp);
        const RigidBody::Pending p = PhysicsAccess::takePending(comp);
        // Kinematic or inactive: nothing to apply forces to.
        if (!b.inWorld) continue;
        if (b.calm && carryRider(s, b, p, velocitySet)) continue;
        moveBody(s, b, p, velocitySet);
    }
}


void writeBack(State& s) {
    placeRiders(s);
    for (BodyRec& b : s.bodies) {
        if (!b.inWorld || b.calm) continue;
        const btRigidBody& rb = *b.rb;
        // Asleep since the last write: Bullet zeroed its velocity when it
        // fell asleep, and nothing has moved.
        const bool asleep = !rb.isActive();
        if (asleep && b.asleep) continue;
        b.asleep = asleep;
        SceneObject& obj = b.comp->object();
        const btTransform& t = rb.getWorldTransform();
        const btQuaternion rot = t.getRotation();
        if (t.getOrigin() != b.lastOrigin || !(rot == b.lastRotation)) {
            obj.setPosition(toGlm(t.getOrigin()));
            obj.setRotation(toGlm(rot));
            b.lastOrigin = t.getOrigin();
            b.lastRotation = rot;
        }
        PhysicsAccess::syncVelocity(*b.comp, toGlm(rb.getLinearVelocity()), toGlm(rb.getAngularVelocity()));
        b.version = obj.transformVersion();
        // Its parts moved with it; that is no news for them. Solo members
        // (triggers beside its solid shape) must follow, so they keep theirs.
        for (ColliderRec* p : b.parts) p->version = p->comp->object().transformVersion();
    }
}


}  // namespace zo::engine::physics
