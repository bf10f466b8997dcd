// Qx_belt - the conveyor belt: keeps the bodies lying on it in four lists by
// their tag and pushes them toward the player every physics step of a run.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/Physics.h"

#include <glm/vec3.hpp>
#include <vector>

class Zo_StageMove;

class Qx_belt : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Qx_belt>& r);

    bool bOn = false;  // picks the nominal surface speed; nothing sets it true

private:
    float _Speed = 0.0f;  // nominal surface speed, read through thisSpeed()

public:
    glm::vec3 Dir{0.0f, 0.0f, 1.0f};  // push direction, normalised at creation

private:
    float _force = 0.0f;  // push strength, an acceleration (set in the scene)
    // Bodies touching the belt, one entry per contact begun; destroyed ones
    // drop out at the next running physics step.
    std::vector<zo::Ref<zo::RigidBody>> _rigid;       // "Defence", "superItem", "PlusItem"
    std::vector<zo::Ref<zo::RigidBody>> _rigidBall;   // "Defenceball"
    std::vector<zo::Ref<zo::RigidBody>> _rigidSpike;  // "Defencespike"
    std::vector<zo::Ref<zo::RigidBody>> _rigidBig;    // "Defencebig"

public:
    float DSpeedBall = 0.0f;   // speed limit of balls
    float DSpeed = 0.0f;       // speed limit of standard obstacles, before the multiplier
    float DSpeedSpike = 0.0f;  // speed limit of spikes
    float DSpeedBig = 0.0f;    // speed limit of big obstacles
    float levelspeed = 1.0f;   // copied from the stage every running physics step
    zo::Ref<Zo_StageMove> move;
    zo::Ref<Zo_StartButton> start;

    float thisSpeed() const { return _Speed; }

    void awake() override;
    void fixedUpdate() override;
    void onCollisionEnter(zo::Collision& other) override;
    void onCollisionExit(zo::Collision& other) override;
};
