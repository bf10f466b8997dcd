// Calm riders: bodies resting on the belt that the physics system carries
// itself instead of Bullet. Played in the shipped main scene with its belt and
// templates, each beside the same game with every body left to Bullet.
#include "core/Qx_belt.h"
#include "core/Zo_StartButton.h"
#include "engine/Runtime.h"
#include "engine/SqliteSettings.h"
#include "engine/physics/PhysicsSystem.h"
#include "hazards/Zo_DefenceMake.h"
#include "hazards/Zo_Qx_RandomItemSpone.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "player/Zo_HP.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zo::engine::MemorySettings;
using zo::engine::Runtime;
using zo::engine::RuntimeOptions;

constexpr float kFrame = 1.0f / 60.0f;

// What touched its object, frame by frame.
class ContactLog : public zo::Component {
public:
    static void describe(zo::ClassBuilder<ContactLog>&) {}
    struct Event {
        int frame;
        std::string what;  // "enter Belt", "exit Belt", "trigger Playercore"
    };
    std::vector<Event> events;
    int frame = 0;  // set by the test before each frame
    void onCollisionEnter(zo::Collision& c) override { events.push_back({frame, "enter " + c.object->name()}); }
    void onCollisionExit(zo::Collision& c) override { events.push_back({frame, "exit " + c.object->name()}); }
    void onTriggerEnter(zo::BoxCollider& c) override { events.push_back({frame, "trigger " + c.object().name()}); }
    int count(const std::string& what) const {
        int n = 0;
        for (const Event& e : events) n += e.what == what;
        return n;
    }
    int first(const std::string& what) const {
        for (const Event& e : events)
            if (e.what == what) return e.frame;
        return -1;
    }
};
ZO_REGISTER(ContactLog)

struct OfflineDevice final : zo::Device {
    zo::PlatformKind platform() const override { return zo::PlatformKind::Android; }
    zo::Reachability reachability() const override { return zo::Reachability::NotReachable; }
    void vibrate(std::int64_t) override {}
};

// The main scene with the run started and nothing dropped but what a test
// puts on the belt.
class Belt {
public:
    explicit Belt(bool riders) {
        rt = std::make_unique<Runtime>(RuntimeOptions{.seed = 11, .assets = ZO_ASSETS, .settings = &store, .device = &device});
        if (auto err = rt->loadSceneNow("Main")) throw std::runtime_error(*err);
        rt->physics().setRiders(riders);
        at("Defence").getComponent<Zo_DefenceMake>()->setEnabled(false);
        at("Stage").getComponent<Zo_Qx_RandomItemSpone>()->setEnabled(false);
        frames(1);
        at("GameControl").getComponent<Zo_StartButton>()->bMoveStart = true;
        frames(1);
    }
    zo::SceneObject& at(const std::string& path) {
        zo::SceneObject* o = rt->findPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            for (auto& log : logs)
                if (log) log->frame = frame;
            rt->frame(kFrame);
            ++frame;
        }
    }
    // A template's copy resting just above the belt, with a contact log.
    zo::SceneObject* spawn(const std::string& name, glm::vec3 pos) {
        std::string err;
        zo::SceneObject* proto = rt->loader().templatePrototype(name, &err);
        if (!proto) throw std::runtime_error(err);
        zo::SceneObject* o = rt->instantiate(zo::Template{zo::Ref<zo::SceneObject>(proto)}, pos, glm::quat(1, 0, 0, 0), nullptr);
        logs.emplace_back(o->addComponent<ContactLog>());
        return o;
    }
    bool rider(zo::SceneObject& o) { return rt->physics().isRider(*o.getComponent<zo::RigidBody>()); }
    Zo_HP& hp() { return *at("Playercore").getComponent<Zo_HP>(); }
    // The length of one of the belt's lists, read as the inspector reads it.
    std::size_t beltList(const std::string& name) {
        const Qx_belt& belt = *at("Belt").getComponent<Qx_belt>();
        const zo::FieldInfo* f = zo::Registry::instance().of(belt)->field(name);
        if (!f) throw std::runtime_error("no belt list " + name);
        return std::get<zo::FieldList>(f->get(belt).v).size();
    }

    MemorySettings store;
    OfflineDevice device;
    std::unique_ptr<Runtime> rt;
    std::vector<zo::Ref<ContactLog>> logs;  // of what spawn() made, in order
    int frame = 0;
};

// Both games, frame by frame.
struct Twins {
    Belt carried{true};
    Belt simulated{false};
    void frames(int n) {
        carried.frames(n);
        simulated.frames(n);
    }
};

struct RideCase {
    const char* templ;
    float rest;        // the centre's height resting on the belt
    const char* list;  // the belt's list it rides in
};

void PrintTo(const RideCase& c, std::ostream* os) { *os << c.templ; }

class BeltRide : public ::testing::TestWithParam<RideCase> {};

// Carried over two seconds and a half, it keeps within a few centimetres of
// Bullet's body, rides in its list all the while and never leaves the belt.
TEST_P(BeltRide, ACalmRiderMovesAsBulletWouldMoveIt) {
    const RideCase& c = GetParam();
    Twins t;
    const glm::vec3 from{10.0f, c.rest + 0.02f, 40.0f};
    zo::SceneObject* a = t.carried.spawn(c.templ, from);
    zo::SceneObject* b = t.simulated.spawn(c.templ, from);
    int calm = 0;
    for (int i = 0; i < 150; ++i) {
        t.frames(1);
        calm += t.carried.rider(*a);
        if (i >= 10) {
            ASSERT_EQ(t.carried.beltList(c.list), 1u) << "frame " << i;
        }
    }
    EXPECT_GT(calm, 90) << "it rides calmly most of the way";
    EXPECT_FALSE(t.simulated.rider(*b));
    const auto* va = a->getComponent<zo::RigidBody>();
    const auto* vb = b->getComponent<zo::RigidBody>();
    EXPECT_LT(b->position().z, from.z - 10.0f) << "the belt carried it";
    EXPECT_NEAR(a->position().z, b->position().z, 0.05f);
    EXPECT_NEAR(a->position().x, b->position().x, 0.01f);
    EXPECT_NEAR(a->position().y, b->position().y, 0.01f);
    EXPECT_NEAR(va->velocity().z, vb->velocity().z, 0.05f);
    EXPECT_NEAR(glm::angle(a->rotation() * glm::inverse(b->rotation())), 0.0f, 0.02f);
    for (ContactLog* log : {t.carried.logs[0].get(), t.simulated.logs[0].get()}) {
        EXPECT_EQ(log->count("enter Belt"), 1);
        EXPECT_EQ(log->count("exit Belt"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, BeltRide,
                         ::testing::Values(RideCase{"Obstacle", 0.6f, "_rigid"}, RideCase{"Ball", 0.55f, "_rigidBall"},
                                           RideCase{"Spike", 0.8f, "_rigidSpike"},
                                           RideCase{"BigObstacle", 1.15f, "_rigidBig"},
                                           RideCase{"NumberItem", 0.5f, "_rigid"}),
                         [](const auto& p) { return std::string(p.param.templ); });

class BeltLanding : public ::testing::TestWithParam<RideCase> {};

// Dropped from the planner's height and left to Bullet, a box lands, settles
// and then slides on its face while the belt pushes it up to speed and on:
// it seldom tips or bounces, and never far. (Its contact points with the belt
// keep their impulses from step to step; when they did not, it rocked on two
// corners through most of the ride.)
TEST_P(BeltLanding, BulletsBoxSlidesOnItsFace) {
    const RideCase& c = GetParam();
    Belt g(false);
    zo::SceneObject* o = g.spawn(c.templ, {10.0f, c.rest + 5.0f, 50.0f});
    const auto* body = o->getComponent<zo::RigidBody>();
    g.frames(90);  // fallen, landed and settled
    ASSERT_EQ(g.logs[0]->count("enter Belt"), 1);
    int rocking = 0;  // frames it tipped or moved up or down faster than a calm rider may
    float tilt = 0.0f;
    for (int i = 0; i < 120; ++i) {
        g.frames(1);
        const glm::vec3 w = body->angularVelocity();
        rocking += std::hypot(w.x, w.z) > 0.05f || std::fabs(body->velocity().y) > 0.05f;
        float up = 0.0f;  // of the axis nearest to the vertical
        for (glm::vec3 axis : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)})
            up = std::max(up, std::fabs((o->rotation() * axis).y));
        tilt = std::max(tilt, std::acos(std::min(up, 1.0f)));
    }
    EXPECT_LT(o->position().z, 40.0f) << "the belt carried it";
    EXPECT_LE(rocking, 12) << "of 120 frames";
    EXPECT_LT(tilt, 0.005f) << "rad from level";
    EXPECT_EQ(g.logs[0]->count("exit Belt"), 0);
}

INSTANTIATE_TEST_SUITE_P(Templates, BeltLanding,
                         ::testing::Values(RideCase{"Obstacle", 0.6f, "_rigid"},
                                           RideCase{"BigObstacle", 1.15f, "_rigidBig"}),
                         [](const auto& p) { return std::string(p.param.templ); });

// A standard obstacle catches up with a big one: the big one is dynamic again
// before they touch, and the two games see the same touch at the same time.
TEST(BeltRiders, ABodyCatchingUpWakesTheRiderBeforeTheyTouch) {
    Twins t;
    zo::SceneObject* big = t.carried.spawn("BigObstacle", {5.0f, 1.17f, 40.0f});
    t.carried.spawn("Obstacle", {5.3f, 0.62f, 46.0f});
    t.simulated.spawn("BigObstacle", {5.0f, 1.17f, 40.0f});
    t.simulated.spawn("Obstacle", {5.3f, 0.62f, 46.0f});
    std::map<int, bool> calm;  // after each frame, by its number
    for (int i = 0; i < 240; ++i) {
        t.frames(1);
        calm[t.carried.frame - 1] = t.carried.rider(*big);
    }
    const int touch = t.carried.logs[0]->first("enter Obstacle");
    ASSERT_TRUE(calm.count(touch)) << "they met";
    EXPECT_TRUE(calm[touch - 20]) << "it rode calmly before";
    EXPECT_FALSE(calm[touch - 1]) << "and was dynamic before the touch";
    EXPECT_NEAR(touch, t.simulated.logs[0]->first("enter Obstacle"), 2);
    for (Belt* g : {&t.carried, &t.simulated}) {
        EXPECT_EQ(g->logs[0]->count("enter Belt"), 1);
        EXPECT_EQ(g->logs[0]->first("exit Belt"), -1);
        EXPECT_EQ(g->logs[1]->first("enter BigObstacle"), g->logs[0]->first("enter Obstacle")) << "both sides hear it";
    }
    EXPECT_NEAR(big->position().x, t.simulated.at("BigObstacle").position().x, 0.05f);
}

// In the player's lane a calm obstacle reaches the player: it turns dynamic on
// the way in, and the hit costs a point in the same frame as with Bullet.
TEST(BeltRiders, ThePlayerWakesARiderAndItsHitCountsAsEver) {
    Twins t;
    for (Belt* g : {&t.carried, &t.simulated}) g->hp().HP = 3;  // no game over, which clears the belt
    zo::SceneObject* ob = t.carried.spawn("Obstacle", {3.5f, 0.62f, 20.0f});
    t.simulated.spawn("Obstacle", {3.5f, 0.62f, 20.0f});
    std::map<int, bool> calm;  // after each frame, by its number
    for (int i = 0; i < 200 && t.carried.logs[0]->first("trigger Playercore") < 0; ++i) {
        t.frames(1);
        calm[t.carried.frame - 1] = t.carried.rider(*ob);
    }
    const int hit = t.carried.logs[0]->first("trigger Playercore");
    ASSERT_TRUE(calm.count(hit)) << "it reached the player";
    t.frames(2);
    EXPECT_NEAR(hit, t.simulated.logs[0]->first("trigger Playercore"), 1);
    EXPECT_TRUE(calm[hit - 20]) << "it rode calmly";
    EXPECT_FALSE(calm[hit]) << "the player's box woke it";
    EXPECT_EQ(t.carried.hp().HP, 2);
    EXPECT_EQ(t.carried.hp().HP, t.simulated.hp().HP) << "the hit cost the same";
}

// In Fever mode the player knocks a calm obstacle away, as a dynamic one.
TEST(BeltRiders, FeverKnocksACalmRiderAway) {
    Belt g(true);
    g.hp().nSuperMode = 10;
    g.frames(2);
    ASSERT_TRUE(g.hp().bSuperMode);
    zo::Ref<zo::SceneObject> ob(g.spawn("Obstacle", {3.5f, 0.62f, 20.0f}));
    auto* body = ob->getComponent<zo::RigidBody>();
    bool wasCalm = false;
    float fastestAway = 0.0f;
    for (int i = 0; i < 200 && ob; ++i) {
        g.frames(1);
        if (!ob) break;
        wasCalm = wasCalm || g.rider(*ob);
        fastestAway = std::max(fastestAway, body->velocity().z);
    }
    EXPECT_TRUE(wasCalm);
    EXPECT_GT(fastestAway, 15.0f) << "knocked back up the belt";
}

struct ActCase {
    const char* name;
    std::function<void(zo::RigidBody&)> act;
};

void PrintTo(const ActCase& c, std::ostream* os) { *os << c.name; }

class BeltRiderActedOn : public ::testing::TestWithParam<ActCase> {};

// Whatever a behaviour does to a calm rider makes it dynamic in the next step,
// where it moves as Bullet's body does.
TEST_P(BeltRiderActedOn, ItTurnsDynamicAndMovesAsBulletsBody) {
    Twins t;
    zo::SceneObject* a = t.carried.spawn("Obstacle", {10.0f, 0.62f, 40.0f});
    zo::SceneObject* b = t.simulated.spawn("Obstacle", {10.0f, 0.62f, 40.0f});
    t.frames(60);
    ASSERT_TRUE(t.carried.rider(*a));
    // Bullet's own body has drifted a little apart; start both alike.
    auto* ra = a->getComponent<zo::RigidBody>();
    auto* rb = b->getComponent<zo::RigidBody>();
    GetParam().act(*ra);
    GetParam().act(*rb);
    t.frames(1);
    EXPECT_FALSE(t.carried.rider(*a));
    const float dz = a->position().z - b->position().z;
    const glm::vec3 dv = ra->velocity() - rb->velocity();
    EXPECT_LT(std::fabs(dv.x) + std::fabs(dv.y) + std::fabs(dv.z), 0.1f);
    t.frames(10);
    EXPECT_NEAR(a->position().z - b->position().z, dz, 0.05f);
    EXPECT_NEAR(a->position().x, b->position().x, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Acts, BeltRiderActedOn,
    ::testing::Values(ActCase{"VelocitySet", [](zo::RigidBody& b) { b.setVelocity({2.0f, 0.0f, -3.0f}); }},
                      ActCase{"Impulse", [](zo::RigidBody& b) { b.addForce({0.5f, 0.2f, 0.0f}, zo::ForceMode::Impulse); }},
                      ActCase{"Force", [](zo::RigidBody& b) { b.addForce({40.0f, 0.0f, 0.0f}, zo::ForceMode::Force); }},
                      ActCase{"Lift", [](zo::RigidBody& b) { b.addForce({0.0f, 30.0f, 0.0f}, zo::ForceMode::Acceleration); }}),
    [](const auto& p) { return std::string(p.param.name); });

// With the run stopped the belt pushes no more: a rider slides on, slows as
// Bullet's body does and, once still, is Bullet's again.
TEST(BeltRiders, WithTheBeltStoppedARiderComesToRestAsBulletsDoes) {
    Twins t;
    for (Belt* g : {&t.carried, &t.simulated}) g->at("GameControl").getComponent<Zo_StartButton>()->bMoveStart = false;
    zo::Ref<zo::SceneObject> a(t.carried.spawn("Obstacle", {10.0f, 0.62f, 40.0f}));
    zo::Ref<zo::SceneObject> b(t.simulated.spawn("Obstacle", {10.0f, 0.62f, 40.0f}));
    t.frames(5);
    for (zo::SceneObject* o : {a.get(), b.get()}) o->getComponent<zo::RigidBody>()->setVelocity({0.0f, 0.0f, -2.0f});
    t.frames(30);
    ASSERT_TRUE(t.carried.rider(*a)) << "sliding calmly";
    for (int i = 0; i < 60 * 20 && t.carried.rider(*a); ++i) t.frames(1);
    t.frames(2);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(t.carried.rider(*a)) << "at rest it is Bullet's";
    EXPECT_LT(glm::length(a->getComponent<zo::RigidBody>()->velocity()), 0.05f);
    EXPECT_LT(glm::length(b->getComponent<zo::RigidBody>()->velocity()), 0.05f);
    EXPECT_LT(a->position().z, 36.0f) << "it slid";
    EXPECT_NEAR(a->position().z, b->position().z, 0.1f);
    EXPECT_NEAR(a->position().x, b->position().x, 0.02f);
}

}  // namespace
