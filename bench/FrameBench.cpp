// One frame of the main scene, in normal play and at the peak of Fever mode,
// beside the bare Bullet step of the same bodies.
//
// Both sides play the same stretch of the same game (seed, frames and Fever
// restarts alike), so they see the same bodies: the frame benchmarks time the
// game's frames; the bare ones copy the game's bodies into a plain Bullet
// world once per simulated second and time 50 steps of it. Each repetition
// plays the stretch again from the start.
//
// Our frame runs 5/6 of a physics step on average (0.02 s steps in 1/60 s
// frames), so the bare figure is reported per frame as well, to compare like
// with like.
#include "Scratch.h"
#include "app/Loop.h"
#include "app/Session.h"
#include "engine/physics/PhysicsSystem.h"
#include "platform/Physics.h"
#include "player/Zo_HP.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <glm/common.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kStepsPerSecond = 50;
// What each benchmark plays after warming up: minutes of normal play (game
// overs and play-agains included), a minute of Fever peaks.
constexpr int kNormalSeconds = 300;
constexpr int kFeverSeconds = 60;

std::unique_ptr<zo::app::Session> openGame(std::uint64_t seed) {
    zo::app::Options o;
    o.headless = true;
    o.assets = ZO_ASSETS;
    o.seed = seed;
    o.autopilot = true;
    o.offline = true;
    o.dataDir = zo::bench::scratchDir("zo-bench-data").string();
    std::string error;
    auto s = zo::app::Session::open(o, nullptr, &error);
    if (!s) std::fprintf(stderr, "bench: %s\n", error.c_str());
    return s;
}

Zo_HP* health(zo::app::Session& s) {
    zo::SceneObject* pc = s.runtime().find("Playercore");
    return pc ? pc->getComponent<Zo_HP>() : nullptr;
}

// Timed by hand around the work alone: pausing the benchmark's timer costs
// about a microsecond, much of it on the clock.
using Clock = std::chrono::steady_clock;

// The game as every benchmark here plays it.
class Play {
public:
    // riders off: every body is Bullet's, none carried by the engine.
    explicit Play(bool fever, bool riders = true)
        : s_(openGame(11)), loop_(*s_, front_, std::nullopt), fever_(fever) {
        s_->runtime().physics().setRiders(riders);
        if (fever_) toFeverPeak();
        else
            for (int i = 0; i < 60 * 40; ++i) advance();  // well under way
    }

    zo::app::Session& session() { return *s_; }
    zo::engine::Runtime& runtime() { return s_->runtime(); }

    // One frame; returns the seconds the game's frame took. The autopilot
    // reads the world and works the buttons as the player, and starting Fever
    // mode again is the benchmark's doing: neither is timed.
    double frame() {
        // By hand rather than Loop::frame(): the engine's frame alone is timed.
        s_->beginFrame();
        const auto t0 = Clock::now();
        s_->endFrame(kFrame);
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        keepFever();
        return took;
    }
    // One frame as a headless run plays it (Loop::frame()), Fever kept up as by frame().
    void advance() {
        loop_.frame();
        keepFever();
    }

private:
    void keepFever() {
        if (!fever_) return;
        Zo_HP* hp = health(*s_);
        if (!hp || !hp->bSuperMode || ++inFever_ > 60 * 6) toFeverPeak();
    }
    void plain() { loop_.frame(); }
    // Starts Fever mode and plays into it until its drops have filled the belt.
    void toFeverPeak() {
        for (int guard = 0; guard < 60 * 60; ++guard) {
            Zo_HP* hp = health(*s_);
            if (hp && !hp->bGameOver && hp->start && hp->start->bMoveStart) break;
            plain();
        }
        if (Zo_HP* hp = health(*s_)) hp->nSuperMode = 10;
        for (int i = 0; i < 60 * 8; ++i) plain();
        inFever_ = 0;
    }

    std::unique_ptr<zo::app::Session> s_;
    zo::app::NoFrontEnd front_;  // headless: 1/60 s frames, as kFrame
    zo::app::Loop loop_;
    bool fever_;
    int inFever_ = 0;
};

void frames(benchmark::State& state, bool fever) {
    Play play(fever);
    double bodies = 0, riders = 0;
    for (auto _ : state) {
        state.SetIterationTime(play.frame());
        bodies += play.runtime().physics().bodyCount();
        riders += play.runtime().physics().riderCount();
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["bodies"] = bodies / n;
    state.counters["calm"] = riders / n;
}

void BM_Frame_Normal(benchmark::State& state) { frames(state, false); }
BENCHMARK(BM_Frame_Normal)->Unit(benchmark::kMicrosecond)->Iterations(60 * kNormalSeconds)->UseManualTime();

void BM_Frame_FeverPeak(benchmark::State& state) { frames(state, true); }
BENCHMARK(BM_Frame_FeverPeak)->Unit(benchmark::kMicrosecond)->Iterations(60 * kFeverSeconds)->UseManualTime();

btScalar dampingOf(float drag) { return drag > 0.0f ? 1.0f - std::exp(-drag) : 0.0f; }

// A bare Bullet world holding what the game's physics world holds now, set up
// as one would by hand: the game's broadphase and solver passes, static things
// as sleeping static objects that never pair with each other, bounds updated
// for what moves, and each body with the game's mass, material, damping and
// continuous detection. A body's solid boxes are its shape; triggers are
// objects without contact response. Nothing moves the kinematic ones, so
// they are static here.
struct BareWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    std::unique_ptr<btBroadphaseInterface> broadphase = zo::engine::makeBroadphase();
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, broadphase.get(), &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    int dynamic = 0;

    static btVector3 bt(glm::vec3 v) { return {v.x, v.y, v.z}; }
    static btQuaternion bt(glm::quat q) { return {q.x, q.y, q.z, q.w}; }

    btBoxShape* box(const zo::BoxCollider& c) {
        const glm::vec3 half = glm::max(glm::abs(c.size * c.object().lossyScale()) * 0.5f, glm::vec3(0.001f));
        shapes.push_back(std::make_unique<btBoxShape>(bt(half)));
        return static_cast<btBoxShape*>(shapes.back().get());
    }
    static btTransform placeOf(const zo::BoxCollider& c) {
        const zo::SceneObject& o = c.object();
        return btTransform(bt(o.rotation()), bt(o.position() + o.rotation() * (c.center * o.lossyScale())));
    }

    explicit BareWorld(zo::engine::Runtime& rt) {
        world.setGravity(btVector3(0, -9.81f, 0));
        zo::engine::configure(world);
        std::vector<std::pair<zo::RigidBody*, std::vector<zo::BoxCollider*>>> solids, triggers;
        auto member = [](auto& list, zo::RigidBody* b) -> std::vector<zo::BoxCollider*>& {
            for (auto& [body, colliders] : list)
                if (body == b) return colliders;
            list.push_back({b, {}});
            return list.back().second;
        };
        for (auto& o : rt.objects()) {
            for (auto* c : o->getComponents<zo::BoxCollider>()) {
                if (!c->isActiveAndEnabled()) continue;
                zo::RigidBody* body = c->attachedRigidbody();
                if (body && !body->isKinematic && body->object().activeInHierarchy())
                    member(c->isTrigger ? triggers : solids, body).push_back(c);
                else
                    addStatic(*c);
            }
        }
        for (auto& [body, list] : triggers) {
            if (!member(solids, body).empty()) {
                for (auto* c : list) addStatic(*c);
                continue;
            }
            member(solids, body) = list;
        }
        for (auto& [body, list] : solids) addBody(*body, list);
    }

    void addStatic(const zo::BoxCollider& c) {
        auto co = std::make_unique<btCollisionObject>();
        co->setCollisionShape(box(c));
        co->setWorldTransform(placeOf(c));
        co->setFriction(c.friction);
        co->setRestitution(c.bounciness);
        if (c.isTrigger) co->setCollisionFlags(co->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        world.addCollisionObject(co.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        co->setActivationState(ISLAND_SLEEPING);
        objects.push_back(std::move(co));
    }

    void addBody(zo::RigidBody& body, const std::vector<zo::BoxCollider*>& list) {
        const zo::SceneObject& o = body.object();
        const btTransform at(bt(o.rotation()), bt(o.position()));
        btCollisionShape* shape = nullptr;
        btScalar minHalf = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const btVector3 h = box(*list[i])->getHalfExtentsWithMargin();
            const btScalar m = std::min(h.x(), std::min(h.y(), h.z()));
            minHalf = i == 0 ? m : std::min(minHalf, m);
        }
        const bool direct = list.size() == 1 && &list[0]->object() == &o && list[0]->center == glm::vec3(0.0f);
        if (direct) {
            shape = shapes.back().get();
        } else {
            auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(list.size()));
            const std::size_t first = shapes.size() - list.size();
            for (std::size_t i = 0; i < list.size(); ++i)
                compound->addChildShape(at.inverse() * placeOf(*list[i]), shapes[first + i].get());
            shape = compound.get();
            shapes.push_back(std::move(compound));
        }
        const btScalar mass = std::max(body.mass, 1e-6f);
        btVector3 inertia(0, 0, 0);
        shape->calculateLocalInertia(mass, inertia);
        auto rb = std::make_unique<btRigidBody>(mass, nullptr, shape, inertia);
        rb->setWorldTransform(at);
        rb->setInterpolationWorldTransform(at);
        rb->setLinearVelocity(bt(body.velocity()));
        rb->setAngularVelocity(body.freezeRotation ? btVector3(0, 0, 0) : bt(body.angularVelocity()));
        rb->setFriction(list.front()->friction);
        rb->setRestitution(list.front()->bounciness);
        rb->setDamping(dampingOf(body.drag), dampingOf(body.angularDrag));
        if (body.freezeRotation) rb->setAngularFactor(0.0f);
        if (list.front()->isTrigger) rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (body.continuous) {
            rb->setCcdMotionThreshold(minHalf);
            rb->setCcdSweptSphereRadius(0.8f * minHalf);
        }
        world.addRigidBody(rb.get());
        if (!body.useGravity) {
            rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            rb->setGravity(btVector3(0, 0, 0));
        }
        objects.push_back(std::move(rb));
        ++dynamic;
    }

    ~BareWorld() {
        for (auto& o : objects) {
            if (auto* rb = btRigidBody::upcast(o.get())) world.removeRigidBody(rb);
            else world.removeCollisionObject(o.get());
        }
    }

    void step() { world.stepSimulation(zo::Time::kFixedStep, 0, zo::Time::kFixedStep); }
};

// Per simulated second of the game: its bodies in a fresh bare world, one
// step off the clock (to make the pairs and contacts a running world has),
// then a second of steps on it; the game then plays that second.
void bareSeconds(benchmark::State& state, bool fever, int stepsPerIteration) {
    Play play(fever);
    std::unique_ptr<BareWorld> bare;
    int left = 0;
    double dynamic = 0, bodies = 0, total = 0;
    std::int64_t worlds = 0;
    for (auto _ : state) {
        if (left == 0) {
            if (bare)
                for (int i = 0; i < 60; ++i) play.advance();
            bare.reset();
            bare = std::make_unique<BareWorld>(play.runtime());
            bare->step();
            dynamic += bare->dynamic;
            bodies += play.runtime().physics().bodyCount();
            ++worlds;
            left = kStepsPerSecond;
        }
        const auto t0 = Clock::now();
        for (int i = 0; i < stepsPerIteration; ++i) bare->step();
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(took);
        total += took;
        left -= stepsPerIteration;
    }
    state.counters["sim_s_per_s"] = static_cast<double>(state.iterations()) * stepsPerIteration / kStepsPerSecond / total;
    state.counters["dynamic"] = worlds ? dynamic / static_cast<double>(worlds) : 0.0;
    state.counters["bodies"] = worlds ? bodies / static_cast<double>(worlds) : 0.0;
}

void BM_BarePhysicsStep_Normal(benchmark::State& state) { bareSeconds(state, false, 1); }
BENCHMARK(BM_BarePhysicsStep_Normal)->Unit(benchmark::kMicrosecond)->Iterations(kStepsPerSecond * kNormalSeconds)->UseManualTime();

void BM_BarePhysicsStep_FeverPeak(benchmark::State& state) { bareSeconds(state, true, 1); }
BENCHMARK(BM_BarePhysicsStep_FeverPeak)->Unit(benchmark::kMicrosecond)->Iterations(kStepsPerSecond * kFeverSeconds)->UseManualTime();

// Headless game speed: simulated seconds per wall second, the autopilot
// playing (its game overs and play-agains included), as a headless run goes.
void gameSpeed(benchmark::State& state, bool riders) {
    Play play(false, riders);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 60; ++i) play.advance();
        const double took = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(took);
        total += took;
    }
    state.counters["sim_s_per_s"] = static_cast<double>(state.iterations()) / total;
}

void BM_GameSpeed_Normal(benchmark::State& state) { gameSpeed(state, true); }
BENCHMARK(BM_GameSpeed_Normal)->Unit(benchmark::kMillisecond)->Iterations(kNormalSeconds)->UseManualTime();

// The same game with every body left to Bullet, none carried as a calm rider.
void BM_GameSpeed_EveryBodySimulated(benchmark::State& state) { gameSpeed(state, false); }
BENCHMARK(BM_GameSpeed_EveryBodySimulated)->Unit(benchmark::kMillisecond)->Iterations(kNormalSeconds)->UseManualTime();

// The same simulated seconds of the bare Bullet world: 50 steps each.
void BM_GameSpeed_BarePhysics(benchmark::State& state) {
    bareSeconds(state, false, kStepsPerSecond);
}
BENCHMARK(BM_GameSpeed_BarePhysics)->Unit(benchmark::kMillisecond)->Iterations(kNormalSeconds)->UseManualTime();

}  // namespace
