// State.h - the Bullet world and the records the physics system's jobs share:
// copying components in (Sync), finding what touches (Contacts).
#pragma once

#include "engine/physics/Bullet.h"
#include "engine/physics/Records.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace zo::engine::physics {

// Bullet's pools of contact manifolds and pair algorithms: 64 of each rather
// than Bullet's 4096 (4.4 MB), since a pool has every page touched at start;
// past the pool Bullet allocates each one as its pair comes (from our pool of
// blocks), with the same result.
btDefaultCollisionConstructionInfo poolSizes();

struct State {
    btDefaultCollisionConfiguration config{poolSizes()};
    BoxPairs boxPairs;
    Dispatcher dispatcher{&config};
    int queries = 0;  // broadphase queries in the last step
    std::unique_ptr<btBroadphaseInterface> broadphasePtr = newBroadphase(&queries);
    btBroadphaseInterface& broadphase = *broadphasePtr;
    Solver solver;
    DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    PairFilter pairFilter;
    PairCounter pairCounter;

    const std::uint64_t id;  // what components' links name this system by
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    std::uint64_t nextSeq = 1;
    bool resolveAll = false;  // every collider looks for its body again
    int waiting = 0;          // left out of the world by the last step for want of room
    float dt = 0.0f;          // the step's length
    bool riders = true;       // calm riders are carried (Riders.h)

    RecordList<BodyRec> bodies;         // add order
    RecordList<ColliderRec> colliders;  // add order

    std::vector<Pair> prev, cur;  // touching pairs, sorted
    ColliderList scratch;
    std::vector<SweepHit> hits;

    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

// Bullet's settings for the world the system runs.
void configureWorld(btDiscreteDynamicsWorld& world);

}  // namespace zo::engine::physics
