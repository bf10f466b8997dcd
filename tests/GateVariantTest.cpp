// GateVariantTest.cpp - the gate variant: the lane runner, the way-point
// mover, the rotator and the riser, the swipe controller, the wall-pattern
// planner and the number gates, each in a small world where contacts are
// delivered by calling onTriggerEnter; then the gate scene itself, with real
// physics, played through its buttons by the autopilot.
#include "app/GatePilot.h"
#include "app/Loop.h"
#include "app/Session.h"
#include "core/Zo_CountScore.h"
#include "core/Zo_StageMove.h"
#include "core/Zo_StartButton.h"
#include "engine/HostDevice.h"
#include "engine/Runtime.h"
#include "engine/physics/Records.h"
#include "gate_variant/Zo_DefenceMake_Qx_2.h"
#include "gate_variant/Zo_Player2.h"
#include "gate_variant/Zo_Qx_Gate.h"
#include "gate_variant/Zo_Qx_Move.h"
#include "gate_variant/Zo_Qx_MoveObj.h"
#include "gate_variant/Zo_RotateObj.h"
#include "gate_variant/Zo_TESTTEST.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Ui.h"
#include "platform/Visuals.h"
#include "player/Zo_HP.h"
#include "ui/Zo_OSCheak.h"
#include "support/World.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using zo::PlatformKind;
using zo::engine::HostDevice;
using zo::engine::Runtime;
using zo::engine::RuntimeOptions;

namespace {

// Sixteen of these steps add up to exactly 1.0 s, with no rounding. The tests can therefore name
// the very frame on which something ends: 8 frames are half a second, 16 are one second, and 33
// are the first frame past two seconds.
constexpr float kDt = 0.0625f;  // exact in binary, below the frame-time clamp

// Private fields are read and written the way the inspector and the loader do.
template <class T>
T field(const zo::Component& c, const char* name) {
    // The lookup goes by the registered name, so a renamed field shows up here at run time, not
    // when compiling. T must be the exact type the field is stored as, because std::get does not
    // convert: int for randomF, float for NowTime. An unknown name fails the test and yields T{},
    // so the caller still runs on.
    const zo::FieldInfo* f = zo::Registry::instance().of(c)->field(name);
    EXPECT_NE(f, nullptr) << name;
    return f ? std::get<T>(f->get(c).v) : T{};
}
// T is deduced from the argument, so the literal decides the stored type: 2.0f for a float field,
// 1 for an int field. ASSERT_NE returns from this helper only; the calling test carries on with
// the field unchanged and is marked as failed.
template <class T>
void setField(zo::Component& c, const char* name, T value) {
    const zo::FieldInfo* f = zo::Registry::instance().of(c)->field(name);
    ASSERT_NE(f, nullptr) << name;
    f->set(c, zo::FieldValue{value});
}

using test_support::debugLines;

// The next raw draws of both generators agree: they are in the same state.
bool sameState(zo::Random a, zo::Random b) {
    // Both generators come in by value, so the draws made here advance copies and leave the
    // runtime's own stream where it was. A test may compare in the middle of a run without
    // changing what is drawn next.
    for (int i = 0; i < 4; ++i)
        if (a.next() != b.next()) return false;
    return true;
}

void frames(Runtime& rt, int n, float dt = kDt) { test_support::frames(rt, n, dt); }

// With a straight line the share of the way covered equals the share of the time gone, which lets
// the tests work out positions in between by hand.
zo::EasingCurve linearFrom0To1() { return zo::EasingCurve::linear(); }

// --- lane runner ---------------------------------------------------------------

class GateRunner : public ::testing::Test {
protected:
    // The world is built and wired inside the BuildScope, and wake() then runs the creation code
    // of the components. The references and private fields must be set before the wake, since
    // creation already uses them: the runner puts its body on lane 0 there.
    void SetUp() override {
        rt.log().setKeep(1000);
        std::vector<zo::SceneObject*> roots;
        {
            Runtime::BuildScope scope(rt);
            const auto run = test_support::makeRunObjects(rt);
            start = run.start;
            stage = run.stage;
            // This is the base speed that the pickup table counts from. Boost is expected to
            // change it to -0.4, and the other tags to leave it alone.
            stage->speed = -0.35f;
            score = run.score;
            auto* fxObj = rt.createObject("OKEffect");
            ok = fxObj->addComponent<zo::ParticleEmitter>();
            auto* lanesObj = rt.createObject("Lanes");
            // The index is the lane number that SetPos takes: 0 is the middle at x = 0, 1 is left
            // at x = -3 and 2 is right at x = 3.
            for (int i = 0; i < 3; ++i) {
                lanes[i] = rt.createObject("L" + std::to_string(i), lanesObj);
                lanes[i]->setPosition(kLane[i]);
            }
            body = rt.createObject("Body");
            // The body begins away from all three lanes, so finding it on lane 0 after the wake
            // proves that the runner placed it there.
            body->setPosition({9, 9, 9});
            player = rt.createObject("Playercore");
            player->setTag("Player");
            hp = player->addComponent<Zo_HP>();
            hp->start = start;
            runner = player->addComponent<Zo_Player2>();
            runner->MovingObj = body;
            for (auto* l : lanes) runner->ToMovePos.emplace_back(l);
            runner->start = start;
            runner->move = stage;
            runner->OKEffect = ok;
            runner->hp = hp;
            runner->score = score;
            // Just the curve is replaced. The duration is left at the component's own value, and
            // the frame counts in the tests below rest on it being one second, which is 16 frames.
            setField(*runner, "curve", linearFrom0To1());
            roots = {run.startObj, run.stageObj, run.scoreObj, fxObj, lanesObj, body, player};
        }
        rt.wake(roots);
        // A hop uses up time only while this flag is set. Tests about a stopped run clear it
        // themselves.
        start->bMoveStart = true;
    }

    bool hopping() const { return field<bool>(*runner, "bMove"); }

    // Makes one contact by hand: the tag is set before the collider is passed to onTriggerEnter,
    // because the runner chooses the effect by tag. No physics step is involved, so the effect can
    // be checked at once. The fixed name Item is what the runner's log line is compared with.
    zo::SceneObject* touch(const std::string& tag) {
        auto* o = rt.createObject("Item");
        o->setTag(tag);
        runner->onTriggerEnter(*o->addComponent<zo::BoxCollider>());
        return o;
    }

    const std::array<glm::vec3, 3> kLane{glm::vec3(0, 0.5f, 0), glm::vec3(-3, 0.5f, 0), glm::vec3(3, 0.5f, 0)};
    // The fixed seed makes each test repeatable. The raw pointers below refer to objects created
    // through this runtime; the fixture does not delete them, and they must not be used once it is
    // gone.
    Runtime rt{RuntimeOptions{.seed = 42}};
    Zo_StartButton* start = nullptr;
    Zo_StageMove* stage = nullptr;
    Zo_CountScore* score = nullptr;
    zo::ParticleEmitter* ok = nullptr;
    std::array<zo::SceneObject*, 3> lanes{};
    zo::SceneObject* body = nullptr;
    zo::SceneObject* player = nullptr;
    Zo_HP* hp = nullptr;
    Zo_Player2* runner = nullptr;
};

TEST_F(GateRunner, StartsOnTheFirstLaneAndIdle) {
    EXPECT_EQ(body->position(), kLane[0]);
    EXPECT_EQ(runner->nNowPos, 0);
    EXPECT_FALSE(hopping());
}

TEST_F(GateRunner, HopFollowsTheCurveAndLandsExactlyOnTheLane) {
    runner->SetPos(2);
    // Eight steps of 0.0625 s make 0.5 s. On the straight curve that is half of the way from x = 0
    // to x = 3, hence 1.5.
    frames(rt, 8);  // half of one second
    EXPECT_TRUE(hopping());
    // The current lane changes on landing, not on take-off, so during the hop it still names the
    // lane that was left.
    EXPECT_EQ(runner->nNowPos, 0);
    EXPECT_FLOAT_EQ(body->position().x, 1.5f);
    frames(rt, 7);  // 0.9375 s: not there yet
    EXPECT_TRUE(hopping());
    EXPECT_LT(body->position().x, 3.0f);
    rt.frame(kDt);  // 1 s exactly
    EXPECT_FALSE(hopping());
    EXPECT_EQ(runner->nNowPos, 2);
    EXPECT_EQ(body->position(), kLane[2]);
    // Further frames after the landing must not move the body any more.
    frames(rt, 5);
    EXPECT_EQ(body->position(), kLane[2]);
}

TEST_F(GateRunner, HopLandsOnTheFrameThatReachesTheDurationEvenWithAnOvershootingCurve) {
    // A curve that swings past the target mid-hop is held at the target.
    setField(*runner, "curve", zo::EasingCurve{{{0, 0, 0, 0}, {0.5f, 1.6f, 0, 0}, {1, 1, 0, 0}}});
    // The middle key has the value 1.6, which would put the body at 1.6 x 3 = 4.8 if the curve
    // were followed without a limit.
    runner->SetPos(2);
    float maxX = 0.0f;
    int frame = 0;
    // The limit of 100 frames turns a hop that does not end into a failed count instead of a test
    // that hangs.
    while (hopping() && frame < 100) {
        rt.frame(kDt);
        maxX = std::max(maxX, body->position().x);
        ++frame;
    }
    // The landing comes on the frame whose time sum reaches 1 s, 16 x 0.0625, and not on the one
    // after. The way-point mover further down ends its segments one frame later.
    EXPECT_EQ(frame, 16);
    EXPECT_FLOAT_EQ(maxX, 3.0f);
    EXPECT_EQ(body->position(), kLane[2]);
}

TEST_F(GateRunner, SetPosDuringAHopIsIgnoredAndWorksAfterIt) {
    runner->SetPos(1);
    frames(rt, 4);
    runner->SetPos(2);
    // The second request is dropped, not kept for later: the target is still lane 1, and the
    // runner lands there after the remaining 12 of its 16 frames.
    EXPECT_EQ(runner->nNextPos, 1);
    frames(rt, 12);
    // The second half needs an idle runner, since SetPos is ignored during a hop. Going on without
    // one would only give misleading failures.
    ASSERT_FALSE(hopping());
    EXPECT_EQ(body->position(), kLane[1]);

    runner->SetPos(2);
    // A hop runs from prevPos to nNextPos, so the start lane has to be the one just landed on, not
    // lane 0.
    EXPECT_EQ(runner->prevPos, 1);
    EXPECT_EQ(runner->nNextPos, 2);
    frames(rt, 8);
    EXPECT_FLOAT_EQ(body->position().x, 0.0f);  // halfway from -3 to 3
    frames(rt, 8);
    EXPECT_EQ(runner->nNowPos, 2);
    EXPECT_EQ(body->position(), kLane[2]);
}

TEST_F(GateRunner, HopToTheSameLaneLastsTheDurationWithoutMoving) {
    runner->SetPos(0);
    // After 15 frames, 0.9375 s, the hop is still on although start and target are the same. Such
    // a hop blocks new requests for its full second.
    frames(rt, 15);
    EXPECT_TRUE(hopping());
    runner->SetPos(1);  // still ignored
    rt.frame(kDt);
    EXPECT_FALSE(hopping());
    EXPECT_EQ(body->position(), kLane[0]);
    // The target is still 0, which shows that SetPos(1) was dropped and not queued behind the
    // running hop.
    EXPECT_EQ(runner->nNextPos, 0);
}

TEST_F(GateRunner, HopWaitsForTheRunFlagAndResumesWhereItStopped) {
    start->bMoveStart = false;
    runner->SetPos(2);  // accepted while stopped
    // Twenty frames are longer than a whole hop, so the body would have arrived if time had
    // counted while the run was stopped.
    frames(rt, 20);
    EXPECT_EQ(body->position(), kLane[0]);
    start->bMoveStart = true;
    frames(rt, 4);
    const glm::vec3 quarter = body->position();
    // Four frames are 0.25 s, a quarter of the way to x = 3, so 0.75.
    EXPECT_FLOAT_EQ(quarter.x, 0.75f);
    start->bMoveStart = false;
    frames(rt, 30);
    EXPECT_EQ(body->position(), quarter);
    start->bMoveStart = true;
    // The hop keeps the four frames it had before the stop, so 12 more complete its 16. Had the
    // stop restarted it, the body would be short of the lane here.
    frames(rt, 12);
    EXPECT_EQ(body->position(), kLane[2]);
}

TEST_F(GateRunner, InitObjPutsTheBodyBackOnTheFirstLane) {
    runner->SetPos(2);
    frames(rt, 16);
    runner->initObj();
    // No frame runs between initObj and these checks, so the reset has to take effect within the
    // call itself.
    EXPECT_EQ(runner->nNowPos, 0);
    EXPECT_EQ(body->position(), kLane[0]);
}

struct PickupCase {
    // The tag also serves as the name of the generated test. GoogleTest accepts letters, digits
    // and underscores there, so a new tag has to keep to those.
    const char* tag;
    int hpAfter;        // health starts at 3
    float scoreAfter;   // score starts at 100
    float speedAfter;   // stage speed starts at -0.35
    bool effect;
};

class GateRunnerPickup : public GateRunner, public ::testing::WithParamInterface<PickupCase> {};

// Health, score and the run flag are set to known values, one contact is made, and all four
// possible results are compared. Comparing the ones that should not change as well is what proves
// a tag has a single effect.
TEST_P(GateRunnerPickup, EachTagHasItsOneEffect) {
    const PickupCase& c = GetParam();
    hp->HP = 3;
    score->NowTime = 100.0f;
    start->bMoveStart = false;  // pickups do not look at the run flag
    // Drops what was logged so far, so that the list compared below holds just the line from this
    // one contact.
    rt.log().clearKept();
    zo::SceneObject* item = touch(c.tag);
    EXPECT_EQ(hp->HP, c.hpAfter);
    EXPECT_FLOAT_EQ(score->NowTime, c.scoreAfter);
    EXPECT_FLOAT_EQ(stage->speed, c.speedAfter);
    EXPECT_EQ(ok->isPlaying(), c.effect);
    EXPECT_EQ(debugLines(rt), std::vector<std::string>{"Item (BoxCollider)"});
    // One frame gives a delayed removal or hiding of the item the chance to happen before the item
    // is checked.
    rt.frame(kDt);
    EXPECT_TRUE(rt.find("Item") == item && item->activeSelf()) << "the item is left alone";
}

// Each row states the whole result. The score is added to 100, so ScoreItem1000 gives 1100, and it
// is not held at zero: minusScoreItem1000 gives 100 - 1000 = -900. The Defence row expects no
// change at all, though the contact is still logged.
INSTANTIATE_TEST_SUITE_P(GateTags, GateRunnerPickup,
                         ::testing::Values(PickupCase{"OK", 3, 100, -0.35f, true},
                                           PickupCase{"Boost", 3, 100, -0.4f, false},
                                           PickupCase{"HPItem", 4, 100, -0.35f, false},  // no upper limit
                                           PickupCase{"ScoreItem1000", 3, 1100, -0.35f, false},
                                           PickupCase{"ScoreItem5000", 3, 5100, -0.35f, false},
                                           PickupCase{"ScoreItem10000", 3, 10100, -0.35f, false},
                                           PickupCase{"minusScoreItem1000", 3, -900, -0.35f, false},
                                           PickupCase{"minusScoreItem5000", 3, -4900, -0.35f, false},
                                           PickupCase{"Defence", 3, 100, -0.35f, false}),
                         [](const auto& tp) { return std::string(tp.param.tag); });

TEST_F(GateRunner, TwoBoostsDoNotAddUp) {
    touch("Boost");
    touch("Boost");
    // A second boost leaves the speed at -0.4. If each contact added its own -0.05, the result
    // would be -0.45.
    EXPECT_FLOAT_EQ(stage->speed, -0.4f);
}

TEST(GateRunnerBare, MissingReferencesNeitherCrashNorLogMore) {
    Runtime rt(RuntimeOptions{.seed = 1});
    rt.log().setKeep(100);
    auto* o = rt.createObject("Runner");
    auto* r = o->addComponent<Zo_Player2>();
    // There is no lane list yet, so 5 is out of range. The request is accepted all the same and
    // comes back in the last part of this test.
    r->SetPos(5);
    frames(rt, 30);
    for (const char* tag : {"OK", "Boost", "HPItem", "ScoreItem1000"}) {
        auto* item = rt.createObject("Thing");
        item->setTag(tag);
        r->onTriggerEnter(*item->addComponent<zo::BoxCollider>());
    }
    // Four contacts give four lines, one each. Missing references and the missing lane must not
    // add lines of their own.
    EXPECT_EQ(debugLines(rt).size(), 4u);
    // A lane the scene does not have: the hop runs its time and places nothing.
    auto* start = rt.createObject("Start")->addComponent<Zo_StartButton>();
    start->bMoveStart = true;
    r->start = start;
    auto* body = rt.createObject("Body");
    r->MovingObj = body;
    r->ToMovePos.emplace_back(rt.createObject("Only"));
    // SetPos is not called again, so the 5 expected next comes from the request at the top. Twenty
    // frames are more than the 16 that a hop needs.
    frames(rt, 20);
    EXPECT_EQ(r->nNowPos, 5);
    // The list holds a single lane with index 0, so there is no place for lane 5. The lane number
    // still moves on, while the body stays at the origin where it was created.
    EXPECT_EQ(body->position(), glm::vec3(0.0f));
}

// --- way-point mover -------------------------------------------------------------

class GateMover : public ::testing::Test {
protected:
    // The tests call this themselves, because the number of points and the duration differ between
    // them and have to be set before the wake. Three way-points are placed in any case; points
    // says how many of them the mover uses, so it may be smaller than the list.
    void build(int points, float duration) {
        std::vector<zo::SceneObject*> roots;
        {
            Runtime::BuildScope scope(rt);
            auto* startObj = rt.createObject("Start");
            start = startObj->addComponent<Zo_StartButton>();
            wall = rt.createObject("Wall");
            // A turned wall gives the test of the stored rotation something other than the
            // identity to compare.
            wall->setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
            auto* path = rt.createObject("Path");
            mover = rt.createObject("Mover")->addComponent<Zo_Qx_MoveObj>();
            mover->MovingObj = wall;
            mover->nPointNum = points;
            mover->StartBtn = start;
            for (int i = 0; i < 3; ++i) {
                auto* p = rt.createObject("P" + std::to_string(i), path);
                // The points lie at z = 10, 0 and -10, so each segment is 10 units long and
                // progress can be read directly from z.
                p->setPosition({0, 0, 10.0f - 10.0f * static_cast<float>(i)});
                mover->ToMovePos.emplace_back(p);
            }
            setField(*mover, "curve", linearFrom0To1());
            setField(*mover, "duaringtime", duration);
            roots = {startObj, wall, path, &mover->object()};
        }
        rt.wake(roots);
        start->bMoveStart = true;
    }

    // Frames until nNowPos changes next, and what it changed to.
    std::pair<int, int> nextChange() {
        // Counts frames from the current state, not from the start of the segment. After 16 frames
        // have already run, a segment of 33 is therefore reported as 17. If nothing changes within
        // 999 frames, the count is -1 and no expected pair matches.
        const int from = mover->nNowPos;
        for (int n = 1; n < 1000; ++n) {
            rt.frame(kDt);
            if (mover->nNowPos != from) return {n, mover->nNowPos};
        }
        return {-1, from};
    }

    Runtime rt{RuntimeOptions{.seed = 42}};
    Zo_StartButton* start = nullptr;
    zo::SceneObject* wall = nullptr;
    Zo_Qx_MoveObj* mover = nullptr;
};

TEST_F(GateMover, FirstPassTakesTheSceneDurationEveryLaterPassOneSecondASegment) {
    build(3, 2.0f);
    EXPECT_EQ(wall->position(), glm::vec3(0, 0, 10));
    frames(rt, 16);  // one second of two
    // One second out of two is half of the first segment, from z = 10 to z = 0.
    EXPECT_FLOAT_EQ(wall->position().z, 5.0f);
    // A segment ends on the first frame past its duration: 2 s is 32 frames, so 33.
    EXPECT_EQ(nextChange(), std::make_pair(33 - 16, 1));
    // The second segment leads from point 1 towards point 2. At its end the index goes back to 0
    // and does not become 2, so a path of three points shows the indices 0 and 1 only.
    EXPECT_EQ(nextChange(), std::make_pair(33, 0));
    EXPECT_EQ(wall->position(), glm::vec3(0, 0, 10)) << "back on the first way-point";
    // The end of the first pass overwrites the duration of 2 s that the scene gave with 1 s. The
    // value from the scene is gone from then on.
    EXPECT_FLOAT_EQ(field<float>(*mover, "duaringtime"), 1.0f);
    // One second is 16 frames, and a segment ends on the first frame past it, so each one now
    // takes 17. Three passes show that the duration does not change again.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(nextChange(), std::make_pair(17, 1));
        EXPECT_EQ(nextChange(), std::make_pair(17, 0));
    }
}

TEST_F(GateMover, StandsStillWhileTheRunIsStopped) {
    build(3, 1.0f);
    // Six frames are 0.375 s, so the wall stands at z = 10 - 3.75 = 6.25, well inside the first
    // segment.
    frames(rt, 6);
    const glm::vec3 at = wall->position();
    const float t = field<float>(*mover, "NowTime");
    start->bMoveStart = false;
    // Forty frames would carry a running mover through more than two segments of 17, so a clock
    // that kept going would be noticed.
    frames(rt, 40);
    EXPECT_FALSE(mover->bStart);
    EXPECT_EQ(wall->position(), at);
    EXPECT_FLOAT_EQ(field<float>(*mover, "NowTime"), t);
    start->bMoveStart = true;
    rt.frame(kDt);
    // bStart follows the run flag: it was false during the stop and is true again after a single
    // frame.
    EXPECT_TRUE(mover->bStart);
}

TEST_F(GateMover, InitObjSendsTheWallBackToTheStart) {
    build(3, 1.0f);
    frames(rt, 24);
    // The first segment ends on frame 17, so after 24 frames the wall is 7 frames into the second.
    // The reset thus has an index, a time and a position to undo.
    ASSERT_EQ(mover->nNowPos, 1);
    mover->initObj();
    EXPECT_EQ(mover->nNowPos, 0);
    EXPECT_FLOAT_EQ(field<float>(*mover, "NowTime"), 0.0f);
    EXPECT_EQ(wall->position(), glm::vec3(0, 0, 10));
}

TEST_F(GateMover, OneWayPointKeepsTheWallThere) {
    build(1, 1.0f);
    // Fifty frames cover several one-second segments. With a single point there is nowhere to go,
    // so neither index nor position may change on any of them, not even for one frame.
    for (int i = 0; i < 50; ++i) {
        rt.frame(kDt);
        ASSERT_EQ(wall->position(), glm::vec3(0, 0, 10));
        ASSERT_EQ(mover->nNowPos, 0);
    }
}

TEST_F(GateMover, KeepsTheWallsRotationAtCreation) {
    build(3, 1.0f);
    const glm::quat q = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    // The three fields hold the x, y and z parts of the quaternion, not angles in degrees. For 90
    // degrees about y that is 0, about 0.7071 and 0.
    EXPECT_FLOAT_EQ(field<float>(*mover, "rotateX"), q.x);
    EXPECT_FLOAT_EQ(field<float>(*mover, "rotateY"), q.y);
    EXPECT_FLOAT_EQ(field<float>(*mover, "rotateZ"), q.z);
}

// --- rotator and riser -------------------------------------------------------

struct TurnCase {
    // 1, 2 and 3 select the object's own x, y and z axis. The table also tries 0 and 4, which turn
    // nothing.
    int axis;
    // 0 turns the positive way. The table uses 1 and 7 for the reverse, so it is not just the
    // value 1 that reverses.
    int direction;
    glm::vec3 about;  // own axis turned about; zero: no turn
    float sign;
};

class GateRotator : public ::testing::TestWithParam<TurnCase> {};

TEST_P(GateRotator, TurnsAboutItsOwnAxisByTheAnglePerFrame) {
    const TurnCase& c = GetParam();
    Runtime rt(RuntimeOptions{.seed = 1});
    auto* obj = rt.createObject("Spinner");
    // With the object tilted first, its own x and y axes no longer match those of the world, so
    // turning about a world axis would give another result in those cases.
    const glm::quat tilted = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    obj->setLocalRotation(tilted);
    auto* rot = rt.createObject("GateRotator")->addComponent<Zo_RotateObj>();
    rot->Obj = obj;
    rot->fRotateSpeed = 5.0f;
    rot->nRotateAxis = c.axis;
    rot->nRotateDirection = c.direction;
    rot->StartRotate();
    // Two frames of different length at 5 degrees each make 10 degrees, the angle used for the
    // expected rotation below.
    rt.frame(0.1f);   // the angle is per frame, whatever its length
    rt.frame(kDt);
    glm::quat expected = tilted;
    // Multiplying on the right applies the turn in the object's own frame; on the left it would be
    // a turn about the world axis. With no axis given, the tilt itself is the expected result.
    if (c.about != glm::vec3(0.0f))
        expected = tilted * glm::angleAxis(glm::radians(10.0f * c.sign), c.about);
    const glm::quat got = obj->localRotation();
    // A quaternion and its negative describe the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(got, expected)), 1.0f, 1e-5f);
    rot->StopRotate();
    rt.frame(kDt);
    // Exact equality is right here: after StopRotate the rotation must not be written with even a
    // slightly different value.
    EXPECT_EQ(obj->localRotation(), got);
}

INSTANTIATE_TEST_SUITE_P(GateAxes, GateRotator,
                         ::testing::Values(TurnCase{1, 0, {1, 0, 0}, 1}, TurnCase{2, 0, {0, 1, 0}, 1},
                                           TurnCase{3, 0, {0, 0, 1}, 1}, TurnCase{1, 1, {1, 0, 0}, -1},
                                           TurnCase{2, 7, {0, 1, 0}, -1}, TurnCase{0, 0, {}, 0},
                                           TurnCase{4, 0, {}, 0}));

TEST(GateRiser, StepsUpItsOwnAxisEveryFrame) {
    Runtime rt(RuntimeOptions{.seed = 1});
    auto* o = rt.createObject("Balloon");
    o->setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));  // own up is world -x
    o->setLocalScale({4, 4, 4});
    o->addComponent<Zo_Qx_Move>();
    rt.frame(0.1f);
    rt.frame(kDt);
    // Two frames of unequal length give 0.6 in total, 0.3 for each. The movement shows up on world
    // x because the object's own up axis points there.
    EXPECT_NEAR(o->position().x, -0.6f, 1e-5f);
    EXPECT_NEAR(o->position().y, 0.0f, 1e-5f);
}

// --- swipe controller --------------------------------------------------------

class GateSwipe : public ::testing::Test {
protected:
    // The platform is known only per case, so device and runtime are created here and not as plain
    // members. The device has to come first, because the runtime is handed a pointer to it.
    void build(PlatformKind kind, float x, float speed, float sensitive) {
        dev.emplace(zo::engine::HostDeviceOptions{.platform = kind, .offline = true}, nullptr);
        rt.emplace(RuntimeOptions{.seed = 42, .device = &*dev});
        rt->log().setKeep(100);
        std::vector<zo::SceneObject*> roots;
        {
            Runtime::BuildScope scope(*rt);
            auto* osObj = rt->createObject("OSCheck");
            auto* os = osObj->addComponent<Zo_OSCheak>();
            obj = rt->createObject("Board");
            // The position is set before the wake because the controller remembers y and z at
            // creation, and the key tests expect exactly these values, 1 and 2, to come back.
            obj->setPosition({x, 1, 2});
            body = obj->addComponent<zo::RigidBody>();
            // Without gravity the height stays at 1, so any change of position comes from the
            // controller.
            body->useGravity = false;
            swipe = obj->addComponent<Zo_TESTTEST>();
            swipe->speed = speed;
            swipe->sensitive = sensitive;
            swipe->OS = os;
            roots = {osObj, obj};
        }
        rt->wake(roots);
    }
    void step(const std::function<void(zo::engine::InputState&)>& events) {
        // The order matters: the new input frame is opened first, then the events are entered,
        // then the game frame reads them. A step without events thus stands for a finger that
        // rests.
        rt->inputState().beginFrame();
        events(rt->inputState());
        rt->frame(kDt);
    }
    glm::vec3 guardImpulse() {
        auto* g = rt->createObject("Guard");
        g->setTag("guard");
        swipe->onTriggerEnter(*g->addComponent<zo::BoxCollider>());
        // Taking the pending impulse also empties it, so each call returns the push of one contact
        // and not a sum. This has to happen before a physics step would use the push up.
        return zo::PhysicsAccess::takePending(*body).impulse;
    }

    // Declared before the runtime so that it is destroyed after it; the runtime keeps a pointer to
    // this device.
    std::optional<HostDevice> dev;
    std::optional<Runtime> rt;
    zo::SceneObject* obj = nullptr;
    zo::RigidBody* body = nullptr;
    Zo_TESTTEST* swipe = nullptr;
};

struct TouchCase {
    const char* name;
    PlatformKind platform;
    float startX, speed, sensitive;
    std::vector<float> moves;  // finger x after each frame of movement, from 100
    float endX;
};

class GateSwipeTouch : public GateSwipe, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(GateSwipeTouch, StepsWithinThePlatformsLimits) {
    const TouchCase& c = GetParam();
    build(c.platform, c.startX, c.speed, c.sensitive);
    // Each case starts with the finger going down at x = 100. That point is the first reference,
    // from which the offsets of the later moves are measured.
    step([](zo::engine::InputState& in) { in.touchDown(0, {100, 500}); });
    for (float x : c.moves) step([x](zo::engine::InputState& in) { in.touchMove(0, {x, 500}); });
    EXPECT_FLOAT_EQ(obj->position().x, c.endX);
    EXPECT_EQ(obj->position().y, 1.0f);
    EXPECT_EQ(obj->position().z, 2.0f);
}

INSTANTIATE_TEST_SUITE_P(GateCases, GateSwipeTouch,
    ::testing::Values(TouchCase{"iOSRightLimit", PlatformKind::IPhone, 14.45f, 1, 10, {150}, 14.5f},
                      TouchCase{"iOSStep", PlatformKind::IPhone, 0, 1, 10, {150}, 0.1f},
                      TouchCase{"iOSLeftLimit", PlatformKind::IPhone, -2.45f, 1, 10, {50}, -2.5f},
                      TouchCase{"OtherLeftLimit", PlatformKind::Other, -0.48f, 1, 10, {50}, -0.5f},
                      TouchCase{"OtherRightLimit", PlatformKind::Other, 11.48f, 1, 10, {150}, 11.5f},
                      TouchCase{"OtherStepPerMovedFrame", PlatformKind::Other, 0, 2, 10, {150, 160, 170}, 0.3f},
                      TouchCase{"DeadZone", PlatformKind::IPhone, 0, 1, 10, {105}, 0},
                      // Inside the dead zone the reference follows the finger.
                      TouchCase{"DeadZoneMovesTheReference", PlatformKind::IPhone, 0, 1, 10, {108, 116}, 0},
                      TouchCase{"OutsideTheDeadZone", PlatformKind::IPhone, 0, 1, 10, {116}, 0.1f},
                      TouchCase{"NegativeDeadZoneStepsOnTouch", PlatformKind::IPhone, 0, 1, -5, {}, 0.1f},
                      TouchCase{"AndroidDoesNotSteer", PlatformKind::Android, 0, 1, 10, {150}, 0},
                      TouchCase{"WindowsIgnoresTouches", PlatformKind::WindowsPlayer, 0, 1, 10, {150}, 0}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(GateSwipe, TouchLogsTheOffsetAndARestingFingerTakesNoStep) {
    build(PlatformKind::IPhone, 0, 1, 10);
    step([](zo::engine::InputState& in) { in.touchDown(0, {100, 500}); });
    step([](zo::engine::InputState& in) { in.touchMove(0, {150.5f, 500}); });
    step([](zo::engine::InputState&) {});  // stationary
    step([](zo::engine::InputState&) {});
    EXPECT_FLOAT_EQ(obj->position().x, 0.1f);
    // Each frame in which the finger goes down or moves logs its offset from the reference: 0 at
    // the touch, then 150.5 - 100 = 50.5. The two resting frames add no line and no step.
    EXPECT_EQ(debugLines(*rt), (std::vector<std::string>{"0", "50.5"}));
}

TEST_F(GateSwipe, TwoTouchesMoveNothing) {
    build(PlatformKind::IPhone, 0, 1, 10);
    step([](zo::engine::InputState& in) {
        in.touchDown(0, {100, 500});
        in.touchDown(1, {300, 500});
    });
    step([](zo::engine::InputState& in) {
        in.touchMove(0, {200, 500});
        in.touchMove(1, {400, 500});
    });
    EXPECT_EQ(obj->position().x, 0.0f);
    // Not even an offset is logged, so the controller leaves touches alone as soon as there are
    // two, whatever their movement.
    EXPECT_TRUE(debugLines(*rt).empty());
}

struct KeyCase {
    const char* name;
    PlatformKind platform;
    float startX;
    bool left, right;
    // The number of frames for which the keys are held; each of them is worth one step of 0.1.
    int frames;
    float endX;
};

class GateSwipeKeys : public GateSwipe, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(GateSwipeKeys, ArrowKeysSteerOnlyTheWindowsBuild) {
    const KeyCase& c = GetParam();
    build(c.platform, c.startX, 1, 10);
    // This happens after creation, so y and z now differ from the remembered 1 and 2, and putting
    // them back becomes visible.
    obj->setPosition({c.startX, 3, 7});  // the keys put y and z back to where they were at creation
    for (int i = 0; i < c.frames; ++i)
        step([&](zo::engine::InputState& in) {
            in.setKey("Left", c.left);
            in.setKey("Right", c.right);
        });
    EXPECT_FLOAT_EQ(obj->position().x, c.endX);
    // y and z are written as part of a key step. On the other platforms no step is made, so there
    // is nothing to compare with.
    if (c.platform == PlatformKind::WindowsPlayer && (c.left || c.right)) {
        EXPECT_EQ(obj->position().y, 1.0f);
        EXPECT_EQ(obj->position().z, 2.0f);
    }
}

// Three frames to the left give -0.3. With both keys held the left one wins, and the two do not
// cancel out: two frames give -0.2. The limits are -2.5 and 14.5, so -2.45 moves just 0.05.
INSTANTIATE_TEST_SUITE_P(GateCases, GateSwipeKeys,
                         ::testing::Values(KeyCase{"Left", PlatformKind::WindowsPlayer, 0, true, false, 3, -0.3f},
                                           KeyCase{"LeftLimit", PlatformKind::WindowsPlayer, -2.45f, true, false, 1, -2.5f},
                                           KeyCase{"RightLimit", PlatformKind::WindowsPlayer, 14.45f, false, true, 1, 14.5f},
                                           KeyCase{"BothMoveLeft", PlatformKind::WindowsPlayer, 0, true, true, 2, -0.2f},
                                           KeyCase{"AndroidIgnoresKeys", PlatformKind::Android, 0, true, false, 3, 0},
                                           KeyCase{"IPhoneIgnoresKeys", PlatformKind::IPhone, 0, false, true, 3, 0}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(GateSwipe, LeftKeyLogsTheXBeforeTheStep) {
    build(PlatformKind::WindowsPlayer, 1.5f, 1, 10);
    step([](zo::engine::InputState& in) { in.setKey("Left", true); });
    step([](zo::engine::InputState& in) { in.setKey("Left", true); });
    // Two frames with the key held log 1.5 and then 1.4. The second line is the x that the first
    // step led to, so the line is written before the position is changed.
    EXPECT_EQ(debugLines(*rt), (std::vector<std::string>{"1.5", "1.4"}));
}

TEST_F(GateSwipe, GuardPushesAgainstTheLastStep) {
    build(PlatformKind::Android, 0, 1, 10);
    // The quarter turn makes a push along the object's own axis differ from one along world x. Its
    // own left is world +z, so the push of 20 x 1000 has to appear there.
    obj->setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));  // own right is world -z
    // Before any step: toward its own left, 20 x 1000 -- Android too.
    glm::vec3 v = guardImpulse();
    EXPECT_NEAR(v.z, 20000.0f, 0.5f);
    EXPECT_NEAR(v.x, 0.0f, 0.01f);

    auto* other = rt->createObject("Wall");
    // A contact with a tag other than guard must not push, so the pending impulse stays zero.
    other->setTag("Defence");
    swipe->onTriggerEnter(*other->addComponent<zo::BoxCollider>());
    EXPECT_EQ(zo::PhysicsAccess::takePending(*body).impulse, glm::vec3(0.0f));
}

TEST_F(GateSwipe, GuardPushesRightAfterAStepLeft) {
    build(PlatformKind::IPhone, 0, 1, 10);
    // A small factor gives numbers that compare exactly: 20 x 2 = 40.
    swipe->accel = 2.0f;
    step([](zo::engine::InputState& in) { in.touchDown(0, {100, 500}); });
    step([](zo::engine::InputState& in) { in.touchMove(0, {50, 500}); });
    ASSERT_FLOAT_EQ(obj->position().x, -0.1f);
    EXPECT_EQ(guardImpulse(), glm::vec3(40, 0, 0));
    step([](zo::engine::InputState& in) { in.touchMove(0, {150, 500}); });
    // The last step now went right, so the push points left. The result is -40 and not 0, which
    // also shows that the earlier push of +40 is no longer pending.
    EXPECT_EQ(guardImpulse(), glm::vec3(-40, 0, 0));
}

// --- number gates ------------------------------------------------------------

// Three gates with separate frames, blocking volumes, pass areas and labels.
class GateNumbers : public ::testing::Test {
protected:
    // Every part of a gate is its own top-level object here, so hiding a body cannot hide its
    // frame, colliders or label with it. The planner's world below nests them instead.
    void SetUp() override {
        rt.log().setKeep(1000);
        std::vector<zo::SceneObject*> roots;
        {
            Runtime::BuildScope scope(rt);
            gateObj = rt.createObject("GateNumbers");
            gate = gateObj->addComponent<Zo_Qx_Gate>();
            roots.push_back(gateObj);
            for (int i = 0; i < 3; ++i) {
                const std::string n = std::to_string(i);
                auto* body = rt.createObject("Gate" + n);
                body->addComponent<zo::MeshRenderer>();
                auto* frame = rt.createObject("Frame" + n);
                frame->addComponent<zo::MeshRenderer>();
                auto* miss = rt.createObject("Miss" + n);
                miss->addComponent<zo::BoxCollider>();
                auto* okArea = rt.createObject("OK" + n);
                okArea->addComponent<zo::BoxCollider>();
                auto* label = rt.createObject("Label" + n);
                gate->GateDefence.emplace_back(body);
                gate->GateDefenceFrame.emplace_back(frame);
                gate->MissGate.emplace_back(miss);
                gate->OKArea.emplace_back(okArea);
                gate->Ansertext.emplace_back(label->addComponent<zo::UiText>());
                roots.insert(roots.end(), {body, frame, miss, okArea, label});
            }
            // The lower bound can be drawn, the upper one cannot: 1 and 10 allow the numbers 1 to
            // 9.
            setField(*gate, "randamRangeMin", 1);
            setField(*gate, "randamRangeMax", 10);
        }
        rt.wake(roots);
        rt.log().clearKept();
    }

    // Reads the index of the gate chosen last, counted from the left: 0, 1, 2. It is 0 before any
    // question too, so on its own it does not prove that gate 0 is open; expectOpen checks the
    // colliders.
    int open() const { return field<int>(*gate, "OpenGatenum"); }
    bool shown(int i) const { return gate->GateDefence[static_cast<std::size_t>(i)]->activeSelf(); }
    bool missArmed(int i) const { return gate->MissGate[static_cast<std::size_t>(i)]->getComponent<zo::BoxCollider>()->enabled(); }
    bool okArmed(int i) const { return gate->OKArea[static_cast<std::size_t>(i)]->getComponent<zo::BoxCollider>()->enabled(); }
    const zo::Material& bodyMaterial(int i) const {
        return gate->GateDefence[static_cast<std::size_t>(i)]->getComponent<zo::MeshRenderer>()->material;
    }
    const zo::Material& frameMaterial(int i) const {
        return gate->GateDefenceFrame[static_cast<std::size_t>(i)]->getComponent<zo::MeshRenderer>()->material;
    }
    std::array<std::string, 3> labels() const {
        return {gate->Ansertext[0]->text, gate->Ansertext[1]->text, gate->Ansertext[2]->text};
    }
    // Exactly gate o is open: its pass area armed, the others blocked.
    void expectOpen(int o) const {
        for (int i = 0; i < 3; ++i) {
            // On a closed gate the blocking volume is enabled and the pass area is not; on the
            // open gate it is the other way round. Both are checked for all three gates, so a
            // collider left over from the previous question is found.
            EXPECT_EQ(missArmed(i), i != o) << "blocking volume " << i;
            EXPECT_EQ(okArmed(i), i == o) << "pass area " << i;
        }
    }

    Runtime rt{RuntimeOptions{.seed = 42}};
    zo::SceneObject* gateObj = nullptr;
    Zo_Qx_Gate* gate = nullptr;
};

TEST_F(GateNumbers, AtCreationGlowIsOnAndBodiesHidden) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(shown(i));
        EXPECT_TRUE(gate->GateDefenceFrame[static_cast<std::size_t>(i)]->activeSelf());
        EXPECT_TRUE(bodyMaterial(i).isKeywordEnabled("_EMISSION"));
        EXPECT_TRUE(frameMaterial(i).isKeywordEnabled("_EMISSION"));
    }
    EXPECT_EQ(open(), 0);
}

struct ColourCase {
    int question;
    glm::vec4 colour;
};

class GateNumbersColour : public GateNumbers, public ::testing::WithParamInterface<ColourCase> {};

// SetGate is called directly with the gate to open, so this test covers colour, visibility and
// colliders without the choice that ChoiceGate makes first.
TEST_P(GateNumbersColour, SetGateColoursShowsAndArms) {
    gate->questionNumber = GetParam().question;
    gate->SetGate(2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(shown(i));
        EXPECT_EQ(bodyMaterial(i).getColor("_EmissionColor"), GetParam().colour);
        EXPECT_EQ(frameMaterial(i).getColor("_EmissionColor"), GetParam().colour);
    }
    expectOpen(2);
    gate->SetGate(0);  // another question re-arms every gate
    expectOpen(0);

    // initGate hides the bodies and nothing more. The colliders keep the state of the last
    // question until SetGate sets them again.
    gate->initGate();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(shown(i));
    EXPECT_TRUE(gate->GateDefenceFrame[0]->activeSelf()) << "frames and colliders are left as they are";
    expectOpen(0);
}

// Question 1 is red, 2 is blue and 3 is yellow. The yellow is given as byte values divided by 255,
// because colours are stored from 0 to 1.
INSTANTIATE_TEST_SUITE_P(GateQuestions, GateNumbersColour,
                         ::testing::Values(ColourCase{1, {1, 0, 0, 1}}, ColourCase{2, {0, 0, 1, 1}},
                                           ColourCase{3, {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}}));

TEST_F(GateNumbers, SetGateWithAnUnknownQuestionDoesNothing) {
    for (int q : {0, 4, -1}) {
        gate->questionNumber = q;
        gate->SetGate(1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(shown(i));
            // Both colliders of each gate are still enabled, as they were at creation. SetGate
            // leaves without touching anything, which is why expectOpen would be the wrong check
            // here.
            EXPECT_TRUE(missArmed(i));
            EXPECT_TRUE(okArmed(i));
            EXPECT_EQ(bodyMaterial(i).getColor("_EmissionColor"), glm::vec4(0, 0, 0, 1));
        }
    }
}

struct OrderCase {
    const char* name;
    int left, center, right;
    std::array<int, 3> opens;  // for questions 1, 2, 3
};

class GateNumbersDecision : public GateNumbers, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(GateNumbersDecision, OpensTheGateThatAnswers) {
    const OrderCase& c = GetParam();
    // One set of numbers is asked all three questions in turn on the same object, so each round
    // must also undo the colliders of the one before.
    for (int q = 1; q <= 3; ++q) {
        gate->questionNumber = q;
        rt.log().clearKept();
        gate->ChoiceGate(c.left, c.center, c.right);
        const int want = c.opens[static_cast<std::size_t>(q - 1)];
        EXPECT_EQ(open(), want) << "question " << q;
        expectOpen(want);
        EXPECT_EQ(debugLines(rt), std::vector<std::string>{std::to_string(want)});
    }
}

// Question 1 opens the largest number, 2 the smallest and 3 the middle one: 1, 2, 3 gives the
// gates 2, 0, 1. With equal numbers the one further left counts as larger: 4, 4, 9 has its
// smallest in the centre and its middle on the left, hence 2, 1, 0. The Extremes row uses the ends
// of the int range, where comparing by subtraction would overflow.
INSTANTIATE_TEST_SUITE_P(GateTable, GateNumbersDecision,
    ::testing::Values(OrderCase{"LltCltR", 1, 2, 3, {2, 0, 1}}, OrderCase{"LltRltC", 1, 3, 2, {1, 0, 2}},
                      OrderCase{"CltLltR", 2, 1, 3, {2, 1, 0}}, OrderCase{"CltRltL", 3, 1, 2, {0, 1, 2}},
                      OrderCase{"RltLltC", 2, 3, 1, {1, 2, 0}}, OrderCase{"RltCltL", 3, 2, 1, {0, 2, 1}},
                      OrderCase{"LeqCltR", 4, 4, 9, {2, 1, 0}}, OrderCase{"LeqCgtR", 9, 9, 4, {0, 2, 1}},
                      OrderCase{"LeqRltC", 1, 9, 1, {1, 2, 0}}, OrderCase{"LeqRgtC", 9, 1, 9, {0, 1, 2}},
                      OrderCase{"CeqRltL", 9, 4, 4, {0, 2, 1}}, OrderCase{"CeqRgtL", 4, 9, 9, {1, 0, 2}},
                      OrderCase{"Negative", -5, -1, -3, {1, 0, 2}}, OrderCase{"NegativeTie", -7, -7, -8, {0, 2, 1}},
                      OrderCase{"Extremes", -2147483647 - 1, 0, 2147483647, {2, 0, 1}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(GateNumbers, UndecidableNumbersOrQuestionKeepThePreviousGate) {
    gate->questionNumber = 1;
    gate->ChoiceGate(1, 2, 3);
    ASSERT_EQ(open(), 2);
    // Three equal numbers have no order, so nothing is decided and the right gate stays open from
    // the question before.
    gate->ChoiceGate(7, 7, 7);
    EXPECT_EQ(open(), 2);
    expectOpen(2);
    gate->questionNumber = 4;
    // These numbers do have an order, so here it is the unknown question 4 alone that keeps the
    // previous gate.
    gate->ChoiceGate(9, 1, 5);
    EXPECT_EQ(open(), 2);
}

// A seed whose first three draws from [lo, hi) are the given numbers.
std::optional<std::uint64_t> seedFor(int lo, int hi, const std::array<int, 3>& draws) {
    // Searches upwards for the first seed that fits. The three draws are made left to right and
    // stop at the first mismatch. The widest range in the table has 8 values, so about one seed in
    // 512 fits and the limit is far away.
    for (std::uint64_t s = 1; s < 200000; ++s) {
        zo::Random r(s);
        if (r.range(lo, hi) == draws[0] && r.range(lo, hi) == draws[1] && r.range(lo, hi) == draws[2]) return s;
    }
    return std::nullopt;
}

struct DrawCase {
    const char* name;
    // drawn is what the generator returns and shown is what the labels display once a repeat has
    // been moved off. The expected gates follow from the shown numbers.
    std::array<int, 3> drawn, shown;
    std::array<int, 3> opens;  // for questions 1, 2, 3
};

class GateNumbersDraw : public GateNumbers, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(GateNumbersDraw, ARepeatIsMovedOffAndTheAnswerFollows) {
    const DrawCase& c = GetParam();
    // The range is kept as narrow as the wanted numbers allow, so a fitting seed is found quickly.
    // The upper bound is one above the largest, as it is not drawn itself: 5, 5, 6 uses 5 and 7.
    const int lo = std::min({c.drawn[0], c.drawn[1], c.drawn[2]});
    const int hi = std::max({c.drawn[0], c.drawn[1], c.drawn[2]}) + 1;
    const auto seed = seedFor(lo, hi, c.drawn);
    ASSERT_TRUE(seed);
    setField(*gate, "randamRangeMin", lo);
    setField(*gate, "randamRangeMax", hi);
    for (int q = 1; q <= 3; ++q) {
        // Going back to the same seed before each question makes all three see the same draws;
        // otherwise only the first round would get the wanted numbers.
        rt.random().reseed(*seed);
        rt.log().clearKept();
        gate->questionNumber = q;
        gate->MakeQuestion();
        const std::array<std::string, 3> want{std::to_string(c.shown[0]), std::to_string(c.shown[1]),
                                              std::to_string(c.shown[2])};
        EXPECT_EQ(labels(), want);
        const int o = c.opens[static_cast<std::size_t>(q - 1)];
        EXPECT_EQ(open(), o) << "question " << q;
        expectOpen(o);
        // The order of the lines is fixed: the three shown numbers from left to right, then the
        // index of the opened gate.
        EXPECT_EQ(debugLines(rt), (std::vector<std::string>{want[0], want[1], want[2], std::to_string(o)}));
    }
}

// A repeated number goes up by one, and by one more if it then meets the third: 5, 5, 6 becomes 5,
// 7, 6. Centre against left is settled first, by moving the centre. When right repeats left, the
// left one moves; when right repeats centre, the right one does. One pair is settled per question,
// so 4, 4, 4 becomes 4, 5, 4 and keeps two fours.
INSTANTIATE_TEST_SUITE_P(GateTable, GateNumbersDraw,
    ::testing::Values(DrawCase{"CentreRepeatsLeftThenRight", {5, 5, 6}, {5, 7, 6}, {1, 0, 2}},
                      DrawCase{"AllEqual", {4, 4, 4}, {4, 5, 4}, {1, 2, 0}},
                      DrawCase{"RightRepeatsLeft", {3, 8, 3}, {4, 8, 3}, {1, 2, 0}},
                      DrawCase{"RightRepeatsLeftThenCentre", {3, 4, 3}, {5, 4, 3}, {0, 2, 1}},
                      DrawCase{"RightRepeatsCentre", {6, 2, 2}, {6, 2, 3}, {0, 1, 2}},
                      DrawCase{"RightRepeatsCentreThenLeft", {3, 2, 2}, {3, 2, 4}, {2, 1, 0}},
                      DrawCase{"NoRepeat", {2, 9, 7}, {2, 9, 7}, {1, 0, 2}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(GateNumbers, ARangeOfOneValueShowsItTwiceAndOneAbove) {
    setField(*gate, "randamRangeMin", 6);
    setField(*gate, "randamRangeMax", 7);
    gate->questionNumber = 2;
    for (int i = 0; i < 5; ++i) {
        gate->MakeQuestion();
        // Each draw is 6, and just the centre is moved off, to 7, which lies above the range. Left
        // and right stay equal, and the tie for the smallest goes to the right one, so question 2
        // opens gate 2.
        EXPECT_EQ(labels(), (std::array<std::string, 3>{"6", "7", "6"}));
        EXPECT_EQ(open(), 2);
    }
}

TEST_F(GateNumbers, MissingSceneEntriesAreSkipped) {
    // The lists end up with different lengths, one is empty and one has a null entry, so each
    // access has to be checked on its own and not by the length of another list.
    gate->GateDefenceFrame.resize(1);
    gate->OKArea.resize(2);
    gate->Ansertext.clear();
    gate->MissGate[1] = nullptr;
    gate->questionNumber = 1;
    gate->ChoiceGate(1, 2, 3);  // opens the right gate, whose pass area is missing
    EXPECT_EQ(open(), 2);
    EXPECT_TRUE(shown(2));
    EXPECT_FALSE(missArmed(2));
    gate->MakeQuestion();
    // ChoiceGate logged one line, the opened gate. MakeQuestion logs three numbers and the gate
    // even without labels to show them, which makes five.
    EXPECT_EQ(debugLines(rt).size(), 5u);
}

// --- wall-pattern planner ----------------------------------------------------------

class GatePlanner : public ::testing::Test {
protected:
    // Builds the planner together with all it drives: a stage for the speed, three gates, three
    // rows of blocks, walls and their movers. The planner draws its first pattern during the wake,
    // so everything it refers to is wired before that.
    void SetUp() override {
        rt.log().setKeep(1000);
        std::vector<zo::SceneObject*> roots;
        {
            Runtime::BuildScope scope(rt);
            auto* startObj = rt.createObject("Start");
            start = startObj->addComponent<Zo_StartButton>();
            auto* stageObj = rt.createObject("Stage");
            stage = stageObj->addComponent<Zo_StageMove>();
            // A value the planner does not write itself, so a later 0 or 0.22 is proof that it set
            // the speed.
            stage->addspeed = -9.0f;
            auto* gateObj = rt.createObject("GateNumbers");
            gate = gateObj->addComponent<Zo_Qx_Gate>();
            setField(*gate, "randamRangeMin", 1);
            setField(*gate, "randamRangeMax", 20);
            roots = {startObj, stageObj, gateObj};
            for (int i = 0; i < 3; ++i) {
                auto* body = rt.createObject("Gate" + std::to_string(i));
                body->addComponent<zo::MeshRenderer>();
                // Colliders and label are children of the body here, and the body is listed as its
                // own frame too. Hiding a body therefore takes the whole gate away.
                auto* miss = rt.createObject("Miss", body);
                miss->addComponent<zo::BoxCollider>();
                auto* okArea = rt.createObject("OK", body);
                okArea->addComponent<zo::BoxCollider>();
                gate->GateDefence.emplace_back(body);
                gate->GateDefenceFrame.emplace_back(body);
                gate->MissGate.emplace_back(miss);
                gate->OKArea.emplace_back(okArea);
                gate->Ansertext.emplace_back(rt.createObject("Label", body)->addComponent<zo::UiText>());
                roots.push_back(body);
            }
            auto* planObj = rt.createObject("Defence");
            planner = planObj->addComponent<Zo_DefenceMake_Qx_2>();
            roots.push_back(planObj);
            for (auto* row : {&planner->FrontDefence, &planner->CenterDefence, &planner->backDefence})
                for (int i = 0; i < 4; ++i) row->emplace_back(rt.createObject("Block", planObj));
            // Two walls, three movers: only the first two belong to walls.
            for (int j = 0; j < 3; ++j) {
                // The walls are children of the planner and the movers stand on their own. A wall
                // and its mover belong together by index, which leaves mover 2 without a wall.
                if (j < 2) planner->WallDefence.emplace_back(rt.createObject("Wall", planObj));
                auto* moverObj = rt.createObject("Mover");
                auto* m = moverObj->addComponent<Zo_Qx_MoveObj>();
                m->MovingObj = rt.createObject("Carried", moverObj);
                m->nPointNum = 2;
                m->StartBtn = start;
                for (int k = 0; k < 2; ++k) {
                    auto* p = rt.createObject("P", moverObj);
                    p->setPosition({0, 0, 10.0f * static_cast<float>(k)});
                    m->ToMovePos.emplace_back(p);
                }
                setField(*m, "curve", linearFrom0To1());
                movers.push_back(m);
                planner->wallMove.emplace_back(m);
                roots.push_back(moverObj);
            }
            planner->Gate = gate;
            planner->stage = stage;
            planner->DefenfeType = 5;  // a scene value is replaced at creation
            // The upper bounds are not drawn: 4 gives the block indices 0 to 3, matching the four
            // blocks in a row, and 2 gives the two walls. A larger bound than there are objects
            // would point past the lists.
            setField(*planner, "randamRangeMax", 4);
            setField(*planner, "randamRangeMaxWithMoveWall", 2);
        }
        // Copies the generator after building and before waking. From this copy a test can repeat
        // the draws made at creation; taken after the wake, it would already be past them.
        expected = rt.random();
        rt.wake(roots);
        rt.log().clearKept();
    }

    // Indices of the shown objects of a row.
    static std::vector<int> shown(const std::vector<zo::Ref<zo::SceneObject>>& row) {
        // Looks at each object's own flag and not at its parents, and returns the indices in
        // ascending order so that they can be compared with set().
        std::vector<int> out;
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row[i]->activeSelf()) out.push_back(static_cast<int>(i));
        return out;
    }
    static std::vector<int> set(std::initializer_list<int> v) {
        // Sorts and removes doubles, so an expectation can be written from random indices: 3 and 1
        // become 1, 3, and 2 and 2 become a single 2, the case where two draws pick the same
        // block.
        std::set<int> s(v);
        return {s.begin(), s.end()};
    }
    // The first gate stands for all three, as they are shown and hidden together.
    bool gatesShown() const { return gate->GateDefence[0]->activeSelf(); }
    bool wallsHidden() const {
        for (auto& w : planner->WallDefence)
            if (w->activeSelf()) return false;
        return true;
    }
    // What the gate shows: numbers, colour and the opened gate.
    std::tuple<std::string, std::string, std::string, glm::vec4, int> question() const {
        // A snapshot of everything the player sees of a question. Comparing two of them tells
        // whether the question was drawn again.
        return {gate->Ansertext[0]->text, gate->Ansertext[1]->text, gate->Ansertext[2]->text,
                gate->GateDefence[0]->getComponent<zo::MeshRenderer>()->material.getColor("_EmissionColor"),
                field<int>(*gate, "OpenGatenum")};
    }

    Runtime rt{RuntimeOptions{.seed = 42}};
    zo::Random expected;
    Zo_StartButton* start = nullptr;
    Zo_StageMove* stage = nullptr;
    Zo_Qx_Gate* gate = nullptr;
    Zo_DefenceMake_Qx_2* planner = nullptr;
    std::vector<Zo_Qx_MoveObj*> movers;
};

TEST_F(GatePlanner, CreationDrawsFrontCentreBackWallAndHidesTheWalls) {
    EXPECT_EQ(planner->DefenfeType, 0);
    EXPECT_FLOAT_EQ(field<float>(*planner, "slowspeed"), 0.22f);
    EXPECT_FALSE(field<bool>(*planner, "bGateMake"));
    // The order of these declarations is the order of the draws: front, centre, back, wall.
    // Swapping two of them would compare the wrong numbers even if the planner is right.
    const int f = expected.range(0, 4), c = expected.range(0, 4), b = expected.range(0, 4), w = expected.range(0, 2);
    EXPECT_EQ(field<int>(*planner, "randomF"), f);
    EXPECT_EQ(field<int>(*planner, "randomC"), c);
    EXPECT_EQ(field<int>(*planner, "randomB"), b);
    EXPECT_EQ(field<int>(*planner, "randomWall"), w);
    EXPECT_TRUE(wallsHidden());
    // After the four draws both streams agree, so creation draws nothing beyond them. An extra
    // draw would shift all later random numbers of a run.
    EXPECT_TRUE(sameState(expected, rt.random()));
}

TEST_F(GatePlanner, ObstaclePatternsShowOneOrTwoPerRow) {
    // The list comes back to 0 at the end, so the second blocks that states 1 and 2 showed have to
    // be hidden again.
    for (int state : {0, 1, 2, 0}) {
        planner->ChangeDefence(state);
        // Read after ChangeDefence, which draws new numbers, and before the frame that shows the
        // blocks they select.
        const int f = field<int>(*planner, "randomF"), c = field<int>(*planner, "randomC"),
                  b = field<int>(*planner, "randomB");
        // The walls are shown by hand first, so finding them hidden afterwards means that this
        // frame hid them.
        for (auto& w : planner->WallDefence) w->setActive(true);
        rt.frame(kDt);
        if (state == 0) {
            EXPECT_EQ(shown(planner->FrontDefence), set({f}));
            EXPECT_EQ(shown(planner->CenterDefence), set({c}));
        } else {
            // States 1 and 2 give the same picture: front and centre take two draws each and the
            // back row one. Where the two draws are equal, the row shows a single block.
            EXPECT_EQ(shown(planner->FrontDefence), set({f, c}));
            EXPECT_EQ(shown(planner->CenterDefence), set({b, c}));
        }
        EXPECT_EQ(shown(planner->backDefence), set({b}));
        EXPECT_TRUE(wallsHidden());
        EXPECT_EQ(stage->addspeed, 0.0f);
        EXPECT_FALSE(gatesShown());
    }
}

TEST_F(GatePlanner, GateStatesAskTheirQuestionOnceAndSlowTheStage) {
    for (int state : {4, 5, 6}) {
        planner->ChangeDefence(state);
        rt.frame(kDt);
        // The gate states map onto the questions by subtracting 3: 4 asks for the largest, 5 for
        // the smallest, 6 for the middle number.
        EXPECT_EQ(gate->questionNumber, state - 3);
        EXPECT_FLOAT_EQ(stage->addspeed, 0.22f);
        EXPECT_TRUE(gatesShown());
        EXPECT_TRUE(field<bool>(*planner, "bGateMake"));
        for (auto* row : {&planner->FrontDefence, &planner->CenterDefence, &planner->backDefence})
            EXPECT_TRUE(shown(*row).empty());
        EXPECT_TRUE(wallsHidden());
    }
}

TEST_F(GatePlanner, StateThreeAsksOnlyQuestionsOneToThree) {
    std::set<int> seen;
    // State 3 draws its question at random. With 300 rounds, missing one of three is practically
    // impossible, and the fixed seed gives the same result on each run. The frame is needed
    // because the question is asked in the update, not in ChangeDefence.
    for (int i = 0; i < 300; ++i) {
        planner->ChangeDefence(3);
        rt.frame(kDt);
        seen.insert(gate->questionNumber);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
}

TEST_F(GatePlanner, StayingInAGateStateRedrawsNothing) {
    planner->ChangeDefence(3);
    rt.frame(kDt);
    const auto asked = question();
    // The copy is taken after the question was asked, so any draw during the 60 idle frames would
    // make the streams differ.
    const zo::Random after = rt.random();
    stage->addspeed = 0.5f;  // someone else's write is not undone either
    frames(rt, 60);
    EXPECT_EQ(question(), asked);
    EXPECT_TRUE(sameState(after, rt.random()));
    EXPECT_FLOAT_EQ(stage->addspeed, 0.5f);
    EXPECT_EQ(debugLines(rt).size(), 4u) << "one question: three numbers and the gate";
}

TEST_F(GatePlanner, ChangingBetweenGateStatesAsksAgainWithTheGatesStillUp) {
    planner->ChangeDefence(4);
    rt.frame(kDt);
    planner->ChangeDefence(5);
    // ChangeDefence does not hide the gates by itself. They stay up until the next frame decides
    // what the new state shows.
    EXPECT_TRUE(gatesShown());
    rt.frame(kDt);
    EXPECT_EQ(gate->questionNumber, 2);
    // Two questions were asked at four lines each, so the second state did ask again although
    // gates were already showing.
    EXPECT_EQ(debugLines(rt).size(), 8u);
    EXPECT_EQ(gate->GateDefence[0]->getComponent<zo::MeshRenderer>()->material.getColor("_EmissionColor"),
              glm::vec4(0, 0, 1, 1));
}

TEST_F(GatePlanner, BackToAnObstaclePatternTheGatesGoAndTheStageSpeedsUp) {
    planner->ChangeDefence(6);
    rt.frame(kDt);
    ASSERT_TRUE(gatesShown());
    // The way back takes a frame as well: hiding the gates, clearing the slow speed and showing
    // the blocks all belong to the update of the new state.
    planner->ChangeDefence(1);
    rt.frame(kDt);
    EXPECT_FALSE(gatesShown());
    EXPECT_EQ(stage->addspeed, 0.0f);
    EXPECT_FALSE(shown(planner->backDefence).empty());
}

TEST_F(GatePlanner, UnknownStatesIdleUntilAKnownOne) {
    // Lets pattern 0 take effect first, so that no work is left over which could be mistaken for
    // that of an unknown state.
    rt.frame(kDt);
    for (int state : {7, -1}) {
        planner->ChangeDefence(state);
        // A speed and a visible block that the planner did not choose act as markers. If they
        // survive ten frames, the planner wrote neither.
        stage->addspeed = 0.3f;
        planner->FrontDefence[3]->setActive(true);
        frames(rt, 10);
        EXPECT_FLOAT_EQ(stage->addspeed, 0.3f) << state;
        EXPECT_TRUE(planner->FrontDefence[3]->activeSelf()) << state;
        planner->FrontDefence[3]->setActive(false);
    }
    planner->ChangeDefence(0);
    rt.frame(kDt);
    EXPECT_EQ(shown(planner->FrontDefence), set({field<int>(*planner, "randomF")}));
    EXPECT_EQ(stage->addspeed, 0.0f);
}

TEST_F(GatePlanner, ChangeDefenceSendsTheWallsMoversBackAndDrawsAgain) {
    start->bMoveStart = true;
    frames(rt, 8);
    // All three movers must have left z = 0, or the checks for going back to it would pass without
    // anything having happened.
    for (auto* m : movers) ASSERT_GT(m->MovingObj->position().z, 0.0f);
    // Copied right before the change, so the numbers drawn by ChangeDefence can be repeated below
    // in the same order as at creation.
    zo::Random draws = rt.random();
    planner->ChangeDefence(2);
    // No frame has run since the change, so the movers were sent back within ChangeDefence itself.
    EXPECT_EQ(movers[0]->MovingObj->position().z, 0.0f);
    EXPECT_EQ(movers[1]->MovingObj->position().z, 0.0f);
    EXPECT_GT(movers[2]->MovingObj->position().z, 0.0f) << "a mover without a wall keeps going";
    EXPECT_EQ(field<int>(*planner, "randomF"), draws.range(0, 4));
    EXPECT_EQ(field<int>(*planner, "randomC"), draws.range(0, 4));
    EXPECT_EQ(field<int>(*planner, "randomB"), draws.range(0, 4));
    EXPECT_EQ(field<int>(*planner, "randomWall"), draws.range(0, 2));
    EXPECT_TRUE(sameState(draws, rt.random()));
}

TEST(GatePlannerBare, WithoutGateOrStageStillDrawsTheQuestion) {
    Runtime rt(RuntimeOptions{.seed = 3});
    auto* planner = rt.createObject("Defence")->addComponent<Zo_DefenceMake_Qx_2>();
    planner->ChangeDefence(3);
    // Taken after ChangeDefence, so its own draws are already behind. What remains for the next
    // frame is the one draw for the question, 1 to 3.
    zo::Random draws = rt.random();
    draws.range(1, 4);
    rt.frame(kDt);
    EXPECT_TRUE(sameState(draws, rt.random())) << "replays stay in step";
    planner->ChangeDefence(0);
    // With empty rows and no walls there is nothing to show, and an obstacle pattern has to cope
    // with that too.
    frames(rt, 3);
}

// --- the gate scene --------------------------------------------------------------

zo::app::Options gateOptions(std::uint64_t seed, const std::string& data) {
    zo::app::Options o;
    o.headless = true;
    o.scene = "Gate";
    o.assets = ZO_ASSETS;
    o.seed = seed;
    o.offline = true;
    o.dataDir = (std::filesystem::temp_directory_path() / data).string();
    // Removes a folder left by an earlier run, so the game starts without saved data and a result
    // does not depend on what ran before.
    std::filesystem::remove_all(o.dataDir);
    return o;
}

struct Played {
    std::map<std::string, std::string> report;
    std::vector<std::vector<int>> states;  // per scene load: the pattern states, each time it changed
    std::set<int> questions;       // questions asked
    // Counted by playGate from the scene itself, not by the pilot, which gives the pilot's own
    // count something to be compared with.
    int okEffects = 0;             // times the success effect started
    std::size_t maxObjects = 0;
};

// Plays the gate scene for a fixed number of frames with the pilot at the controls and records
// what can be seen from outside. Setup failures use EXPECT and an early return, because ASSERT
// needs a function returning void; the caller then gets an empty record.
Played playGate(std::uint64_t seed, bool careless, int frameCount, const std::string& data) {
    const auto o = gateOptions(seed, data);
    std::string error;
    auto s = zo::app::Session::open(o, nullptr, &error);
    Played p;
    EXPECT_TRUE(s) << error;
    if (!s) return p;
    auto pilot = zo::app::makeGatePilot(s->runtime(), careless);
    EXPECT_TRUE(pilot);
    if (!pilot) return p;
    bool okPlaying = false;
    zo::app::NoFrontEnd headless;
    zo::app::Loop loop(*s, headless, std::nullopt);
    // The pilot acts before the game frame, so its button presses count in that same frame. The
    // hook holds a reference to pilot, which is declared before the loop and so outlives it.
    loop.setInputHook([&](zo::engine::InputState&, std::uint64_t) { pilot->beforeFrame(s->runtime()); });
    for (int f = 0; f < frameCount; ++f) {
        loop.frame();
        // Looked up anew each frame, because play again reloads the scene and a pointer from
        // before would refer to an object that is gone.
        if (zo::SceneObject* fx = s->runtime().findPath("Playercore/OKEffect")) {
            const bool playing = fx->getComponent<zo::ParticleEmitter>()->isPlaying();
            // Adds one only when the effect changes from not playing to playing, so an effect that
            // lasts many frames counts once.
            p.okEffects += playing && !okPlaying;
            okPlaying = playing;
        }
        // A new list is opened when the number of scene loads has moved on. Without it the last
        // state of one play and the first of the next would be taken for a change within a single
        // play.
        if (p.states.size() != s->runtime().sceneLoads()) p.states.emplace_back();
        for (auto& obj : s->runtime().objects()) {
            if (auto* d = obj->getComponent<Zo_DefenceMake_Qx_2>()) {
                auto& seq = p.states.back();
                // A state is stored only when it differs from the last one, which turns thousands
                // of frames into a short list of changes.
                if (seq.empty() || seq.back() != d->DefenfeType) seq.push_back(d->DefenfeType);
                // A question is up once the gates show.
                if (d->Gate && d->DefenfeType >= 3 && !d->Gate->GateDefence.empty() && d->Gate->GateDefence[0] &&
                    d->Gate->GateDefence[0]->activeSelf())
                    p.questions.insert(d->Gate->questionNumber);
                break;
            }
        }
        p.maxObjects = std::max(p.maxObjects, s->runtime().liveObjectCount());
    }
    // The report is fetched while the session is still open; closing and removing the data come
    // last.
    pilot->report(p.report);
    EXPECT_EQ(s->stats().errors, 0u);
    s->close();
    std::filesystem::remove_all(o.dataDir);
    return p;
}

int num(const std::map<std::string, std::string>& r, const std::string& key) {
    auto it = r.find(key);
    // A missing key gives -1 and not 0, so a renamed entry in the report fails a check for zero as
    // well as one for a minimum.
    return it == r.end() ? -1 : std::stoi(it->second);
}

TEST(GateScene, LoadsAndHasALaneRunner) {
    Runtime rt(RuntimeOptions{.seed = 1, .assets = ZO_ASSETS});
    // loadSceneNow returns an error text if it fails, so an empty optional means success.
    ASSERT_EQ(rt.loadSceneNow("Gate"), std::nullopt);
    EXPECT_TRUE(zo::app::makeGatePilot(rt, false));
    ASSERT_EQ(rt.loadSceneNow("Main"), std::nullopt);
    EXPECT_FALSE(zo::app::makeGatePilot(rt, false)) << "the belt game has no lane runner";
}

// A gate scene whose runner lost its lane positions: the pilot is refused
// with the reason, and one already flying into such a scene waits, unharmed.
TEST(GateScene, RunnerWithoutLanesIsRefusedAndNeverCrashesThePilot) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folders.
    const auto dir = std::filesystem::temp_directory_path() / ("zo-nolanes-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::copy(ZO_ASSETS, dir, std::filesystem::copy_options::recursive);
    std::ifstream in(dir / "scenes" / "Gate.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto from = text.find("\"ToMovePos\"");
    ASSERT_NE(from, std::string::npos);
    // Replaces the text from the key up to and including the first closing bracket. The new list
    // has a null and one real object, so one usable lane is left, which is the number the message
    // has to give. Only the first ToMovePos in the scene is changed.
    text.replace(from, text.find(']', from) + 1 - from, "\"ToMovePos\": [null, \"Playercore\"]");
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before the scene is loaded.
    std::ofstream(dir / "scenes" / "NoLanes.json") << text;

    Runtime rt(RuntimeOptions{.seed = 1, .assets = dir});
    ASSERT_EQ(rt.loadSceneNow("NoLanes"), std::nullopt);
    std::string why;
    EXPECT_FALSE(zo::app::makeGatePilot(rt, false, &why));
    EXPECT_NE(why.find("three lane positions"), std::string::npos) << why;
    EXPECT_NE(why.find("the scene gives 1"), std::string::npos) << why;

    // A pilot cannot be made for the broken scene, so it is made in the good one, flies for 120
    // frames, two seconds, and then has the scene changed beneath it.
    ASSERT_EQ(rt.loadSceneNow("Gate"), std::nullopt);
    auto pilot = zo::app::makeGatePilot(rt, false);
    ASSERT_TRUE(pilot);
    for (int f = 0; f < 120; ++f) {
        pilot->beforeFrame(rt);
        rt.frame(1.0f / 60.0f);
    }
    ASSERT_EQ(rt.loadSceneNow("NoLanes"), std::nullopt);
    for (int f = 0; f < 120; ++f) {
        pilot->beforeFrame(rt);
        rt.frame(1.0f / 60.0f);
    }
    std::map<std::string, std::string> report;
    pilot->report(report);
    EXPECT_EQ(report["hops"], "0") << "no lanes, no hops";
    std::filesystem::remove_all(dir);
}

TEST(GateScene, MainButtonGoesBackToTheBeltGame) {
    Runtime rt(RuntimeOptions{.seed = 1, .assets = ZO_ASSETS});
    ASSERT_EQ(rt.loadSceneNow("Gate"), std::nullopt);
    rt.frame(1.0f / 60.0f);
    zo::SceneObject* b = rt.findPath("Canvas/MainButton");
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->getComponent<zo::UiButton>()->click());
    // The click only asks for the other scene; the change is made during the next frame, which is
    // why the name is checked after it.
    rt.frame(1.0f / 60.0f);
    EXPECT_EQ(rt.activeSceneName(), "Main");
}

TEST(GateScene, LaneButtonsHopAndLettingGoReturnsToTheMiddle) {
    Runtime rt(RuntimeOptions{.seed = 1, .assets = ZO_ASSETS});
    ASSERT_EQ(rt.loadSceneNow("Gate"), std::nullopt);
    auto button = [&](const char* path) { return rt.findPath(path)->getComponent<zo::UiButton>(); };
    zo::SceneObject* runner = rt.find("Playercore");
    // The run has to be started first, as hops stand still without the run flag.
    ASSERT_TRUE(button("Canvas/StartButton")->click());
    const float mid = runner->position().x;
    button("Canvas/LeftButton")->press();
    // Thirty frames are half a second, enough for a hop in this scene. That matters for the
    // release that follows: during a hop its request for the middle lane would be ignored.
    frames(rt, 30, 1.0f / 60.0f);
    EXPECT_LT(runner->position().x, mid - 2.0f);
    button("Canvas/LeftButton")->release();
    frames(rt, 30, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(runner->position().x, mid);
    // Here that same rule works the other way: press and release follow at once, the release finds
    // the hop still going and is dropped, so a tap leaves the runner on the right lane.
    button("Canvas/RightButton")->click();  // a tap: the release comes during the hop
    frames(rt, 30, 1.0f / 60.0f);
    EXPECT_GT(runner->position().x, mid + 2.0f);
    button("Canvas/CenterButton")->click();
    frames(rt, 30, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(runner->position().x, mid);
}

TEST(GateScene, NothingChangesUntilTheRunStarts) {
    Runtime rt(RuntimeOptions{.seed = 1, .assets = ZO_ASSETS});
    ASSERT_EQ(rt.loadSceneNow("Gate"), std::nullopt);
    // Half a minute of game time, far more than a pattern change would need in a running game, and
    // still the state must be the first one.
    frames(rt, 60 * 30, 1.0f / 60.0f);
    zo::SceneObject* d = rt.find("Defence");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->getComponent<Zo_DefenceMake_Qx_2>()->DefenfeType, 0);
}

TEST(GateScene, TenMinutesOfAutopilotPassNearlyEveryGate) {
    // Ten minutes at 60 frames a second are 36000 frames.
    const Played a = playGate(11, false, 60 * 600, "zo-gate-a");
    const auto& r = a.report;
    const int met = num(r, "gates met");
    EXPECT_GE(met, 30);
    // The share is compared in whole numbers without dividing: with 30 gates met, 30 x 95 = 2850,
    // so at least 29 must have been passed.
    EXPECT_GE(num(r, "gates passed") * 100, met * 95) << "passed " << r.at("gates passed") << " of " << met;
    // Each gate met is counted either as passed or as missed, so the two add up with nothing left
    // open or counted twice.
    EXPECT_EQ(num(r, "gates passed") + num(r, "gates missed"), met);
    for (const char* colour : {"red", "blue", "yellow"}) {
        EXPECT_GE(num(r, std::string("gates met ") + colour), 3) << colour;
        EXPECT_EQ(num(r, std::string("gates passed ") + colour) + num(r, std::string("gates missed ") + colour),
                  num(r, std::string("gates met ") + colour));
    }
    EXPECT_GT(num(r, "hops"), met);
    EXPECT_EQ(a.okEffects, num(r, "gates passed")) << "every pass goes through the open gate's pass area";
    // The run alternates obstacle patterns and questions of every colour.
    std::size_t changes = 0;
    for (const auto& seq : a.states) {
        ASSERT_FALSE(seq.empty());
        EXPECT_EQ(seq.front(), 0) << "every play starts with an obstacle pattern";
        // The two comparisons give true for a gate state and false for an obstacle pattern, and
        // neighbours must differ: 0, 4, 1 is accepted, 0, 1 is not.
        for (std::size_t i = 1; i < seq.size(); ++i, ++changes)
            EXPECT_NE(seq[i] >= 3, seq[i - 1] >= 3) << "change " << i;
    }
    EXPECT_GT(changes, 40u);
    EXPECT_EQ(a.questions, (std::set<int>{1, 2, 3}));
    // An upper limit on live objects over the whole time. Objects that are created and not removed
    // would pile up in ten minutes and break it.
    EXPECT_LT(a.maxObjects, 400u);

    // The whole game is played a second time with the same seed and a data folder of its own.
    // Comparing the complete reports catches any result that depends on something other than the
    // seed.
    const Played b = playGate(11, false, 60 * 600, "zo-gate-b");
    EXPECT_EQ(a.report, b.report) << "the same seed gives the same game";
}

TEST(GateScene, CarelessRunnerMeetsClosedGatesAndBlocks) {
    const Played p = playGate(12, true, 60 * 300, "zo-gate-c");
    const auto& r = p.report;
    // The careless pilot presses no lane button, so the runner stays in the middle and passes a
    // gate only when the centre one is the answer.
    EXPECT_EQ(num(r, "hops"), 0);
    EXPECT_GE(num(r, "gates met"), 10);
    EXPECT_GE(num(r, "gates missed"), 3) << "standing still in the middle misses most gates";
    EXPECT_GE(num(r, "hits taken"), 3);
    EXPECT_GE(num(r, "game overs"), 1);
    // A second play means that the game over screen was left through play again, so this run
    // covers the reload as well.
    EXPECT_GE(num(r, "plays"), 2) << "play again reloads the gate scene";
}

}  // namespace
