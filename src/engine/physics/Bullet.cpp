// Bullet.cpp - our subclasses of Bullet's parts.
#include "engine/physics/Bullet.h"

#include "platform/Pool.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <LinearMath/btAlignedAllocator.h>

namespace zo::engine::physics {

namespace {
// Bullet frees with the pointer only: each block starts with its size.
constexpr std::size_t kHeader = alignof(std::max_align_t);
}  // namespace

void* bulletAllocate(std::size_t size) {
    auto* block = static_cast<char*>(pool::allocate(size + kHeader));
    *reinterpret_cast<std::size_t*>(block) = size + kHeader;
    return block + kHeader;
}

void bulletFree(void* p) {
    if (!p) return;
    char* block = static_cast<char*>(p) - kHeader;
    pool::release(block, *reinterpret_cast<std::size_t*>(block));
}

namespace {
// Before main, so no Bullet block was made by another allocator.
[[maybe_unused]] const bool bulletUsesPool = (btAlignedAllocSetCustom(bulletAllocate, bulletFree), true);

}  // namespace

std::size_t bulletBlockSize(std::size_t size) {
    // Bullet's aligned allocation asks for room to align and to keep the pointer it got.
    return size + sizeof(void*) + 16 - 1 + kHeader;
}

int maskOf(int group) {
    switch (group) {
        case kKinematicSolid: return kDynamic | kKinematicTrigger | kStaticTrigger | kCalmRider;
        case kKinematicTrigger: return kEverything;
        case kStaticSolid: return kDynamic | kKinematicTrigger | kCalmRider;
        case kStaticTrigger: return kDynamic | kKinematicSolid | kKinematicTrigger | kCalmRider;
        default: return kEverything;
    }
}

namespace {
constexpr btScalar kBoxMargin = 0.04f;  // Bullet's CONVEX_DISTANCE_MARGIN
}  // namespace

void setBoxHalfExtents(btBoxShape& box, const btVector3& half) {
    box.setMargin(kBoxMargin);
    box.setImplicitShapeDimensions(half - btVector3(kBoxMargin, kBoxMargin, kBoxMargin));
    box.setSafeMargin(half);
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    const auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    const auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    BodyRec* a = attachedOf(o0);
    BodyRec* b = attachedOf(o1);
    if (a && a == b) return false;
    const BodyRec* r0 = bodyOf(o0);
    const BodyRec* r1 = bodyOf(o1);
    if (r0 && r0->calm && soloOf(o1) == r0->surface) return false;
    if (r1 && r1->calm && soloOf(o0) == r1->surface) return false;
    if ((r0 && r0->calm) || (r1 && r1->calm)) return true;
    return pairCount(o0) < kCrowd || pairCount(o1) < kCrowd;
}

namespace {
// A calm rider's pairs cost no contact points: they count for nobody's crowd.
// A body turns calm or dynamic only out of the world, so its pairs go as they
// came.
bool riderPair(const btCollisionObject* o0, const btCollisionObject* o1) {
    const BodyRec* a = bodyOf(o0);
    const BodyRec* b = bodyOf(o1);
    return (a && a->calm) || (b && b->calm);
}
}  // namespace

btBroadphasePair* PairCounter::addOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1) {
    const auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    const auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    if (riderPair(o0, o1)) return nullptr;
    ++pairCount(o0);
    ++pairCount(o1);
    return nullptr;
}

void* PairCounter::removeOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1, btDispatcher*) {
    const auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    const auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    if (riderPair(o0, o1)) return nullptr;
    --pairCount(o0);
    --pairCount(o1);
    return nullptr;
}

// Whether two boxes (half extents, placed by their transforms) overlap, each
// grown by slack: the separating axis test, as Bullet's contacts have it.
bool boxesOverlap(const btTransform& ta, btVector3 a, const btTransform& tb, btVector3 b, btScalar slack) {
    a += btVector3(slack, slack, slack);
    b += btVector3(slack, slack, slack);
    const btVector3 d = tb.getOrigin() - ta.getOrigin();
    // Farther apart than their corners reach, with room for rounding: most
    // pairs looked at are, and the axes below cost many times this.
    const btScalar reach = a.length() + b.length();
    if (d.length2() > reach * reach * btScalar(1.001)) return false;
    const btMatrix3x3& ma = ta.getBasis();
    const btMatrix3x3& mb = tb.getBasis();
    // Each of a's axes is tested as soon as its row is known: most pairs
    // that get this far part on one of them.
    const btVector3 bc[3] = {mb.getColumn(0), mb.getColumn(1), mb.getColumn(2)};
    btScalar r[3][3], ar[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
        const btVector3 ai = ma.getColumn(i);
        t[i] = ai.dot(d);
        for (int j = 0; j < 3; ++j) {
            r[i][j] = ai.dot(bc[j]);
            ar[i][j] = btFabs(r[i][j]);
        }
        if (btFabs(t[i]) >= a[i] + b[0] * ar[i][0] + b[1] * ar[i][1] + b[2] * ar[i][2]) return false;
    }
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

namespace {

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

// A dynamic box against a static or kinematic one (the belt, its edges, the
// player): Bullet's own algorithm, run with the dynamic box first, so its
// manifold has the box first. A manifold matches the new contact points to
// the old by where they lie on its first body; a box sliding along the belt
// moves its points a fifth of a metre a step over the belt, so with the belt
// first no point ever matched, each step's points started without the last
// step's impulses and the box, held up from nothing each step, rocked on two
// corners.
class DynamicFirst final : public btCollisionAlgorithm {
public:
    DynamicFirst(const btCollisionAlgorithmConstructionInfo& ci, btCollisionAlgorithm* inner)
        : btCollisionAlgorithm(ci), inner_(inner) {}
    ~DynamicFirst() override {
        inner_->~btCollisionAlgorithm();
        m_dispatcher->freeCollisionAlgorithm(inner_);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo& info, btManifoldResult* out) override {
        inner_->processCollision(w1, w0, info, out);  // the result sees the manifold's order
    }
    btScalar calculateTimeOfImpact(btCollisionObject* o0, btCollisionObject* o1, const btDispatcherInfo& info,
                                   btManifoldResult* out) override {
        return inner_->calculateTimeOfImpact(o1, o0, info, out);
    }
    void getAllContactManifolds(btManifoldArray& out) override { inner_->getAllContactManifolds(out); }

private:
    btCollisionAlgorithm* inner_;
};

}  // namespace

btCollisionAlgorithm* BoxPairs::CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                        const btCollisionObjectWrapper* w0,
                                                        const btCollisionObjectWrapper* w1) {
    auto whole = [](const btCollisionObjectWrapper* w) {
        return w->getCollisionShape() == w->getCollisionObject()->getCollisionShape();
    };
    const bool trigger =
        !w0->getCollisionObject()->hasContactResponse() || !w1->getCollisionObject()->hasContactResponse();
    if (!trigger && whole(w0) && whole(w1) && w0->getCollisionObject()->isStaticOrKinematicObject() &&
        !w1->getCollisionObject()->isStaticOrKinematicObject()) {
        btCollisionAlgorithm* inner = solid->CreateCollisionAlgorithm(ci, w1, w0);
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(DynamicFirst));
        return new (mem) DynamicFirst(ci, inner);
    }
    if (!trigger || !whole(w0) || !whole(w1)) return solid->CreateCollisionAlgorithm(ci, w0, w1);
    void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TriggerOverlap));
    return new (mem) TriggerOverlap(ci, w0, w1);
}

bool DynamicsWorld::isPredictive(const btPersistentManifold* m) const {
    for (int i = 0; i < m_predictiveManifolds.size(); ++i)
        if (m_predictiveManifolds[i] == m) return true;
    return false;
}

void DynamicsWorld::reserve(int objects) {
    m_collisionObjects.reserve(objects);
    m_nonStaticRigidBodies.reserve(objects);
    // Its islands' union of objects: allocate() only grows the storage; each
    // step resets it to the objects of the step.
    getSimulationIslandManager()->getUnionFind().allocate(objects);
}

void Solver::reserve(int bodies, int contacts) {
    m_tmpSolverBodyPool.reserve(bodies + 1);
    m_tmpSolverContactConstraintPool.reserve(contacts);
    m_tmpSolverContactFrictionConstraintPool.reserve(2 * contacts);  // two directions a point at most
    m_orderTmpConstraintPool.reserve(contacts);
    m_orderFrictionConstraintPool.reserve(2 * contacts);
    m_kinematicBodyUniqueIdToSolverBodyTable.reserve(kMaxObjects);
}

void DynamicsWorld::updateAabbs() {
    const btVector3 reach(kRiderReach, kRiderReach, kRiderReach);
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* o = m_collisionObjects[i];
        if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
        const BodyRec* b = bodyOf(o);
        if (!b || !b->calm) {
            updateSingleAabb(o);
            continue;
        }
        btVector3 lo, hi;
        o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
        m_broadphasePairCache->setAabb(o->getBroadphaseHandle(), lo - reach, hi + reach, m_dispatcher1);
    }
}

void DynamicsWorld::saveKinematicState(btScalar dt) {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i]);
        if (!body || body->getActivationState() == ISLAND_SLEEPING || !body->isKinematicObject()) continue;
        const BodyRec* b = bodyOf(body);
        if (b && b->calm) continue;
        body->saveKinematicState(dt);
    }
}

void DynamicsWorld::createPredictiveContacts(btScalar dt) {
    releasePredictiveContacts();
    fast_.resize(0);
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        body->setHitFraction(1.0f);
        const btScalar threshold = body->getCcdSquareMotionThreshold();
        if (!body->isActive() || body->isStaticOrKinematicObject() || threshold == 0) continue;
        // The step moves it by its velocity times dt; Bullet measures that
        // move between places, which rounding keeps well within a factor 2.
        const btScalar move = (body->getLinearVelocity() * dt).length2();
        if (4 * move > threshold) fast_.push_back(body);
    }
    if (fast_.size() > 0) createPredictiveContactsInternal(&fast_[0], fast_.size(), dt);
}

void DynamicsWorld::predictUnconstraintMotion(btScalar dt) {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isStaticOrKinematicObject()) continue;
        if (BodyRec* b = bodyOf(body)) {
            // What applyDamping() does, its two powers worked out again only when they change.
            const btScalar linear = body->getLinearDamping(), angular = body->getAngularDamping();
            if (b->stepDampedFor[0] != linear || b->stepDampedFor[1] != angular || b->stepDampedFor[2] != dt) {
                b->stepDampedFor[0] = linear;
                b->stepDampedFor[1] = angular;
                b->stepDampedFor[2] = dt;
                b->stepDamped[0] = btPow(btScalar(1) - linear, dt);
                b->stepDamped[1] = btPow(btScalar(1) - angular, dt);
            }
            body->setLinearVelocity(body->getLinearVelocity() * b->stepDamped[0]);
            body->setAngularVelocity(body->getAngularVelocity() * b->stepDamped[1]);
        } else {
            body->applyDamping(dt);
        }
        body->predictIntegratedTransform(dt, body->getInterpolationWorldTransform());
    }
}

bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    const BodyRec* ra = bodyOf(a);
    const BodyRec* rb = bodyOf(b);
    if (((ra && ra->calm) || (rb && rb->calm)) && a->hasContactResponse() && b->hasContactResponse()) return false;
    return btCollisionDispatcher::needsCollision(a, b);
}

bool SweepCollector::needsCollision(btBroadphaseProxy* proxy) const {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o == self) return false;
    return anyTarget || !o->hasContactResponse();
}

btScalar SweepCollector::addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) {
    hits->push_back({r.m_hitCollisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1});
    return m_closestHitFraction;  // keep the fraction at 1: all hits are wanted
}

namespace {

constexpr btScalar kWorldHalf = 1000.0f;  // beyond it bounds are clamped, still correct

// Sweep and prune: a few hundred boxes that move a little each step cost it
// a few swaps, where Bullet's default tree takes each moved box out and back
// in. Without the second tree Bullet would keep beside it for ray casts;
// sweeps (ours and Bullet's continuous detection) test the bounds of each
// object instead, where Bullet's fallback would cast against every one.
class Broadphase final : public btAxisSweep3 {
public:
    explicit Broadphase(int* queries)
        : btAxisSweep3(btVector3(-kWorldHalf, -kWorldHalf, -kWorldHalf), btVector3(kWorldHalf, kWorldHalf, kWorldHalf),
                       kMaxObjects, nullptr, true),
          queries_(queries) {}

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
        if (queries_) ++*queries_;
        const int edges = 2 * static_cast<int>(m_numHandles);
        for (int i = 1; i <= edges; ++i) {
            const Edge& e = m_pEdges[0][i];
            if (!e.IsMax()) continue;
            Handle* h = getHandle(e.m_handle);
            if (TestAabbAgainstAabb2(lo, hi, h->m_aabbMin, h->m_aabbMax)) callback.process(h);
        }
    }

    int* queries_;
};

}  // namespace

std::unique_ptr<btBroadphaseInterface> newBroadphase(int* queries) { return std::make_unique<Broadphase>(queries); }

}  // namespace zo::engine::physics
