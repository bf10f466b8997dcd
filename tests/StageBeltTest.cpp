// StageBeltTest.cpp - the scrolling stage, its wave trigger, and the belt.
#include "core/Qx_belt.h"
#include "core/Zo_CountScore.h"
#include "core/Zo_Qx_GameControll.h"
#include "core/Zo_StageMove.h"
#include "core/Zo_StartButton.h"
#include "engine/Runtime.h"
#include "engine/physics/Records.h"
#include "hazards/Zo_DefenceMake.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Ui.h"
#include "player/Zo_HP.h"
#include "ui/Zo_OSCheak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using zo::engine::Runtime;
using zo::engine::RuntimeOptions;

namespace {

// Fields the scene sets but the class keeps private go through the registry,
// as the scene loader does.
void setField(zo::Component& c, const std::string& name, zo::FieldVariant v) {
    // The ASSERT returns from this helper on an unknown name, before f is dereferenced, which is
    // why it must stay a void function. The return leaves only the helper: the calling test or
    // constructor carries on with the field unset.
    const zo::FieldInfo* f = zo::Registry::instance().of(c)->field(name);
    ASSERT_NE(f, nullptr) << name;
    f->set(c, zo::FieldValue{std::move(v)});
}

// A function that returns a value can't use ASSERT_NE, so a wrong name is recorded as a failure
// and an empty FieldValue comes back. Callers pick the type out of v themselves and must name the
// one the field really holds.
zo::FieldValue getField(const zo::Component& c, const std::string& name) {
    const zo::FieldInfo* f = zo::Registry::instance().of(c)->field(name);
    EXPECT_NE(f, nullptr) << name;
    return f ? f->get(c) : zo::FieldValue{};
}

// Sees only what the log still keeps, so a test must stay under the setKeep limit: the 200 wraps
// of the wave test fit in the fixture's 1000.
int debugLineCount(Runtime& rt) {
    int n = 0;
    for (const auto& l : rt.log().kept())
        if (l.channel == zo::LogChannel::Debug) ++n;
    return n;
}

// --- stage -------------------------------------------------------------------

class StageMoveTest : public ::testing::Test {
protected:
    // The hand-driven setting: the tests call update() themselves, and the components around the
    // stage are disabled so that they don't write over the values a test sets.
    StageMoveTest() {
        rt.log().setKeep(1000);
        auto* control = rt.createObject("GameControl");
        start = control->addComponent<Zo_StartButton>();
        game = control->addComponent<Zo_Qx_GameControll>();
        game->setEnabled(false);  // tests set Level_Weight themselves

        auto* os = rt.createObject("OS")->addComponent<Zo_OSCheak>();
        // With Android chosen the stage multiplies by A_TypeSpeed, left here at its default. The
        // expected positions count on that being 1: speed -1 moves the stage by exactly -1 a step.
        os->nPlatform = Zo_OSCheak::kAndroid;

        auto* player = rt.createObject("Playercore");
        hp = player->addComponent<Zo_HP>();
        hp->setEnabled(false);

        // Enough points that no plan runs short.
        auto* planner = rt.createObject("Planner");
        {
            // The planner is built inside the scope and woken after it, so its lists and ranges
            // are filled before it starts up.
            Runtime::BuildScope scope(rt);
            defence = planner->addComponent<Zo_DefenceMake>();
            for (int i = 0; i < 12; ++i) defence->DropPoint.emplace_back(rt.createObject("P" + std::to_string(i)));
            for (int i = 0; i < 9; ++i) defence->DropPointBig.emplace_back(rt.createObject("B" + std::to_string(i)));
            // The two range limits match the number of points added above, 12 and 9; change them
            // together.
            defence->DropNumRangeMax = 12;
            defence->DropNumBigRangeMax = 9;
        }
        rt.wake({planner});
        defence->setEnabled(false);

        stage = rt.createObject("Stage")->addComponent<Zo_StageMove>();
        stage->start = start;
        stage->defence = defence;
        stage->game = game;
        stage->HP = hp;
        stage->os = os;
        start->bMoveStart = true;
        // Drops whatever the set-up logged, so that debugLineCount starts from zero in each test.
        rt.log().clearKept();
    }

    int wrapType() const { return std::get<int>(getField(*stage, "DefenceTypeRandom").v); }

    // One scroll step with the band multiplier the difficulty step would write.
    void step(float bandMultiplier = 1.0f) {
        stage->Levelspeed = bandMultiplier;
        stage->update();
    }

    // Owns the objects behind the raw pointers below, which are good only as long as it lives. The
    // fixed seed makes the random wave types the same in every run.
    Runtime rt{RuntimeOptions{.seed = 42}};
    Zo_StartButton* start = nullptr;
    Zo_Qx_GameControll* game = nullptr;
    Zo_HP* hp = nullptr;
    Zo_DefenceMake* defence = nullptr;
    Zo_StageMove* stage = nullptr;
};

TEST_F(StageMoveTest, StandsStillWhileTheRunIsStopped) {
    start->bMoveStart = false;
    stage->speed = -0.5f;
    stage->object().setPosition({1, 2, 3});
    stage->Levelspeed = 1.1f;
    for (int i = 0; i < 5; ++i) stage->update();
    EXPECT_EQ(stage->object().position(), glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(stage->Levelspeed, 1.1f);  // the factor is not applied either
}

// One platform number and the z movement it should give per frame. Platform 1 is the Android case.
struct PlatformCase {
    int platform;
    float expectedStep;  // speed -0.5 x band 1.1 x factor (Android 1.0, others 2.0)
};

class StagePlatformTest : public ::testing::TestWithParam<PlatformCase> {};

// The real difficulty step writes the band multiplier each frame; the stage
// applies its factor on top, once per frame, at any frame time.
TEST_P(StagePlatformTest, StepIsBandTimesPlatformFactorAndDoesNotCompound) {
    // Built apart from StageMoveTest because here the difficulty step must really run: rt.frame()
    // drives Zo_Qx_GameControll, which reads the score and writes the stage's Levelspeed.
    Runtime rt(RuntimeOptions{.seed = 42});
    auto* control = rt.createObject("GameControl");
    auto* start = control->addComponent<Zo_StartButton>();
    auto* game = control->addComponent<Zo_Qx_GameControll>();
    auto* scoreObj = rt.createObject("SCORE");
    auto* scoreText = rt.createObject("ScoreText")->addComponent<zo::UiText>();
    auto* score = scoreObj->addComponent<Zo_CountScore>();
    score->ScoreValue = scoreText;
    score->NowTime = 1500.0f;  // band of weight 4, multiplier 1.1
    game->score = score;
    auto* os = rt.createObject("OS")->addComponent<Zo_OSCheak>();
    os->nPlatform = GetParam().platform;
    auto* stage = rt.createObject("Stage")->addComponent<Zo_StageMove>();
    game->stage = stage;
    stage->start = start;
    stage->game = game;
    stage->os = os;
    stage->speed = -0.5f;
    stage->A_TypeSpeed = 1.0f;
    stage->io_TypeSpeed = 2.0f;
    // Large enough that no wrap disturbs the measured steps: five frames reach z -5.5 at most, far
    // from -1000.
    stage->size = 1000.0f;
    stage->object().setPosition({0, 0, 0});

    rt.frame(1.0f / 60);  // score text and level settle while stopped
    ASSERT_EQ(stage->object().position().z, 0.0f);
    start->bMoveStart = true;
    // The frame times differ up to sixfold while the expected step stays the same, so a movement
    // scaled by dt would fail here.
    const float frameTimes[] = {1.0f / 60, 1.0f / 30, 0.1f, 1.0f / 60, 0.05f};
    float z = 0.0f;
    for (float dt : frameTimes) {
        rt.frame(dt);
        const float now = stage->object().position().z;
        EXPECT_NEAR(now - z, GetParam().expectedStep, 1e-5f);
        z = now;
    }
    // On the non-Android cases this is -1.1 / -0.5 = 2.2. A factor that compounded would already
    // give 1.1 x 2 x 2 = 4.4 on the second frame.
    EXPECT_NEAR(stage->Levelspeed, GetParam().expectedStep / -0.5f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Platforms, StagePlatformTest,
                         ::testing::Values(PlatformCase{1, -0.55f}, PlatformCase{2, -1.1f}, PlatformCase{3, -1.1f},
                                           PlatformCase{4, -1.1f}));

// -1.0 x 2.0 + 0.25 = -1.75; adding before multiplying would give -1.5.
TEST_F(StageMoveTest, AddspeedIsAddedAfterTheMultipliedStep) {
    stage->speed = -1.0f;
    stage->addspeed = 0.25f;
    stage->object().setPosition({0, 0, 0});
    step(2.0f);
    EXPECT_FLOAT_EQ(stage->object().position().z, -1.75f);
}

// z goes 0, -1, -2, and only the third step gives -3 + 2 < 0. The wrap then sets the whole
// position: x and y become -3.5 and 0.5 whatever they were, and z becomes startpotison without
// carrying over the overshoot.
TEST_F(StageMoveTest, WrapsOnlyWhenZPlusSizeIsBelowZero) {
    stage->speed = -1.0f;
    stage->size = 2.0f;
    stage->startpotison = 5.0f;
    stage->object().setPosition({1, 1, 0});
    step();
    step();
    EXPECT_EQ(stage->object().position(), glm::vec3(1, 1, -2));  // z + size == 0: no wrap
    EXPECT_EQ(debugLineCount(rt), 0);
    step();
    EXPECT_EQ(stage->object().position(), glm::vec3(-3.5f, 0.5f, 5.0f));
}

struct WeightCase {
    int weight;
    std::set<int> types;  // every type a wrap may choose
};

// Takes the fixture's ready stage and planner and adds the weight as a parameter.
class StageWaveTest : public StageMoveTest, public ::testing::WithParamInterface<WeightCase> {};

// Each wrap plans a standard wave of the chosen type, and a big wave of the
// same type from weight 4 on (the big planner logs its count once per call).
TEST_P(StageWaveTest, WrapPlansTheWaveTypeOfTheLevelWeight) {
    const WeightCase& c = GetParam();
    game->Level_Weight = c.weight;
    stage->speed = -1.0f;
    stage->size = 0.5f;  // every step wraps
    std::set<int> seen;
    // Comparing whole sets fails both on a type outside the list and on one never drawn, so there
    // must be enough wraps to meet all of up to seven types.
    constexpr int kWraps = 200;
    for (int i = 0; i < kWraps; ++i) {
        step();
        seen.insert(wrapType());
        // The type the stage chose must be the one handed to the planner, checked on each wrap
        // because the next one overwrites both.
        ASSERT_EQ(defence->DefenceType, wrapType());
    }
    EXPECT_EQ(seen, c.types);
    EXPECT_EQ(debugLineCount(rt), c.weight > 3 ? kWraps : 0);
    EXPECT_FALSE(defence->DropListToNum.empty());
}

INSTANTIATE_TEST_SUITE_P(Weights, StageWaveTest,
                         ::testing::Values(WeightCase{0, {0}}, WeightCase{1, {2}}, WeightCase{2, {3}},
                                           WeightCase{3, {4}}, WeightCase{4, {1, 2, 3}}, WeightCase{5, {5}},
                                           WeightCase{6, {1, 2, 3, 4, 5}}, WeightCase{7, {4, 5, 6}},
                                           WeightCase{8, {1, 2, 3, 4, 5, 6, 7}}, WeightCase{9, {9}}));

// Weight 9 has the single type 9, so the value that must survive the unknown weight -1 is certain
// and differs from the initial 0.
TEST_F(StageMoveTest, UnknownWeightKeepsThePreviousType) {
    stage->speed = -1.0f;
    stage->size = 0.5f;
    game->Level_Weight = 10;
    step();
    EXPECT_EQ(wrapType(), 0);  // nothing chosen before
    game->Level_Weight = 9;
    step();
    game->Level_Weight = -1;
    step();
    EXPECT_EQ(wrapType(), 9);
    EXPECT_EQ(defence->DefenceType, 9);
}

// Weight 9 would normally plan both a standard and a big wave, so the unchanged plan and the empty
// log show that fever mode held both back. The type is drawn all the same.
TEST_F(StageMoveTest, WrapInFeverModeSnapsBackButPlansNothing) {
    game->Level_Weight = 9;
    hp->bSuperMode = true;
    const std::vector<int> plan = defence->DropListToNum;
    stage->speed = -1.0f;
    stage->size = 0.5f;
    stage->startpotison = 7.0f;
    step();
    EXPECT_EQ(stage->object().position(), glm::vec3(-3.5f, 0.5f, 7.0f));
    EXPECT_EQ(wrapType(), 9);  // chosen and kept
    EXPECT_EQ(defence->DefenceType, 0);
    EXPECT_EQ(defence->DropListToNum, plan);
    EXPECT_EQ(debugLineCount(rt), 0);
}

// start stays set, since its flag lets the stage move. The step is -1 x 3 = -3, and -3 + 0.5 < 0
// makes it wrap, so the paths that would use the level, the fever state and the planner are
// reached too.
TEST_F(StageMoveTest, MissingReferencesDoNotCrash) {
    stage->defence = nullptr;
    stage->game = nullptr;
    stage->HP = nullptr;
    stage->os = nullptr;
    stage->speed = -1.0f;
    stage->size = 0.5f;
    stage->io_TypeSpeed = 3.0f;  // no platform known: the non-Android factor
    stage->object().setPosition({0, 0, 0});
    step();
    EXPECT_EQ(stage->object().position(), glm::vec3(-3.5f, 0.5f, 0.0f));
    EXPECT_FLOAT_EQ(stage->Levelspeed, 3.0f);
}

// --- belt --------------------------------------------------------------------

constexpr float kForce = 10.0f;

class BeltTest : public ::testing::Test {
protected:
    // The four limits differ in size, so a body filed in the wrong list shows up as a wrong limit.
    // Level 1.35 likewise tells scaled values from unscaled ones.
    BeltTest() {
        start = rt.createObject("GameControl")->addComponent<Zo_StartButton>();
        start->bMoveStart = true;
        stage = rt.createObject("Stage")->addComponent<Zo_StageMove>();
        stage->Levelspeed = 1.35f;
        auto* beltObj = rt.createObject("Belt");
        {
            // Dir and the other fields must be in place before wake() below, because the belt
            // normalises Dir when it wakes.
            Runtime::BuildScope scope(rt);
            belt = beltObj->addComponent<Qx_belt>();
            belt->Dir = {0, 0, 2};  // normalised at creation
            setField(*belt, "_force", kForce);
            belt->DSpeed = 2.0f;
            belt->DSpeedBall = 3.0f;
            belt->DSpeedSpike = 4.0f;
            belt->DSpeedBig = -5.0f;  // a negative limit acts like its size
            belt->move = stage;
            belt->start = start;
        }
        rt.wake({beltObj});
    }

    // The tag is set before any contact is reported, since the belt picks the list by tag as the
    // contact begins.
    zo::RigidBody* body(const std::string& tag) {
        auto* o = rt.createObject(tag + "Body");
        o->setTag(tag);
        auto* b = o->addComponent<zo::RigidBody>();
        b->useGravity = false;
        return b;
    }
    // Contacts are made by hand and passed straight to the belt's callbacks, so most belt tests
    // need no collider and no simulation step.
    static zo::Collision contact(zo::RigidBody* b) { return zo::Collision{&b->object(), nullptr, b}; }
    void enter(zo::RigidBody* b) {
        zo::Collision c = contact(b);
        belt->onCollisionEnter(c);
    }
    void exit(zo::RigidBody* b) {
        zo::Collision c = contact(b);
        belt->onCollisionExit(c);
    }
    // Reads the belt's private lists through the registry, by field name.
    std::size_t listSize(const std::string& name) const {
        return std::get<zo::FieldList>(getField(*belt, name).v).size();
    }
    // The acceleration the belt queued on b in its last step.
    static glm::vec3 pushed(zo::RigidBody* b) { return zo::PhysicsAccess::takePending(*b).acceleration; }

    Runtime rt{RuntimeOptions{.seed = 42}};
    Zo_StartButton* start = nullptr;
    Zo_StageMove* stage = nullptr;
    Qx_belt* belt = nullptr;
};

struct BeltCase {
    std::string tag;
    float limit;  // speed along Dir at which pushing stops
    float push;   // acceleration along Dir below it
};

// The tag becomes the test's name suffix, so tags here must be unique and made of letters, digits
// or underscores.
std::string beltCaseName(const ::testing::TestParamInfo<BeltCase>& p) { return p.param.tag; }

class BeltListTest : public BeltTest, public ::testing::WithParamInterface<BeltCase> {};

// Level 1.35 scales the standard list's limit and push, only the push of
// spikes and big ones, and nothing for balls.
TEST_P(BeltListTest, PushesBelowTheLimitOfItsList) {
    const BeltCase& c = GetParam();
    zo::RigidBody* b = body(c.tag);
    enter(b);

    // The comparison is strict: a body exactly at the limit gets nothing.
    b->setVelocity({0.5f, 0, c.limit});
    belt->fixedUpdate();
    EXPECT_EQ(pushed(b), glm::vec3(0.0f)) << "at the limit";

    // The largest float under the limit still gets the full push; it doesn't fade as the limit
    // comes near.
    b->setVelocity({0, 0, std::nextafter(c.limit, 0.0f)});
    belt->fixedUpdate();
    EXPECT_EQ(pushed(b), glm::vec3(0, 0, c.push)) << "just below the limit";

    // Speed along Dir is taken with its sign. For the standard list, -4 is larger in size than the
    // 2.7 limit, yet the body is still pushed.
    b->setVelocity({0, 0, -4.0f});  // moving backwards
    belt->fixedUpdate();
    EXPECT_EQ(pushed(b), glm::vec3(0, 0, c.push));
}

INSTANTIATE_TEST_SUITE_P(Tags, BeltListTest,
                         ::testing::Values(BeltCase{"Defence", 2.0f * 1.35f, kForce * 1.35f},
                                           BeltCase{"superItem", 2.0f * 1.35f, kForce * 1.35f},
                                           BeltCase{"PlusItem", 2.0f * 1.35f, kForce * 1.35f},
                                           BeltCase{"Defenceball", 3.0f, kForce},
                                           BeltCase{"Defencespike", 4.0f, kForce * 1.35f},
                                           BeltCase{"Defencebig", 5.0f, kForce * 1.35f}),
                         beltCaseName);

TEST_F(BeltTest, OtherTagsAndStaticCollidersAreIgnored) {
    zo::RigidBody* player = body("Player");
    enter(player);
    // The wall carries a matching tag but has no rigid body, so the tag alone must not get it into
    // a list.
    zo::Collision wall{&rt.createObject("Wall")->addComponent<zo::BoxCollider>()->object(), nullptr, nullptr};
    wall.object->setTag("Defence");
    belt->onCollisionEnter(wall);
    belt->fixedUpdate();
    EXPECT_EQ(pushed(player), glm::vec3(0.0f));
    EXPECT_EQ(listSize("_rigid"), 0u);
}

// The limit becomes 2.0 x 1.35 = 2.7. Were the sign kept, it would be -2.7 and a body at speed 2
// would get no push.
TEST_F(BeltTest, NegativeStandardLimitActsLikeItsSize) {
    belt->DSpeed = -2.0f;
    zo::RigidBody* b = body("Defence");
    enter(b);
    b->setVelocity({0, 0, 2.0f});  // below 2.7
    belt->fixedUpdate();
    EXPECT_EQ(pushed(b), glm::vec3(0, 0, kForce * 1.35f));
}

// The list holds one entry per begun contact, and each entry adds its own push: two give 27, one
// gives 13.5. An exit removes a single entry. Reading the push also clears it, so each check sees
// one step only.
TEST_F(BeltTest, EveryBegunContactCountsUntilItEnds) {
    zo::RigidBody* b = body("Defence");
    enter(b);
    enter(b);
    belt->fixedUpdate();
    EXPECT_EQ(pushed(b), glm::vec3(0, 0, 2 * kForce * 1.35f));
    exit(b);
    belt->fixedUpdate();
    EXPECT_EQ(pushed(b), glm::vec3(0, 0, kForce * 1.35f));
    exit(b);
    exit(b);  // not there any more: nothing happens
    belt->fixedUpdate();
    EXPECT_EQ(pushed(b), glm::vec3(0.0f));
}

TEST_F(BeltTest, RegistersWhileStoppedAndPushesOnceTheRunStarts) {
    start->bMoveStart = false;
    zo::RigidBody* b = body("Defencespike");
    enter(b);
    belt->fixedUpdate();
    EXPECT_EQ(pushed(b), glm::vec3(0.0f));
    // The belt copies the stage's level in fixedUpdate, and only while the run is on, so it still
    // has its starting 1.0 here.
    EXPECT_FLOAT_EQ(belt->levelspeed, 1.0f);  // not copied while stopped
    start->bMoveStart = true;
    belt->fixedUpdate();
    EXPECT_EQ(pushed(b), glm::vec3(0, 0, kForce * 1.35f));
    EXPECT_FLOAT_EQ(belt->levelspeed, 1.35f);
}

TEST_F(BeltTest, DestroyedBodyDropsOutAtTheNextRunningStep) {
    zo::RigidBody* gone = body("Defencebig");
    zo::RigidBody* kept = body("Defencebig");
    enter(gone);
    enter(kept);
    start->bMoveStart = false;
    rt.destroy(gone->object());
    // A whole frame passes with the run stopped; the list is cleared of dead bodies only by a
    // running fixedUpdate.
    rt.frame(1.0f / 60);
    EXPECT_EQ(listSize("_rigidBig"), 2u);  // stopped: left as it was
    start->bMoveStart = true;
    belt->fixedUpdate();
    EXPECT_EQ(listSize("_rigidBig"), 1u);
    EXPECT_EQ(pushed(kept), glm::vec3(0, 0, kForce * 1.35f));
}

TEST_F(BeltTest, NominalSpeedFollowsBOn) {
    belt->bOn = true;
    belt->fixedUpdate();
    // The nominal speed is plain DSpeed, not scaled by the level of 1.35 that the same step
    // copied.
    EXPECT_FLOAT_EQ(belt->thisSpeed(), 2.0f);
    belt->bOn = false;
    belt->fixedUpdate();
    EXPECT_FLOAT_EQ(belt->thisSpeed(), 0.0f);
}

TEST_F(BeltTest, CreationResetsAndNormalises) {
    EXPECT_FALSE(belt->bOn);
    EXPECT_FLOAT_EQ(belt->levelspeed, 1.0f);
    // A unit Dir matters because the push is laid along it: the fixture's length of 2 would double
    // each one.
    EXPECT_EQ(belt->Dir, glm::vec3(0, 0, 1));
}

// The belt with real physics: a box resting on it is carried along Dir up to
// about the standard limit.
TEST_F(BeltTest, CarriesARestingBoxUpToItsLimit) {
    // Level 1 keeps the limit at 2.0 and the push at 10, the figures used in the checks below.
    stage->Levelspeed = 1.0f;
    belt->object().setPosition({0, 0, 0});
    auto* surface = belt->object().addComponent<zo::BoxCollider>();
    surface->size = {10, 1, 100};
    // Neither surface has friction, so the belt's push alone sets the box's speed.
    surface->friction = 0.0f;

    auto* box = rt.createObject("Obstacle");
    box->setTag("Defence");
    box->setPosition({0, 1.0f, 0});
    box->addComponent<zo::BoxCollider>()->friction = 0.0f;
    auto* b = box->addComponent<zo::RigidBody>();
    b->freezeRotation = true;

    // Two seconds; at 10 per second squared the limit of 2 is reached in about 0.2, leaving the
    // rest to show that the speed holds.
    for (int i = 0; i < 120; ++i) rt.frame(1.0f / 60);
    // Here the contact comes from the physics step itself, and a resting box must be entered once,
    // not again on each step.
    EXPECT_EQ(listSize("_rigid"), 1u);
    EXPECT_GT(b->velocity().z, 1.5f);
    // A step's push is at most force x step above the limit.
    EXPECT_LT(b->velocity().z, 2.0f + kForce * zo::Time::kFixedStep + 1e-3f);
    EXPECT_GT(box->position().z, 1.0f);
}

}  // namespace
