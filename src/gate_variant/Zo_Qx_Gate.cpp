/*
 * Poses a three-number question and opens the gate with the right answer. The control path is one
 * chain: the caller writes questionNumber, then MakeQuestion draws and shows the numbers,
 * ChoiceGate ranks them to find the gate, and SetGate colours and shows the gates and switches the
 * colliders. The lists run in parallel, so index 0, 1 or 2 means the same gate in each. initGate
 * hides the gate bodies again.
 */
#include "gate_variant/Zo_Qx_Gate.h"

#include "platform/Log.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Visuals.h"

#include <algorithm>
#include <array>
#include <string>

ZO_REGISTER(Zo_Qx_Gate)
void Zo_Qx_Gate::describe(zo::ClassBuilder<Zo_Qx_Gate>& r) {
    r.state("questionNumber", &Zo_Qx_Gate::questionNumber)
        .field("GateDefence", &Zo_Qx_Gate::GateDefence)
        .field("GateDefenceFrame", &Zo_Qx_Gate::GateDefenceFrame)
        .field("MissGate", &Zo_Qx_Gate::MissGate)
        .state("AnserNum", &Zo_Qx_Gate::AnserNum)
        .field("Ansertext", &Zo_Qx_Gate::Ansertext)
        .state("QuestionNumLeft", &Zo_Qx_Gate::QuestionNumLeft)
        .state("QuestionNumCenter", &Zo_Qx_Gate::QuestionNumCenter)
        .state("QuestionNumRight", &Zo_Qx_Gate::QuestionNumRight)
        .field("randamRangeMax", &Zo_Qx_Gate::randamRangeMax)
        .field("randamRangeMin", &Zo_Qx_Gate::randamRangeMin)
        .state("MaxNum", &Zo_Qx_Gate::MaxNum)
        .state("MinNum", &Zo_Qx_Gate::MinNum)
        .state("MiddleNum", &Zo_Qx_Gate::MiddleNum)
        .state("OpenGatenum", &Zo_Qx_Gate::OpenGatenum)
        .field("OKArea", &Zo_Qx_Gate::OKArea);
}

namespace {

zo::MeshRenderer* rendererOf(zo::SceneObject* o) { return o ? o->getComponent<zo::MeshRenderer>() : nullptr; }

void enableCollider(zo::SceneObject* o, bool on) {
    if (auto* box = o ? o->getComponent<zo::BoxCollider>() : nullptr) box->setEnabled(on);
}

// a + n wrapping like the game's 32-bit arithmetic; a scene's draw range near
// the top of int must not make this undefined.
int plus(int a, int n) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(n)); }

}  // namespace

// Turns the emission keyword on once for gates and frames, since SetGate later writes only the
// emission colour. The gates start hidden, until the first question.
void Zo_Qx_Gate::awake() {
    MaxNum = 0;
    MinNum = 0;
    QuestionNumLeft = 0;
    QuestionNumRight = 0;
    AnserNum = 0;
    MiddleNum = 0;
    OpenGatenum = 0;
    for (std::size_t i = 0; i < GateDefence.size(); ++i) {
        if (auto* m = rendererOf(GateDefence[i].get())) m->material.enableKeyword("_EMISSION");
        if (auto* m = rendererOf(at(GateDefenceFrame, i))) m->material.enableKeyword("_EMISSION");
        if (GateDefence[i]) GateDefence[i]->setActive(false);
    }
}

// Hides the gate bodies only; colours and colliders keep the last question's settings until the
// next SetGate. The planner calls this on every frame of states 0 to 2, so it must stay harmless
// to repeat.
void Zo_Qx_Gate::initGate() {
    for (auto& gate : GateDefence)
        if (gate) gate->setActive(false);
}

void Zo_Qx_Gate::MakeQuestion() {
    int left = random().range(randamRangeMin, randamRangeMax);
    int center = random().range(randamRangeMin, randamRangeMax);
    int right = random().range(randamRangeMin, randamRangeMax);

    // One repeat is moved off: the first case that matches, and only that one.
    if (center == left) {
        // Stepping by 1 may land on the third number, hence the second try: 5, 5, 6 first gives 5,
        // 6, 6 and then 5, 7, 6.
        center = plus(left, 1);
        if (right == center) center = plus(left, 2);
    } else if (right == left) {
        // The left number moves here, the right one stays: 5, 6, 5 becomes 7, 6, 5, because 6 is
        // already taken by the centre.
        left = plus(right, 1);
        if (center == plus(right, 1)) left = plus(right, 2);
    } else if (right == center) {
        // Likewise for the right number: 6, 5, 5 becomes 6, 5, 7.
        right = plus(center, 1);
        if (left == plus(center, 1)) right = plus(center, 2);
    }
    // Stored only after the repeat has been moved, so the fields match the labels and the values
    // ranked by ChoiceGate.
    QuestionNumLeft = left;
    QuestionNumCenter = center;
    QuestionNumRight = right;

    log().debug(left);
    log().debug(center);
    log().debug(right);

    const std::array<int, 3> numbers{left, center, right};
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (auto* text = at(Ansertext, i)) text->text = std::to_string(numbers[i]);

    ChoiceGate(left, center, right);
}

// Sorts gate indices instead of the numbers, so a rank leads straight to a gate. For 3, 9, 5 the
// order is 1, 2, 0: question 1 opens gate 1, question 2 gate 0 and question 3 gate 2.
void Zo_Qx_Gate::ChoiceGate(int nLeft, int nCenter, int nRight) {
    // Largest first; equal numbers keep their left-to-right order.
    std::array<int, 3> order{0, 1, 2};
    const std::array<int, 3> value{nLeft, nCenter, nRight};
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return value[a] > value[b]; });

    // Three equal numbers have no answer, and OpenGatenum then keeps its previous value.
    // MakeQuestion never passes such a triple, as it moves the centre off the left; a direct call
    // can.
    const bool decided = !(nLeft == nCenter && nCenter == nRight);
    if (decided) {
        switch (questionNumber) {
            case 1: OpenGatenum = order[0]; break;
            case 2: OpenGatenum = order[2]; break;
            case 3: OpenGatenum = order[1]; break;
            default: break;
        }
    }
    log().debug(OpenGatenum);
    SetGate(OpenGatenum);
}

// A question number outside 1 to 3 returns before anything is touched, so the gates stay as they
// were.
void Zo_Qx_Gate::SetGate(int nOpen) {
    glm::vec4 colour;
    switch (questionNumber) {
        case 1: colour = {1.0f, 0.0f, 0.0f, 1.0f}; break;                   // red: the largest
        case 2: colour = {0.0f, 0.0f, 1.0f, 1.0f}; break;                   // blue: the smallest
        case 3: colour = {1.0f, 0.92156863f, 0.015686275f, 1.0f}; break;   // yellow: the middle one
        default: return;
    }

    for (std::size_t i = 0; i < GateDefence.size(); ++i) {
        if (auto* m = rendererOf(GateDefence[i].get())) m->material.setColor("_EmissionColor", colour);
        if (auto* m = rendererOf(at(GateDefenceFrame, i))) m->material.setColor("_EmissionColor", colour);
        if (GateDefence[i]) GateDefence[i]->setActive(true);
    }

    // Every gate is closed first, then one is opened; this order clears the gate left open by the
    // previous question.
    for (std::size_t a = 0; a < MissGate.size(); ++a) {
        enableCollider(MissGate[a].get(), true);
        enableCollider(at(OKArea, a), false);
    }
    // A negative index leaves all gates blocked, with none to pass.
    if (nOpen < 0) return;
    const auto open = static_cast<std::size_t>(nOpen);
    enableCollider(at(MissGate, open), false);
    enableCollider(at(OKArea, open), true);
}
