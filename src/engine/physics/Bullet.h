// Bullet.h - our subclasses of Bullet's parts: the broadphase, the trigger
// overlap test, the world that tells predicted contacts apart, the filter that
// keeps a body's colliders apart, and the sweep that collects every trigger.
#pragma once

#include "engine/physics/Records.h"

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace zo::engine::physics {

// Broadphase groups. As in the usual engines: solid colliders without a dynamic
// body never collide with each other; a trigger meets anything with a body.
constexpr int kDynamic = 1;
constexpr int kKinematicSolid = 2;
constexpr int kKinematicTrigger = 4;
constexpr int kStaticSolid = 8;
constexpr int kStaticTrigger = 16;
constexpr int kCalmRider = 32;  // a body the engine carries along the surface it rests on
constexpr int kEverything = 63;

int maskOf(int group);

// Bullet objects the broadphase holds at once.
constexpr int kMaxObjects = 4096;

// Whether two boxes (half extents, placed by their transforms) overlap, each
// grown by slack. Faces that only touch do not overlap.
bool boxesOverlap(const btTransform& ta, btVector3 a, const btTransform& tb, btVector3 b, btScalar slack);

// Bullet's solver, with room in its lists made ahead for a peak of bodies
// and contact points.
struct Solver : btSequentialImpulseConstraintSolver {
    void reserve(int bodies, int contacts);
};

// Broadphase pairs an object takes part in before it meets only objects with
// fewer. A pile of n boxes in one place would otherwise hold n^2 / 2 pairs,
// each with its contact points; so every pair has a side that had fewer than
// this many when it came, and the world holds at most this many pairs per
// object. A ground carries any number of boxes, each with few pairs.
constexpr int kCrowd = 16;

// Colliders of one body never report contacts with each other; two crowded
// objects do not start a pair; a calm rider and its surface have no pair
// (their touch is the rider's own).
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// Keeps the records' pair counts.
struct PairCounter : btOverlappingPairCallback {
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1) override;
    void* removeOverlappingPair(btBroadphaseProxy* p0, btBroadphaseProxy* p1, btDispatcher*) override;
    void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}
};

// Box pairs: the overlap test when either side is a trigger, Bullet's own
// algorithm for two solids, run with a dynamic box first against a static or
// kinematic one (its contact points then keep their impulses from step to
// step while it slides). Also for the boxes of a compound: Bullet refreshes
// the points of those pairs itself, on its own terms.
struct BoxPairs : btCollisionAlgorithmCreateFunc {
    btCollisionAlgorithmCreateFunc* solid = nullptr;
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* w0,
                                                   const btCollisionObjectWrapper* w1) override;
};

// How far beyond its box a calm rider's bounds reach: what comes that near
// pairs with it in time to turn it dynamic before the two can touch.
constexpr btScalar kRiderReach = 1.0f;

// Exposes the contacts Bullet predicts for fast bodies: they are not touches.
// Calm riders' bounds reach kRiderReach beyond their boxes.
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    bool isPredictive(const btPersistentManifold* m) const;
    // Room in the world's lists of objects and bodies for this many.
    void reserve(int objects);
    void updateAabbs() override;
    // No body of ours has a motion state: the step's pass that copies the
    // bodies' places into theirs would find none.
    void synchronizeMotionStates() override {}

protected:
    // Calm riders keep the velocities the engine gives them: Bullet's, worked
    // out from their last place, would be read by nothing.
    void saveKinematicState(btScalar dt) override;
    // Only bodies that may move past their continuous threshold in the step
    // are looked at: the others' predicted motion is worked out once, not twice.
    void createPredictiveContacts(btScalar dt) override;
    // Bullet's damping and predicted place of each dynamic body, with the
    // two powers of its damping kept from step to step (none of our bodies
    // has Bullet's additional damping).
    void predictUnconstraintMotion(btScalar dt) override;

private:
    btAlignedObjectArray<btRigidBody*> fast_;
};

// A calm rider meets solids in the broadphase only, to be woken before they
// touch: no contact points are worked out for it but against triggers.
struct Dispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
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

    bool needsCollision(btBroadphaseProxy* proxy) const override;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override;
};

// Sweep and prune over the world's extent, for kMaxObjects objects; counts
// its queries (sweeps, ours and Bullet's) in *queries when given.
std::unique_ptr<btBroadphaseInterface> newBroadphase(int* queries = nullptr);

// Bullet's memory (bodies, shapes, their trees and arrays) comes from the
// pool, so a body made in a run reuses what a destroyed one gave back: these
// are Bullet's allocation functions, set before main.
void* bulletAllocate(std::size_t size);
void bulletFree(void* p);

// The pool block a Bullet object of `size` bytes takes (Bullet's operator
// new of an aligned class).
std::size_t bulletBlockSize(std::size_t size);

// Sets a box's half extents in place, with the margin its constructor would give.
void setBoxHalfExtents(btBoxShape& box, const btVector3& half);

}  // namespace zo::engine::physics
