// One frame of the main scene, in normal play and at the peak of Fever mode,
// beside the bare Bullet step of the same bodies.
//
// Our frame runs 5/6 of a physics step on average (0.02 s steps in 1/60 s
// frames), so the bare figure is reported per frame as well, to compare like
// with like.
#include "app/Session.h"
#include "platform/Physics.h"
#include "player/Zo_HP.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::unique_ptr<zo::app::Session> openGame(std::uint64_t seed) {
    zo::app::Options o;
    o.headless = true;
    o.assets = ZO_ASSETS;
    o.seed = seed;
    o.autopilot = true;
    o.offline = true;
    o.dataDir = (std::filesystem::temp_directory_path() / "zo-bench-data").string();
    std::filesystem::remove_all(o.dataDir);
    std::string error;
    auto s = zo::app::Session::open(o, nullptr, &error);
    if (!s) std::fprintf(stderr, "bench: %s\n", error.c_str());
    return s;
}

void frame(zo::app::Session& s) {
    s.beginFrame();
    s.endFrame(kFrame);
}

Zo_HP* health(zo::app::Session& s) {
    zo::SceneObject* pc = s.runtime().find("Playercore");
    return pc ? pc->getComponent<Zo_HP>() : nullptr;
}

// Plays normal frames until the run is well under way (and alive).
void warmNormal(zo::app::Session& s) {
    for (int i = 0; i < 60 * 40; ++i) frame(s);
}

// Starts Fever mode and plays into it until its drops have filled the belt.
void toFeverPeak(zo::app::Session& s) {
    for (int guard = 0; guard < 60 * 60; ++guard) {
        Zo_HP* hp = health(s);
        if (hp && !hp->bGameOver && hp->start && hp->start->bMoveStart) break;
        frame(s);
    }
    if (Zo_HP* hp = health(s)) hp->nSuperMode = 10;
    for (int i = 0; i < 60 * 8; ++i) frame(s);
}

// The autopilot reads the world and works the buttons off the clock: it is
// the player, not part of the game's frame.
void timedFrame(benchmark::State& state, zo::app::Session& s) {
    state.PauseTiming();
    s.beginFrame();
    state.ResumeTiming();
    s.endFrame(kFrame);
}

void BM_Frame_Normal(benchmark::State& state) {
    auto s = openGame(11);
    warmNormal(*s);
    for (auto _ : state) timedFrame(state, *s);
    state.counters["bodies"] = s->runtime().physics().bodyCount();
}
BENCHMARK(BM_Frame_Normal)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_Frame_FeverPeak(benchmark::State& state) {
    auto s = openGame(11);
    toFeverPeak(*s);
    int inFever = 0;
    double bodies = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        timedFrame(state, *s);
        Zo_HP* hp = health(*s);
        bodies += s->runtime().physics().bodyCount();
        ++frames;
        if (!hp || !hp->bSuperMode || ++inFever > 60 * 6) {
            // Peak over: start Fever mode again, off the clock.
            state.PauseTiming();
            toFeverPeak(*s);
            inFever = 0;
            state.ResumeTiming();
        }
    }
    state.counters["bodies"] = frames ? bodies / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_Frame_FeverPeak)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A bare Bullet world holding what the game's physics world holds now.
struct BareWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    int dynamic = 0;

    explicit BareWorld(zo::engine::Runtime& rt) {
        world.setGravity(btVector3(0, -9.81f, 0));
        for (auto& o : rt.objects()) {
            for (auto* c : o->getComponents<zo::BoxCollider>()) {
                if (!c->isActiveAndEnabled()) continue;
                const glm::vec3 half = 0.5f * c->size * o->lossyScale();
                auto shape = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
                const glm::vec3 p = o->position() + o->rotation() * (c->center * o->lossyScale());
                const glm::quat q = o->rotation();
                btTransform tr(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
                zo::RigidBody* body = c->attachedRigidbody();
                if (body && !body->isKinematic) {
                    btVector3 inertia(0, 0, 0);
                    shape->calculateLocalInertia(body->mass, inertia);
                    motions.push_back(std::make_unique<btDefaultMotionState>(tr));
                    auto rb = std::make_unique<btRigidBody>(body->mass, motions.back().get(), shape.get(), inertia);
                    const glm::vec3 v = body->velocity();
                    rb->setLinearVelocity(btVector3(v.x, v.y, v.z));
                    rb->setFriction(c->friction);
                    world.addRigidBody(rb.get());
                    objects.push_back(std::move(rb));
                    ++dynamic;
                } else {
                    auto co = std::make_unique<btCollisionObject>();
                    co->setCollisionShape(shape.get());
                    co->setWorldTransform(tr);
                    co->setFriction(c->friction);
                    if (c->isTrigger) co->setCollisionFlags(co->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
                    world.addCollisionObject(co.get());
                    objects.push_back(std::move(co));
                }
                shapes.push_back(std::move(shape));
            }
        }
    }
    ~BareWorld() {
        for (auto& o : objects) {
            if (auto* rb = btRigidBody::upcast(o.get())) world.removeRigidBody(rb);
            else world.removeCollisionObject(o.get());
        }
    }
};

void bareSteps(benchmark::State& state, zo::app::Session& s) {
    auto bare = std::make_unique<BareWorld>(s.runtime());
    int steps = 0;
    for (auto _ : state) {
        bare->world.stepSimulation(zo::Time::kFixedStep, 0, zo::Time::kFixedStep);
        if (++steps == 50) {
            // Back to the game's state, so the bodies don't all drift off.
            state.PauseTiming();
            bare = std::make_unique<BareWorld>(s.runtime());
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.counters["bodies"] = bare->dynamic;
}

void BM_BarePhysicsStep_Normal(benchmark::State& state) {
    auto s = openGame(11);
    warmNormal(*s);
    bareSteps(state, *s);
}
BENCHMARK(BM_BarePhysicsStep_Normal)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_BarePhysicsStep_FeverPeak(benchmark::State& state) {
    auto s = openGame(11);
    toFeverPeak(*s);
    bareSteps(state, *s);
}
BENCHMARK(BM_BarePhysicsStep_FeverPeak)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

namespace {

// Headless game speed: simulated seconds per wall second, the autopilot
// playing (its game overs and play-agains included), as a headless run goes.
void BM_GameSpeed_Normal(benchmark::State& state) {
    auto s = openGame(11);
    warmNormal(*s);
    for (auto _ : state)
        for (int i = 0; i < 60; ++i) frame(*s);
    state.counters["sim_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameSpeed_Normal)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The same simulated second of the bare Bullet world: 50 steps.
void BM_GameSpeed_BarePhysics(benchmark::State& state) {
    auto s = openGame(11);
    warmNormal(*s);
    for (auto _ : state) {
        state.PauseTiming();
        auto bare = std::make_unique<BareWorld>(s->runtime());
        state.ResumeTiming();
        for (int i = 0; i < 50; ++i) bare->world.stepSimulation(zo::Time::kFixedStep, 0, zo::Time::kFixedStep);
        state.PauseTiming();
        bare.reset();
        state.ResumeTiming();
    }
    state.counters["sim_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameSpeed_BarePhysics)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
