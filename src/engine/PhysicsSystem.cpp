// PhysicsSystem.cpp - rigid bodies and box colliders on Bullet.
//
// Mapping:
//   - a non-kinematic RigidBody is one btRigidBody; its solid colliders (on its
//     object or on children) form its shape: the box itself when there is one
//     box without offset, a compound otherwise. A body whose colliders are all
//     triggers uses them as its shape without contact response.
//   - every other collider (no body, a kinematic body, or a trigger beside the
//     solid colliders of a dynamic body) is a kinematic Bullet object of its
//     own that follows its SceneObject's world transform. Those of a kinematic
//     body move with a velocity, so they carry what rests on them; the others
//     are teleported.
// Contacts are keyed by collider, not by Bullet object, so a collider that
// changes role (its body turns kinematic, its shape is rebuilt) keeps its pairs.
#include "engine/PhysicsSystem.h"

#include "platform/SceneObject.h"

#include <btBulletDynamicsCommon.h>

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zo::engine {
namespace {

// Broadphase groups. As in the usual engines: solid colliders without a dynamic
// body never collide with each other; a trigger meets anything with a body.
constexpr int kDynamic = 1;
constexpr int kKinematicSolid = 2;
constexpr int kKinematicTrigger = 4;
constexpr int kStaticSolid = 8;
constexpr int kStaticTrigger = 16;
constexpr int kEverything = 31;

int maskOf(int group) {
    switch (group) {
        case kKinematicSolid: return kDynamic | kKinematicTrigger | kStaticTrigger;
        case kKinematicTrigger: return kEverything;
        case kStaticSolid: return kDynamic | kKinematicTrigger;
        case kStaticTrigger: return kDynamic | kKinematicSolid | kKinematicTrigger;
        default: return kEverything;
    }
}

// A flat box still needs some volume for Bullet's inertia and margins.
constexpr float kMinHalfExtent = 0.001f;
constexpr float kMinMass = 1e-6f;
constexpr float kBoxMargin = 0.04f;  // Bullet's CONVEX_DISTANCE_MARGIN

btVector3 toBt(glm::vec3 v) { return {v.x, v.y, v.z}; }
btQuaternion toBt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
glm::vec3 toGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
glm::quat toGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

// Sets a box's half extents in place, with the margin its constructor would give.
void setBoxHalfExtents(btBoxShape& box, const btVector3& half) {
    box.setMargin(kBoxMargin);
    box.setImplicitShapeDimensions(half - btVector3(kBoxMargin, kBoxMargin, kBoxMargin));
    box.setSafeMargin(half);
}

// drag is a per-second rate (dv/dt = -drag * v); Bullet wants the fraction of
// velocity lost per second.
btScalar dampingOf(float drag) { return drag > 0.0f ? 1.0f - std::exp(-drag) : 0.0f; }

enum class Role : std::uint8_t {
    Out,   // not in the world (disabled, inactive)
    Part,  // in its dynamic body's shape
    Solo   // its own kinematic object
};

enum : int { kTagCollider = 1, kTagBody = 2 };

struct BodyRec;

struct ColliderRec {
    BoxCollider* comp = nullptr;
    std::uint64_t seq = 0;
    Role role = Role::Out;
    bool live = false;
    bool moved = false;         // its object's transform changed since the last sync
    bool shapeChanged = false;  // half extents differ from those in Bullet
    BodyRec* owner = nullptr;     // the dynamic body whose member it is
    BodyRec* attached = nullptr;  // its registered body, dynamic or kinematic
    bool carry = false;           // solo of a kinematic body: moves with a velocity
    std::uint64_t version = ~0ull;

    // Applied values, to notice live changes.
    glm::vec3 size{0.0f}, center{0.0f}, scale{0.0f};
    bool trigger = false;
    float friction = -1.0f, bounciness = -1.0f;

    btVector3 half{0.5f, 0.5f, 0.5f};
    btTransform local = btTransform::getIdentity();  // in its owner's frame
    bool onOwnerObject = false;

    std::unique_ptr<btBoxShape> box;
    std::unique_ptr<btRigidBody> solo;
    bool soloInWorld = false;
    int soloGroup = 0;
    bool soloTrigger = false;
};

struct BodyRec {
    RigidBody* comp = nullptr;
    std::uint64_t seq = 0;
    bool active = false;
    bool kinematic = false;
    bool dirty = true;  // members or their shapes changed
    std::unique_ptr<btEmptyShape> empty;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rb;  // declared last: goes before its shapes
    bool inWorld = false;
    bool built = false;
    bool direct = false;
    bool noResponse = false;
    std::vector<ColliderRec*> members;  // live colliders attached to it, by seq
    std::vector<ColliderRec*> parts;    // members in its shape; index = compound child
    std::uint64_t version = ~0ull;      // transform version after our last write
    btVector3 lastOrigin{0, 0, 0};
    btQuaternion lastRotation{0, 0, 0, 1};
    btTransform start = btTransform::getIdentity();  // before this step, for the sweep
    btScalar minHalf = 0.0f;

    float mass = -1.0f, drag = -1.0f, angularDrag = -1.0f;
    int useGravity = -1, freezeRotation = -1, continuous = -1;
};

struct Pair {
    std::uint64_t lo, hi;
    ColliderRec* a;  // the lower sequence number
    ColliderRec* b;
    bool trigger;
    bool operator<(const Pair& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
    bool operator==(const Pair& o) const { return lo == o.lo && hi == o.hi; }
};

BodyRec* bodyOf(const btCollisionObject* o) {
    return o->getUserIndex() == kTagBody ? static_cast<BodyRec*>(o->getUserPointer()) : nullptr;
}
ColliderRec* soloOf(const btCollisionObject* o) {
    return o->getUserIndex() == kTagCollider ? static_cast<ColliderRec*>(o->getUserPointer()) : nullptr;
}
BodyRec* attachedOf(const btCollisionObject* o) {
    if (BodyRec* b = bodyOf(o)) return b;
    if (ColliderRec* c = soloOf(o)) return c->attached;
    return nullptr;
}

// The collider of a Bullet object hit at compound child `index`.
ColliderRec* colliderOf(const btCollisionObject* o, int index) {
    if (ColliderRec* c = soloOf(o)) return c;
    BodyRec* b = bodyOf(o);
    if (!b || b->parts.empty()) return nullptr;
    if (b->direct || index < 0 || index >= static_cast<int>(b->parts.size())) return b->parts.front();
    return b->parts[static_cast<std::size_t>(index)];
}

// Whether every contact point of the object names the same collider.
bool single(const btCollisionObject* o) {
    const BodyRec* b = bodyOf(o);
    return !b || b->parts.size() <= 1;
}

// Colliders of one body never report contacts with each other.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        BodyRec* a = attachedOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        BodyRec* b = attachedOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        return !a || a != b;
    }
};

constexpr int kMaxObjects = PhysicsSystem::kCapacity;
constexpr btScalar kWorldHalf = 1000.0f;  // beyond it bounds are clamped, still correct

// Sweep and prune: a few hundred boxes that move a little each step cost it
// a few swaps, where Bullet's default tree takes each moved box out and back
// in. Without the second tree Bullet would keep beside it for ray casts;
// sweeps (ours and Bullet's continuous detection) test the bounds of each
// object instead, where Bullet's fallback would cast against every one.
class Broadphase final : public btAxisSweep3 {
public:
    Broadphase()
        : btAxisSweep3(btVector3(-kWorldHalf, -kWorldHalf, -kWorldHalf), btVector3(kWorldHalf, kWorldHalf, kWorldHalf),
                       kMaxObjects, nullptr, true) {}

    // Bullet keeps an object's exact bounds in its handle only once moved.
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* user,
                                   int group, int mask, btDispatcher* dispatcher) override {
        btBroadphaseProxy* p = btAxisSweep3::createProxy(aabbMin, aabbMax, shapeType, user, group, mask, dispatcher);
        p->m_aabbMin = aabbMin;
        p->m_aabbMax = aabbMax;
        return p;
    }

    void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
                 const btVector3& aabbMin, const btVector3& aabbMax) override {
        btVector3 lo = from, hi = from;
        lo.setMin(to);
        hi.setMax(to);
        each(lo + aabbMin, hi + aabbMax, callback);  // the swept shape's extent around the ray
    }
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override {
        each(aabbMin, aabbMax, callback);
    }

private:
    // Every object whose bounds meet lo..hi, in the order of the x axis. The
    // exact bounds, not the quantized ones: those are clamped to the world.
    void each(const btVector3& lo, const btVector3& hi, btBroadphaseAabbCallback& callback) {
        const int edges = 2 * static_cast<int>(m_numHandles);
        for (int i = 1; i <= edges; ++i) {
            const Edge& e = m_pEdges[0][i];
            if (!e.IsMax()) continue;
            Handle* h = getHandle(e.m_handle);
            if (TestAabbAgainstAabb2(lo, hi, h->m_aabbMin, h->m_aabbMax)) callback.process(h);
        }
    }
};

constexpr int kSolverIterations = 4;

// Whether two boxes (half extents, placed by their transforms) overlap, each
// grown by slack: the separating axis test. Faces that only touch do not
// overlap, as Bullet's contacts have it.
bool boxesOverlap(const btTransform& ta, btVector3 a, const btTransform& tb, btVector3 b, btScalar slack) {
    a += btVector3(slack, slack, slack);
    b += btVector3(slack, slack, slack);
    const btMatrix3x3& ma = ta.getBasis();
    const btMatrix3x3& mb = tb.getBasis();
    const btVector3 d = tb.getOrigin() - ta.getOrigin();
    btScalar r[3][3], ar[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
        const btVector3 ai = ma.getColumn(i);
        t[i] = ai.dot(d);
        for (int j = 0; j < 3; ++j) {
            r[i][j] = ai.dot(mb.getColumn(j));
            ar[i][j] = btFabs(r[i][j]);
        }
    }
    for (int i = 0; i < 3; ++i)
        if (btFabs(t[i]) >= a[i] + b[0] * ar[i][0] + b[1] * ar[i][1] + b[2] * ar[i][2]) return false;
    for (int j = 0; j < 3; ++j)
        if (btFabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) >=
            a[0] * ar[0][j] + a[1] * ar[1][j] + a[2] * ar[2][j] + b[j])
            return false;
    // Edge against edge. Near-parallel edges make a near-zero axis, on which
    // rounding alone would separate the boxes: give it a little room.
    constexpr btScalar kRoom = 1e-6f;
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const btScalar ra = a[i1] * (ar[i2][j] + kRoom) + a[i2] * (ar[i1][j] + kRoom);
            const btScalar rb = b[j1] * (ar[i][j2] + kRoom) + b[j2] * (ar[i][j1] + kRoom);
            if (btFabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) >= ra + rb) return false;
        }
    }
    return true;
}

// A trigger's pair needs to know whether the boxes overlap, not where and how
// deep: one point in its manifold while they do. Bullet's box-box contact
// clipping costs many times the overlap test. A pair that touched keeps
// touching until the boxes are apart by Bullet's contact breaking threshold,
// as Bullet's own points would.
class TriggerOverlap final : public btCollisionAlgorithm {
public:
    TriggerOverlap(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                   const btCollisionObjectWrapper* w1)
        : btCollisionAlgorithm(ci),
          manifold_(m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject())) {}
    ~TriggerOverlap() override { m_dispatcher->releaseManifold(manifold_); }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btDispatcherInfo&,
                          btManifoldResult* out) override {
        out->setPersistentManifold(manifold_);
        const bool touching = manifold_->getNumContacts() > 0;
        const auto* a = static_cast<const btBoxShape*>(w0->getCollisionShape());
        const auto* b = static_cast<const btBoxShape*>(w1->getCollisionShape());
        const btScalar slack = touching ? manifold_->getContactBreakingThreshold() / 2 : btScalar(0);
        if (!boxesOverlap(w0->getWorldTransform(), a->getHalfExtentsWithMargin(), w1->getWorldTransform(),
                          b->getHalfExtentsWithMargin(), slack))
            manifold_->clearManifold();
        else if (!touching)
            out->addContactPoint(btVector3(0, 1, 0), w1->getWorldTransform().getOrigin(), 0);
    }
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;  // triggers stop nothing
    }
    void getAllContactManifolds(btManifoldArray& out) override { out.push_back(manifold_); }

private:
    btPersistentManifold* manifold_;
};

// Box pairs: the overlap test when either side is a trigger, Bullet's own
// algorithm for two solids. Also for the boxes of a compound: Bullet refreshes
// the points of those pairs itself, on its own terms.
struct BoxPairs : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithmCreateFunc* solid = nullptr;
    static bool whole(const btCollisionObjectWrapper* w) {
        return w->getCollisionShape() == w->getCollisionObject()->getCollisionShape();
    }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override {
        const bool trigger =
            !w0->getCollisionObject()->hasContactResponse() || !w1->getCollisionObject()->hasContactResponse();
        if (!trigger || !whole(w0) || !whole(w1)) return solid->CreateCollisionAlgorithm(ci, w0, w1);
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TriggerOverlap));
        return new (mem) TriggerOverlap(ci, w0, w1);
    }
};

// Exposes the contacts Bullet predicts for fast bodies: they are not touches.
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    bool isPredictive(const btPersistentManifold* m) const {
        for (int i = 0; i < m_predictiveManifolds.size(); ++i)
            if (m_predictiveManifolds[i] == m) return true;
        return false;
    }
};

struct SweepHit {
    const btCollisionObject* object;
    int index;
};

// Collects every trigger a swept box crosses, not only the closest.
struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    const btCollisionObject* self = nullptr;
    bool anyTarget = false;  // the swept box is a trigger itself: solids count too
    std::vector<SweepHit>* hits = nullptr;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self) return false;
        return anyTarget || !o->hasContactResponse();
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        hits->push_back({r.m_hitCollisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1});
        return m_closestHitFraction;  // keep the fraction at 1: all hits are wanted
    }
};

}  // namespace

struct PhysicsSystem::Impl {
    btDefaultCollisionConfiguration config;
    BoxPairs boxPairs;
    btCollisionDispatcher dispatcher{&config};
    std::unique_ptr<btBroadphaseInterface> broadphasePtr = makeBroadphase();
    btBroadphaseInterface& broadphase = *broadphasePtr;
    btSequentialImpulseConstraintSolver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter pairFilter;

    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    std::uint64_t nextSeq = 1;
    bool resolveAll = false;

    std::vector<std::unique_ptr<BodyRec>> bodies;         // by seq
    std::vector<std::unique_ptr<ColliderRec>> colliders;  // by seq

    std::vector<Pair> prev, cur;  // touching pairs, sorted
    std::vector<ColliderRec*> scratch;
    std::vector<SweepHit> hits;

    Impl() {
        world.setGravity(toBt(gravity));
        configure(world);
        boxPairs.solid = config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
        dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &boxPairs);
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
    }

    ~Impl() {
        for (auto& c : colliders)
            if (c->soloInWorld) world.removeRigidBody(c->solo.get());
        for (auto& b : bodies)
            if (b->inWorld) world.removeRigidBody(b->rb.get());
    }

    static ColliderRec* recOf(BoxCollider& c) { return static_cast<ColliderRec*>(c.physicsHandle); }
    static BodyRec* recOf(RigidBody& b) { return static_cast<BodyRec*>(b.physicsHandle); }

    // The registered body a collider's attachedRigidbody() names, if any.
    static BodyRec* registeredBody(const BoxCollider& c) {
        RigidBody* rb = c.attachedRigidbody();
        return rb ? recOf(*rb) : nullptr;
    }

    // --- membership ---------------------------------------------------------

    void leaveOwner(ColliderRec& c) {
        if (!c.owner) return;
        BodyRec& b = *c.owner;
        b.members.erase(std::remove(b.members.begin(), b.members.end(), &c), b.members.end());
        b.dirty = true;
        c.owner = nullptr;
        if (c.role == Role::Part) {
            // Its box may go with it: take the body's shape apart now, it is
            // rebuilt at the next step.
            if (b.inWorld) {
                world.removeRigidBody(b.rb.get());
                b.inWorld = false;
            }
            b.rb->setCollisionShape(b.empty.get());
            b.compound.reset();
            b.parts.clear();
            b.built = false;
            c.role = Role::Solo;
        }
    }

    void joinOwner(ColliderRec& c, BodyRec& b) {
        auto it = std::lower_bound(b.members.begin(), b.members.end(), &c,
                                   [](const ColliderRec* x, const ColliderRec* y) { return x->seq < y->seq; });
        b.members.insert(it, &c);
        b.dirty = true;
        c.owner = &b;
    }

    // Wakes the bodies that touched c, so nothing sleeps in the air once c is
    // gone. Solos rest on nothing; waking one for good would keep it and all
    // it touches awake.
    void wakeTouching(const ColliderRec& c) {
        for (const Pair& p : prev) {
            if (p.a != &c && p.b != &c) continue;
            ColliderRec* other = p.a == &c ? p.b : p.a;
            if (other->role == Role::Part && other->owner && other->owner->inWorld) other->owner->rb->activate(true);
        }
    }

    void forgetPairs(const ColliderRec& c) {
        prev.erase(std::remove_if(prev.begin(), prev.end(), [&](const Pair& p) { return p.a == &c || p.b == &c; }),
                   prev.end());
    }

    // The collider leaves the world: silently, without exit events.
    void takeOut(ColliderRec& c) {
        wakeTouching(c);
        forgetPairs(c);
        if (c.soloInWorld) {
            world.removeRigidBody(c.solo.get());
            c.soloInWorld = false;
        }
        leaveOwner(c);
        c.role = Role::Out;
        c.live = false;
    }

    // Drops the contact points of an object whose shape changed in place: the
    // manifolds keep points on the old surface, which the next step would take
    // for a touch. Its pairs stay and get fresh points in the next step.
    void forgetManifolds(btCollisionObject& o) {
        if (btBroadphaseProxy* proxy = o.getBroadphaseHandle())
            broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher);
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

    // --- sync: components into Bullet ----------------------------------------

    int waiting = 0;  // left out of the world by the last step for want of room
    bool roomInWorld() {
        if (world.getNumCollisionObjects() < kMaxObjects) return true;
        ++waiting;
        return false;
    }

    void syncBodyStates() {
        for (auto& bp : bodies) {
            BodyRec& b = *bp;
            const bool active = b.comp->object().activeInHierarchy();
            const bool kinematic = b.comp->isKinematic;
            if (active == b.active && kinematic == b.kinematic) continue;
            b.active = active;
            b.kinematic = kinematic;
            b.dirty = true;
            resolveAll = true;
            if ((!active || kinematic) && b.inWorld) {
                world.removeRigidBody(b.rb.get());
                b.inWorld = false;
            }
        }
    }

    void syncColliders() {
        for (auto& cp : colliders) {
            ColliderRec& c = *cp;
            BoxCollider& comp = *c.comp;
            SceneObject& obj = comp.object();
            if (!comp.enabled() || !obj.activeInHierarchy()) {
                if (c.live) takeOut(c);
                continue;
            }
            const std::uint64_t version = obj.transformVersion();
            c.moved = !c.live || version != c.version;
            bool joined = false;
            if (c.moved || resolveAll) {
                BodyRec* attached = registeredBody(comp);
                if (attached && !attached->active) attached = nullptr;
                BodyRec* owner = attached && !attached->kinematic ? attached : nullptr;
                if (owner != c.owner) {
                    leaveOwner(c);
                    if (owner) joinOwner(c, *owner);
                    joined = owner != nullptr;
                }
                c.attached = attached;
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
        resolveAll = false;
    }

    // The collider's box relative to its owner's object.
    void updateLocal(ColliderRec& c) {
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

    void ensureBox(ColliderRec& c) {
        if (!c.box) {
            c.box = std::make_unique<btBoxShape>(c.half);
            c.shapeChanged = false;
        } else if (c.shapeChanged) {
            setBoxHalfExtents(*c.box, c.half);
            c.shapeChanged = false;
        }
    }

    void createBody(BodyRec& b) {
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
    void rebuildShape(BodyRec& b) {
        scratch.clear();
        for (ColliderRec* m : b.members)
            if (!m->trigger) scratch.push_back(m);
        const bool noResponse = scratch.empty() && !b.members.empty();
        if (noResponse) scratch = b.members;
        for (ColliderRec* m : b.members) m->role = Role::Solo;
        for (ColliderRec* p : scratch) p->role = Role::Part;

        const bool direct = scratch.size() == 1 && scratch[0]->onOwnerObject &&
                            scratch[0]->local.getOrigin() == btVector3(0, 0, 0);
        if (b.built && scratch == b.parts && direct == b.direct && noResponse == b.noResponse) {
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
            if (changed && b.inWorld) forgetManifolds(*b.rb);
        } else {
            if (b.inWorld) {
                world.removeRigidBody(b.rb.get());
                b.inWorld = false;
            }
            btCollisionShape* shape = b.empty.get();
            std::unique_ptr<btCompoundShape> compound;
            for (ColliderRec* p : scratch) ensureBox(*p);
            if (direct) {
                shape = scratch[0]->box.get();
            } else if (!scratch.empty()) {
                compound = std::make_unique<btCompoundShape>(true, static_cast<int>(scratch.size()));
                for (ColliderRec* p : scratch) compound->addChildShape(p->local, p->box.get());
                shape = compound.get();
            }
            b.rb->setCollisionShape(shape);
            b.compound = std::move(compound);
            b.parts = scratch;
            b.direct = direct;
            b.noResponse = noResponse;
            int flags = b.rb->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
            if (noResponse) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
            b.rb->setCollisionFlags(flags);
            b.built = true;
        }

        b.minHalf = 0.0f;
        for (std::size_t i = 0; i < b.parts.size(); ++i) {
            const btVector3& h = b.parts[i]->half;
            const btScalar m = std::min(h.x(), std::min(h.y(), h.z()));
            b.minHalf = i == 0 ? m : std::min(b.minHalf, m);
        }
        const ColliderRec* material = b.parts.empty() ? nullptr : b.parts.front();
        b.rb->setFriction(material ? material->friction : 0.6f);
        b.rb->setRestitution(material ? material->bounciness : 0.0f);
        b.mass = -1.0f;  // inertia follows the shape
        b.continuous = -1;
        b.dirty = false;
    }

    void syncBodyShapes() {
        for (auto& bp : bodies) {
            BodyRec& b = *bp;
            if (!b.active || b.kinematic) continue;
            if (!b.rb) createBody(b);
            if (b.dirty || !b.built) rebuildShape(b);
            if (!b.inWorld && roomInWorld()) {
                world.addRigidBody(b.rb.get(), kDynamic, kEverything);
                b.inWorld = true;
                b.useGravity = -1;  // adding resets the body's gravity
                b.rb->activate(true);
            }
        }
    }

    void syncSolos() {
        for (auto& cp : colliders) {
            ColliderRec& c = *cp;
            if (!c.live) continue;
            if (c.role != Role::Solo) {
                if (c.soloInWorld) {
                    world.removeRigidBody(c.solo.get());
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
                world.removeRigidBody(c.solo.get());
                c.soloInWorld = false;
            }
            if (!c.soloInWorld) {
                if (!roomInWorld()) continue;
                int flags = btCollisionObject::CF_KINEMATIC_OBJECT;
                if (c.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
                c.solo->setCollisionFlags(flags);
                const btTransform t = worldOf(c);
                c.solo->setWorldTransform(t);
                c.solo->setInterpolationWorldTransform(t);
                c.solo->setLinearVelocity(btVector3(0, 0, 0));
                c.solo->setAngularVelocity(btVector3(0, 0, 0));
                world.addRigidBody(c.solo.get(), group, maskOf(group));
                c.soloInWorld = true;
                c.soloGroup = group;
                c.soloTrigger = c.trigger;
                wake(c);
            } else if (c.moved || resized) {
                if (resized) forgetManifolds(*c.solo);
                const btTransform t = worldOf(c);
                c.solo->setWorldTransform(t);
                // Bullet derives a kinematic object's velocity from its last
                // position; a teleported collider must not fling anything.
                if (!c.carry) c.solo->setInterpolationWorldTransform(t);
                wake(c);
            }
        }
    }

    void syncBodyMotion() {
        for (auto& bp : bodies) {
            BodyRec& b = *bp;
            RigidBody& comp = *b.comp;
            if (!b.inWorld) {
                // Kinematic or inactive: nothing to apply forces to.
                comp.takePending();
                comp.takeVelocityDirty();
                continue;
            }
            btRigidBody& rb = *b.rb;
            const float mass = std::max(comp.mass, kMinMass);
            if (mass != b.mass) {
                b.mass = mass;
                btVector3 inertia(0, 0, 0);
                if (b.parts.empty())
                    inertia = btVector3(mass, mass, mass) / 6.0f;  // a unit cube
                else
                    rb.getCollisionShape()->calculateLocalInertia(mass, inertia);
                rb.setMassProps(mass, inertia);
                rb.updateInertiaTensor();
            }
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
                rb.setGravity(g ? toBt(gravity) : btVector3(0, 0, 0));
            }
            if (int f = comp.freezeRotation ? 1 : 0; f != b.freezeRotation) {
                b.freezeRotation = f;
                rb.setAngularFactor(f ? 0.0f : 1.0f);
                if (f) rb.setAngularVelocity(btVector3(0, 0, 0));
            }
            if (int cc = comp.continuous ? 1 : 0; cc != b.continuous) {
                b.continuous = cc;
                const bool on = cc && b.minHalf > 0.0f;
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

            if (comp.takeVelocityDirty()) {
                rb.setLinearVelocity(toBt(comp.velocity()));
                rb.setAngularVelocity(b.freezeRotation ? btVector3(0, 0, 0) : toBt(comp.angularVelocity()));
                rb.activate(true);
            }
            const RigidBody::Pending p = comp.takePending();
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

    // --- after the step --------------------------------------------------------

    void writeBack() {
        for (auto& bp : bodies) {
            BodyRec& b = *bp;
            if (!b.inWorld) continue;
            const btRigidBody& rb = *b.rb;
            SceneObject& obj = b.comp->object();
            const btTransform& t = rb.getWorldTransform();
            const btQuaternion rot = t.getRotation();
            if (t.getOrigin() != b.lastOrigin || !(rot == b.lastRotation)) {
                obj.setPosition(toGlm(t.getOrigin()));
                obj.setRotation(toGlm(rot));
                b.lastOrigin = t.getOrigin();
                b.lastRotation = rot;
            }
            b.comp->syncVelocity(toGlm(rb.getLinearVelocity()), toGlm(rb.getAngularVelocity()));
            b.version = obj.transformVersion();
            // Its parts moved with it; that is no news for them. Solo members
            // (triggers beside its solid shape) must follow, so they keep theirs.
            for (ColliderRec* p : b.parts) p->version = p->comp->object().transformVersion();
        }
    }

    void addPair(ColliderRec* x, ColliderRec* y) {
        if (!x || !y || x == y) return;
        if (x->attached && x->attached == y->attached) return;
        if (x->seq > y->seq) std::swap(x, y);
        if (!cur.empty() && cur.back().a == x && cur.back().b == y) return;
        cur.push_back({x->seq, y->seq, x, y, x->trigger || y->trigger});
    }

    void collectTouching() {
        cur.clear();
        const int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            if (m->getNumContacts() == 0 || world.isPredictive(m)) continue;
            const btCollisionObject* o0 = m->getBody0();
            const btCollisionObject* o1 = m->getBody1();
            if (single(o0) && single(o1)) {
                // One collider a side: its points all name the same pair.
                addPair(colliderOf(o0, -1), colliderOf(o1, -1));
                continue;
            }
            for (int k = 0; k < m->getNumContacts(); ++k) {
                const btManifoldPoint& pt = m->getContactPoint(k);
                addPair(colliderOf(m->getBody0(), pt.m_index0), colliderOf(m->getBody1(), pt.m_index1));
            }
        }
    }

    // Bullet's continuous detection stops fast bodies at solids only; a body
    // that crossed a trigger within one step is found by sweeping its boxes.
    void sweepFastBodies() {
        for (auto& bp : bodies) {
            BodyRec& b = *bp;
            if (!b.inWorld || b.parts.empty()) continue;
            const btTransform& end = b.rb->getWorldTransform();
            if ((end.getOrigin() - b.start.getOrigin()).length() <= b.minHalf) continue;
            SweepCollector cb;
            cb.self = b.rb.get();
            cb.anyTarget = b.noResponse;
            cb.hits = &hits;
            for (ColliderRec* p : b.parts) {
                hits.clear();
                world.convexSweepTest(p->box.get(), b.start * p->local, end * p->local, cb);
                for (const SweepHit& h : hits) {
                    ColliderRec* other = colliderOf(h.object, h.index);
                    if (!other || other->attached == &b) continue;
                    addPair(p, other);
                }
            }
        }
    }

    void report(std::vector<ContactEvent>& out) {
        std::sort(cur.begin(), cur.end());
        cur.erase(std::unique(cur.begin(), cur.end()), cur.end());
        std::size_t i = 0, j = 0;
        auto emit = [&out](ContactEvent::Kind kind, const Pair& p) {
            out.push_back(ContactEvent{kind, Ref<BoxCollider>(p.a->comp), Ref<BoxCollider>(p.b->comp)});
        };
        while (i < prev.size() || j < cur.size()) {
            if (j == cur.size() || (i < prev.size() && prev[i] < cur[j])) {
                if (!prev[i].trigger) emit(ContactEvent::CollisionExit, prev[i]);
                ++i;
            } else if (i == prev.size() || cur[j] < prev[i]) {
                emit(cur[j].trigger ? ContactEvent::TriggerEnter : ContactEvent::CollisionEnter, cur[j]);
                ++j;
            } else {
                // Still touching: the kind it started with stays.
                cur[j].trigger = prev[i].trigger;
                ++i;
                ++j;
            }
        }
        std::swap(prev, cur);
    }
};

std::unique_ptr<btBroadphaseInterface> makeBroadphase() { return std::make_unique<Broadphase>(); }

void configure(btDiscreteDynamicsWorld& world) {
    // Boxes sliding on a belt need few solver passes; Bullet's default of
    // ten is tuned for stacks and joints, and the solver is most of a step.
    world.getSolverInfo().m_numIterations = kSolverIterations;
    // Only awake objects move: we wake whatever we move or reshape, so the
    // sleeping ground, walls and triggers keep their bounds.
    world.setForceUpdateAllAabbs(false);
}

PhysicsSystem::PhysicsSystem() : impl_(std::make_unique<Impl>()) {}

PhysicsSystem::~PhysicsSystem() = default;

void PhysicsSystem::add(RigidBody& body) {
    Impl& s = *impl_;
    if (body.physicsHandle) {
        for (auto& b : s.bodies)
            if (b.get() == body.physicsHandle) return;  // already here
    }
    auto rec = std::make_unique<BodyRec>();
    rec->comp = &body;
    rec->seq = s.nextSeq++;
    body.physicsHandle = rec.get();
    s.bodies.push_back(std::move(rec));
    s.resolveAll = true;  // colliders below it now belong to it
}

void PhysicsSystem::remove(RigidBody& body) {
    Impl& s = *impl_;
    auto it = std::find_if(s.bodies.begin(), s.bodies.end(),
                           [&](const auto& b) { return b.get() == body.physicsHandle; });
    if (it == s.bodies.end()) return;
    BodyRec& b = **it;
    if (b.inWorld) s.world.removeRigidBody(b.rb.get());
    for (auto& c : s.colliders) {
        if (c->attached == &b) c->attached = nullptr;
        if (c->owner == &b) {
            c->owner = nullptr;
            c->role = c->live ? Role::Solo : Role::Out;
        }
    }
    body.physicsHandle = nullptr;
    s.bodies.erase(it);
    s.resolveAll = true;
}

void PhysicsSystem::add(BoxCollider& collider) {
    Impl& s = *impl_;
    if (collider.physicsHandle) {
        for (auto& c : s.colliders)
            if (c.get() == collider.physicsHandle) return;
    }
    auto rec = std::make_unique<ColliderRec>();
    rec->comp = &collider;
    rec->seq = s.nextSeq++;
    collider.physicsHandle = rec.get();
    s.colliders.push_back(std::move(rec));
}

void PhysicsSystem::remove(BoxCollider& collider) {
    Impl& s = *impl_;
    auto it = std::find_if(s.colliders.begin(), s.colliders.end(),
                           [&](const auto& c) { return c.get() == collider.physicsHandle; });
    if (it == s.colliders.end()) return;
    ColliderRec& c = **it;
    s.takeOut(c);  // also leaves its body, which rebuilds at the next step
    collider.physicsHandle = nullptr;
    s.colliders.erase(it);
}

void PhysicsSystem::step(float dt, std::vector<ContactEvent>& out) {
    if (!(dt > 0.0f)) return;
    Impl& s = *impl_;
    s.waiting = 0;
    s.syncBodyStates();
    s.syncColliders();
    s.syncBodyShapes();
    s.syncSolos();
    s.syncBodyMotion();
    s.world.stepSimulation(dt, 0);  // exactly one step of dt
    s.writeBack();
    s.collectTouching();
    s.sweepFastBodies();
    s.report(out);
}

glm::vec3 PhysicsSystem::gravity() const { return impl_->gravity; }

void PhysicsSystem::setGravity(glm::vec3 g) {
    Impl& s = *impl_;
    s.gravity = g;
    s.world.setGravity(toBt(g));
    // Bullet passes the change to awake bodies only.
    for (auto& b : s.bodies) {
        if (!b->inWorld || b->useGravity != 1) continue;
        b->rb->setGravity(toBt(g));
        b->rb->activate(true);
    }
}

int PhysicsSystem::waitingCount() const { return impl_->waiting; }

int PhysicsSystem::bodyCount() const {
    int n = 0;
    for (auto& b : impl_->bodies)
        if (b->inWorld || (b->active && b->kinematic)) ++n;
    return n;
}

int PhysicsSystem::colliderCount() const {
    int n = 0;
    for (auto& c : impl_->colliders)
        if (c->live) ++n;
    return n;
}

}  // namespace zo::engine
