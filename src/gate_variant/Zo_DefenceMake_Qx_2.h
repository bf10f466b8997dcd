// Zo_DefenceMake_Qx_2 - the wall-pattern planner of the gate variant: shows
// one or two obstacles in each of three rows (states 0 to 2) or puts up a
// number-gate question and slows the stage (states 3 to 6).
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

#include <vector>

class Zo_Qx_Gate;
class Zo_Qx_MoveObj;
class Zo_StageMove;

class Zo_DefenceMake_Qx_2 : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_DefenceMake_Qx_2>& r);

    std::vector<zo::Ref<zo::SceneObject>> FrontDefence;   // obstacles of the front row
    std::vector<zo::Ref<zo::SceneObject>> CenterDefence;  // of the centre row
    std::vector<zo::Ref<zo::SceneObject>> backDefence;    // of the back row
    std::vector<zo::Ref<zo::SceneObject>> WallDefence;    // walls: hidden in every state
    int DefenfeType = 0;  // the pattern state, 0..6

private:
    int randomWall = 0;
    int randomF = 0;
    int randomC = 0;
    int randomB = 0;
    int randamRangeMax = 0;              // upper bound (excluded) of the three index draws
    int randamRangeMaxWithMoveWall = 0;  // upper bound (excluded) of the wall draw

public:
    zo::Ref<Zo_Qx_Gate> Gate;
    std::vector<zo::Ref<Zo_Qx_MoveObj>> wallMove;  // entry j moves WallDefence entry j

private:
    bool bGateMake = false;  // the question of the current gate state is up
    float slowspeed = 0.0f;  // the stage's addspeed while a question is up

public:
    zo::Ref<Zo_StageMove> stage;

    void awake() override;
    void update() override;

    void ChangeDefence(int i);

private:
    void drawPattern();
};
