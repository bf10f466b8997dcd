// State.cpp - setting up and tearing down the shared Bullet world.
#include "engine/physics/State.h"

#include <atomic>

namespace zo::engine::physics {

namespace {
constexpr int kSolverIterations = 4;

// Never 0, never reused: a component's link to a system gone stays stale.
std::uint64_t newId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}
}  // namespace

btDefaultCollisionConstructionInfo poolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    return info;
}

void configureWorld(btDiscreteDynamicsWorld& world) {
    // Boxes sliding on a belt need few solver passes; Bullet's default of
    // ten is tuned for stacks and joints, and the solver is most of a step.
    world.getSolverInfo().m_numIterations = kSolverIterations;
    // Only awake objects move: we wake whatever we move or reshape, so the
    // sleeping ground, walls and triggers keep their bounds.
    world.setForceUpdateAllAabbs(false);
}

State::State() : id(newId()) {
    world.setGravity(toBt(gravity));
    configureWorld(world);
    boxPairs.solid = config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &boxPairs);
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&pairCounter);
}

State::~State() {
    for (ColliderRec& c : colliders)
        if (c.soloInWorld) world.removeRigidBody(c.solo.get());
    for (BodyRec& b : bodies)
        if (b.inWorld) world.removeRigidBody(b.rb.get());
}

}  // namespace zo::engine::physics
