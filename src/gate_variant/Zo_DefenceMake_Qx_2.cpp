/*
 * Puts obstacle patterns in three rows, or a number-gate question on a slowed stage. ChangeDefence
 * picks the state and draws new row indices; update then applies that state again on every frame
 * from DefenfeType and the drawn indices. bGateMake is the latch of the gate states: ChangeDefence
 * clears it and update sets it once the question is up, so a question is made once per change. The
 * wall movers are only rewound here; their own update moves them.
 */
#include "gate_variant/Zo_DefenceMake_Qx_2.h"

#include "core/Zo_StageMove.h"
#include "gate_variant/Zo_Qx_Gate.h"
#include "gate_variant/Zo_Qx_MoveObj.h"
#include "platform/Random.h"

ZO_REGISTER(Zo_DefenceMake_Qx_2)
void Zo_DefenceMake_Qx_2::describe(zo::ClassBuilder<Zo_DefenceMake_Qx_2>& r) {
    r.field("FrontDefence", &Zo_DefenceMake_Qx_2::FrontDefence)
        .field("CenterDefence", &Zo_DefenceMake_Qx_2::CenterDefence)
        .field("backDefence", &Zo_DefenceMake_Qx_2::backDefence)
        .field("WallDefence", &Zo_DefenceMake_Qx_2::WallDefence)
        .state("DefenfeType", &Zo_DefenceMake_Qx_2::DefenfeType)
        .state("randomWall", &Zo_DefenceMake_Qx_2::randomWall)
        .state("randomF", &Zo_DefenceMake_Qx_2::randomF)
        .state("randomC", &Zo_DefenceMake_Qx_2::randomC)
        .state("randomB", &Zo_DefenceMake_Qx_2::randomB)
        .field("randamRangeMax", &Zo_DefenceMake_Qx_2::randamRangeMax)
        .field("randamRangeMaxWithMoveWall", &Zo_DefenceMake_Qx_2::randamRangeMaxWithMoveWall)
        .field("Gate", &Zo_DefenceMake_Qx_2::Gate)
        .field("wallMove", &Zo_DefenceMake_Qx_2::wallMove)
        .state("bGateMake", &Zo_DefenceMake_Qx_2::bGateMake)
        .state("slowspeed", &Zo_DefenceMake_Qx_2::slowspeed)
        .field("stage", &Zo_DefenceMake_Qx_2::stage)
        .entry("ChangeDefence", &Zo_DefenceMake_Qx_2::ChangeDefence);
}

namespace {

using Row = std::vector<zo::Ref<zo::SceneObject>>;

void hideAll(const Row& row) {
    for (auto& o : row)
        if (o) o->setActive(false);
}

// Entry i of the row; an index beyond a short row shows nothing.
void show(const Row& row, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= row.size()) return;
    if (auto* o = row[static_cast<std::size_t>(i)].get()) o->setActive(true);
}

void showRow(const Row& row, int a) {
    hideAll(row);
    show(row, a);
}

// The two indices may be equal, and the row then shows a single obstacle: 2 and 2 show entry 2
// alone, 2 and 0 show both.
void showRow(const Row& row, int a, int b) {
    hideAll(row);
    show(row, a);
    show(row, b);
}

}  // namespace

// The indices are drawn here so that the first update, in state 0, has a pattern to show before
// ChangeDefence is ever called.
void Zo_DefenceMake_Qx_2::awake() {
    slowspeed = 0.22f;
    bGateMake = false;
    DefenfeType = 0;
    drawPattern();
    hideAll(WallDefence);
}

// Drawn in this order: front, centre, back, wall.
void Zo_DefenceMake_Qx_2::drawPattern() {
    // Each pattern takes four draws, in the gate states too; changing their number or order shifts
    // every later draw from the same source.
    randomF = random().range(0, randamRangeMax);
    randomC = random().range(0, randamRangeMax);
    randomB = random().range(0, randamRangeMax);
    randomWall = random().range(0, randamRangeMaxWithMoveWall);
}

void Zo_DefenceMake_Qx_2::update() {
    switch (DefenfeType) {
        case 0:
            if (stage) stage->addspeed = 0.0f;
            if (Gate) Gate->initGate();
            hideAll(WallDefence);
            showRow(FrontDefence, randomF);
            showRow(CenterDefence, randomC);
            showRow(backDefence, randomB);
            break;
        case 1:
        case 2:
            if (stage) stage->addspeed = 0.0f;
            if (Gate) Gate->initGate();
            hideAll(WallDefence);
            // The second obstacle reuses an index instead of drawing one. With randomF 0, randomC
            // 2 and randomB 1 the front row shows 0 and 2, the centre row 1 and 2, the back row 1.
            showRow(FrontDefence, randomF, randomC);
            showRow(CenterDefence, randomB, randomC);
            showRow(backDefence, randomB);
            break;
        case 3:
        case 4:
        case 5:
        case 6: {
            hideAll(WallDefence);
            hideAll(FrontDefence);
            hideAll(CenterDefence);
            hideAll(backDefence);
            // Hiding the rows repeats on every frame, but what follows runs once per
            // ChangeDefence; without this exit each frame would draw new numbers.
            if (bGateMake) break;
            if (stage) stage->addspeed = slowspeed;
            // State 3 asks a random question; the draw happens even without gates.
            const int question = DefenfeType == 3 ? random().range(1, 4) : DefenfeType - 3;
            if (Gate) {
                // Must be written before MakeQuestion, which picks the gate and the colour by it.
                // States 4, 5 and 6 ask questions 1, 2 and 3; state 3 draws one of the three, as
                // the bound 4 is excluded.
                Gate->questionNumber = question;
                Gate->MakeQuestion();
            }
            bGateMake = true;
            break;
        }
        default: break;  // unknown states idle: nothing changes
    }
}

void Zo_DefenceMake_Qx_2::ChangeDefence(int i) {
    for (std::size_t j = 0; j < WallDefence.size(); ++j)
        if (j < wallMove.size() && wallMove[j]) wallMove[j]->initObj();
    DefenfeType = i;
    // Clearing the latch brings a new question even when i repeats the current state, such as 4
    // after 4.
    bGateMake = false;
    drawPattern();
}
