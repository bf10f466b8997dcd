// Zo_Player2 - the lane runner of the gate variant: hops its body from lane to
// lane along an easing curve and reacts to pickups and to the open gate.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/Curve.h"
#include "platform/Physics.h"
#include "platform/Visuals.h"

#include <vector>

class Zo_StageMove;
class Zo_HP;
class Zo_CountScore;

class Zo_Player2 : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Player2>& r);

private:
    zo::EasingCurve curve;  // elapsed fraction of a hop -> interpolation factor

public:
    zo::Ref<zo::SceneObject> MovingObj;               // the body that hops
    int nPointNum = 0;                                // number of lanes (informative)
    int nNowPos = 0;                                  // lane where the current hop starts
    int nNextPos = 0;                                 // lane the current or last hop goes to
    int prevPos = 0;                                  // lane where the last hop began
    std::vector<zo::Ref<zo::SceneObject>> ToMovePos;  // the lanes; entry 0 is the start

private:
    bool bMove = false;        // a hop is in progress
    float duaringtime = 1.0f;  // seconds a hop lasts
    float NowTime = 0.0f;      // seconds into the current hop

public:
    zo::Ref<Zo_StartButton> start;
    zo::Ref<Zo_StageMove> move;
    zo::Ref<zo::ParticleEmitter> OKEffect;
    zo::Ref<Zo_HP> hp;
    zo::Ref<Zo_CountScore> score;

    void awake() override;
    void update() override;
    void onTriggerEnter(zo::BoxCollider& other) override;

    void initObj();
    // Asks for a hop to lane pos; ignored while a hop is in progress.
    void SetPos(int pos);
};
