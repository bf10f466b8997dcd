// HazardsTest.cpp - drop planning, wave drops, obstacle colours, the objects on
// the hazard road and the number item.
#include "core/Zo_CountScore.h"
#include "core/Zo_Qx_ScoreView.h"
#include "core/Zo_StageMove.h"
#include "core/Zo_StartButton.h"
#include "engine/Runtime.h"
#include "hazards/Zo_DefenceMake.h"
#include "hazards/Zo_DestoryObj.h"
#include "hazards/Zo_Qx_AllDelete.h"
#include "hazards/Zo_Qx_ChangeColor.h"
#include "hazards/Zo_Qx_Defencecrash.h"
#include "hazards/Zo_Qx_OwnNumber.h"
#include "hazards/Zo_Qx_RandomItemSpone.h"
#include "hazards/Zo_Qx_StageColor.h"
#include "hazards/Zo_Qx_deleteobj.h"
#include "hazards/Zo_Qx_destoryDefence.h"
#include "platform/Physics.h"
#include "platform/Registry.h"
#include "platform/Visuals.h"
#include "player/Zo_HP.h"
#include "ui/Zo_Qx_VibrateEnable.h"
#include "support/World.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using zo::engine::Runtime;
using zo::engine::RuntimeOptions;

namespace {

using test_support::debugLines;

// Templates carry the same tags as their copies, yet the drop tests expect a count of 0 before the
// first drop. The counts therefore hold only while findWithTag leaves prototypes out.
std::size_t countTag(Runtime& rt, const std::string& tag) { return rt.findWithTag(tag).size(); }

// Point i sits at x = i, so an x read back from a dropped object is the index of its point. The y
// tells the kinds of point apart: the fixtures use 10 for standard, 12 for big and 14 for item
// points. Tests below rely on both.
std::vector<zo::Ref<zo::SceneObject>> makePoints(Runtime& rt, const std::string& prefix, int n, float y) {
    std::vector<zo::Ref<zo::SceneObject>> out;
    for (int i = 0; i < n; ++i) {
        auto* p = rt.createObject(prefix + std::to_string(i));
        p->setPosition({static_cast<float>(i), y, 30.0f});
        out.emplace_back(p);
    }
    return out;
}

// A template whose copies carry the tag and a renderer of their own.
zo::Template makeTemplate(Runtime& rt, const std::string& name, const std::string& tag) {
    Runtime::BuildScope scope(rt);
    auto* proto = rt.createPrototype(name, nullptr);
    proto->setTag(tag);
    proto->addComponent<zo::MeshRenderer>();
    return zo::Template{zo::Ref<zo::SceneObject>(proto)};
}

const std::vector<glm::vec4> kPalette = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1},
                                         {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};

// The palette goes in through the registry as a list of colour values, by the registered field
// name, so this works on the Component base without the concrete type. The name must match a
// registered field, because the lookup result is used directly.
void setPalette(zo::Component& c) {
    zo::FieldList list;
    for (const glm::vec4& col : kPalette) list.push_back(zo::FieldValue{col});
    zo::Registry::instance().of(c)->field("EmiColor")->set(c, zo::FieldValue{list});
}

// Checks a plan: distinct indices below n, and the candidates are exactly the
// rest in ascending order.
void expectPlanAndRest(const std::vector<int>& plan, const std::vector<int>& rest, int n) {
    // Merging both lists, sorting them and comparing with 0..n-1 checks range, duplicates and gaps
    // in one step. For n = 3, a plan {2, 0} with rest {1} sorts to {0, 1, 2} and passes, while a
    // plan {2, 2} with rest {1} gives {1, 2, 2} and fails.
    std::vector<int> all = plan;
    all.insert(all.end(), rest.begin(), rest.end());
    std::sort(all.begin(), all.end());
    std::vector<int> expected(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end()));
}

// --- planning ----------------------------------------------------------------

class PlannerTest : public ::testing::Test {
protected:
    // The defaults are the scene that the count tables below assume. ShortPlannerTest passes
    // smaller numbers, but the two range bounds stay at 12 and 9, so there the drawn count can
    // exceed the points that exist.
    explicit PlannerTest(int standard = 12, int big = 9, int items = 3) {
        rt.log().setKeep(1000);
        auto* obj = rt.createObject("Planner");
        {
            Runtime::BuildScope scope(rt);
            planner = obj->addComponent<Zo_DefenceMake>();
            planner->DropPoint = makePoints(rt, "P", standard, 10);
            planner->DropPointBig = makePoints(rt, "B", big, 12);
            planner->DropPointItem = makePoints(rt, "I", items, 14);
            planner->DropNumRangeMax = 12;
            planner->DropNumBigRangeMax = 9;
        }
        // Waking comes after the scope closes, once the points and bounds are filled in. The
        // planner makes its first plan at creation, and it can only draw from points that are
        // already there.
        rt.wake({obj});
        planner->setEnabled(false);  // planning only: no drop step
    }

    // The fixed seed makes the draws the same on every run, so tests that wait for a rare count or
    // index to turn up either pass each time or fail each time.
    Runtime rt{RuntimeOptions{.seed = 42}};
    Zo_DefenceMake* planner = nullptr;
};

// Nothing is called on the planner here: the plan seen is the one made at wake-up. Its size
// limits, 4 to 9, are those of type 0 in the count table, and the big list stays empty until
// something asks for a big plan.
TEST_F(PlannerTest, CreationPlansTypeZeroAndNoBigWave) {
    EXPECT_EQ(planner->DefenceType, 0);
    EXPECT_GE(planner->DropListToNum.size(), 4u);
    EXPECT_LE(planner->DropListToNum.size(), 9u);
    EXPECT_TRUE(planner->DropListBigToNum.empty());
    EXPECT_TRUE(planner->bFirstChance);
    EXPECT_TRUE(debugLines(rt).empty());
}

// min and max are the smallest and largest plan sizes that must both turn up over many draws. They
// are exact limits, so a range that is too narrow fails just as one that is too wide does.
struct CountCase {
    int type;
    std::size_t min, max;  // with 12 standard / 9 big points, bounds 12 and 9
};

class StandardCountTest : public PlannerTest, public ::testing::WithParamInterface<CountCase> {};

// The whole range comes up and nothing beyond it; the constant bound of types
// 0 and 1 holds whatever DropNumRangeMax says.
TEST_P(StandardCountTest, PlansADistinctCountInTheTypesRange) {
    const CountCase& c = GetParam();
    std::set<std::size_t> sizes;
    for (int i = 0; i < 300; ++i) {
        planner->RandomPointDrop(c.type);
        ASSERT_EQ(planner->DefenceType, c.type);
        // A finished plan for a known type leaves DropNum at -1. The unknown-type test further
        // down is looser and accepts any value up to 0.
        ASSERT_EQ(planner->DropNum, -1);
        expectPlanAndRest(planner->DropListToNum, planner->DropList, 12);
        sizes.insert(planner->DropListToNum.size());
    }
    // The set is ordered, so its first element is the smallest size seen and its last the largest.
    // 300 draws are enough to reach both ends of the widest range here, 5 to 11.
    EXPECT_EQ(*sizes.begin(), c.min);
    EXPECT_EQ(*sizes.rbegin(), c.max);
    EXPECT_TRUE(debugLines(rt).empty());  // the standard planner logs nothing
}

// Types 0 and 1 stop at 9, the others listed at 11, which is one less than DropNumRangeMax. With
// 12 points, at least one is thus left free in every plan. Types 3 and 4 are not listed; their
// waves drop big obstacles only.
INSTANTIATE_TEST_SUITE_P(Types, StandardCountTest,
                         ::testing::Values(CountCase{0, 4, 9}, CountCase{1, 5, 9}, CountCase{2, 5, 11},
                                           CountCase{5, 5, 11}, CountCase{6, 6, 11}, CountCase{7, 7, 11},
                                           CountCase{8, 8, 11}, CountCase{9, 9, 11}));

// Unlike the standard planner, the big planner logs one line holding its count. Later tests depend
// on this: WaveDropTest counts debug lines to find out whether a big plan was drawn again.
class BigCountTest : public PlannerTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(BigCountTest, PlansADistinctCountAndLogsIt) {
    const CountCase& c = GetParam();
    std::set<std::size_t> sizes;
    for (int i = 0; i < 200; ++i) {
        // Clearing before each draw lets the check below demand exactly one line, the one from
        // this call.
        rt.log().clearKept();
        planner->RandomPointDropBig(c.type);
        ASSERT_EQ(planner->DropBigNum, -1);
        expectPlanAndRest(planner->DropListBigToNum, planner->DropListBig, 9);
        const std::size_t n = planner->DropListBigToNum.size();
        ASSERT_EQ(debugLines(rt), std::vector<std::string>{std::to_string(n)});
        sizes.insert(n);
    }
    EXPECT_EQ(*sizes.begin(), c.min);
    EXPECT_EQ(*sizes.rbegin(), c.max);
}

// Type 0 is fixed at 5 and type 1 reaches only 6. The others listed go up to 8, one less than
// DropNumBigRangeMax, and type 9 starts at 6 instead of 5.
INSTANTIATE_TEST_SUITE_P(Types, BigCountTest,
                         ::testing::Values(CountCase{0, 5, 5}, CountCase{1, 5, 6}, CountCase{2, 5, 8},
                                           CountCase{8, 5, 8}, CountCase{9, 6, 8}));

// An unknown type is still stored in DefenceType, but no index moves into the plan, so all 12 stay
// in the candidate list. The big plan is filled first, with type 4, so that a standard call which
// wrongly cleared it would show.
TEST_F(PlannerTest, UnknownTypePlansNothingAndKeepsTheType) {
    planner->RandomPointDropBig(4);
    const std::vector<int> big = planner->DropListBigToNum;
    planner->RandomPointDrop(12);
    EXPECT_EQ(planner->DefenceType, 12);
    EXPECT_TRUE(planner->DropListToNum.empty());
    EXPECT_EQ(planner->DropList.size(), 12u);
    EXPECT_LE(planner->DropNum, 0);
    EXPECT_EQ(planner->DropListBigToNum, big);  // the other plan is left alone

    planner->RandomPointDropBig(-3);
    EXPECT_EQ(planner->DefenceType, -3);
    EXPECT_TRUE(planner->DropListBigToNum.empty());
}

// The three planners each keep their own pair of lists. Every copy is taken just before another
// planner runs and compared element by element afterwards, so even a reordering would fail. The
// item plan holds one of the three item points.
TEST_F(PlannerTest, StandardAndBigPlansAreIndependent) {
    planner->RandomPointDropBig(2);
    const std::vector<int> big = planner->DropListBigToNum;
    planner->RandomPointDrop(7);
    EXPECT_EQ(planner->DropListBigToNum, big);
    const std::vector<int> standard = planner->DropListToNum;
    planner->RandomPointDropBig(3);
    EXPECT_EQ(planner->DropListToNum, standard);
    planner->randomDropSuperItem();
    EXPECT_EQ(planner->DropListToNum, standard);
    EXPECT_EQ(planner->DropListToSitemNumber.size(), 1u);
    expectPlanAndRest(planner->DropListToSitemNumber, planner->DropListSitem, 3);
}

// The Fever plan takes 11 of 12 points, so DropList holds a single index, the one left out. Over
// 200 plans each of the 12 must be left out at least once. DefenceType stays 5, which lets the
// ordinary waves go on from where they were.
TEST_F(PlannerTest, FeverPlanLeavesOutOnePointAndKeepsTheType) {
    planner->RandomPointDrop(5);
    std::set<int> leftOut;
    for (int i = 0; i < 200; ++i) {
        planner->RandomPointDropSuper();
        ASSERT_EQ(planner->DropListToNum.size(), 11u);
        expectPlanAndRest(planner->DropListToNum, planner->DropList, 12);
        leftOut.insert(planner->DropList[0]);
    }
    EXPECT_EQ(planner->DefenceType, 5);
    EXPECT_EQ(leftOut.size(), 12u);  // any point may be the one left out
}

struct ShortCase {
    int standard, big, items;
};

class ShortPlannerTest : public PlannerTest, public ::testing::WithParamInterface<ShortCase> {
protected:
    // gtest sets the parameter before it constructs the fixture, so GetParam() can already be used
    // here to size the scene.
    ShortPlannerTest() : PlannerTest(GetParam().standard, GetParam().big, GetParam().items) {}
};

// A scene with fewer points than a drawn count plans every point it has,
// never an index beyond them.
TEST_P(ShortPlannerTest, PlansNoMorePointsThanTheSceneHas) {
    const ShortCase& c = GetParam();
    for (int type = 0; type <= 9; ++type) {
        planner->RandomPointDrop(type);
        // Every type draws at least 4 standard and 5 big points, and the scenes below have at most
        // 3 and 4. The drawn count is therefore cut to what exists: with 3 standard points min(3,
        // 4) = 3, whatever the type. A scene with more points would make these exact sizes wrong.
        EXPECT_EQ(planner->DropListToNum.size(), static_cast<std::size_t>(std::min(c.standard, 4)));
        expectPlanAndRest(planner->DropListToNum, planner->DropList, c.standard);
        EXPECT_EQ(planner->DropNum, -1);
        planner->RandomPointDropBig(type);
        EXPECT_EQ(planner->DropListBigToNum.size(), static_cast<std::size_t>(std::min(c.big, 5)));
        expectPlanAndRest(planner->DropListBigToNum, planner->DropListBig, c.big);
    }
    planner->RandomPointDropSuper();
    // Fever leaves one point out, so 3 points give 2 and 1 point gives 0. The max keeps the
    // expectation at 0 for a scene without points, where 0 - 1 would turn into a huge unsigned
    // size.
    EXPECT_EQ(planner->DropListToNum.size(), static_cast<std::size_t>(std::max(c.standard - 1, 0)));
    planner->randomDropSuperItem();
    EXPECT_EQ(planner->DropListToSitemNumber.size(), static_cast<std::size_t>(std::min(c.items, 1)));
}

INSTANTIATE_TEST_SUITE_P(Scenes, ShortPlannerTest,
                         ::testing::Values(ShortCase{3, 2, 0}, ShortCase{1, 0, 1}, ShortCase{0, 4, 0}));

// --- drop step -----------------------------------------------------------------

constexpr float kStep = 0.0625f;  // exact in binary, so timer sums are exact

// The planner runs its real drop step here. The score and health components it reads are present
// but disabled, so their flags keep the values a test writes and change only when the planner
// changes them.
class DropStepTest : public ::testing::Test {
protected:
    DropStepTest() {
        rt.log().setKeep(1000);
        start = rt.createObject("GameControl")->addComponent<Zo_StartButton>();
        score = rt.createObject("SCORE")->addComponent<Zo_CountScore>();
        score->setEnabled(false);  // the tests write its flags
        hp = rt.createObject("Playercore")->addComponent<Zo_HP>();
        hp->setEnabled(false);
        stage = rt.createObject("Stage")->addComponent<Zo_StageMove>();
        auto* colourObj = rt.createObject("Colour");
        {
            Runtime::BuildScope scope(rt);
            colour = colourObj->addComponent<Zo_Qx_ChangeColor>();
            setPalette(*colour);
        }
        // The colour component is woken before the planner is built, with its palette already set,
        // so obstacles can be coloured from the first drop on.
        rt.wake({colourObj});

        auto* obj = rt.createObject("Planner");
        {
            Runtime::BuildScope scope(rt);
            planner = obj->addComponent<Zo_DefenceMake>();
            planner->DropPoint = makePoints(rt, "P", 12, 10);
            planner->DropPointBig = makePoints(rt, "B", 9, 12);
            planner->DropPointItem = makePoints(rt, "I", 3, 14);
            planner->DropNumRangeMax = 12;
            planner->DropNumBigRangeMax = 9;
            planner->SuperItem = makeTemplate(rt, "SuperItem", "superItem");
            planner->Defence1 = makeTemplate(rt, "Defence1", "Defence");
            planner->Defence_Big = makeTemplate(rt, "DefenceBig", "Defencebig");
            planner->score = score;
            planner->stage = stage;
            planner->ChangeColor = colour;
            planner->start = start;
            planner->HP = hp;
            // At 1/16 s a frame, 1000 seconds are 16000 frames, so no ordinary wave falls unless a
            // test lowers this value. Fever drops do not use it; they come once per second of the
            // timer.
            planner->dropspeed = 1000.0f;
        }
        rt.wake({obj});
        // The drop step does nothing until this is set. It is raised last, after the scene is
        // complete, and the log is cleared so that tests count only lines from their own actions.
        start->bMoveStart = true;
        rt.log().clearKept();
    }

    std::size_t standard() { return countTag(rt, "Defence"); }
    std::size_t big() { return countTag(rt, "Defencebig"); }
    std::size_t items() { return countTag(rt, "superItem"); }

    Runtime rt{RuntimeOptions{.seed = 42}};
    Zo_StartButton* start = nullptr;
    Zo_CountScore* score = nullptr;
    Zo_HP* hp = nullptr;
    Zo_StageMove* stage = nullptr;
    Zo_Qx_ChangeColor* colour = nullptr;
    Zo_DefenceMake* planner = nullptr;
};

// An empty or missing frame list would mean no drop at all; the frame numbers count from 1 because
// the timer has already advanced by one step when the first frame ends.
struct CadenceCase {
    float dropspeed;
    std::vector<int> dropFrames;  // 1-based frames of kStep that drop, out of 64
};

class DropCadenceTest : public DropStepTest, public ::testing::WithParamInterface<CadenceCase> {};

// The interval counts whole seconds of the timer, and an overshoot is dropped.
TEST_P(DropCadenceTest, DropsWhenTheTimersWholeSecondsReachTheInterval) {
    planner->dropspeed = GetParam().dropspeed;
    std::vector<int> drops;
    std::size_t before = standard();
    for (int f = 1; f <= 64; ++f) {
        rt.frame(kStep);
        // A drop is recognised by the number of obstacles changing. That works because nothing
        // removes obstacles in this scene and the type 0 plan from creation has at least 4 points,
        // so a drop cannot go unseen.
        if (standard() != before) drops.push_back(f);
        before = standard();
    }
    EXPECT_EQ(drops, GetParam().dropFrames);
}

std::vector<int> everyFrame() {
    std::vector<int> v(64);
    for (int i = 0; i < 64; ++i) v[static_cast<std::size_t>(i)] = i + 1;
    return v;
}

// With 1.5 the timer has 1 whole second at frame 16, which is too few, and 2 at frame 32 (32 x
// 0.0625), so the drop comes there and the timer starts again from 0. That makes 1.5 behave like
// 2.0. Zero and negative intervals are met on every frame.
INSTANTIATE_TEST_SUITE_P(Intervals, DropCadenceTest,
                         ::testing::Values(CadenceCase{1.5f, {32, 64}}, CadenceCase{1.0f, {16, 32, 48, 64}},
                                           CadenceCase{2.0f, {32, 64}}, CadenceCase{0.0f, everyFrame()},
                                           CadenceCase{-1.0f, everyFrame()}));

// nextType is the type the planner holds after the drop, and replansBig tells whether that drop
// also drew a new big plan. The two kinds are independent: type 2 drops no big obstacles but still
// plans them anew.
struct WaveCase {
    int type;
    bool dropsStandard, dropsBig;
    int nextType;
    bool replansBig;
};

class WaveDropTest : public DropStepTest, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(WaveDropTest, DropsTheKindsOfItsTypeAndReplans) {
    const WaveCase& c = GetParam();
    // Both planners store the type, so both get the same one. The plans are copied before the
    // frame, because the drop replaces the lists in the same frame and the objects must be
    // compared with the old ones.
    planner->RandomPointDropBig(c.type);
    planner->RandomPointDrop(c.type);
    const std::vector<int> plan = planner->DropListToNum;
    const std::vector<int> bigPlan = planner->DropListBigToNum;
    planner->dropspeed = 0.0f;
    // The big planner has just logged its count above. Without this the replan check below would
    // see that line too.
    rt.log().clearKept();
    rt.frame(kStep);

    EXPECT_EQ(standard(), c.dropsStandard ? plan.size() : 0u);
    EXPECT_EQ(big(), c.dropsBig ? bigPlan.size() : 0u);
    EXPECT_EQ(planner->DefenceType, c.nextType);
    // One debug line means one new big plan. Types 0 and 1 must leave none, and their big plan
    // must stay as it was.
    EXPECT_EQ(debugLines(rt).size(), c.replansBig ? 1u : 0u);
    if (!c.replansBig) {
        EXPECT_EQ(planner->DropListBigToNum, bigPlan);
    }
    EXPECT_EQ(planner->fNowTime, 0.0f);
    // Each standard obstacle sits on its planned point.
    if (c.dropsStandard) {
        // Since x equals the point index, the set of x values must equal the set of planned
        // indices. Sets are used because the order in which the tag search returns objects does
        // not matter.
        std::set<float> xs;
        for (auto* o : rt.findWithTag("Defence")) xs.insert(o->position().x);
        std::set<float> planned;
        for (int k : plan) planned.insert(static_cast<float>(k));
        EXPECT_EQ(xs, planned);
    }
}

// Types 0 to 2 drop standard obstacles only, 3 and 4 big ones only, and 5 to 9 both. Types 7, 8
// and 9 last for one wave and then fall back to 6; the lower ones repeat.
INSTANTIATE_TEST_SUITE_P(Types, WaveDropTest,
                         ::testing::Values(WaveCase{0, true, false, 0, false}, WaveCase{1, true, false, 1, false},
                                           WaveCase{2, true, false, 2, true}, WaveCase{3, false, true, 3, true},
                                           WaveCase{4, false, true, 4, true}, WaveCase{5, true, true, 5, true},
                                           WaveCase{6, true, true, 6, true}, WaveCase{7, true, true, 6, true},
                                           WaveCase{8, true, true, 6, true}, WaveCase{9, true, true, 6, true}));

// Type 3 is set through the standard planner alone, so the big list is still empty as creation
// left it. The wave falls with nothing in it, but the replanning that follows a drop fills the
// list for the next one.
TEST_F(DropStepTest, BigOnlyWaveBeforeAnyBigPlanDropsNothing) {
    planner->RandomPointDrop(3);
    planner->dropspeed = 0.0f;
    rt.frame(kStep);
    EXPECT_EQ(standard(), 0u);
    EXPECT_EQ(big(), 0u);
    EXPECT_FALSE(planner->DropListBigToNum.empty());  // planned for the next drop
}

TEST_F(DropStepTest, TypeEightWaveDropsEightOrMoreOnceThenGoesOnAsTypeSix) {
    planner->dropspeed = 0.0f;
    std::set<std::size_t> nextPlans;
    for (int i = 0; i < 50; ++i) {
        planner->RandomPointDrop(8);
        // Obstacles pile up over the 50 rounds, so each wave is measured as a difference. The type
        // is set back to 8 every round, because the drop itself changes it to 6.
        const std::size_t before = standard();
        rt.frame(kStep);
        ASSERT_GE(standard() - before, 8u);
        ASSERT_EQ(planner->DefenceType, 6);
        nextPlans.insert(planner->DropListToNum.size());
    }
    // The next plan has type-6 counts, 6 and 7 included.
    EXPECT_EQ(*nextPlans.begin(), 6u);
    EXPECT_EQ(*nextPlans.rbegin(), 11u);
}

// Everything that could trigger the step is set at once: a zero interval, a running timer, an item
// request, a score in the first-chance band and the Fever end flag. None may be used up while
// stopped, so they are still pending when the run starts again.
TEST_F(DropStepTest, NothingHappensWhileTheRunIsStopped) {
    start->bMoveStart = false;
    planner->dropspeed = 0.0f;
    planner->fNowTime = 0.5f;
    score->bDorpSuperItem = true;
    score->NowTime = 55.0f;
    hp->bSuperModeFinish = true;
    for (int i = 0; i < 10; ++i) rt.frame(kStep);
    EXPECT_EQ(standard() + big() + items(), 0u);
    EXPECT_EQ(planner->fNowTime, 0.5f);
    EXPECT_TRUE(hp->bSuperModeFinish);
    EXPECT_TRUE(score->bDorpSuperItem);
}

struct ChanceCase {
    float score;
    bool drops;
};

class FirstChanceTest : public DropStepTest, public ::testing::WithParamInterface<ChanceCase> {};

// bFirstChance is the memory of this rule. It starts true and the drop lowers it, which is why the
// second frame, with the score still in the band, adds nothing.
TEST_P(FirstChanceTest, DropsOneFeverItemOncePerSceneInTheBand) {
    score->NowTime = GetParam().score;
    rt.frame(kStep);
    rt.frame(kStep);  // still in the band: no second item
    EXPECT_EQ(items(), GetParam().drops ? 1u : 0u);
    EXPECT_EQ(planner->bFirstChance, !GetParam().drops);
}

// Both ends of the band from 50 to 60 belong to it; 49.99 and 60.01 lie just outside and leave the
// chance unused.
INSTANTIATE_TEST_SUITE_P(Scores, FirstChanceTest,
                         ::testing::Values(ChanceCase{49.99f, false}, ChanceCase{50.0f, true}, ChanceCase{55.5f, true},
                                           ChanceCase{60.0f, true}, ChanceCase{60.01f, false}));

// The band is only compared with the score as it stands in a frame. Going from 49 to 61 between
// two frames shows no value inside it, so no item falls and the chance remains open.
TEST_F(DropStepTest, ScoreJumpingOverTheBandNeverTriggersTheFirstChance) {
    score->NowTime = 49.0f;
    rt.frame(kStep);
    score->NowTime = 61.0f;
    rt.frame(kStep);
    EXPECT_EQ(items(), 0u);
    EXPECT_TRUE(planner->bFirstChance);
}

// The request flag and the first chance are separate triggers and neither suppresses the other.
// The request is lowered once served, so that it does not drop another item on the next frame.
TEST_F(DropStepTest, ItemRequestAndFirstChanceDropTwoItemsInOneFrame) {
    score->bDorpSuperItem = true;
    score->NowTime = 50.0f;
    rt.frame(kStep);
    EXPECT_EQ(items(), 2u);
    EXPECT_FALSE(score->bDorpSuperItem);
    for (auto* o : rt.findWithTag("superItem")) {
        EXPECT_EQ(o->position().y, 14.0f);  // on an item point
        // Fever items are not coloured.
        EXPECT_FALSE(o->getComponent<zo::MeshRenderer>()->material.emission);
    }
}

TEST_F(DropStepTest, FeverDropsAtAllButOnePointOncePerSecondAndNothingElse) {
    hp->bSuperMode = true;
    hp->bSuperModeFinish = true;
    // The health component is disabled in this fixture, so the Fever plan has to be made by hand.
    // Without it the drops would use the type 0 plan from creation, with at most 9 points.
    planner->RandomPointDropSuper();  // the health component's job each Fever frame
    score->bDorpSuperItem = true;
    score->NowTime = 55.0f;
    stage->addspeed = 3.0f;
    std::vector<int> dropFrames;
    std::size_t before = 0;
    for (int f = 1; f <= 32; ++f) {
        rt.frame(kStep);
        if (standard() != before) {
            dropFrames.push_back(f);
            EXPECT_EQ(standard() - before, 11u);
        }
        before = standard();
    }
    // 16 frames of 0.0625 s make one second, so 32 frames hold two drops of 11. The interval of
    // 1000 set by the fixture has no say during Fever.
    EXPECT_EQ(dropFrames, (std::vector<int>{16, 32}));
    EXPECT_EQ(items(), 0u);
    EXPECT_EQ(big(), 0u);
    // The rest of the step is put off, not lost: the item request, the first chance, addspeed and
    // the end flag all keep their values through Fever, although the score of 55 lies in the band.
    EXPECT_TRUE(score->bDorpSuperItem);
    EXPECT_TRUE(planner->bFirstChance);
    EXPECT_FLOAT_EQ(stage->addspeed, 3.0f);
    EXPECT_TRUE(hp->bSuperModeFinish);
}

// The timer reaches 1.3125 in this frame, which is past the one second Fever needs. It then goes
// to 0 and not to 0.3125, so the excess is not carried into the next interval.
TEST_F(DropStepTest, TimerAlreadyPastASecondDropsOnTheFirstFeverFrame) {
    planner->fNowTime = 1.25f;
    hp->bSuperMode = true;
    rt.frame(kStep);
    EXPECT_GT(standard(), 0u);
    EXPECT_EQ(planner->fNowTime, 0.0f);
}

TEST_F(DropStepTest, UnknownTypeOnlyLowersTheFeverEndFlag) {
    planner->RandomPointDrop(12);
    planner->fNowTime = 0.5f;
    // A zero interval would make a known type drop in this frame. With type 12 the timer does not
    // even advance, and addspeed is not reset; only the end flag is handled before the type
    // matters.
    planner->dropspeed = 0.0f;
    stage->addspeed = 3.0f;
    hp->bSuperModeFinish = true;
    rt.frame(kStep);
    EXPECT_FALSE(hp->bSuperModeFinish);
    EXPECT_FLOAT_EQ(stage->addspeed, 3.0f);
    EXPECT_EQ(planner->fNowTime, 0.5f);
    EXPECT_EQ(standard() + big(), 0u);
}

// No wave is due here, as the interval is 1000 seconds, so the reset belongs to the running step
// itself and not to a drop. A value written to addspeed lasts only until the next ordinary frame.
TEST_F(DropStepTest, RunningStepResetsAddspeed) {
    stage->addspeed = 3.0f;
    rt.frame(kStep);
    EXPECT_EQ(stage->addspeed, 0.0f);
}

// The method is called through its registered entry point with an integer argument, so this also
// covers the registration of that name.
TEST_F(DropStepTest, ChangeDefenceResetsTheTimer) {
    planner->fNowTime = 3.0f;
    zo::Registry::instance().of(*planner)->entry("ChangeDefence")->call(*planner, zo::EntryArg{7});
    EXPECT_EQ(planner->fNowTime, 0.0f);
}

TEST_F(DropStepTest, EveryObstacleGetsItsOwnEmissionColourFromThePalette) {
    planner->dropspeed = 0.0f;
    // Ten type 0 waves of at least 4 obstacles give 40 or more colour draws, enough for all seven
    // palette entries to appear.
    for (int i = 0; i < 10; ++i) rt.frame(kStep);
    std::set<int> used;
    for (const std::string tag : {"Defence", "Defencebig"})
        for (auto* o : rt.findWithTag(tag)) {
            const zo::Material& m = o->getComponent<zo::MeshRenderer>()->material;
            EXPECT_TRUE(m.emission);
            // Exact comparison of colours works because the material must hold an unchanged
            // palette entry. The distance from the start of the palette is its index, collected to
            // count the different colours used.
            auto it = std::find(kPalette.begin(), kPalette.end(), m.emissionColor);
            ASSERT_NE(it, kPalette.end());
            used.insert(static_cast<int>(it - kPalette.begin()));
        }
    EXPECT_EQ(used.size(), 7u);
    const zo::Material& proto = planner->Defence1.root->getComponent<zo::MeshRenderer>()->material;
    EXPECT_FALSE(proto.emission);  // the template keeps its own material
}

// The renderer sits on a child, so it must be found below the object passed in. With no palette
// the index is still drawn, from 0 to 6, but the emission colour keeps its default. The two null
// calls at the end pass by simply returning.
TEST(ChangeColorTest, ColoursARendererOnAChildAndSurvivesAShortPalette) {
    Runtime rt(RuntimeOptions{.seed = 42});
    auto* c = rt.createObject("Colour")->addComponent<Zo_Qx_ChangeColor>();
    auto* obj = rt.createObject("Obstacle");
    auto* r = rt.createObject("Model", obj)->addComponent<zo::MeshRenderer>();
    c->initColor(obj);
    c->ChangeColor(obj);  // empty palette: drawn, nothing set
    EXPECT_TRUE(r->material.emission);
    EXPECT_EQ(r->material.emissionColor, glm::vec4(0, 0, 0, 1));
    EXPECT_GE(c->randColor, 0);
    EXPECT_LE(c->randColor, 6);
    c->initColor(nullptr);
    c->ChangeColor(nullptr);
}

// --- obstacles -------------------------------------------------------------------

class ObstacleTest : public ::testing::Test {
protected:
    // Obstacles look their partners up by object name, so "Playercore", "SCORE" and "Canvas" are
    // part of the setup and must exist before an obstacle is made. The score view is built inside
    // a scope so that its text template is set before it wakes.
    ObstacleTest() {
        rt.log().setKeep(1000);
        auto* player = rt.createObject("Playercore");
        hp = player->addComponent<Zo_HP>();
        hp->setEnabled(false);
        {
            Runtime::BuildScope scope(rt);
            view = player->addComponent<Zo_Qx_ScoreView>();
            auto* text = rt.createPrototype("PlusText", nullptr);
            text->addComponent<zo::TextLabel>();
            view->counttext = zo::Template{zo::Ref<zo::SceneObject>(text)};
        }
        rt.wake({player});
        score = rt.createObject("SCORE")->addComponent<Zo_CountScore>();
        score->setEnabled(false);
        vibration = rt.createObject("Canvas")->addComponent<Zo_Qx_VibrateEnable>();
        zone = rt.createObject("DestroyZone")->addComponent<zo::BoxCollider>();
        zone->object().setTag("Destroy");
        zone->isTrigger = true;
    }

    // The score value is set before waking, and the log is cleared so that only lines caused by
    // the test remain. The returned pointer dies with the obstacle; tests that destroy it hold a
    // Ref, which turns false once the object is gone.
    Zo_Qx_destoryDefence* obstacle(int value) {
        auto* o = rt.createObject("Obstacle");
        o->setTag("Defence");
        Zo_Qx_destoryDefence* d = nullptr;
        {
            Runtime::BuildScope scope(rt);
            d = o->addComponent<Zo_Qx_destoryDefence>();
            d->nThisObjSocre = value;
        }
        rt.wake({o});
        rt.log().clearKept();
        return d;
    }
    // The floating score texts are recognised as direct children of the player object that carry a
    // label. Deeper descendants are not searched.
    std::vector<zo::TextLabel*> floatingTexts() {
        std::vector<zo::TextLabel*> out;
        for (auto* ch : hp->object().children())
            if (auto* t = ch->getComponent<zo::TextLabel>()) out.push_back(t);
        return out;
    }

    Runtime rt{RuntimeOptions{.seed = 42}};
    Zo_HP* hp = nullptr;
    Zo_Qx_ScoreView* view = nullptr;
    Zo_CountScore* score = nullptr;
    Zo_Qx_VibrateEnable* vibration = nullptr;
    zo::BoxCollider* zone = nullptr;
};

TEST_F(ObstacleTest, FindsItsPartnersByName) {
    Zo_Qx_destoryDefence* d = obstacle(1);
    EXPECT_EQ(d->HP.get(), hp);
    EXPECT_EQ(d->scoreView.get(), view);
    EXPECT_EQ(d->score.get(), score);
    EXPECT_EQ(d->vibrate.get(), vibration);
}

struct ScoringCase {
    int value;
    bool vibrate;
    std::vector<std::string> log;
};

class ObstacleScoringTest : public ObstacleTest, public ::testing::WithParamInterface<ScoringCase> {};

TEST_P(ObstacleScoringTest, ReachingTheDestroyZoneScoresOnceAndRemovesIt) {
    const ScoringCase& c = GetParam();
    vibration->bVibrate = c.vibrate;
    score->NowTime = 10.0f;
    Zo_Qx_destoryDefence* d = obstacle(c.value);
    zo::Ref<zo::SceneObject> obj(&d->object());
    d->onTriggerEnter(*zone);
    // Removal waits for the frame, so the obstacle can still be touched again before it goes. The
    // score must count once: with value 5 it goes from 10 to 15, not to 20.
    d->onTriggerEnter(*zone);  // a second zone before it is gone
    rt.frame(1.0f / 60);

    EXPECT_FALSE(obj);
    EXPECT_FLOAT_EQ(score->NowTime, 10.0f + static_cast<float>(c.value));
    EXPECT_EQ(debugLines(rt), c.log);
    const auto texts = floatingTexts();
    if (c.value == 0) {
        EXPECT_TRUE(texts.empty());
    } else {
        ASSERT_EQ(texts.size(), 1u);
        // The plus sign is put in front whatever the sign of the value, so -2 shows as "+-2" while
        // the score falls from 10 to 8. A value of 0 makes no text and no log line; otherwise the
        // line logged is the vibration setting.
        EXPECT_EQ(texts[0]->text, "+" + std::to_string(c.value));
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ObstacleScoringTest,
                         ::testing::Values(ScoringCase{0, true, {}}, ScoringCase{5, true, {"true"}},
                                           ScoringCase{5, false, {"false"}}, ScoringCase{-2, false, {"false"}}));

TEST_F(ObstacleTest, OtherTriggersAreIgnored) {
    Zo_Qx_destoryDefence* d = obstacle(5);
    zo::Ref<zo::SceneObject> obj(&d->object());
    auto* wall = rt.createObject("Wall")->addComponent<zo::BoxCollider>();
    wall->object().setTag("Player");
    d->onTriggerEnter(*wall);
    rt.frame(1.0f / 60);
    EXPECT_TRUE(obj);
    EXPECT_FALSE(d->bTouch);
    EXPECT_FLOAT_EQ(score->NowTime, 0.0f);
}

// The first frame shows that an obstacle stays while neither flag is set. The Fever flag is
// lowered again before the second half, so there game over alone must be what removes the
// obstacle.
TEST_F(ObstacleTest, RemovedWhenFeverEndsOrDuringGameOver) {
    zo::Ref<zo::SceneObject> a(&obstacle(1)->object());
    rt.frame(1.0f / 60);
    EXPECT_TRUE(a);
    hp->bSuperModeFinish = true;
    rt.frame(1.0f / 60);
    EXPECT_FALSE(a);

    hp->bSuperModeFinish = false;
    hp->bGameOver = true;
    zo::Ref<zo::SceneObject> b(&obstacle(1)->object());  // created during game over
    rt.frame(1.0f / 60);
    EXPECT_FALSE(b);
}

// A separate runtime without player, score or canvas is used, since the fixture's own would supply
// them. The value 3 matters: with 0 there would be no scoring to attempt, and the partners would
// not be missed.
TEST_F(ObstacleTest, WithoutItsPartnersItStillGoesQuietly) {
    Runtime bare(RuntimeOptions{.seed = 1});
    bare.log().setKeep(100);
    auto* o = bare.createObject("Obstacle");
    auto* d = o->addComponent<Zo_Qx_destoryDefence>();
    d->nThisObjSocre = 3;
    zo::Ref<zo::SceneObject> ref(o);
    auto* z = bare.createObject("Zone")->addComponent<zo::BoxCollider>();
    z->object().setTag("Destroy");
    d->onTriggerEnter(*z);
    bare.frame(1.0f / 60);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(bare.log().kept().empty());
}

// The health component ends Fever mode and the planner lowers the flag in the
// same frame; every obstacle present must still see it.
TEST(FeverEndTest, EveryObstacleGoesWhenFeverModeEnds) {
    Runtime rt(RuntimeOptions{.seed = 42});
    auto* start = rt.createObject("GameControl")->addComponent<Zo_StartButton>();
    auto* player = rt.createObject("Playercore");
    auto* planObj = rt.createObject("Planner");
    Zo_HP* hp = nullptr;
    Zo_DefenceMake* planner = nullptr;
    {
        Runtime::BuildScope scope(rt);
        planner = planObj->addComponent<Zo_DefenceMake>();
        hp = player->addComponent<Zo_HP>();  // created after the planner: only priority puts it first
        hp->start = start;
        hp->def = planner;
        planner->DropPoint = makePoints(rt, "P", 6, 10);
        auto* proto = rt.createPrototype("Defence1", nullptr);
        proto->setTag("Defence");
        proto->addComponent<Zo_Qx_destoryDefence>();
        planner->Defence1 = zo::Template{zo::Ref<zo::SceneObject>(proto)};
        planner->start = start;
        planner->HP = hp;
        // The long interval has a second use here: no ordinary wave can fall in the frame that
        // ends Fever, which would leave fresh obstacles behind and spoil the final count of 0.
        planner->dropspeed = 1000.0f;
    }
    rt.wake({planObj, player});
    start->bMoveStart = true;
    hp->bSuperMode = true;

    std::size_t most = 0;
    int frames = 0;
    // The health component decides when Fever ends, so the loop follows its flag. The limit of
    // 2000 frames, 125 simulated seconds, turns a Fever that does not end into a failed assertion
    // instead of a hang.
    while (hp->bSuperMode && frames < 2000) {
        rt.frame(kStep);
        ++frames;
        most = std::max(most, countTag(rt, "Defence"));
    }
    ASSERT_FALSE(hp->bSuperMode);
    // Six points with one left out make 5 obstacles per Fever drop. Without this check the final
    // count of 0 would also pass if nothing had ever been dropped.
    EXPECT_GE(most, 5u);  // Fever drops happened
    EXPECT_EQ(countTag(rt, "Defence"), 0u);
    EXPECT_FALSE(hp->bSuperModeFinish);  // lowered by the drop step in that frame
}

// --- small hazard components ---------------------------------------------------

class ContactTest : public ::testing::Test {
protected:
    zo::BoxCollider* collider(const std::string& name, const std::string& tag) {
        auto* o = rt.createObject(name);
        o->setTag(tag);
        return o->addComponent<zo::BoxCollider>();
    }
    Runtime rt{RuntimeOptions{.seed = 42}};
};

TEST_F(ContactTest, DefencecrashDestroysOnlyObjectsOfItsOwnTag) {
    auto* self = rt.createObject("Ball");
    self->setTag("Defenceball");
    // The tag is set before the component is added, because the component takes tagname from its
    // own object. Its own collider then carries a matching tag as well, and must still not make it
    // destroy itself.
    auto* crash = self->addComponent<Zo_Qx_Defencecrash>();
    EXPECT_EQ(crash->tagname, "Defenceball");
    zo::Ref<zo::SceneObject> same(&collider("Same", "Defenceball")->object());
    zo::Ref<zo::SceneObject> other(&collider("Other", "Defence")->object());
    crash->onTriggerEnter(*same->getComponent<zo::BoxCollider>());
    crash->onTriggerEnter(*other->getComponent<zo::BoxCollider>());
    crash->onTriggerEnter(*self->addComponent<zo::BoxCollider>());  // its own collider
    rt.frame(1.0f / 60);
    EXPECT_FALSE(same);
    EXPECT_TRUE(other);
    EXPECT_NE(rt.find("Ball"), nullptr);
}

struct DeleteCase {
    std::string tag;
    bool removed;
};

class DeleteObjTest : public ContactTest, public ::testing::WithParamInterface<DeleteCase> {};

// Only the pickup itself may go: the object that touched it must survive in every case, whichever
// tag it has.
TEST_P(DeleteObjTest, PickupGoesWhenThePlayerOrTheZoneReachesIt) {
    auto* pickup = rt.createObject("Pickup");
    auto* del = pickup->addComponent<Zo_Qx_deleteobj>();
    zo::Ref<zo::SceneObject> ref(pickup);
    zo::BoxCollider* other = collider("Other", GetParam().tag);
    del->onTriggerEnter(*other);
    rt.frame(1.0f / 60);
    EXPECT_EQ(static_cast<bool>(ref), !GetParam().removed);
    EXPECT_NE(rt.find("Other"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Tags, DeleteObjTest,
                         ::testing::Values(DeleteCase{"Player", true}, DeleteCase{"Destroy", true},
                                           DeleteCase{"Defence", false}, DeleteCase{"PlusItem", false}));

TEST_F(ContactTest, AllDeleteDestroysWhateverEntersAsAWhole) {
    auto* zone = rt.createObject("Zone")->addComponent<Zo_Qx_AllDelete>();
    zo::Ref<zo::SceneObject> plain(&collider("Plain", "Untagged")->object());
    // A collider on a child of a body stands for the whole body.
    auto* bodyObj = rt.createObject("Body");
    bodyObj->addComponent<zo::RigidBody>();
    auto* child = rt.createObject("Shape", bodyObj)->addComponent<zo::BoxCollider>();
    zo::Ref<zo::SceneObject> body(bodyObj);
    zone->onTriggerEnter(*plain->getComponent<zo::BoxCollider>());
    zone->onTriggerEnter(*child);
    rt.frame(1.0f / 60);
    EXPECT_FALSE(plain);
    EXPECT_FALSE(body);
    EXPECT_NE(rt.find("Zone"), nullptr);
}

// The component asks for its own destruction again on each frame. The first request has to win; if
// later ones replaced it, the due time would move on with every frame and the object would stay.
TEST_F(ContactTest, DestoryObjSelfDestructsAfterTheFirstRequestsDelay) {
    auto* o = rt.createObject("Temp");
    auto* d = o->addComponent<Zo_DestoryObj>();
    d->bOwnDestroy = true;
    d->fDestoryTime = 0.5f;
    zo::Ref<zo::SceneObject> ref(o);
    for (int i = 0; i < 8; ++i) rt.frame(kStep);  // first request at 0.0625 s: due at 0.5625 s
    EXPECT_TRUE(ref);
    // The ninth frame brings the clock to 9 x 0.0625 = 0.5625 s, exactly the due time. The step is
    // exact in binary, so no rounding can shift this by a frame.
    rt.frame(kStep);
    EXPECT_FALSE(ref);  // the later requests did not push it back
}

// DestoryAll takes the children, and the grandchild goes with its parent B, but the object holding
// the component stays. A null target is accepted. The delay of 0.1 s is still open after one frame
// (0.0625 s) and over after two (0.125 s).
TEST_F(ContactTest, DestoryObjHelpers) {
    auto* parent = rt.createObject("Parent");
    auto* d = parent->addComponent<Zo_DestoryObj>();
    zo::Ref<zo::SceneObject> a(rt.createObject("A", parent));
    zo::Ref<zo::SceneObject> b(rt.createObject("B", parent));
    zo::Ref<zo::SceneObject> grand(rt.createObject("G", b.get()));
    zo::Ref<zo::SceneObject> other(rt.createObject("Other"));
    d->DestoryAll();
    d->DestoryWithName(nullptr);
    d->DestoryWithDelay(other.get(), 0.1f);
    rt.frame(kStep);
    EXPECT_FALSE(a);
    EXPECT_FALSE(grand);
    EXPECT_TRUE(other);
    EXPECT_NE(rt.find("Parent"), nullptr);
    rt.frame(kStep);
    EXPECT_FALSE(other);
    zo::Ref<zo::SceneObject> self(parent);
    zo::Registry::instance().of(*d)->entry("Destory_Now")->call(*d, zo::EntryArg{});
    rt.frame(kStep);
    EXPECT_FALSE(self);
}

// --- random pickups ------------------------------------------------------------

class ItemSponeTest : public ::testing::Test {
protected:
    // Must be called once before spone or parent is used. The prototypes are turned by 0.5 rad so
    // that a copy that keeps its template's rotation can be told from one that is set upright.
    void build(int points, int items) {
        auto* stageObj = rt.createObject("Stage");
        parent = rt.createObject("Items");
        Runtime::BuildScope scope(rt);
        spone = stageObj->addComponent<Zo_Qx_RandomItemSpone>();
        for (int i = 0; i < points; ++i) {
            auto* p = rt.createObject("S" + std::to_string(i));
            p->setPosition({static_cast<float>(i), 0, 0});
            spone->sponepoint.emplace_back(p);
        }
        for (int i = 0; i < items; ++i) {
            auto* proto = rt.createPrototype("item" + std::to_string(i), nullptr);
            proto->setRotation(glm::angleAxis(0.5f, glm::vec3(0, 1, 0)));
            spone->item.push_back(zo::Template{zo::Ref<zo::SceneObject>(proto)});
        }
        spone->parents = parent;
    }

    Runtime rt{RuntimeOptions{.seed = 42}};
    zo::SceneObject* parent = nullptr;
    Zo_Qx_RandomItemSpone* spone = nullptr;
};

TEST_F(ItemSponeTest, SpawnsAtMostOnePickupByTheDraws) {
    build(7, 7);  // a seventh point and item that must never be used
    std::map<std::string, int> made;
    std::set<int> points;
    int spawns = 0;
    constexpr int kCalls = 3000;
    for (int i = 0; i < kCalls; ++i) {
        const std::size_t before = parent->children().size();
        spone->SetItem();
        const std::size_t after = parent->children().size();
        // The draw decides first whether a pickup appears at all: above 20 nothing is spawned, and
        // the other draws are then of no interest.
        if (spone->itemSpone > 20) {
            ASSERT_EQ(after, before);
            continue;
        }
        ASSERT_EQ(after, before + 1);
        ++spawns;
        zo::SceneObject* copy = parent->children().back();
        const std::string expected = "item" + std::to_string(spone->randomitem);
        ASSERT_EQ(copy->name(), expected);
        // Item 0 appears exactly when the hp draw is below 10. It also keeps its template's
        // rotation, while the other items are placed without one.
        ASSERT_EQ(spone->randomitem == 0, spone->hp < 10);
        ASSERT_EQ(copy->position(), spone->sponepoint[static_cast<std::size_t>(spone->randompos)]->position());
        if (spone->randomitem == 0) {
            EXPECT_NEAR(glm::angle(copy->rotation()), 0.5f, 1e-5f);
        } else {
            EXPECT_NEAR(glm::angle(copy->rotation()), 0.0f, 1e-5f);
        }
        ++made[expected];
        points.insert(spone->randompos);
    }
    // 21 of the 101 values from 0 to 100 spawn, about 0.208, or some 624 of the 3000 calls. The
    // tolerance of 0.03 is about four standard deviations.
    EXPECT_NEAR(static_cast<double>(spawns) / kCalls, 21.0 / 101.0, 0.03);
    EXPECT_EQ(points, (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(made.size(), 6u);
    EXPECT_EQ(made.count("item6"), 0u);
    EXPECT_LT(made["item0"], made["item1"]);  // the rare one
}

TEST_F(ItemSponeTest, ShortArraysSpawnOnlyWhatExists) {
    build(2, 1);
    for (int i = 0; i < 500; ++i) {
        const std::size_t before = parent->children().size();
        spone->SetItem();
        // The expectation is computed from the draws the call left in its fields. Only item 0 and
        // points 0 and 1 exist, so a draw past either array spawns nothing and is not replaced by
        // another draw.
        const bool fits = spone->itemSpone <= 20 && spone->randomitem == 0 && spone->randompos < 2;
        ASSERT_EQ(parent->children().size(), before + (fits ? 1u : 0u));
    }
}

// --- stage colours -----------------------------------------------------------------

TEST(StageColorTest, SwitchesOnEmissionOfItsObjectsAndColoursOnRequest) {
    Runtime rt(RuntimeOptions{.seed = 42});
    auto* a = rt.createObject("A");
    auto* ra = a->addComponent<zo::MeshRenderer>();
    auto* b = rt.createObject("B");
    auto* rb = rt.createObject("Model", b)->addComponent<zo::MeshRenderer>();
    auto* untouched = rt.createObject("C")->addComponent<zo::MeshRenderer>();
    auto* obj = rt.createObject("Stage");
    Zo_Qx_StageColor* sc = nullptr;
    {
        Runtime::BuildScope scope(rt);
        sc = obj->addComponent<Zo_Qx_StageColor>();
        // The empty reference in the middle must be skipped without stopping the loop, as B after
        // it still has to light up. B carries its renderer on a child, so that case is covered
        // too.
        sc->Player = {zo::Ref<zo::SceneObject>(a), zo::Ref<zo::SceneObject>(), zo::Ref<zo::SceneObject>(b)};
        sc->EmiColor = kPalette;
    }
    rt.wake({obj});
    EXPECT_TRUE(ra->material.emission);
    EXPECT_TRUE(rb->material.emission);
    EXPECT_FALSE(untouched->material.emission);
    EXPECT_EQ(ra->material.emissionColor, glm::vec4(0, 0, 0, 1));  // no colour by itself

    sc->ChangeColor(b, 3);
    EXPECT_EQ(rb->material.emissionColor, kPalette[3]);
    // The palette has indices 0 to 6. Both 7 and -1 must leave the colour from the earlier call in
    // place.
    sc->ChangeColor(b, 7);  // no such colour
    sc->ChangeColor(b, -1);
    EXPECT_EQ(rb->material.emissionColor, kPalette[3]);
}

// --- number item ---------------------------------------------------------------------

TEST(OwnNumberTest, NumbersRunFromMinusNineToNine) {
    Runtime rt(RuntimeOptions{.seed = 42});
    auto* item = rt.createObject("Item")->addComponent<Zo_Qx_OwnNumber>();
    const zo::EntryPoint* setNumber = zo::Registry::instance().of(*item)->entry("SetNumber");
    ASSERT_NE(setNumber, nullptr);
    // The set starts with the number the item had on creation, so that one has to lie in the range
    // as well. With 19 possible values, 2000 draws are ample to see each of them, and one value
    // outside would break the equality.
    std::set<int> seen{item->nThisnumber};
    for (int i = 0; i < 2000; ++i) {
        setNumber->call(*item, zo::EntryArg{});
        seen.insert(item->nThisnumber);
    }
    std::set<int> expected;
    for (int v = -9; v <= 9; ++v) expected.insert(v);
    EXPECT_EQ(seen, expected);
}

// The label follows the field on each frame, not only when a number is drawn. Positive numbers get
// no plus sign, unlike the floating score text. The last frame runs without a label and only has
// to get through.
TEST(OwnNumberTest, LabelShowsTheNumber) {
    Runtime rt(RuntimeOptions{.seed = 42});
    auto* label = rt.createObject("Label")->addComponent<zo::TextLabel>();
    auto* item = rt.createObject("Item")->addComponent<Zo_Qx_OwnNumber>();
    item->text = label;
    for (int v : {-4, 7, 0}) {
        item->nThisnumber = v;
        rt.frame(1.0f / 60);
        EXPECT_EQ(label->text, std::to_string(v));
    }
    item->text = nullptr;
    rt.frame(1.0f / 60);
}

// Four obstacle tags are destroyed on contact, while the player and the two pickup tags are not.
// The item itself has the tag "PlusItem" and must outlast the contacts, so one item can clear
// several obstacles.
TEST_F(ContactTest, NumberItemDestroysObstaclesOnlyAndStays) {
    auto* itemObj = rt.createObject("Item");
    itemObj->setTag("PlusItem");
    auto* item = itemObj->addComponent<Zo_Qx_OwnNumber>();
    std::vector<zo::Ref<zo::SceneObject>> gone, kept;
    for (const std::string tag : {"Defence", "Defenceball", "Defencespike", "Defencebig"}) {
        zo::BoxCollider* c = collider(tag, tag);
        gone.emplace_back(&c->object());
        item->onTriggerEnter(*c);
    }
    for (const std::string tag : {"Player", "PlusItem", "superItem"}) {
        zo::BoxCollider* c = collider(tag, tag);
        kept.emplace_back(&c->object());
        item->onTriggerEnter(*c);
    }
    rt.frame(1.0f / 60);
    for (auto& r : gone) EXPECT_FALSE(r);
    for (auto& r : kept) EXPECT_TRUE(r);
    EXPECT_NE(rt.find("Item"), nullptr);
}

}  // namespace
