// Zo_TESTTEST - the swipe controller: slides its object left and right by a
// swipe on touch platforms or by the arrow keys on the Windows desktop build,
// within limits that depend on the platform, and bounces off side guards.
#pragma once

#include "platform/Component.h"
#include "platform/Physics.h"
#include "platform/Registry.h"

#include <glm/vec3.hpp>

class Zo_OSCheak;

class Zo_TESTTEST : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_TESTTEST>& r);

    zo::Ref<zo::SceneObject> Player;  // not read
    float accel = 1000.0f;            // multiplier of the guard impulse

private:
    bool bleft = false;   // the last step went toward -x
    float pos = 0.0f;     // reference x of the touch, screen pixels
    float pos_ALL = 0.0f; // touch x minus pos

public:
    float speed = 0.0f;      // step size factor
    float sensitive = 0.0f;  // half-width of the dead zone around pos, screen pixels

private:
    glm::vec3 tpos{0.0f};  // where the arrow keys put the object

public:
    zo::Ref<Zo_OSCheak> OS;

    void awake() override;
    void update() override;
    void onTriggerEnter(zo::BoxCollider& other) override;

private:
    void steerByTouch(float k, float rightLimit, float leftLimit);
    void steerByKeys();
};
