// Riders.cpp - calm riders: which bodies are calm, how the engine carries
// them, and what turns them dynamic again.
#include "engine/physics/Riders.h"

#include "engine/physics/Sync.h"
#include "platform/SceneObject.h"

#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>

namespace zo::engine::physics {

namespace {

// Steps in a row a body passes the calm test before it turns calm. A box
// that has just landed still settles in Bullet, a millimetre and a fraction
// of a degree at a time; carried from its first calm steps on, the boxes ride
// steadier than Bullet's and the game plays measurably easier.
constexpr int kCalmSteps = 10;
constexpr int kCrowdedWait = 5;        // steps before a crowded body is looked at again
constexpr btScalar kStill = 0.05f;      // m/s up or down, rad/s of tipping
constexpr btScalar kFlat = 1e-5f;       // an axis this near to up is up
constexpr btScalar kResting = 0.05f;    // its bottom this near to the surface's top
constexpr btScalar kSpin = 0.5f;        // rad/s about the vertical: a sliding box keeps what it landed with
constexpr btScalar kEdge = 0.1f;        // stays this far inside the surface's top face
constexpr btScalar kMoving = 0.05f;     // m/s along the surface: slower ones are Bullet's to put to sleep
constexpr btScalar kNear = 0.02f;       // boxes this near, beyond what they close in a step, wake a rider
constexpr btScalar kMaxFriction = 10.0f;  // as Bullet clamps the product of two frictions

bool zero(glm::vec3 v) { return v == glm::vec3(0.0f); }

// Gravity straight down, as the carrying needs it.
bool downward(const State& s) { return s.gravity.x == 0.0f && s.gravity.z == 0.0f && s.gravity.y < 0.0f; }

// The one box of a body, placed.
btTransform boxOf(const BodyRec& b) {
    const btTransform& t = b.rb->getWorldTransform();
    return b.direct ? t : t * b.parts.front()->local;
}

// Whether a static solid is a surface to ride: its top face faces up.
bool flatSurface(const ColliderRec& c) {
    return c.role == Role::Solo && c.soloInWorld && !c.attached && !c.trigger &&
           c.solo->getWorldTransform().getBasis().getColumn(1).y() >= 1.0f - kFlat;
}

// Whether a box placed at t lies inside the top face of the surface, kEdge
// in from its sides.
bool onTop(const btTransform& t, const btVector3& half, const ColliderRec& surface) {
    const btTransform& st = surface.solo->getWorldTransform();
    const btMatrix3x3 toSurface = st.getBasis().transpose();
    const btMatrix3x3 rel = toSurface * t.getBasis();
    const btVector3 d = toSurface * (t.getOrigin() - st.getOrigin());
    for (int i : {0, 2}) {
        const btScalar reach = btFabs(rel[i][0]) * half.x() + btFabs(rel[i][1]) * half.y() + btFabs(rel[i][2]) * half.z();
        if (btFabs(d[i]) + reach + kEdge > surface.half[i]) return false;
    }
    return true;
}

// The surface a dynamic body rests calmly on this step, if any.
ColliderRec* calmOn(const State& s, const BodyRec& b) {
    if (b.parts.size() != 1 || b.noResponse || !b.rb->isActive()) return nullptr;
    const ColliderRec& part = *b.parts.front();
    if (part.touchedOther || part.solidTouches != 1) return nullptr;
    for (const ColliderRec* m : b.members)
        if (m != &part && (m->touchedOther || m->solidTouches > 0)) return nullptr;
    ColliderRec* surface = part.touchedSolid;
    if (!flatSurface(*surface) || !downward(s)) return nullptr;

    const btRigidBody& rb = *b.rb;
    const btVector3& v = rb.getLinearVelocity();
    const btVector3& w = rb.getAngularVelocity();
    if (btFabs(v.y()) > kStill || w.x() * w.x() + w.z() * w.z() > kStill * kStill || btFabs(w.y()) > kSpin) return nullptr;
    if (v.x() * v.x() + v.z() * v.z() < kMoving * kMoving) return nullptr;

    const btTransform t = boxOf(b);
    int down = -1;
    for (int k = 0; k < 3; ++k)
        if (btFabs(t.getBasis().getColumn(k).y()) >= 1.0f - kFlat) down = k;
    if (down < 0) return nullptr;
    const btScalar bottom = t.getOrigin().y() - part.half[down];
    const btScalar top = surface->solo->getWorldTransform().getOrigin().y() + surface->half.y();
    if (btFabs(bottom - top) > kResting) return nullptr;
    return onTop(t, part.half, *surface) ? surface : nullptr;
}

// Whether another Bullet object is near enough to b (calm, or about to be) to
// touch it within the next steps. A static trigger never is: its touches are
// the rider's own. A body of several boxes always is.
bool near(const State& s, const BodyRec& b, const btCollisionObject* other) {
    const ColliderRec* solo = soloOf(other);
    const BodyRec* body = bodyOf(other);
    if (!solo && !body) return false;
    if (solo && ((!solo->attached && solo->trigger) || solo == b.surface)) return false;
    if (body == &b || (solo && solo->attached == &b)) return false;
    btTransform at;
    btVector3 half, velocity;
    if (solo) {
        at = other->getWorldTransform();
        half = solo->half;
        velocity = static_cast<const btRigidBody*>(other)->getLinearVelocity();
    } else {
        if (body->parts.size() != 1) return true;
        at = boxOf(*body);
        half = body->parts.front()->half;
        velocity = body->calm ? body->calmVelocity : body->rb->getLinearVelocity();
    }
    const btVector3 mine = b.calm ? b.calmVelocity : b.rb->getLinearVelocity();
    const btScalar slack = (velocity - mine).length() * (1.5f * s.dt) + kNear;
    return boxesOverlap(boxOf(b), b.parts.front()->half, at, half, slack);
}

// Everything in the broadphase within a rider's reach of a body.
struct Around : btBroadphaseAabbCallback {
    const State* s = nullptr;
    const BodyRec* b = nullptr;
    bool found = false;
    bool process(const btBroadphaseProxy* proxy) override {
        if (!found) found = near(*s, *b, static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

bool crowded(State& s, const BodyRec& b) {
    btVector3 lo, hi;
    b.rb->getCollisionShape()->getAabb(b.rb->getWorldTransform(), lo, hi);
    const btVector3 reach(kRiderReach, kRiderReach, kRiderReach);
    Around around;
    around.s = &s;
    around.b = &b;
    s.broadphase.aabbTest(lo - reach, hi + reach, around);
    return around.found;
}

void settle(State& s, BodyRec& b, ColliderRec* surface) {
    btRigidBody& rb = *b.rb;
    s.world.removeRigidBody(&rb);
    b.calm = true;
    b.wake = false;
    b.surface = surface;
    btVector3 v = rb.getLinearVelocity();
    v.setY(0.0f);
    b.calmVelocity = v;
    b.calmSpin = rb.getAngularVelocity().y();
    rb.setMassProps(0.0f, btVector3(0, 0, 0));
    rb.setCollisionFlags((rb.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                         btCollisionObject::CF_KINEMATIC_OBJECT);
    rb.setLinearVelocity(v);
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.setInterpolationWorldTransform(rb.getWorldTransform());
    rb.forceActivationState(DISABLE_DEACTIVATION);
    s.world.addRigidBody(&rb, kCalmRider, maskOf(kCalmRider));
    PhysicsAccess::syncVelocity(*b.comp, toGlm(v), glm::vec3(0.0f, b.calmSpin, 0.0f));
}

void notice(ColliderRec* self, ColliderRec* other, bool trigger) {
    if (other->attached) self->touchedOther = true;
    if (trigger) return;
    ++self->solidTouches;
    self->touchedSolid = other;
}

}  // namespace

void forgetCalm(BodyRec& b) {
    if (!b.calm) return;
    b.calm = false;
    b.wake = false;
    b.calmSteps = 0;
    b.surface = nullptr;
    btRigidBody& rb = *b.rb;
    rb.setCollisionFlags(rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    applyMass(b, massOf(*b.comp));
    const btVector3 spin(0, b.calmSpin, 0);
    rb.setLinearVelocity(b.calmVelocity);
    rb.setAngularVelocity(spin);
    rb.setInterpolationWorldTransform(rb.getWorldTransform());
    rb.setInterpolationLinearVelocity(b.calmVelocity);
    rb.setInterpolationAngularVelocity(spin);
    rb.forceActivationState(ACTIVE_TAG);
    rb.setDeactivationTime(0.0f);
    b.useGravity = -1;  // adding resets the body's gravity
}

void unsettle(State& s, BodyRec& b) {
    if (!b.calm) return;
    const bool in = b.inWorld;
    if (in) s.world.removeRigidBody(b.rb.get());  // still calm: its pairs go as they came
    forgetCalm(b);
    if (in) s.world.addRigidBody(b.rb.get(), kDynamic, kEverything);
}

void releaseRiders(State& s, const ColliderRec& surface) {
    for (BodyRec& b : s.bodies)
        if (b.calm && b.surface == &surface) unsettle(s, b);
}

void settleRiders(State& s) {
    if (!s.riders) return;
    for (ColliderRec& c : s.colliders) {
        c.solidTouches = 0;
        c.touchedSolid = nullptr;
        c.touchedOther = false;
    }
    for (const Pair& p : s.prev) {
        notice(p.a, p.b, p.trigger);
        notice(p.b, p.a, p.trigger);
    }

    // Calm riders something came near, or that touch more than their surface.
    // A calm rider is in the broadphase by its group and nothing else is, so
    // the pairs without one are passed over by their proxies alone.
    btBroadphasePairArray& pairs = s.broadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const btBroadphaseProxy* p0 = pairs[i].m_pProxy0;
        const btBroadphaseProxy* p1 = pairs[i].m_pProxy1;
        if (!((p0->m_collisionFilterGroup | p1->m_collisionFilterGroup) & kCalmRider)) continue;
        const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        BodyRec* b0 = bodyOf(o0);
        BodyRec* b1 = bodyOf(o1);
        if (b0 && b0->calm && !b0->wake && near(s, *b0, o1)) b0->wake = true;
        if (b1 && b1->calm && !b1->wake && near(s, *b1, o0)) b1->wake = true;
    }

    for (BodyRec& b : s.bodies) {
        if (!b.inWorld) continue;
        if (b.calm) {
            const ColliderRec& part = *b.parts.front();
            bool others = part.touchedOther || part.solidTouches > 1;
            for (const ColliderRec* m : b.members)
                others = others || (m != &part && (m->touchedOther || m->solidTouches > 0));
            if (others) b.wake = true;
            continue;
        }
        ColliderRec* surface = calmOn(s, b);
        b.calmSteps = surface ? b.calmSteps + 1 : 0;
        if (b.calmSteps < kCalmSteps) continue;
        b.surface = surface;  // what near() leaves out
        if (crowded(s, b)) {
            b.calmSteps -= kCrowdedWait;  // a crowd seldom clears in a step: look again later
            continue;
        }
        settle(s, b, surface);
    }
}

bool carryRider(State& s, BodyRec& b, const RigidBody::Pending& p, bool velocitySet) {
    RigidBody& comp = *b.comp;
    const ColliderRec& surface = *b.surface;
    const bool alone = !velocitySet && zero(p.force) && zero(p.impulse) && zero(p.velocityChange) &&
                       p.acceleration.y == 0.0f;
    const bool same = massOf(comp) == b.mass && comp.drag == b.drag && comp.angularDrag == b.angularDrag &&
                      (comp.useGravity ? 1 : 0) == b.useGravity && (comp.freezeRotation ? 1 : 0) == b.freezeRotation &&
                      (comp.continuous ? 1 : 0) == b.continuous && comp.object().transformVersion() == b.version;
    if (b.wake || !alone || !same || !downward(s) || !surface.live || surface.moved || !flatSurface(surface)) {
        unsettle(s, b);
        return false;
    }

    // What Bullet's step does to it, in its order: the push into the
    // velocity, damping, the friction its weight presses out of the surface
    // (no more than stops it), the move. A box sliding on its face keeps the
    // turn about the vertical it came with, but for damping: friction on a
    // sliding face barely brakes it.
    btRigidBody& rb = *b.rb;
    const btScalar dt = s.dt;
    btVector3 v = b.calmVelocity;
    if (!zero(p.acceleration)) v += toBt(p.acceleration * b.mass) * ((1.0f / b.mass) * dt);
    // The same powers every step: worked out again only when they change.
    if (b.dampedFor[0] != rb.getLinearDamping() || b.dampedFor[1] != rb.getAngularDamping() || b.dampedFor[2] != dt) {
        b.dampedFor[0] = rb.getLinearDamping();
        b.dampedFor[1] = rb.getAngularDamping();
        b.dampedFor[2] = dt;
        b.damped[0] = btPow(btScalar(1) - rb.getLinearDamping(), dt);
        b.damped[1] = btPow(btScalar(1) - rb.getAngularDamping(), dt);
    }
    const btScalar damping = b.damped[0];
    v *= damping;
    b.calmSpin *= b.damped[1];
    const btScalar friction = std::min(rb.getFriction() * surface.solo->getFriction(), kMaxFriction);
    const btScalar loss = friction * (-s.gravity.y * dt * damping);
    const btScalar speed = btSqrt(v.x() * v.x() + v.z() * v.z());
    v = speed > loss ? v * ((speed - loss) / speed) : btVector3(0, 0, 0);
    b.calmVelocity = v;

    const btTransform& t = rb.getWorldTransform();
    btTransformUtil::integrateTransform(t, v, btVector3(0, b.calmSpin, 0), dt, b.calmNext);
    b.start = t;

    // Stopped (the belt stands still): Bullet puts it to sleep. Near the
    // surface's edge: Bullet lets it tip over or fall.
    const btTransform next = b.direct ? b.calmNext : b.calmNext * b.parts.front()->local;
    if (v.isZero() || !onTop(next, b.parts.front()->half, surface)) b.wake = true;
    return true;
}

void placeRiders(State& s) {
    for (BodyRec& b : s.bodies) {
        if (!b.calm || !b.inWorld) continue;
        btRigidBody& rb = *b.rb;
        const btTransform& t = b.calmNext;
        rb.setWorldTransform(t);
        rb.setInterpolationWorldTransform(t);
        SceneObject& obj = b.comp->object();
        if (t.getOrigin() != b.lastOrigin) obj.setPosition(toGlm(t.getOrigin()));
        const btQuaternion rot = t.getRotation();
        if (!(rot == b.lastRotation)) obj.setRotation(toGlm(rot));
        b.lastOrigin = t.getOrigin();
        b.lastRotation = rot;
        PhysicsAccess::syncVelocity(*b.comp, toGlm(b.calmVelocity), glm::vec3(0.0f, b.calmSpin, 0.0f));
        b.version = obj.transformVersion();
        for (ColliderRec* part : b.parts) part->version = part->comp->object().transformVersion();
    }
}

}  // namespace zo::engine::physics
