// Zo_H_Player - slides the player left and right while a button is held,
// widens its trigger box in Fever mode and handles pickups and knock-aways.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/Physics.h"
#include "platform/Visuals.h"

#include <glm/vec3.hpp>
#include <vector>

class Zo_StageMove;
class Zo_HP;
class Zo_CountScore;
class Zo_Qx_ScoreView;

class Zo_H_Player : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_H_Player>& r);

    static constexpr float kLeftBound = -6.5f;
    static constexpr float kRightBound = 13.5f;

    zo::Ref<zo::SceneObject> MovingObj;               // marker placed on way-point 1
    int nNowPos = 1;                                  // way-point index of MovingObj
    std::vector<zo::Ref<zo::SceneObject>> ToMovePos;  // way-points; entry 1 is used
    float NowTime = 0.0f;
    zo::Ref<Zo_StartButton> start;
    std::vector<zo::Ref<zo::ParticleEmitter>> slideEffect;  // [0] sliding right, [1] sliding left
    zo::Ref<Zo_StageMove> move;
    zo::Ref<zo::ParticleEmitter> OKEffect;
    zo::Ref<Zo_HP> hp;
    zo::Ref<Zo_CountScore> score;
    bool bPushLeft = false;
    bool bPushRight = false;
    zo::Ref<Zo_Qx_ScoreView> scoreview;
    float speed = 1.0f;          // the player moves speed x 0.5 per frame
    glm::vec3 tpos{0.0f};        // position written to ThisObj; only x changes
    glm::vec3 startSize{1.0f};   // trigger box size read at creation
    zo::Ref<zo::SceneObject> ThisObj;  // the object that slides

    void awake() override;
    void update() override;
    void onTriggerEnter(zo::BoxCollider& other) override;

    void PDownLeft();
    void PUpLeft();
    void PDownRight();
    void PUpRight();
    void initObj();
};
