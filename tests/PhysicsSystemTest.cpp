// The physics system: motion, forces, contacts, triggers, tunnelling and
// determinism. Most cases build objects in a runtime (which adds their
// components to its physics system as they wake) and step that system
// directly, to see each step's events; the last ones run whole frames and
// check what the components hear.
#include "engine/physics/PhysicsSystem.h"
#include "engine/Runtime.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/SceneObject.h"
#include "support/World.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <cmath>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZO_PHYSICS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZO_PHYSICS_ASAN 1
#endif
#ifdef ZO_PHYSICS_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using zo::BoxCollider;
using zo::ForceMode;
using zo::RigidBody;
using zo::SceneObject;
using zo::engine::ContactEvent;
using zo::engine::PhysicsSystem;
using zo::engine::Runtime;

namespace {

constexpr float kStep = 0.02f;

// A small scene: objects, their components in the runtime's physics, and a
// step helper that describes the events as "Kind first second" by object name.
struct Scene {
    Runtime rt;
    PhysicsSystem& physics = rt.physics();
    std::vector<SceneObject*> objects;  // creation order
    std::vector<ContactEvent> raw;

    SceneObject& object(const std::string& name, glm::vec3 pos, SceneObject* parent = nullptr) {
        SceneObject* o = rt.createObject(name, parent);
        o->setLocalPosition(pos);
        objects.push_back(o);
        return *o;
    }
    BoxCollider& box(SceneObject& o, glm::vec3 size = glm::vec3(1.0f), bool trigger = false) {
        auto* c = o.addComponent<BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        return *c;
    }
    RigidBody& body(SceneObject& o, float mass = 1.0f) {
        auto* b = o.addComponent<RigidBody>();
        b->mass = mass;
        return *b;
    }
    // A dynamic unit box.
    RigidBody& dynamicBox(const std::string& name, glm::vec3 pos, bool gravity = true) {
        SceneObject& o = object(name, pos);
        RigidBody& b = body(o);
        b.useGravity = gravity;
        box(o);
        return b;
    }

    std::vector<std::string> step(int n = 1) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            raw.clear();
            physics.step(kStep, raw);
            for (auto& e : raw) {
                static const char* kinds[] = {"TriggerEnter", "CollisionEnter", "CollisionExit"};
                out.push_back(std::string(kinds[e.kind]) + " " + (e.a ? e.a->object().name() : "<gone>") + " " +
                              (e.b ? e.b->object().name() : "<gone>"));
            }
        }
        return out;
    }
};

using Events = std::vector<std::string>;

class PhysicsSystemTest : public ::testing::Test, public Scene {};

// --- motion and forces --------------------------------------------------------

TEST_F(PhysicsSystemTest, FreeFallCoversHalfGTSquaredInOneSecond) {
    RigidBody& falling = dynamicBox("falling", {0, 100, 0});
    RigidBody& floating = dynamicBox("floating", {5, 100, 0}, false);
    step(50);
    const float fallen = 100.0f - falling.object().position().y;
    EXPECT_NEAR(fallen, 4.905f, 0.15f);
    EXPECT_NEAR(falling.velocity().y, -9.81f, 0.05f);
    EXPECT_EQ(floating.object().position(), glm::vec3(5, 100, 0));
    EXPECT_EQ(floating.velocity(), glm::vec3(0.0f));
}

TEST_F(PhysicsSystemTest, GravityCanBeChangedForAllBodies) {
    EXPECT_EQ(physics.gravity(), glm::vec3(0, -9.81f, 0));
    RigidBody& b = dynamicBox("b", {0, 0, 0});
    physics.setGravity({0, 0, 5});
    step(50);
    EXPECT_NEAR(b.velocity().z, 5.0f, 0.02f);
    EXPECT_NEAR(b.velocity().y, 0.0f, 1e-6f);
}

struct ForceCase {
    ForceMode mode;
    float mass;
    float expectedSpeed;  // after one step, from a push of 10 along x
};

class ForceModes : public PhysicsSystemTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModes, ChangeVelocityByModeAndMass) {
    const ForceCase& c = GetParam();
    RigidBody& b = dynamicBox("b", {0, 0, 0}, false);
    b.mass = c.mass;
    step();  // at rest, settled in the world
    b.addForce({10, 0, 0}, c.mode);
    step();
    EXPECT_NEAR(b.velocity().x, c.expectedSpeed, 1e-4f);
    // Applied once: the next step keeps the speed.
    step();
    EXPECT_NEAR(b.velocity().x, c.expectedSpeed, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(PhysicsSystem, ForceModes,
                         ::testing::Values(ForceCase{ForceMode::Force, 1, 0.2f}, ForceCase{ForceMode::Force, 10, 0.02f},
                                           ForceCase{ForceMode::Acceleration, 1, 0.2f},
                                           ForceCase{ForceMode::Acceleration, 10, 0.2f},
                                           ForceCase{ForceMode::Impulse, 1, 10.0f},
                                           ForceCase{ForceMode::Impulse, 10, 1.0f},
                                           ForceCase{ForceMode::VelocityChange, 1, 10.0f},
                                           ForceCase{ForceMode::VelocityChange, 10, 10.0f}));

TEST_F(PhysicsSystemTest, AccelerationOverOneSecondIgnoresMassForceDoesNot) {
    RigidBody& light = dynamicBox("light", {0, 0, 0}, false);
    RigidBody& heavy = dynamicBox("heavy", {0, 0, 10}, false);
    RigidBody& lightF = dynamicBox("lightF", {0, 0, 20}, false);
    RigidBody& heavyF = dynamicBox("heavyF", {0, 0, 30}, false);
    heavy.mass = heavyF.mass = 10.0f;
    for (int i = 0; i < 50; ++i) {
        light.addForce({2, 0, 0}, ForceMode::Acceleration);
        heavy.addForce({2, 0, 0}, ForceMode::Acceleration);
        lightF.addForce({2, 0, 0});
        heavyF.addForce({2, 0, 0});
        step();
    }
    EXPECT_NEAR(light.velocity().x, 2.0f, 1e-3f);
    EXPECT_NEAR(heavy.velocity().x, 2.0f, 1e-3f);
    EXPECT_NEAR(lightF.velocity().x, 2.0f, 1e-3f);
    EXPECT_NEAR(heavyF.velocity().x, 0.2f, 1e-4f);
    EXPECT_NEAR(light.object().position().x, 1.02f, 0.01f);  // 1/2 a t^2, in steps
}

TEST_F(PhysicsSystemTest, GameVelocityAndTeleportAreTakenKeepingMotion) {
    RigidBody& b = dynamicBox("b", {0, 0, 0}, false);
    b.setVelocity({3, 0, 0});
    step(25);
    EXPECT_NEAR(b.object().position().x, 1.5f, 1e-3f);
    b.object().setPosition({-10, 2, 0});  // a teleport by game code
    step(25);
    EXPECT_NEAR(b.object().position().x, -8.5f, 1e-3f);
    EXPECT_NEAR(b.object().position().y, 2.0f, 1e-5f);
    EXPECT_NEAR(b.velocity().x, 3.0f, 1e-4f);
}

TEST_F(PhysicsSystemTest, DragIsAPerSecondRate) {
    RigidBody& b = dynamicBox("b", {0, 0, 0}, false);
    b.drag = 1.0f;
    b.setVelocity({10, 0, 0});
    step(50);
    EXPECT_NEAR(b.velocity().x, 10.0f * std::exp(-1.0f), 0.05f);
}

TEST_F(PhysicsSystemTest, FrozenRotationIgnoresSpinAndOffCentreHits) {
    // Each box lands with one edge on a post and would tip over.
    box(object("post", {0, 0, 0}));
    box(object("post2", {10, 0, 0}));
    RigidBody& frozen = dynamicBox("frozen", {0.8f, 3, 0});
    RigidBody& free = dynamicBox("free", {10.8f, 3, 0});
    frozen.freezeRotation = true;
    frozen.setAngularVelocity({0, 3, 0});
    step(60);
    EXPECT_EQ(frozen.object().rotation(), glm::quat(1, 0, 0, 0));
    EXPECT_GT(glm::angle(free.object().rotation()), 0.3f);
}

TEST_F(PhysicsSystemTest, KinematicSwitchHoldsAndReleasesTheBody) {
    RigidBody& b = dynamicBox("b", {0, 10, 0});
    step(10);
    b.isKinematic = true;
    step();
    const float held = b.object().position().y;
    step(20);
    EXPECT_EQ(b.object().position().y, held);
    b.isKinematic = false;
    step(20);
    EXPECT_LT(b.object().position().y, held - 0.5f);
}

// --- contacts -------------------------------------------------------------------

TEST_F(PhysicsSystemTest, LandingEntersOnceAndLeavingExitsOnce) {
    SceneObject& floor = object("floor", {0, 0, 0});
    box(floor, {10, 1, 10});
    RigidBody& b = dynamicBox("box", {0, 3, 0});

    Events all = step(150);  // lands, settles, falls asleep
    EXPECT_EQ(all, Events{"CollisionEnter floor box"});
    EXPECT_NEAR(b.object().position().y, 1.0f, 0.05f);

    b.setVelocity({0, 8, 0});
    all = step(30);
    EXPECT_EQ(all, Events{"CollisionExit floor box"});
}

TEST_F(PhysicsSystemTest, BouncingBoxEntersAndExitsEachTime) {
    SceneObject& floor = object("floor", {0, 0, 0});
    box(floor, {10, 1, 10}).bounciness = 1.0f;
    RigidBody& b = dynamicBox("box", {0, 3, 0});
    b.object().getComponent<BoxCollider>()->bounciness = 0.8f;
    const Events all = step(200);
    ASSERT_GE(all.size(), 4u);
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], i % 2 == 0 ? "CollisionEnter floor box" : "CollisionExit floor box") << i;
}

// Bullet's pools hold 64 manifolds and pair algorithms; past them each pair
// gets its own block, and lands, rests and is reported the same.
TEST_F(PhysicsSystemTest, MorePairsThanBulletsPoolsHoldAllLandAndAreReported) {
    SceneObject& floor = object("floor", {0, 0, 0});
    box(floor, {40, 1, 30});
    constexpr int kColumns = 15, kRows = 10;  // 150 pairs with the floor
    for (int i = 0; i < kColumns * kRows; ++i)
        dynamicBox("b" + std::to_string(i), {(i % kColumns) * 2.0f - 14.0f, 2.0f, (i / kColumns) * 2.0f - 9.0f});
    std::set<std::string> landed;
    for (const std::string& e : step(100))
        if (e.rfind("CollisionEnter floor ", 0) == 0) landed.insert(e.substr(21));
    EXPECT_EQ(landed.size(), static_cast<std::size_t>(kColumns * kRows));
    for (std::size_t i = 1; i < objects.size(); ++i)
        EXPECT_NEAR(objects[i]->position().y, 1.0f, 0.05f) << objects[i]->name() << " does not rest on the floor";
}

TEST_F(PhysicsSystemTest, SimultaneousContactsComeInAddOrder) {
    SceneObject& zone = object("zone", {0, 0, 0});
    BoxCollider& trigger = box(zone, {1, 1, 1}, true);
    // Scattered so that Bullet's own order (broadphase tree, manifold list)
    // has no reason to follow the order they were added in.
    const float xs[] = {7, -3, 1, -9, 4, -6, 10, -12};
    Events expected;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "b" + std::to_string(i);
        dynamicBox(name, {xs[i], (i % 3) - 1.0f, 0}, false);
        expected.push_back("TriggerEnter zone " + name);
    }
    EXPECT_EQ(step(3), Events{});
    trigger.size = {30, 5, 5};
    EXPECT_EQ(step(), expected);
}

TEST_F(PhysicsSystemTest, TriggerEntersOnceAndLetsTheBodyThrough) {
    SceneObject& zone = object("zone", {0, 0, 0});
    box(zone, {4, 1, 4}, true);
    RigidBody& b = dynamicBox("box", {0, 3, 0});
    const Events all = step(60);
    EXPECT_EQ(all, Events{"TriggerEnter zone box"});
    EXPECT_LT(b.object().position().y, -3.0f);
}

TEST_F(PhysicsSystemTest, TriggerOnAStillBodyIsReportedOnceWhileInside) {
    SceneObject& zone = object("zone", {0, 0, 0});
    box(zone, {4, 4, 4}, true);
    dynamicBox("box", {0, 0, 0}, false);
    EXPECT_EQ(step(), Events{"TriggerEnter zone box"});
    EXPECT_TRUE(step(200).empty());  // also once the body sleeps
}

// Triggers test their boxes for overlap themselves; solids have Bullet's
// contacts. Both must agree on what touches, also for turned boxes and for
// boxes that only an edge-against-edge axis keeps apart.
struct OverlapCase {
    const char* name;
    glm::quat zoneTurn;
    glm::vec3 boxAt;
    glm::quat boxTurn;
    bool touching;
};

class Overlaps : public PhysicsSystemTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(Overlaps, TriggersAndSolidsAgreeOnWhatTouches) {
    const OverlapCase& c = GetParam();
    for (bool trigger : {true, false}) {
        Scene s;
        SceneObject& zone = s.object("zone", {0, 0, 0});
        zone.setRotation(c.zoneTurn);
        s.box(zone, {1, 1, 1}, trigger);
        s.dynamicBox("box", c.boxAt, false).object().setRotation(c.boxTurn);
        const Events touch{std::string(trigger ? "TriggerEnter" : "CollisionEnter") + " zone box"};
        EXPECT_EQ(s.step(), c.touching ? touch : Events{}) << (trigger ? "trigger" : "solid");
    }
}

const glm::quat kStraight(1, 0, 0, 0);
const glm::quat kAboutX = glm::angleAxis(glm::radians(45.0f), glm::vec3(1, 0, 0));
const glm::quat kAboutY = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0));
const glm::quat kAboutZ = glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 0, 1));

// A box turned 45 degrees reaches 0.707 from its centre along the turned
// plane. Turned about y and about z, the two boxes meet edge to edge along x
// at 1.414, while their faces keep them apart only beyond 1.9.
INSTANTIATE_TEST_SUITE_P(
    PhysicsSystem, Overlaps,
    ::testing::Values(OverlapCase{"FacesIn", kStraight, {0.95f, 0, 0}, kStraight, true},
                      OverlapCase{"FacesApart", kStraight, {1.03f, 0.2f, 0}, kStraight, false},
                      OverlapCase{"CornerIn", kStraight, {1.18f, 0, 0}, kAboutZ, true},
                      OverlapCase{"CornerApart", kStraight, {1.24f, 0, 0}, kAboutZ, false},
                      OverlapCase{"TurnedZoneIn", kAboutX, {0, 1.18f, 0.1f}, kStraight, true},
                      OverlapCase{"TurnedZoneApart", kAboutX, {0, 1.24f, 0.1f}, kStraight, false},
                      OverlapCase{"EdgesIn", kAboutY, {1.38f, 0, 0}, kAboutZ, true},
                      OverlapCase{"EdgesApart", kAboutY, {1.46f, 0, 0}, kAboutZ, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsSystemTest, BoxesOfABodyEnterATriggerOnceEachOnTheirWayThrough) {
    box(object("zone", {0, 0, 0}), {10, 2, 10}, true);
    SceneObject& cart = object("cart", {0, 3, 0});
    body(cart).freezeRotation = true;
    box(object("left", {0, 0, 0}, &cart));
    box(object("right", {3, 0.5f, 0}, &cart));
    EXPECT_EQ(step(100), (Events{"TriggerEnter zone left", "TriggerEnter zone right"}));
    EXPECT_LT(cart.position().y, -5.0f);
}

TEST_F(PhysicsSystemTest, TriggerLetsGoOnlyOnceClearlyApart) {
    box(object("zone", {0, 0, 0}), {1, 1, 1}, true);
    SceneObject& b = dynamicBox("box", {0.9f, 0, 0}, false).object();
    EXPECT_EQ(step(), Events{"TriggerEnter zone box"});
    b.setPosition({1.005f, 0, 0});  // a hair apart: still in, as with Bullet's contact points
    EXPECT_TRUE(step(2).empty());
    b.setPosition({0.9f, 0, 0});
    EXPECT_TRUE(step(2).empty());
    b.setPosition({1.1f, 0, 0});  // out, silently
    EXPECT_TRUE(step(2).empty());
    b.setPosition({0.9f, 0, 0});
    EXPECT_EQ(step(), Events{"TriggerEnter zone box"});
}

struct OutCase {
    const char* name;
    void (*takeOut)(BoxCollider&);
    void (*bringBack)(BoxCollider&);
};

class OutOfTheWorld : public PhysicsSystemTest, public ::testing::WithParamInterface<OutCase> {};

TEST_P(OutOfTheWorld, ReportsNothingAndReentersWhenBack) {
    SceneObject& zone = object("zone", {0, 0, 0});
    BoxCollider& trigger = box(zone, {4, 4, 4}, true);
    SceneObject& floor = object("floor", {0, -5, 0});
    box(floor, {10, 1, 10});
    RigidBody& b = dynamicBox("box", {0, 0, 0}, false);

    GetParam().takeOut(trigger);
    EXPECT_TRUE(step(5).empty());
    EXPECT_EQ(physics.colliderCount(), 2);

    GetParam().bringBack(trigger);
    EXPECT_EQ(step(5), Events{"TriggerEnter zone box"});
    EXPECT_EQ(physics.colliderCount(), 3);

    // A solid collider taken out drops what sleeps on it, without an exit.
    b.useGravity = true;
    EXPECT_EQ(step(250), Events{"CollisionEnter floor box"});
    BoxCollider& ground = *floor.getComponent<BoxCollider>();
    GetParam().takeOut(ground);
    EXPECT_TRUE(step(50).empty());
    EXPECT_LT(b.object().position().y, -6.0f);
}

INSTANTIATE_TEST_SUITE_P(
    PhysicsSystem, OutOfTheWorld,
    ::testing::Values(OutCase{"Disabled", [](BoxCollider& c) { c.setEnabled(false); },
                              [](BoxCollider& c) { c.setEnabled(true); }},
                      OutCase{"Inactive", [](BoxCollider& c) { c.object().setActive(false); },
                              [](BoxCollider& c) { c.object().setActive(true); }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsSystemTest, WideningALiveTriggerTakesInABodyOutside) {
    SceneObject& player = object("player", {0, 0, 0});
    BoxCollider& hit = box(player, {1, 1, 1}, true);
    dynamicBox("coin", {6, 0, 3}, false);
    EXPECT_TRUE(step(150).empty());  // both asleep by now
    hit.size = {20, 1, 10};
    EXPECT_EQ(step(), Events{"TriggerEnter player coin"});
    hit.size = {1, 1, 1};
    EXPECT_TRUE(step(5).empty());  // left again; a trigger reports no exit
    hit.center = {6, 0, 3};        // a centre change moves the box onto the coin
    EXPECT_EQ(step(), Events{"TriggerEnter player coin"});
}

struct MoverCase {
    const char* name;
    bool kinematicBody;  // else the collider has no body
    bool onChild;        // the collider sits on a child of the moved object
};

class MovedColliders : public PhysicsSystemTest, public ::testing::WithParamInterface<MoverCase> {};

TEST_P(MovedColliders, FollowTheirObject) {
    const MoverCase& c = GetParam();
    SceneObject& mover = object("mover", {-10, 0, 0});
    SceneObject& holder = c.onChild ? object("hitbox", {0, 0, 0}, &mover) : mover;
    if (c.kinematicBody) body(mover).isKinematic = true;
    box(holder, {1, 1, 1}, true);
    dynamicBox("target", {0, 0, 0}, false);
    EXPECT_TRUE(step(150).empty());  // the target sleeps
    const std::string name = holder.name();
    Events all;
    for (int i = 0; i < 20; ++i) {
        mover.setPosition(mover.position() + glm::vec3(1, 0, 0));  // the stage scrolls
        for (auto& e : step()) all.push_back(e);
    }
    EXPECT_EQ(all, Events{"TriggerEnter " + name + " target"});
}

INSTANTIATE_TEST_SUITE_P(PhysicsSystem, MovedColliders,
                         ::testing::Values(MoverCase{"Static", false, false}, MoverCase{"StaticChild", false, true},
                                           MoverCase{"Kinematic", true, false},
                                           MoverCase{"KinematicChild", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsSystemTest, KinematicBodyPushesWhatItMeets) {
    SceneObject& pusher = object("pusher", {-3, 0, 0});
    body(pusher).isKinematic = true;
    box(pusher);
    RigidBody& crate = dynamicBox("crate", {0, 0, 0}, false);
    Events all;
    for (int i = 0; i < 50; ++i) {
        pusher.setPosition(pusher.position() + glm::vec3(0.1f, 0, 0));  // 5 units/s
        for (auto& e : step()) all.push_back(e);
    }
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "CollisionEnter pusher crate");
    EXPECT_GT(crate.object().position().x, 1.0f);
}

TEST_F(PhysicsSystemTest, KinematicPlatformCarriesWhatRestsOnItTeleportsDoNot) {
    SceneObject& platform = object("platform", {0, 0, 0});
    body(platform).isKinematic = true;
    box(platform, {10, 1, 10});
    SceneObject& ground = object("ground", {20, 0, 0});  // no body: moves by teleport
    box(ground, {10, 1, 10});
    RigidBody& rider = dynamicBox("rider", {0, 1, 0});
    RigidBody& stayer = dynamicBox("stayer", {20, 1, 0});
    step(50);
    for (int i = 0; i < 50; ++i) {
        platform.setPosition(platform.position() + glm::vec3(0.04f, 0, 0));  // 2 units/s
        ground.setPosition(ground.position() + glm::vec3(0.04f, 0, 0));
        step();
    }
    EXPECT_GT(rider.object().position().x, 1.0f);  // friction takes a while to catch up
    EXPECT_NEAR(stayer.object().position().x, 20.0f, 0.05f);
    EXPECT_NEAR(rider.object().position().y, 1.0f, 0.05f);
}

TEST_F(PhysicsSystemTest, ChildColliderOfABodyIsPartOfItAndNamedInContacts) {
    SceneObject& floor = object("floor", {0, 0, 0});
    box(floor, {1, 1, 1});
    SceneObject& cart = object("cart", {0, 3, 0});
    RigidBody& b = body(cart);
    b.freezeRotation = true;
    box(object("left", {0, 0, 0}, &cart));
    box(object("right", {3, 0, 0}, &cart));
    box(object("sensor", {0, -0.5f, 0}, &cart), {0.5f, 0.5f, 0.5f}, true);
    // The left wheel lands on the pillar; the body does not see its own parts.
    const Events all = step(100);
    EXPECT_EQ(all, (Events{"TriggerEnter floor sensor", "CollisionEnter floor left"}));
    EXPECT_NEAR(cart.position().y, 1.0f, 0.05f);
    EXPECT_EQ(physics.bodyCount(), 1);
    EXPECT_EQ(physics.colliderCount(), 4);
}

TEST_F(PhysicsSystemTest, RemovedColliderNeverAppearsAgain) {
    SceneObject& floor = object("floor", {0, 0, 0});
    box(floor, {10, 1, 10});
    SceneObject& zone = object("zone", {0, 1, 0});
    box(zone, {4, 1, 4}, true);
    RigidBody& b = dynamicBox("box", {0, 3, 0});
    EXPECT_EQ(step(100), (Events{"TriggerEnter zone box", "CollisionEnter floor box"}));

    BoxCollider& c = *b.object().getComponent<BoxCollider>();
    physics.remove(b);  // the runtime's order: components as attached
    physics.remove(c);
    EXPECT_FALSE(physics.has(c));
    EXPECT_FALSE(physics.has(b));
    EXPECT_TRUE(step(5).empty());
    EXPECT_EQ(physics.bodyCount(), 0);
    EXPECT_EQ(physics.colliderCount(), 2);

    // Something else landing later is reported alone.
    dynamicBox("next", {1.5f, 3, 0});
    EXPECT_EQ(step(100), (Events{"TriggerEnter zone next", "CollisionEnter floor next"}));
}

TEST_F(PhysicsSystemTest, RemovingOnlyTheBodyLeavesItsColliderInPlace) {
    SceneObject& floor = object("floor", {0, 0, 0});
    box(floor, {10, 1, 10});
    SceneObject& zone = object("zone", {0, 1.5f, 0});
    box(zone, {1, 1, 1}, true);
    RigidBody& b = dynamicBox("box", {0, 3, 0});
    EXPECT_EQ(step(100), (Events{"TriggerEnter zone box", "CollisionEnter floor box"}));
    const glm::vec3 rest = b.object().position();
    physics.remove(b);
    // A static collider now: it stays put, and two static colliders do not
    // touch, so the floor contact ends; the trigger pair ends silently.
    EXPECT_EQ(step(20), Events{"CollisionExit floor box"});
    EXPECT_EQ(b.object().position(), rest);
    EXPECT_EQ(physics.colliderCount(), 3);
    EXPECT_EQ(physics.bodyCount(), 0);
}

// --- tunnelling -------------------------------------------------------------------

struct TunnelCase {
    const char* name;
    bool kinematicTarget;
};

class Tunnelling : public PhysicsSystemTest, public ::testing::WithParamInterface<TunnelCase> {};

TEST_P(Tunnelling, FastBoxEntersAThinTriggerItCrossesBetweenSteps) {
    SceneObject& wall = object("wall", {0, 0, 0});
    if (GetParam().kinematicTarget) body(wall).isKinematic = true;
    box(wall, {10, 10, 0.2f}, true);
    RigidBody& bullet = dynamicBox("bullet", {0, 0, -10.1f}, false);
    bullet.setVelocity({0, 0, 200});  // 4 units a step
    const Events all = step(10);
    EXPECT_EQ(all, Events{"TriggerEnter wall bullet"});
    EXPECT_GT(bullet.object().position().z, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(PhysicsSystem, Tunnelling,
                         ::testing::Values(TunnelCase{"StaticTrigger", false}, TunnelCase{"KinematicTrigger", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsSystemTest, FastBoxStopsAtAThinWall) {
    SceneObject& wall = object("wall", {0, 0, 0});
    box(wall, {10, 10, 0.2f});
    RigidBody& bullet = dynamicBox("bullet", {0, 0, -10.1f}, false);
    bullet.setVelocity({0, 0, 200});
    // Reported once it touches (it was already there before that step), not
    // when Bullet first predicts the hit from afar.
    float before = 0.0f;
    Events all;
    for (int i = 0; i < 10 && all.empty(); ++i) {
        before = bullet.object().position().z;
        all = step();
    }
    EXPECT_EQ(all, Events{"CollisionEnter wall bullet"});
    EXPECT_NEAR(before, -0.6f, 0.1f);
    step(5);
    EXPECT_LT(bullet.object().position().z, 0.0f);
}

// --- far out and full ------------------------------------------------------------

// The broadphase covers a fixed region and clamps the bounds of what lies
// beyond it; contacts and sweeps out there must come as they do at home.
struct FarCase {
    const char* name;
    glm::vec3 at;
};

class FarOut : public PhysicsSystemTest, public ::testing::WithParamInterface<FarCase> {};

TEST_P(FarOut, LandingAndTunnellingAreReportedAsAtHome) {
    const glm::vec3 at = GetParam().at;
    box(object("floor", at), {10, 1, 10});
    RigidBody& lander = dynamicBox("lander", at + glm::vec3(0, 3, 0));
    // A second site further out along x: clamped to the same bounds, never met.
    box(object("floor2", at + glm::vec3(3000, 0, 0)), {10, 1, 10});
    dynamicBox("lander2", at + glm::vec3(3000, 3, 0));
    box(object("wall", at + glm::vec3(0, 10, 0)), {10, 10, 0.2f}, true);
    RigidBody& bullet = dynamicBox("bullet", at + glm::vec3(0, 10, -10.1f), false);
    bullet.setVelocity({0, 0, 200});  // 4 units a step
    EXPECT_EQ(step(100), (Events{"TriggerEnter wall bullet", "CollisionEnter floor lander",
                                 "CollisionEnter floor2 lander2"}));
    EXPECT_NEAR(lander.object().position().y - at.y, 1.0f, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(PhysicsSystem, FarOut,
                         ::testing::Values(FarCase{"Home", {0, 0, 0}}, FarCase{"AtTheEdge", {990, 0, -990}},
                                           FarCase{"Beyond", {5000, 0, 0}},
                                           FarCase{"FarBeyond", {-20000, -4000, 30000}}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- crowds and points --------------------------------------------------------

// Bytes on the heap now (the sanitizer's allocator when it runs).
double heapBytes() {
#ifdef ZO_PHYSICS_ASAN
    return static_cast<double>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);  // small blocks and mapped ones
#endif
}

// Boxes dropped into one place all overlap: the world must not hold a pair
// (and contact points) for every two of them.
TEST(PhysicsCrowd, BoxesInOnePlaceCostMemoryLinearInTheirNumber) {
    auto bytesPerBox = [](int n) {
        Scene scene;
        scene.box(scene.object("floor", {0, -1, 0}), {50, 1, 50});
        for (int i = 0; i < n; ++i) scene.dynamicBox("box", {0, 1, 0});
        const double before = heapBytes();
        scene.step();  // the bodies go in, with their pairs and contacts
        EXPECT_LE(scene.physics.pairCount(), 16 * (n + 1)) << n << " boxes";
        return (heapBytes() - before) / n;
    };
    const double few = bytesPerBox(100);
    const double many = bytesPerBox(400);
    // Quadratic growth would make each of 400 boxes cost four times as much.
    EXPECT_LT(many, 1.5 * few + 1024.0) << few << " bytes per box among 100, " << many << " among 400";
}

struct PointCase {
    const char* name;
    float size;
    bool sweeps;
};

class Points : public PhysicsSystemTest, public ::testing::WithParamInterface<PointCase> {};

// A column of boxes falling fast sweeps the world for triggers and solids in
// its way at every step; boxes sized 0 every way are points, which fall as
// bodies do but sweep nothing: a scene of them must not crawl.
TEST_P(Points, FallFastSweepingOnlyWhenTheyHaveASize) {
    std::vector<RigidBody*> column;
    for (int i = 0; i < 200; ++i) {
        SceneObject& o = object("p", {0.5f * static_cast<float>(i % 10), 100.0f + static_cast<float>(i / 10), 0});
        column.push_back(&body(o));
        box(o, glm::vec3(GetParam().size));
    }
    step(50);  // a second: 10 m/s, past the smallest box's half size each step
    EXPECT_EQ(physics.queryCount() > 0, GetParam().sweeps) << physics.queryCount() << " sweeps";
    EXPECT_NEAR(column.front()->object().position().y, 100.0f - 0.5f * 9.81f, 0.3f);
    EXPECT_EQ(physics.bodyCount(), 200);
}

INSTANTIATE_TEST_SUITE_P(PhysicsSystem, Points,
                         ::testing::Values(PointCase{"Boxes", 0.1f, true}, PointCase{"SizedZero", 0.0f, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PhysicsSystemTest, WhatComesBeyondTheCapacityWaitsForRoom) {
    // Small boxes on a diagonal, apart from each other, fill all but one place.
    std::vector<BoxCollider*> filler;
    for (int i = 0; i < PhysicsSystem::kCapacity - 1; ++i) {
        const float d = -800.0f + 0.2f * static_cast<float>(i);
        filler.push_back(&box(object("filler", {d, d, d}), glm::vec3(0.1f)));
    }
    SceneObject& zone = object("zone", {500, -500, 0});
    box(zone, {4, 4, 4}, true);
    dynamicBox("box", {500, -500, 0}, false);  // bodies go in first: the last place
    EXPECT_TRUE(step(3).empty());
    EXPECT_EQ(physics.bodyCount(), 1);
    EXPECT_EQ(physics.waitingCount(), 1);  // the zone
    physics.remove(*filler.back());
    EXPECT_EQ(step(), Events{"TriggerEnter zone box"});
    EXPECT_EQ(physics.waitingCount(), 0);
}

// --- churn -----------------------------------------------------------------------

// Spawns, removes, switches off, resizes, reparents and turns kinematic at
// random while boxes tumble; every collision event must name live colliders
// and follow enter, then exit, per pair.
TEST_F(PhysicsSystemTest, ChurnKeepsEventsConsistent) {
    box(object("floor", {0, 0, 0}), {30, 1, 30});
    box(object("zone", {0, 2, 0}), {8, 2, 8}, true);
    std::mt19937 rng(7);
    auto roll = [&](unsigned n) { return static_cast<int>(rng() % n); };
    std::vector<BoxCollider*> colliders;
    std::vector<RigidBody*> bodies;
    std::set<const BoxCollider*> gone;
    std::set<std::pair<const BoxCollider*, const BoxCollider*>> touching;
    int enters = 0, exits = 0;
    auto forget = [&](const BoxCollider* c) {
        for (auto it = touching.begin(); it != touching.end();)
            it = it->first == c || it->second == c ? touching.erase(it) : std::next(it);
    };
    for (int stepNo = 0; stepNo < 600; ++stepNo) {
        switch (roll(12)) {
            case 0:
            case 1: {  // a new box, sometimes with its collider on a child
                SceneObject& o = object("s" + std::to_string(stepNo), {roll(9) - 4.0f, 3.0f + roll(4), roll(9) - 4.0f});
                bodies.push_back(&body(o, 1.0f + roll(3)));
                SceneObject& holder = roll(3) == 0 ? object("c" + std::to_string(stepNo), {0, 0, 0}, &o) : o;
                colliders.push_back(&box(holder, glm::vec3(0.5f + 0.25f * roll(4)), roll(5) == 0));
                if (roll(2)) colliders.push_back(&box(holder, glm::vec3(0.5f), false));
                break;
            }
            case 2:
                if (!colliders.empty()) {
                    const std::size_t i = static_cast<std::size_t>(roll(static_cast<unsigned>(colliders.size())));
                    physics.remove(*colliders[i]);
                    gone.insert(colliders[i]);
                    forget(colliders[i]);
                    colliders.erase(colliders.begin() + static_cast<long>(i));
                }
                break;
            case 3:
                if (!bodies.empty()) {
                    const std::size_t i = static_cast<std::size_t>(roll(static_cast<unsigned>(bodies.size())));
                    physics.remove(*bodies[i]);
                    bodies.erase(bodies.begin() + static_cast<long>(i));
                }
                break;
            case 4:
                if (!colliders.empty()) {
                    BoxCollider* c = colliders[static_cast<std::size_t>(roll(static_cast<unsigned>(colliders.size())))];
                    c->setEnabled(!c->enabled());
                }
                break;
            case 5:
                if (!bodies.empty()) {
                    SceneObject& o = bodies[static_cast<std::size_t>(roll(static_cast<unsigned>(bodies.size())))]->object();
                    o.setActive(!o.activeSelf());
                }
                break;
            case 6:
                if (!bodies.empty()) {
                    RigidBody* b = bodies[static_cast<std::size_t>(roll(static_cast<unsigned>(bodies.size())))];
                    b->isKinematic = !b->isKinematic;
                }
                break;
            case 7:
                if (!colliders.empty()) {
                    BoxCollider* c = colliders[static_cast<std::size_t>(roll(static_cast<unsigned>(colliders.size())))];
                    c->size = glm::vec3(0.3f + 0.3f * roll(5));
                    c->center = glm::vec3(0.0f, 0.1f * roll(3), 0.0f);
                }
                break;
            case 8:
                if (colliders.size() > 1) {
                    BoxCollider* c = colliders[static_cast<std::size_t>(roll(static_cast<unsigned>(colliders.size())))];
                    SceneObject& to = colliders[static_cast<std::size_t>(roll(static_cast<unsigned>(colliders.size())))]->object();
                    c->object().setParent(roll(2) ? &to : nullptr);
                }
                break;
            default: break;
        }
        // A collider out of the active hierarchy leaves silently, however it
        // got there: disabled, its object or a parent switched off, or its
        // object moved under one that is off.
        for (const BoxCollider* c : colliders)
            if (!c->enabled() || !c->object().activeInHierarchy()) forget(c);
        raw.clear();
        physics.step(kStep, raw);
        for (const ContactEvent& e : raw) {
            ASSERT_TRUE(e.a && e.b);
            ASSERT_FALSE(gone.count(e.a.get()) || gone.count(e.b.get())) << "step " << stepNo;
            ASSERT_TRUE(e.a->enabled() && e.b->enabled()) << "step " << stepNo;
            const auto key = std::make_pair<const BoxCollider*, const BoxCollider*>(e.a.get(), e.b.get());
            if (e.kind == ContactEvent::CollisionEnter) {
                ASSERT_TRUE(touching.insert(key).second) << "step " << stepNo;
                ++enters;
            } else if (e.kind == ContactEvent::CollisionExit) {
                ASSERT_EQ(touching.erase(key), 1u) << "step " << stepNo;
                ++exits;
            }
        }
    }
    // The run did exercise what it checks.
    EXPECT_GT(enters, 50);
    EXPECT_GT(exits, 20);
    EXPECT_GT(physics.colliderCount(), 10);
}

// --- determinism ------------------------------------------------------------------

// A pile of boxes dropped on a floor, some spun, some pushed.
void buildPile(Scene& s) {
    SceneObject& floor = s.object("floor", {0, 0, 0});
    s.box(floor, {20, 1, 20});
    SceneObject& zone = s.object("zone", {0, 2, 0});
    s.box(zone, {6, 1, 6}, true);
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>(i % 5) * 1.1f - 2.2f + 0.01f * static_cast<float>(i);
        const float z = static_cast<float>((i / 5) % 3) * 1.1f - 1.1f;
        RigidBody& b = s.dynamicBox("b" + std::to_string(i), {x, 2.0f + static_cast<float>(i / 15) * 1.3f, z});
        b.mass = 1.0f + static_cast<float>(i % 3);
        b.object().setRotation(glm::angleAxis(0.1f * static_cast<float>(i), glm::normalize(glm::vec3(1, 2, 3))));
        if (i % 7 == 0) b.addForce({0.5f, 3.0f, -0.2f}, ForceMode::Impulse);
    }
}

TEST(PhysicsSystemDeterminism, SameSceneGivesBitIdenticalResults) {
    auto first = std::make_unique<Scene>();
    auto second = std::make_unique<Scene>();
    buildPile(*first);
    buildPile(*second);
    Events eventsA, eventsB;
    for (int i = 0; i < 300; ++i) {
        for (auto& e : first->step()) eventsA.push_back(std::to_string(i) + " " + e);
        for (auto& e : second->step()) eventsB.push_back(std::to_string(i) + " " + e);
    }
    EXPECT_EQ(eventsA, eventsB);
    EXPECT_GT(eventsA.size(), 40u);
    ASSERT_EQ(first->objects.size(), second->objects.size());
    for (std::size_t i = 0; i < first->objects.size(); ++i) {
        const glm::vec3 pa = first->objects[i]->position(), pb = second->objects[i]->position();
        const glm::quat ra = first->objects[i]->rotation(), rb = second->objects[i]->rotation();
        EXPECT_EQ(std::memcmp(&pa, &pb, sizeof pa), 0) << first->objects[i]->name();
        EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0) << first->objects[i]->name();
    }
}

// --- through the runtime's frames -------------------------------------------------

std::vector<std::string>* gHeard = nullptr;

// Writes down every contact callback as "listener: what other".
class PhysicsEar : public zo::Component {
public:
    static void describe(zo::ClassBuilder<PhysicsEar>&) {}
    bool leaveOnTrigger = false;  // destroys its object when it enters a trigger

    void onTriggerEnter(BoxCollider& other) override {
        heard("trigger " + other.object().name());
        if (leaveOnTrigger) world().destroy(object());
    }
    void onCollisionEnter(zo::Collision& c) override { heard("enter " + c.object->name() + "/" + c.collider->object().name()); }
    void onCollisionExit(zo::Collision& c) override { heard("exit " + c.object->name() + "/" + c.collider->object().name()); }

private:
    void heard(const std::string& what) {
        if (gHeard) gHeard->push_back(object().name() + ": " + what);
    }
};
ZO_REGISTER(PhysicsEar)

class PhysicsInFrames : public ::testing::Test, public Scene {
protected:
    PhysicsInFrames() { gHeard = &heard; }
    ~PhysicsInFrames() override { gHeard = nullptr; }
    void frames(int n) { test_support::frames(rt, n, 1.0f / 60.0f); }
    std::vector<std::string> heard;
};

TEST_F(PhysicsInFrames, ASecondOfFramesIsFiftySteps) {
    RigidBody& b = dynamicBox("box", {0, 10, 0});
    frames(60);
    EXPECT_NEAR(10.0f - b.object().position().y, 4.905f, 0.15f);
}

TEST_F(PhysicsInFrames, BothSidesHearAndABodyHearsForItsChild) {
    SceneObject& floor = object("floor", {0, 0, 0});
    box(floor, {10, 1, 10});
    floor.addComponent<PhysicsEar>();
    SceneObject& cart = object("cart", {0, 3, 0});
    body(cart);
    cart.addComponent<PhysicsEar>();
    SceneObject& wheel = object("wheel", {0, 0, 0}, &cart);
    box(wheel);
    wheel.addComponent<PhysicsEar>();
    frames(60);
    EXPECT_EQ(heard, (Events{"floor: enter cart/wheel", "wheel: enter floor/floor", "cart: enter floor/floor"}));
}

TEST_F(PhysicsInFrames, ObjectDestroyedByItsTriggerIsNeverHeardAgain) {
    SceneObject& floor = object("floor", {0, 0, 0});
    box(floor, {10, 1, 10});
    floor.addComponent<PhysicsEar>();
    SceneObject& zone = object("Destroy", {0, 1.5f, 0});
    box(zone, {10, 1, 10}, true);
    zone.addComponent<PhysicsEar>();
    RigidBody& b = dynamicBox("obstacle", {0, 4, 0});
    b.object().addComponent<PhysicsEar>()->leaveOnTrigger = true;
    frames(120);
    EXPECT_EQ(heard, (Events{"Destroy: trigger obstacle", "obstacle: trigger Destroy"}));
    EXPECT_EQ(physics.colliderCount(), 2);
    EXPECT_EQ(physics.bodyCount(), 0);
}

}  // namespace
