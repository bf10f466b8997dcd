// Zo_Qx_Gate - the three number gates: draws and shows three numbers, opens
// the gate that answers the question (1 largest, 2 smallest, 3 middle),
// colours the gates by the question and arms their colliders.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

#include <vector>

class Zo_Qx_Gate : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_Gate>& r);

    int questionNumber = 0;  // written by the planner before each question
    std::vector<zo::Ref<zo::SceneObject>> GateDefence;       // gate bodies: 0 left, 1 centre, 2 right
    std::vector<zo::Ref<zo::SceneObject>> GateDefenceFrame;  // their frames
    std::vector<zo::Ref<zo::SceneObject>> MissGate;          // blocking volumes (box colliders)

private:
    int AnserNum = 0;

public:
    std::vector<zo::Ref<zo::UiText>> Ansertext;  // the number labels, left to right

private:
    int QuestionNumLeft = 0;
    int QuestionNumCenter = 0;
    int QuestionNumRight = 0;
    int randamRangeMax = 0;  // upper bound (excluded) of the number draws
    int randamRangeMin = 0;  // lower bound (included)
    int MaxNum = 0;
    int MinNum = 0;
    int MiddleNum = 0;
    int OpenGatenum = 0;  // the gate opened for the current question

public:
    std::vector<zo::Ref<zo::SceneObject>> OKArea;  // pass areas (box colliders)

    void awake() override;

    void initGate();
    void MakeQuestion();
    void ChoiceGate(int nLeft, int nCenter, int nRight);
    void SetGate(int nOpen);
};
