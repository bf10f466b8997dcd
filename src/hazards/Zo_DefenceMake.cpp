/*
 * Times the drops and, when one is due, drops the plan drawn earlier before drawing the next. A
 * plan is a list of indices into a row of drop points: a planner fills a candidate list, moves
 * random entries into the plan, and DropAt() creates a copy at each. In Fever mode update() only
 * drops the standing standard plan; otherwise it also handles the Fever item, the shared flags and
 * the wave type. RandomPointDrop() and RandomPointDropBig() store their argument in DefenceType,
 * so planning also picks the branch of the next drop. Both modes share the timer fNowTime.
 */
#include "hazards/Zo_DefenceMake.h"

#include "core/Priorities.h"
#include "core/Zo_CountScore.h"
#include "core/Zo_StageMove.h"
#include "hazards/Zo_Qx_ChangeColor.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "player/Zo_HP.h"

#include <cmath>

ZO_REGISTER(Zo_DefenceMake)
void Zo_DefenceMake::describe(zo::ClassBuilder<Zo_DefenceMake>& r) {
    r.field("DropPoint", &Zo_DefenceMake::DropPoint)
        .field("DropPointBig", &Zo_DefenceMake::DropPointBig)
        .field("DropPointItem", &Zo_DefenceMake::DropPointItem)
        .state("DefenceType", &Zo_DefenceMake::DefenceType)
        .field("DropNumRangeMax", &Zo_DefenceMake::DropNumRangeMax).limit(0, 10000)
        .state("DropNum", &Zo_DefenceMake::DropNum)
        .state("DropList", &Zo_DefenceMake::DropList)
        .state("DropListToNum", &Zo_DefenceMake::DropListToNum)
        .field("DropNumBigRangeMax", &Zo_DefenceMake::DropNumBigRangeMax).limit(0, 10000)
        .state("DropBigNum", &Zo_DefenceMake::DropBigNum)
        .state("DropListBig", &Zo_DefenceMake::DropListBig)
        .state("DropListBigToNum", &Zo_DefenceMake::DropListBigToNum)
        .state("SitemNum", &Zo_DefenceMake::SitemNum)
        .state("DropListSitem", &Zo_DefenceMake::DropListSitem)
        .state("DropListToSitemNumber", &Zo_DefenceMake::DropListToSitemNumber)
        .field("SuperItem", &Zo_DefenceMake::SuperItem)
        .field("score", &Zo_DefenceMake::score)
        .field("stage", &Zo_DefenceMake::stage)
        .field("dropspeed", &Zo_DefenceMake::dropspeed)
        .field("ChangeColor", &Zo_DefenceMake::ChangeColor)
        .field("Defence1", &Zo_DefenceMake::Defence1)
        .field("Defence_Big", &Zo_DefenceMake::Defence_Big)
        .field("fNowTime", &Zo_DefenceMake::fNowTime)
        .field("start", &Zo_DefenceMake::start)
        .field("HP", &Zo_DefenceMake::HP)
        .state("bFirstChance", &Zo_DefenceMake::bFirstChance)
        .entry("ChangeDefence", &Zo_DefenceMake::ChangeDefence)
        // After the health component and the obstacles: they must see
        // bSuperModeFinish raised before the drop step lowers it.
        .priority(priority::kDropPlanner);
}

namespace {

// Plans are plain values nobody else holds, so emptying a list in place is
// the same as replacing it, and a Fever frame's re-plan allocates nothing.
//
// Candidates: 0..pointCount-1, in ascending order.
void fillCandidates(std::size_t pointCount, std::vector<int>& candidates) {
    // Appends, so the caller must clear the list first; 3 points give 0, 1, 2.
    for (std::size_t i = 0; i < pointCount; ++i) candidates.push_back(static_cast<int>(i));
}

// Moves count candidates, drawn at random, into plan in the order drawn. The
// count ends at -1 (or one below where it started, when that was 0 or less).
// A count beyond the candidates plans them all: the surplus turns draw nothing.
void drawPlan(zo::Random& rnd, int& count, std::vector<int>& candidates, std::vector<int>& plan) {
    while (count-- > 0) {
        // Runs on instead of breaking, so that count still ends at -1 and the range below is never
        // empty.
        if (candidates.empty()) continue;
        const int i = rnd.range(0, static_cast<int>(candidates.size()));
        plan.push_back(candidates[static_cast<std::size_t>(i)]);
        // Removing the drawn entry keeps a point from being planned twice: from 0..4, drawing slot
        // 3 twice plans point 3 and then point 4.
        candidates.erase(candidates.begin() + i);
    }
}

}  // namespace

void Zo_DefenceMake::awake() {
    bFirstChance = true;
    // A plan never holds more than its points: room once, so a drop takes no heap.
    for (auto* v : {&DropList, &DropListToNum}) v->reserve(DropPoint.size());
    for (auto* v : {&DropListBig, &DropListBigToNum}) v->reserve(DropPointBig.size());
    for (auto* v : {&DropListSitem, &DropListToSitemNumber}) v->reserve(DropPointItem.size());
    DropListToNum.clear();
    DropListBigToNum.clear();
    // The first drop needs a plan to work from, as update() drops before it plans. The big plan
    // stays empty here; update() first fills it in a type 2 or later step.
    RandomPointDrop(0);
}

void Zo_DefenceMake::update() {
    // Until the stage moves, the timer stands still and no flag is touched.
    if (!start || !start->bMoveStart) return;
    const float dt = time().deltaTime;

    // Fever mode: standard obstacles at all but one point, once a second.
    if (HP && HP->bSuperMode) {
        fNowTime += dt;
        if (std::trunc(fNowTime) < 1.0f) return;
        // Makes no plan here: DropAt() leaves the list as it is, so the same points are used each
        // second until a planner is called.
        DropAt(Defence1, DropPoint, DropListToNum, true);
        fNowTime = 0.0f;
        return;
    }

    // The item is planned right before its drop, unlike the obstacles, whose plan waits for the
    // next interval. Lowering the flag afterwards makes one request give one drop.
    if (score && score->bDorpSuperItem) {
        randomDropSuperItem();
        DropAt(SuperItem, DropPointItem, DropListToSitemNumber, false);
        score->bDorpSuperItem = false;
    }
    // Both ends of the window count, and bFirstChance allows one drop until awake() sets it again.
    // A score that goes from 49 straight to 61 never meets the window.
    if (score && score->NowTime >= 50.0f && score->NowTime <= 60.0f && bFirstChance) {
        randomDropSuperItem();
        DropAt(SuperItem, DropPointItem, DropListToSitemNumber, false);
        bFirstChance = false;
    }

    // Reached only outside Fever mode, so a raised flag survives the Fever frames and is lowered
    // in the first normal one.
    if (HP) HP->bSuperModeFinish = false;

    // Leaves before the timer is advanced, so a type out of range pauses the drops without losing
    // the time gathered.
    if (DefenceType < 0 || DefenceType > 9) return;
    if (stage) stage->addspeed = 0.0f;

    fNowTime += dt;
    // Only whole seconds are compared, so a fractional interval rounds up: with dropspeed 1.5 the
    // timer at 1.9 counts as 1 and waits, and the drop comes at 2.0.
    if (std::trunc(fNowTime) < dropspeed) return;

    // Each branch drops first and plans second, because planning clears the list the drop reads.
    switch (DefenceType) {
        case 0:
        case 1:
            DropAt(Defence1, DropPoint, DropListToNum, true);
            RandomPointDrop(DefenceType);
            break;
        case 2:
            DropAt(Defence1, DropPoint, DropListToNum, true);
            RandomPointDrop(2);
            // Type 2 drops no big obstacles, but a change to type 3 then finds a big plan ready.
            RandomPointDropBig(2);
            break;
        case 3:
        case 4:
            DropAt(Defence_Big, DropPointBig, DropListBigToNum, true);
            // Not dropped by types 3 and 4; it is there for a later change to a type that drops
            // standard obstacles.
            RandomPointDrop(DefenceType);
            RandomPointDropBig(DefenceType);
            break;
        case 5:
            DropAt(Defence1, DropPoint, DropListToNum, true);
            DropAt(Defence_Big, DropPointBig, DropListBigToNum, true);
            RandomPointDrop(5);
            RandomPointDropBig(5);
            break;
        default:  // 6..9: the wave goes on as type 6
            DropAt(Defence1, DropPoint, DropListToNum, true);
            DropAt(Defence_Big, DropPointBig, DropListBigToNum, true);
            RandomPointDrop(6);
            RandomPointDropBig(6);
            break;
    }
    fNowTime = 0.0f;  // an overshoot is dropped, not carried
}

// Sets the wave type and replaces the standard plan. The upper bound of each draw is excluded:
// type 0 plans 4 to 9 points, and type 9 with the default maximum of 10 plans 9.
void Zo_DefenceMake::RandomPointDrop(int defType) {
    DefenceType = defType;
    DropList.clear();
    DropListToNum.clear();
    switch (DefenceType) {
        case 0: DropNum = random().range(4, 10); break;
        case 1: DropNum = random().range(5, 10); break;
        case 2:
        case 3:
        case 4:
        case 5: DropNum = random().range(5, DropNumRangeMax); break;
        case 6: DropNum = random().range(6, DropNumRangeMax); break;
        case 7: DropNum = random().range(7, DropNumRangeMax); break;
        case 8: DropNum = random().range(8, DropNumRangeMax); break;
        case 9: DropNum = random().range(9, DropNumRangeMax); break;
        default: break;  // no draw: the count left by the last plan is at most 0
    }
    fillCandidates(DropPoint.size(), DropList);
    drawPlan(random(), DropNum, DropList, DropListToNum);
}

// The big-row twin of RandomPointDrop(); it writes DefenceType too, so update() gives both the
// same type.
void Zo_DefenceMake::RandomPointDropBig(int defType) {
    DefenceType = defType;
    DropListBig.clear();
    DropListBigToNum.clear();
    switch (DefenceType) {
        case 0: DropBigNum = random().range(5, 6); break;
        case 1: DropBigNum = random().range(5, 7); break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8: DropBigNum = random().range(5, DropNumBigRangeMax); break;
        case 9: DropBigNum = random().range(6, DropNumBigRangeMax); break;
        default: break;
    }
    fillCandidates(DropPointBig.size(), DropListBig);
    // Logged before the draw, which counts DropBigNum down to -1.
    log().debug(DropBigNum);
    drawPlan(random(), DropBigNum, DropListBig, DropListBigToNum);
}

// Plans the Fever row in the standard lists and leaves DefenceType alone, so the normal wave type
// outlasts Fever mode.
void Zo_DefenceMake::RandomPointDropSuper() {
    DropList.clear();
    DropListToNum.clear();
    const int n = static_cast<int>(DropPoint.size());
    // With the upper bound excluded, n - 1 is the only result: 10 points give 9 obstacles and one
    // gap. Without points the count is -1 and nothing is planned.
    DropNum = random().range(n - 1, n);
    fillCandidates(DropPoint.size(), DropList);
    drawPlan(random(), DropNum, DropList, DropListToNum);
}

// Plans a single item point; with no item points the plan stays empty and the drop creates
// nothing.
void Zo_DefenceMake::randomDropSuperItem() {
    DropListSitem.clear();
    DropListToSitemNumber.clear();
    SitemNum = 1;
    fillCandidates(DropPointItem.size(), DropListSitem);
    drawPlan(random(), SitemNum, DropListSitem, DropListToSitemNumber);
}

// Only restarts the interval; the argument is ignored, and the wave type and plans stay as they
// are.
void Zo_DefenceMake::ChangeDefence(int /*i*/) { fNowTime = 0.0f; }

void Zo_DefenceMake::DropAt(const zo::Template& t, const std::vector<zo::Ref<zo::SceneObject>>& points,
                            const std::vector<int>& plan, bool colour) {
    for (int k : plan) {
        // A point the scene lacks or has lost drops nothing.
        if (k < 0 || static_cast<std::size_t>(k) >= points.size() || !points[static_cast<std::size_t>(k)]) continue;
        zo::SceneObject* copy = world().instantiate(t, points[static_cast<std::size_t>(k)]->position(),
                                                    glm::quat(1, 0, 0, 0), nullptr);
        // Fever items pass colour as false and keep the look of their template.
        if (!copy || !colour || !ChangeColor) continue;
        ChangeColor->initColor(copy);
        ChangeColor->ChangeColor(copy);
    }
}
