// PlayerHealthTest.cpp - the player's slide, trigger box and pickups, and the
// health component: damage and cool-down, the super counter, Fever mode and
// the game-over bursts. Contacts are delivered by calling onTriggerEnter.
#include "core/Zo_CountScore.h"
#include "core/Zo_Qx_ScoreView.h"
#include "core/Zo_StageMove.h"
#include "core/Zo_StartButton.h"
#include "engine/Runtime.h"
#include "engine/physics/Records.h"
#include "hazards/Zo_DefenceMake.h"
#include "hazards/Zo_Qx_OwnNumber.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Ui.h"
#include "platform/Visuals.h"
#include "player/Zo_HP.h"
#include "player/Zo_H_Player.h"
#include "support/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using zo::engine::Runtime;
using zo::engine::RuntimeOptions;

namespace {

// Sets both the planner's point count and the number of draws the tests replay. With 10 points, a
// plan is expected to hold 9 entries.
constexpr int kDropPoints = 10;
// Sixteen frames add up to exactly 1 s, so a test can stop one frame short of a time limit and
// then land on it: 15 frames give 0.9375 s, 16 give 1.0 s.
constexpr float kDt = 0.0625f;  // exact in binary, below the frame-time clamp

using test_support::debugLines;

// Objects already marked for destruction are skipped, because they can still be in the runtime's
// list. A source object that shares its name with its copies is counted too, so callers looking
// for copies subtract one.
int countNamed(Runtime& rt, const std::string& name) {
    int n = 0;
    for (const auto& o : rt.objects())
        if (o->name() == name && !o->destroying()) ++n;
    return n;
}

// What the planner draws for one Fever plan over kDropPoints points.
void superPlanDraws(zo::Random& r) {
    // The result is dropped because only the advance of the generator matters. Leaving this call
    // out would shift each later draw and break the comparison with the runtime's generator.
    r.range(kDropPoints - 1, kDropPoints);
    // The upper argument runs from 10 down to 2, which makes nine calls, one for each entry the
    // tests expect in the plan. The order and the arguments must match the planner's own draws.
    for (int left = kDropPoints; left > 1; --left) r.range(0, left);
}

// The next raw draws of both generators agree: they are in the same state.
bool sameState(zo::Random a, zo::Random b) {
    // Both generators are taken by value, so the comparison advances copies and leaves the
    // caller's state alone. Several draws are compared because a single one could agree by chance.
    for (int i = 0; i < 4; ++i)
        if (a.next() != b.next()) return false;
    return true;
}

// A scene with the health component, its views and effects, the run flag and
// a planner whose own drop step is switched off (only the calls from health
// reach it).
class HealthWorld : public ::testing::Test {
protected:
    // References and settings are filled in inside the build scope and the objects are woken
    // afterwards, so the creation step already sees them. The starting HP depends on this: it is 1
    // by default and 2 with absResult, although bAbsResult is set after the component is added.
    void build(bool absResult = false) {
        rt.log().setKeep(1000);
        std::vector<zo::SceneObject*> roots;
        {
            Runtime::BuildScope scope(rt);
            auto* startObj = rt.createObject("Start");
            start = startObj->addComponent<Zo_StartButton>();
            // The name matters: no reference to this emitter is handed to the health component,
            // which finds the object called "HitEffect" itself.
            auto* hitObj = rt.createObject("HitEffect");
            hitEffect = hitObj->addComponent<zo::ParticleEmitter>();
            // A looping emitter does not run out by itself, so when a test sees it stopped, the
            // health component stopped it.
            hitEffect->loop = true;
            auto* lifeObj = rt.createObject("Life");
            life = lifeObj->addComponent<zo::UiImage>();
            auto* labelObj = rt.createObject("SuperText");
            label = labelObj->addComponent<zo::TextLabel>();
            gameOver = rt.createObject("GameOverView");
            point = rt.createObject("p_point");
            // Three different non-zero coordinates, so a burst left at the origin or with swapped
            // axes would show up in the game-over test.
            point->setPosition({1.0f, 2.0f, 3.0f});
            auto* burstObj = rt.createObject("Burst");
            burst = burstObj->addComponent<zo::ParticleEmitter>();
            auto* feverObj = rt.createObject("FeverEffect");
            fever = feverObj->addComponent<zo::ParticleEmitter>();
            fever->loop = true;
            auto* planObj = rt.createObject("Planner");
            planner = planObj->addComponent<Zo_DefenceMake>();
            // The points are children of the planner object, which is why they do not appear in
            // the list of roots.
            for (int i = 0; i < kDropPoints; ++i)
                planner->DropPoint.emplace_back(rt.createObject("Drop" + std::to_string(i), planObj));

            player = rt.createObject("Playercore");
            player->setTag("Player");
            hp = player->addComponent<Zo_HP>();
            hp->Life = life;
            hp->timeOut = 1.0f;
            hp->start = start;
            hp->p_point = point;
            hp->destoryPartical = burst;
            hp->GameOverView = gameOver;
            hp->SuperText = label;
            hp->Effect = fever;
            hp->def = planner;
            hp->bAbsResult = absResult;
            roots = {startObj, hitObj, lifeObj, labelObj, gameOver, point, burstObj, feverObj, planObj, player};
        }
        rt.wake(roots);
        // The planner shares the runtime's random generator. A drop step of its own could add
        // draws between those the Fever test predicts.
        planner->setEnabled(false);
    }

    // An object touching the player, as the physics step would report it.
    zo::SceneObject* touch(const std::string& tag, const std::string& name = "Thing") {
        // The contact is handled inside this call, so its effects on health, counter and log can
        // be checked at once. Effects of the per-frame step need a frame first. Check destroying()
        // on the returned object before running another frame.
        auto* o = rt.createObject(name);
        o->setTag(tag);
        hp->onTriggerEnter(*o->addComponent<zo::BoxCollider>());
        return o;
    }
    zo::SceneObject* numberItem(int value, const std::string& name = "Number") {
        auto* o = rt.createObject(name);
        o->setTag("PlusItem");
        // The value has to be in place before the contact is delivered, because the counter
        // changes during that call.
        o->addComponent<Zo_Qx_OwnNumber>()->nThisnumber = value;
        hp->onTriggerEnter(*o->addComponent<zo::BoxCollider>());
        return o;
    }
    void frames(int n, float dt = kDt) { test_support::frames(rt, n, dt); }

    // A fixed seed makes each run draw the same sequence. Tests copy this generator to predict the
    // values the components will draw.
    Runtime rt{RuntimeOptions{.seed = 42}};
    Zo_StartButton* start = nullptr;
    zo::ParticleEmitter* hitEffect = nullptr;
    zo::UiImage* life = nullptr;
    zo::TextLabel* label = nullptr;
    zo::SceneObject* gameOver = nullptr;
    zo::SceneObject* point = nullptr;
    zo::ParticleEmitter* burst = nullptr;
    zo::ParticleEmitter* fever = nullptr;
    Zo_DefenceMake* planner = nullptr;
    zo::SceneObject* player = nullptr;
    Zo_HP* hp = nullptr;
};

// --- creation, damage and the life bar --------------------------------------

TEST_F(HealthWorld, CreationSetsTheRunState) {
    build();
    EXPECT_EQ(hp->HP, 1);
    EXPECT_EQ(hp->nSuperMode, 1);
    EXPECT_FALSE(hp->bSuperMode);
    EXPECT_FALSE(hp->bSuperModeFinish);
    EXPECT_FALSE(hp->bGameOver);
    EXPECT_EQ(label->text, "1");
    EXPECT_FALSE(gameOver->activeSelf());
    // build() does not assign this reference, so a match proves the lookup by name.
    EXPECT_EQ(hp->hitefffect.get(), hitEffect);
}

TEST_F(HealthWorld, OneHitEndsARunOfOnePoint) {
    build(/*absResult=*/false);
    start->bMoveStart = true;
    touch("Defence");
    EXPECT_EQ(hp->HP, 0);
    EXPECT_FALSE(hp->bGameOver);  // seen by the next health step
    frames(1);
    EXPECT_TRUE(hp->bGameOver);
    EXPECT_FALSE(start->bMoveStart);
    EXPECT_TRUE(gameOver->activeSelf());
    EXPECT_FLOAT_EQ(life->fillAmount, 0.0f);
}

TEST_F(HealthWorld, TwoPointsSurviveOneHit) {
    build(/*absResult=*/true);
    start->bMoveStart = true;
    EXPECT_EQ(hp->HP, 2);
    touch("Defencebig");
    frames(1);
    EXPECT_EQ(hp->HP, 1);
    EXPECT_FALSE(hp->bGameOver);
    EXPECT_TRUE(start->bMoveStart);
    EXPECT_FLOAT_EQ(life->fillAmount, 0.33f);
}

// The run flag is left unset here, so the cool-down is shown to pass without the run. The limit is
// inclusive: with timeOut at 1 s, a hit after 15 frames is ignored and one after 16 frames counts.
TEST_F(HealthWorld, CoolDownIgnoresHitsAndRunsWhileStopped) {
    build(/*absResult=*/true);
    hp->HP = 3;
    // All four obstacle tags arrive in the same frame. The first takes HP from 3 to 2 and starts
    // the cool-down, which swallows the other three.
    for (const char* tag : {"Defence", "Defenceball", "Defencespike", "Defencebig"}) touch(tag);
    EXPECT_EQ(hp->HP, 2);

    frames(15);  // 0.9375 s of the 1 s cool-down, run stopped
    touch("Defenceball");
    EXPECT_EQ(hp->HP, 2);
    frames(1);  // 1.0 s: over
    touch("Defencespike");
    EXPECT_EQ(hp->HP, 1);
}

TEST_F(HealthWorld, LifeBarFollowsHealth) {
    build();
    // Each point is worth 0.33 of the bar, so three points fill it to 0.99 and not to 1. Negative
    // health gives an empty bar instead of a negative fill.
    const std::vector<std::pair<int, float>> cases = {{3, 0.99f}, {2, 0.66f}, {1, 0.33f}, {0, 0.0f}, {-2, 0.0f}};
    for (auto [points, fill] : cases) {
        hp->HP = points;
        frames(1);
        EXPECT_FLOAT_EQ(life->fillAmount, fill) << "HP " << points;
    }
}

TEST_F(HealthWorld, OtherTagsDoNothing) {
    build(/*absResult=*/true);
    // "Boost" and "HPItem" are handled by the player component, so health must leave them alone.
    // The lower-case "defence" shows that tags are matched by exact case.
    for (const char* tag : {"Player", "Destroy", "Boost", "HPItem", "defence", ""}) touch(tag);
    EXPECT_EQ(hp->HP, 2);
    EXPECT_EQ(hp->nSuperMode, 1);
    EXPECT_FALSE(hitEffect->isPlaying());
}

// --- the super counter and Fever mode ---------------------------------------

struct CounterCase {
    // The values touched one after another before any frame runs, then the expected counter and
    // Fever flag. The counter starts at 1, so items {9} give 10.
    std::vector<int> items;
    int counter;
    bool fever;
};

class HealthCounter : public HealthWorld, public ::testing::WithParamInterface<CounterCase> {};

// The counter changes at the contact, but the test for Fever runs in the frame step. What counts
// is therefore the total when the frame begins, not the values passed on the way.
TEST_P(HealthCounter, NumberItemsFeedTheCounter) {
    build();
    start->bMoveStart = true;
    int n = 0;
    for (int v : GetParam().items) {
        auto* item = numberItem(v, "Number" + std::to_string(n++));
        EXPECT_TRUE(item->destroying());
    }
    EXPECT_EQ(hp->nSuperMode, GetParam().counter);
    frames(1);
    EXPECT_EQ(hp->bSuperMode, GetParam().fever);
    EXPECT_EQ(label->text, std::to_string(GetParam().counter));  // Fever shows from the next step
    EXPECT_FALSE(fever->isPlaying());
}

// {-9, -2} gives 1 - 9 - 2 = -10, which starts Fever just as +10 does. {-1} gives 0, which does
// not. {9, 1} passes through 10 but stands at 11 when the frame runs, so it starts nothing.
INSTANTIATE_TEST_SUITE_P(Items, HealthCounter,
                         ::testing::Values(CounterCase{{9}, 10, true}, CounterCase{{-9, -2}, -10, true},
                                           CounterCase{{9, 9, 1}, 20, true}, CounterCase{{4}, 5, false},
                                           CounterCase{{-1}, 0, false}, CounterCase{{9, 1}, 11, false}));

TEST_F(HealthWorld, NumberItemLogsAndPlaysThePickupEffect) {
    build();
    numberItem(3, "Number(Clone)");
    // One contact writes two lines: a fixed word, then the touched object's name exactly as it is,
    // "(Clone)" included.
    EXPECT_EQ(debugLines(rt), (std::vector<std::string>{"hit", "Number(Clone)"}));
    EXPECT_TRUE(hitEffect->isPlaying());
    // The run is stopped throughout, so the half-second effect timer does not depend on the run
    // flag.
    frames(7);  // 0.4375 s
    EXPECT_TRUE(hitEffect->isPlaying());
    frames(1);  // 0.5 s: stopped
    EXPECT_FALSE(hitEffect->isPlaying());
}

// The collider sits on a child while the number and the body are on the parent. Health must reach
// the parent for the value, giving 1 + 9 = 10, and remove that parent, yet it logs the name of the
// touched child.
TEST_F(HealthWorld, ItemOnAChildColliderIsRemovedWhole) {
    build();
    auto* item = rt.createObject("Item");
    item->setTag("PlusItem");
    item->addComponent<zo::RigidBody>();
    item->addComponent<Zo_Qx_OwnNumber>()->nThisnumber = 9;
    auto* part = rt.createObject("Shape", item);
    part->setTag("PlusItem");
    hp->onTriggerEnter(*part->addComponent<zo::BoxCollider>());
    EXPECT_EQ(hp->nSuperMode, 10);
    EXPECT_TRUE(item->destroying());
    EXPECT_EQ(debugLines(rt), (std::vector<std::string>{"hit", "Shape"}));
}

// The first frame only raises the Fever flag, and the timer starts with the next. From there 1 +
// 79 frames make 5 s, the 40 stopped frames add nothing, 159 more reach 14.9375 s, and the 240th
// counted frame ends Fever at 15 s.
TEST_F(HealthWorld, FeverRunsFifteenSecondsOfRunningTime) {
    build();
    start->bMoveStart = true;
    numberItem(9);
    frames(1);
    ASSERT_TRUE(hp->bSuperMode);

    // A Fever frame: counter 0, effect, label, one Fever plan and no other draw.
    zo::Random expected = rt.random();
    // Advances a copy of the generator by one plan. If the Fever frame drew more or less than
    // that, the state comparison below would fail.
    superPlanDraws(expected);
    frames(1);
    EXPECT_EQ(hp->nSuperMode, 0);
    EXPECT_EQ(label->text, "Fever!");
    EXPECT_TRUE(fever->isPlaying());
    EXPECT_EQ(planner->DropListToNum.size(), static_cast<std::size_t>(kDropPoints - 1));
    EXPECT_TRUE(sameState(expected, rt.random()));

    frames(79);  // 5 s of Fever so far
    start->bMoveStart = false;
    // A copy, not a reference, so that a plan made during the stopped frames would differ from it.
    const std::vector<int> plan = planner->DropListToNum;
    frames(40);  // stopped: the timer stands still and nothing is planned
    EXPECT_TRUE(hp->bSuperMode);
    EXPECT_EQ(planner->DropListToNum, plan);
    // While the run is stopped the label falls back to the counter, which Fever has set to 0,
    // although the Fever flag is still up.
    EXPECT_EQ(label->text, "0");

    start->bMoveStart = true;
    frames(159);  // 14.9375 s
    EXPECT_TRUE(hp->bSuperMode);
    EXPECT_EQ(label->text, "Fever!");
    const std::vector<std::string> lines = debugLines(rt);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Finish"), 0);

    zo::Random last = rt.random();
    superPlanDraws(last);
    // In the last frame the Fever plan is drawn first and the wave type after it. The prediction
    // has to keep that order, or the expected type comes from the wrong draw.
    const int waveType = last.range(0, 9);
    frames(1);  // 15 s
    EXPECT_FALSE(hp->bSuperMode);
    EXPECT_TRUE(hp->bSuperModeFinish);
    EXPECT_EQ(hp->nSuperMode, 0);
    EXPECT_EQ(label->text, "0");
    EXPECT_FALSE(fever->isPlaying());
    EXPECT_EQ(planner->DefenceType, waveType);
    EXPECT_EQ(debugLines(rt).back(), "Finish");

    // Zero is not accepted as a multiple of ten. Without that exception, the counter left at 0
    // would start Fever again at once.
    frames(2);  // the counter stays at 0: no new Fever
    EXPECT_FALSE(hp->bSuperMode);
    EXPECT_TRUE(hp->bSuperModeFinish);  // lowered by the drop step, not here
}

TEST_F(HealthWorld, FeverSetWhileStoppedWaitsForTheRun) {
    build();
    // The flag is raised directly, without the counter, so the counter keeps its 1 and the label
    // shows it until the run starts.
    hp->bSuperMode = true;  // a continue after a rewarded video
    frames(8);
    EXPECT_EQ(label->text, "1");
    EXPECT_FALSE(fever->isPlaying());
    EXPECT_EQ(hp->nSuperMode, 1);

    start->bMoveStart = true;
    // The flag is already up, so the first running frame counts towards the 15 s: 239 frames give
    // 14.9375 s and one more ends it. No extra frame is needed to enter Fever, unlike when the
    // counter starts it.
    frames(239);
    EXPECT_TRUE(hp->bSuperMode);
    EXPECT_EQ(label->text, "Fever!");
    frames(1);
    EXPECT_FALSE(hp->bSuperMode);
}

TEST_F(HealthWorld, FeverIgnoresObstaclesAndNumbersButNotTheFeverItem) {
    build();
    start->bMoveStart = true;
    auto* superItem = touch("superItem", "SuperItem");
    EXPECT_TRUE(superItem->destroying());
    // The item sets the counter to 10 rather than adding to it: it gives 10 from 1 here and again
    // from 0 later in this test.
    EXPECT_EQ(hp->nSuperMode, 10);
    frames(1);
    ASSERT_TRUE(hp->bSuperMode);
    // The first counted Fever frame, which also puts the counter back to 0.
    frames(1);

    // Drops the lines logged so far, so an empty log afterwards proves that the two contacts below
    // wrote nothing.
    rt.log().clearKept();
    touch("Defence");
    auto* number = numberItem(5);
    EXPECT_EQ(hp->HP, 1);
    EXPECT_FALSE(number->destroying());
    EXPECT_TRUE(debugLines(rt).empty());

    // With the one Fever frame before it, this makes 161 frames, or 10.0625 s.
    frames(160);  // 10.0625 s of Fever
    touch("superItem", "SuperItem2");
    EXPECT_EQ(hp->nSuperMode, 10);
    frames(1);
    // The next Fever frame clears the 10 again, and the timer keeps its value: 161 + 1 + 77 = 239
    // frames, and the 240th ends Fever as if the second item had not been touched.
    EXPECT_EQ(hp->nSuperMode, 0);  // back to 0; Fever is not extended
    frames(77);                    // 14.9375 s
    EXPECT_TRUE(hp->bSuperMode);
    frames(1);
    EXPECT_FALSE(hp->bSuperMode);
}

struct CheckCase {
    int num;
    bool result;
};

class HealthSuperCheck : public ::testing::TestWithParam<CheckCase> {};

// The check needs no scene, so a bare component is enough. Both values of the second argument are
// tried because neither may change the answer for these numbers.
TEST_P(HealthSuperCheck, NonZeroMultiplesOfTen) {
    Zo_HP hp;
    EXPECT_EQ(hp.SuperModeCheak(GetParam().num, false), GetParam().result);
    EXPECT_EQ(hp.SuperModeCheak(GetParam().num, true), GetParam().result);
}

// Zero is listed because a plain remainder test would accept it. The negative values matter
// because number items can take the counter below zero.
INSTANTIATE_TEST_SUITE_P(Values, HealthSuperCheck,
                         ::testing::Values(CheckCase{0, false}, CheckCase{10, true}, CheckCase{20, true},
                                           CheckCase{-10, true}, CheckCase{-20, true}, CheckCase{5, false},
                                           CheckCase{11, false}, CheckCase{-9, false}, CheckCase{1, false}));

// --- game over -------------------------------------------------------------

TEST_F(HealthWorld, GameOverShowsSixBurstsOncePerScene) {
    build();
    start->bMoveStart = true;
    touch("Defence");
    for (int i = 1; i <= 8; ++i) {
        // Raised again before each frame, so the check below proves that the health step clears
        // the flag in each of these frames and not just at the first game over.
        start->bMoveStart = true;  // the run cannot resume while HP is 0
        frames(1);
        // One copy is added per frame until there are six: frame 3 shows 3, and frames 6 to 8 show
        // 6. The one subtracted is the source emitter, which has the same name as its copies.
        EXPECT_EQ(countNamed(rt, "Burst") - 1, std::min(i, 6)) << "frame " << i;
        EXPECT_FALSE(start->bMoveStart);
        EXPECT_TRUE(gameOver->activeSelf());
        EXPECT_TRUE(hp->bGameOver);
    }
    int placed = 0;
    for (const auto& o : rt.objects())
        if (o->name() == "Burst" && o.get() != &burst->object()) {
            // The copies appear at p_point, not where the source emitter stands. The source is
            // left out of this loop by comparing addresses, as its name does not tell it apart.
            EXPECT_EQ(o->position(), glm::vec3(1.0f, 2.0f, 3.0f));
            ++placed;
        }
    EXPECT_EQ(placed, 6);
    EXPECT_TRUE(burst->isPlaying());

    // A continue, then a second game over: no more bursts.
    hp->HP = 2;
    // Hidden by hand, so that finding the view active later proves the second game over showed it
    // again.
    gameOver->setActive(false);
    frames(1);
    // The flag follows health: once HP is above 0, the next step lowers it and stops the burst
    // emitter.
    EXPECT_FALSE(hp->bGameOver);
    EXPECT_FALSE(burst->isPlaying());
    hp->HP = 0;
    frames(3);
    EXPECT_TRUE(hp->bGameOver);
    EXPECT_TRUE(gameOver->activeSelf());
    // The count of six is kept through the continue, so three more game-over frames add no copies.
    EXPECT_EQ(countNamed(rt, "Burst") - 1, 6);
}

TEST(HealthBare, EmptyReferencesAreSafe) {
    Runtime rt(RuntimeOptions{.seed = 42});
    rt.log().setKeep(100);
    auto* o = rt.createObject("Playercore");
    auto* hp = o->addComponent<Zo_HP>();
    EXPECT_FALSE(hp->hitefffect);  // no "HitEffect" in this scene
    hp->HP = 0;
    // In Fever the obstacle and the number item are ignored without a log line, while the super
    // item still sets the counter to 10.
    hp->bSuperMode = true;
    for (const char* tag : {"Defence", "PlusItem", "superItem"}) {
        auto* other = rt.createObject(tag);
        other->setTag(tag);
        hp->onTriggerEnter(*other->addComponent<zo::BoxCollider>());
    }
    hp->bSuperMode = false;
    auto* item = rt.createObject("Plain");
    item->setTag("PlusItem");  // an item without its number
    hp->onTriggerEnter(*item->addComponent<zo::BoxCollider>());
    for (int i = 0; i < 10; ++i) rt.frame(0.1f);
    EXPECT_TRUE(hp->bGameOver);
    // The item without a number is logged but adds nothing. With no start reference there is no
    // running time either, so no Fever step puts the 10 back to 0.
    EXPECT_EQ(hp->nSuperMode, 10);
    EXPECT_EQ(debugLines(rt), (std::vector<std::string>{"hit", "Plain"}));
}

// --- the player ----------------------------------------------------------

// The player with its trigger box, the sliding body, the slide and OK
// effects, the health and score components and the stage.
class PlayerWorld : public ::testing::Test {
protected:
    // As in the health fixture, the references are set before waking, because the creation step
    // reads the box size, the body's position and the way points.
    void build(float bodyX = 0.0f, float slideSpeed = 2.0f) {
        std::vector<zo::SceneObject*> roots;
        {
            Runtime::BuildScope scope(rt);
            const auto run = test_support::makeRunObjects(rt);
            start = run.start;
            score = run.score;
            score->start = start;
            stage = run.stage;
            auto* core = rt.createObject("Playercore");
            hp = core->addComponent<Zo_HP>();
            hp->timeOut = 1.0f;
            hp->start = start;
            view = core->addComponent<Zo_Qx_ScoreView>();
            // The score view copies this prototype for each floating text. The prototype itself is
            // not in the runtime's object list, so a search by name finds only the copies shown.
            auto* proto = rt.createPrototype("CountText", nullptr);
            proto->addComponent<zo::TextLabel>();
            view->counttext.root = proto;

            body = rt.createObject("Body");
            body->setPosition({bodyX, 1.5f, -2.0f});
            marker = rt.createObject("Marker");
            way0 = rt.createObject("Way0");
            way1 = rt.createObject("Way1");
            // Way point 1 is the starting place, so the marker must move here on creation. Its
            // position differs from way point 0 to make that visible.
            way1->setPosition({4.0f, 0.0f, 7.0f});
            auto* fxR = rt.createObject("SlideRight")->addComponent<zo::ParticleEmitter>();
            auto* fxL = rt.createObject("SlideLeft")->addComponent<zo::ParticleEmitter>();
            fxR->loop = fxL->loop = true;
            slideRight = fxR;
            slideLeft = fxL;
            ok = rt.createObject("OK")->addComponent<zo::ParticleEmitter>();

            me = rt.createObject("Player");
            me->setTag("Player");
            box = me->addComponent<zo::BoxCollider>();
            box->size = {2.0f, 3.0f, 4.0f};
            box->isTrigger = true;
            player = me->addComponent<Zo_H_Player>();
            player->MovingObj = marker;
            player->ToMovePos = {zo::Ref<zo::SceneObject>(way0), zo::Ref<zo::SceneObject>(way1)};
            player->start = start;
            // The order is fixed: entry 0 belongs to the right button and entry 1 to the left.
            player->slideEffect = {zo::Ref<zo::ParticleEmitter>(fxR), zo::Ref<zo::ParticleEmitter>(fxL)};
            player->move = stage;
            player->OKEffect = ok;
            player->hp = hp;
            player->score = score;
            player->scoreview = view;
            player->speed = slideSpeed;
            // The object that slides is not the one carrying the trigger box, so slide tests read
            // the position of body, not of me.
            player->ThisObj = body;
            roots = {run.startObj, run.scoreObj, run.stageObj,   core,           body,          marker,
                     way0,         way1,         &fxR->object(), &fxL->object(), &ok->object(), me};
        }
        rt.wake(roots);
        stage->setEnabled(false);  // the stage's own scroll is not under test here
    }

    // Only builds the obstacle and hands out its body. The test delivers the contact itself, so it
    // can do so in and out of Fever and then read the pending push.
    zo::BoxCollider* obstacle(const std::string& tag, zo::RigidBody** bodyOut) {
        auto* o = rt.createObject(tag);
        o->setTag(tag);
        *bodyOut = o->addComponent<zo::RigidBody>();
        return o->addComponent<zo::BoxCollider>();
    }
    void pickup(const std::string& tag) {
        auto* o = rt.createObject(tag);
        o->setTag(tag);
        player->onTriggerEnter(*o->addComponent<zo::BoxCollider>());
    }

    Runtime rt{RuntimeOptions{.seed = 42}};
    Zo_StartButton* start = nullptr;
    Zo_CountScore* score = nullptr;
    Zo_StageMove* stage = nullptr;
    Zo_HP* hp = nullptr;
    Zo_Qx_ScoreView* view = nullptr;
    zo::SceneObject* body = nullptr;
    zo::SceneObject* marker = nullptr;
    zo::SceneObject* way0 = nullptr;
    zo::SceneObject* way1 = nullptr;
    zo::ParticleEmitter* slideRight = nullptr;
    zo::ParticleEmitter* slideLeft = nullptr;
    zo::ParticleEmitter* ok = nullptr;
    zo::SceneObject* me = nullptr;
    zo::BoxCollider* box = nullptr;
    Zo_H_Player* player = nullptr;
};

TEST_F(PlayerWorld, CreationReadsTheBoxAndPlacesTheMarker) {
    build(3.0f);
    EXPECT_EQ(player->startSize, glm::vec3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(player->nNowPos, 1);
    EXPECT_EQ(player->NowTime, 0.0f);
    EXPECT_EQ(marker->position(), glm::vec3(4.0f, 0.0f, 7.0f));
    // The slide target starts at the body's own position, so the body does not jump when the run
    // begins.
    EXPECT_EQ(player->tpos, glm::vec3(3.0f, 1.5f, -2.0f));
}

struct SlideCase {
    float speed;
    float fromX;
    bool left;
    bool right;
    int frames;
    float toX;
};

class PlayerSlide : public PlayerWorld, public ::testing::WithParamInterface<SlideCase> {};

// Each frame moves the body by half of speed, within -6.5 and 13.5. At speed 2 a left step from -6
// would reach -7 and is held at -6.5; at speed 1 four left steps from 0 give -2.
TEST_P(PlayerSlide, FixedStepsWithinTheBounds) {
    const SlideCase& c = GetParam();
    build(c.fromX, c.speed);
    start->bMoveStart = true;
    if (c.left) player->PDownLeft();
    if (c.right) player->PDownRight();
    // Frame times alternate between 0.01 s and 0.1 s, so a step scaled by time would miss the
    // expected position.
    for (int i = 0; i < c.frames; ++i) rt.frame(i % 2 ? 0.1f : 0.01f);  // not scaled by frame time
    EXPECT_FLOAT_EQ(body->position().x, c.toX);
    EXPECT_FLOAT_EQ(body->position().y, 1.5f);
    EXPECT_FLOAT_EQ(body->position().z, -2.0f);
}

// The cases with both buttons fix the order, left before right. From -6.5 the left step is held at
// the bound and the right step then gives -5.5. From 13.5 the body goes to 12.5 and back to 13.5.
// The opposite order would end at -6.5 and 12.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerSlide,
    ::testing::Values(SlideCase{2.0f, -6.0f, true, false, 1, -6.5f}, SlideCase{2.0f, -6.0f, true, false, 3, -6.5f},
                      SlideCase{2.0f, 13.0f, false, true, 1, 13.5f}, SlideCase{2.0f, 13.0f, false, true, 4, 13.5f},
                      SlideCase{1.0f, 0.0f, true, false, 4, -2.0f}, SlideCase{1.0f, 0.0f, false, true, 3, 1.5f},
                      SlideCase{2.0f, 0.0f, true, true, 3, 0.0f}, SlideCase{2.0f, -6.5f, true, true, 1, -5.5f},
                      SlideCase{2.0f, 13.5f, true, true, 1, 13.5f}, SlideCase{2.0f, 5.0f, false, false, 3, 5.0f}));

TEST_F(PlayerWorld, ButtonsPlayTheSideEffectAndReleaseStops) {
    build();
    start->bMoveStart = true;
    player->PDownLeft();
    rt.frame(0.02f);
    EXPECT_TRUE(slideLeft->isPlaying());
    EXPECT_FALSE(slideRight->isPlaying());
    player->PUpLeft();
    player->PDownRight();
    rt.frame(0.02f);
    EXPECT_FALSE(slideLeft->isPlaying());
    EXPECT_TRUE(slideRight->isPlaying());
    EXPECT_FLOAT_EQ(body->position().x, 0.0f);  // one step left, one right

    // Stopped: no move, and the effects keep their last state.
    start->bMoveStart = false;
    // The button calls only record what is held. Effects and movement are updated in the frame
    // step, and only while the run is going, so the right effect plays on after its button is
    // released.
    player->PUpRight();
    player->PDownLeft();
    rt.frame(0.02f);
    EXPECT_FLOAT_EQ(body->position().x, 0.0f);
    EXPECT_TRUE(slideRight->isPlaying());
    EXPECT_FALSE(slideLeft->isPlaying());
    EXPECT_TRUE(player->bPushLeft);  // the buttons still register
}

TEST_F(PlayerWorld, TriggerBoxWidensDuringFever) {
    build();
    hp->bSuperMode = true;  // run stopped: the box follows anyway
    rt.frame(0.02f);
    EXPECT_EQ(box->size, glm::vec3(20.0f, 1.0f, 10.0f));
    // Overwritten by hand to show that the Fever size is written again each frame, not just when
    // the mode changes.
    box->size = {1.0f, 1.0f, 1.0f};
    rt.frame(0.02f);
    EXPECT_EQ(box->size, glm::vec3(20.0f, 1.0f, 10.0f));  // every frame
    hp->bSuperMode = false;
    rt.frame(0.02f);
    // The size read at creation is put back, so startSize must keep the original and not follow
    // the box during Fever.
    EXPECT_EQ(box->size, glm::vec3(2.0f, 3.0f, 4.0f));
}

struct PickupCase {
    const char* tag;
    float scoreDelta;
};

class PlayerPickup : public PlayerWorld, public ::testing::WithParamInterface<PickupCase> {};

TEST_P(PlayerPickup, ScoreItemsWorkWithTheRunStopped) {
    build();
    // High enough that the largest deduction still leaves 15000, so the result does not depend on
    // what happens near zero.
    score->NowTime = 20000.0f;
    const int hpBefore = hp->HP;
    pickup(GetParam().tag);
    EXPECT_FLOAT_EQ(score->NowTime, 20000.0f + GetParam().scoreDelta);
    EXPECT_EQ(hp->HP, hpBefore);
    EXPECT_FLOAT_EQ(stage->speed, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Tags, PlayerPickup,
                         ::testing::Values(PickupCase{"ScoreItem1000", 1000.0f}, PickupCase{"ScoreItem5000", 5000.0f},
                                           PickupCase{"ScoreItem10000", 10000.0f},
                                           PickupCase{"minusScoreItem1000", -1000.0f},
                                           PickupCase{"minusScoreItem5000", -5000.0f}, PickupCase{"OK", 0.0f},
                                           PickupCase{"scoreitem1000", 0.0f}, PickupCase{"Untagged", 0.0f}));

TEST_F(PlayerWorld, HealthPickupNeverGoesAboveThree) {
    build();
    // The item adds one and then caps the result at 3. A value already above the cap is pulled
    // down, 5 to 3, while a negative one just rises by one, -1 to 0.
    const std::vector<std::pair<int, int>> cases = {{1, 2}, {2, 3}, {3, 3}, {5, 3}, {-1, 0}};
    for (auto [before, after] : cases) {
        hp->HP = before;
        pickup("HPItem");
        EXPECT_EQ(hp->HP, after) << "from " << before;
    }
}

TEST_F(PlayerWorld, BoostAndOk) {
    build();
    stage->speed = -0.1f;
    pickup("Boost");
    EXPECT_FLOAT_EQ(stage->speed, -0.4f);
    EXPECT_FALSE(ok->isPlaying());
    pickup("OK");
    EXPECT_TRUE(ok->isPlaying());
}

TEST_F(PlayerWorld, PlainObstacleIsKnockedAwayOnlyInFever) {
    build();
    score->NowTime = 10.0f;
    zo::RigidBody* rb = nullptr;
    zo::BoxCollider* col = obstacle("Defence", &rb);

    const zo::Random before = rt.random();
    player->onTriggerEnter(*col);
    EXPECT_EQ(zo::PhysicsAccess::takePending(*rb).force, glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(score->NowTime, 10.0f);
    EXPECT_TRUE(sameState(before, rt.random()));  // no draws outside Fever

    hp->bSuperMode = true;
    zo::Random expected = rt.random();
    // The three draws must be made in the order x, y, z, because each one advances the generator
    // and decides the next value.
    const float x = expected.range(-1.0f, 1.0f);
    const float y = expected.range(0.5f, 1.0f);
    const float z = expected.range(4.0f, 5.0f);
    player->onTriggerEnter(*col);
    const zo::RigidBody::Pending p = zo::PhysicsAccess::takePending(*rb);
    // The drawn vector is multiplied by 100, which turns the ranges into -100 to 100 sideways, 50
    // to 100 upwards and 400 to 500 forwards.
    EXPECT_EQ(p.force, glm::vec3(x, y, z) * 100.0f);
    EXPECT_EQ(p.impulse, glm::vec3(0.0f));
    EXPECT_GE(p.force.x, -100.0f);
    EXPECT_LE(p.force.x, 100.0f);
    EXPECT_GE(p.force.y, 50.0f);
    EXPECT_LE(p.force.y, 100.0f);
    EXPECT_GE(p.force.z, 400.0f);
    EXPECT_LE(p.force.z, 500.0f);
    EXPECT_TRUE(sameState(expected, rt.random()));
    // A knocked obstacle is worth one point, but only in Fever: the earlier contact left the score
    // at 10.
    EXPECT_FLOAT_EQ(score->NowTime, 11.0f);

    int shown = 0;
    for (const auto& o : rt.objects())
        if (o->name() == "CountText") {
            EXPECT_EQ(o->getComponent<zo::TextLabel>()->text, "+1");
            ++shown;
        }
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(col->object().destroying());  // not removed here
}

TEST_F(PlayerWorld, OtherObstaclesArePushedInAndOutOfFever) {
    build();
    for (bool feverOn : {false, true}) {
        hp->bSuperMode = feverOn;
        for (const char* tag : {"Defenceball", "Defencespike", "Defencebig"}) {
            zo::RigidBody* rb = nullptr;
            // A new obstacle for each tag and mode, so a push left on one body cannot be mistaken
            // for the next.
            zo::BoxCollider* col = obstacle(tag, &rb);
            const zo::Random before = rt.random();
            player->onTriggerEnter(*col);
            const zo::RigidBody::Pending p = zo::PhysicsAccess::takePending(*rb);
            // The push is the same fixed force in both modes. It uses no random draws and, as the
            // last check shows, earns no points even in Fever.
            EXPECT_EQ(p.force, glm::vec3(0.0f, 0.0f, 500.0f)) << tag;
            EXPECT_EQ(p.impulse, glm::vec3(0.0f)) << tag;
            EXPECT_TRUE(sameState(before, rt.random())) << tag;
        }
    }
    EXPECT_FLOAT_EQ(score->NowTime, 0.0f);
}

TEST_F(PlayerWorld, PushReachesTheBodyOfAChildCollider) {
    build();
    auto* ball = rt.createObject("Ball");
    auto* rb = ball->addComponent<zo::RigidBody>();
    auto* shape = rt.createObject("Shape", ball);
    // Only the child has the tag, so the tag is read from the touched collider's object while the
    // force goes to the body on its parent.
    shape->setTag("Defenceball");
    player->onTriggerEnter(*shape->addComponent<zo::BoxCollider>());
    EXPECT_EQ(zo::PhysicsAccess::takePending(*rb).force, glm::vec3(0.0f, 0.0f, 500.0f));
}

TEST(PlayerBare, MissingReferencesAndShortArrays) {
    Runtime rt(RuntimeOptions{.seed = 42});
    zo::SceneObject* me = nullptr;
    Zo_H_Player* player = nullptr;
    zo::SceneObject* body = nullptr;
    zo::SceneObject* startObj = nullptr;
    Zo_StartButton* start = nullptr;
    {
        Runtime::BuildScope scope(rt);
        startObj = rt.createObject("Start");
        start = startObj->addComponent<Zo_StartButton>();
        body = rt.createObject("Body");
        me = rt.createObject("Player");  // no box collider
        player = me->addComponent<Zo_H_Player>();
        player->MovingObj = rt.createObject("Marker");
        player->ToMovePos = {zo::Ref<zo::SceneObject>(rt.createObject("OnlyOne"))};  // entry 1 missing
        // The right button finds an empty entry and the left one finds no entry at all, so
        // pressing both covers the two ways an effect can be absent.
        player->slideEffect = {zo::Ref<zo::ParticleEmitter>()};                     // one empty entry
        player->start = start;
        player->ThisObj = body;
        player->speed = 2.0f;
    }
    rt.wake({startObj, body, me});
    start->bMoveStart = true;
    player->PDownLeft();
    rt.frame(0.02f);
    EXPECT_FLOAT_EQ(body->position().x, -1.0f);  // still slides
    // Left is still held, so this frame steps from -1 to -2 and back to -1. After both buttons are
    // released the body stays there, which is the value checked at the end.
    player->PDownRight();
    rt.frame(0.02f);
    player->PUpLeft();
    player->PUpRight();
    rt.frame(0.02f);

    // One tag for each kind of contact: effect, stage, health, score, and the two sorts of
    // obstacle. Each would use something that this player or the touched object lacks.
    for (const char* tag : {"OK", "Boost", "HPItem", "ScoreItem1000", "Defence", "Defenceball"}) {
        auto* o = rt.createObject(tag);
        o->setTag(tag);
        player->onTriggerEnter(*o->addComponent<zo::BoxCollider>());  // no body, no hp, no score
    }
    EXPECT_FLOAT_EQ(body->position().x, -1.0f);
}

}  // namespace
