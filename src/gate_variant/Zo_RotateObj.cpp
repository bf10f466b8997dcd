/*
 * Turns Obj by a fixed step on each update while bRotate is set; StartRotate and StopRotate only
 * flip that flag, so the turn resumes from the angle reached.
 */
#include "gate_variant/Zo_RotateObj.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

ZO_REGISTER(Zo_RotateObj)
void Zo_RotateObj::describe(zo::ClassBuilder<Zo_RotateObj>& r) {
    r.field("Obj", &Zo_RotateObj::Obj)
        .field("fRotateSpeed", &Zo_RotateObj::fRotateSpeed)
        .field("bRotate", &Zo_RotateObj::bRotate)
        .field("nRotateAxis", &Zo_RotateObj::nRotateAxis)
        .field("nRotateDirection", &Zo_RotateObj::nRotateDirection)
        .entry("StartRotate", &Zo_RotateObj::StartRotate)
        .entry("StopRotate", &Zo_RotateObj::StopRotate);
}

void Zo_RotateObj::update() {
    if (!bRotate || !Obj) return;
    glm::vec3 axis;
    switch (nRotateAxis) {
        case 1: axis = {1, 0, 0}; break;
        case 2: axis = {0, 1, 0}; break;
        case 3: axis = {0, 0, 1}; break;
        // Leaving here keeps the unset axis from being used below.
        default: return;
    }
    // The step is per frame and takes no account of frame time: 3 with direction 1 turns by -3
    // degrees, a full turn in 120 frames.
    const float degrees = nRotateDirection == 0 ? fRotateSpeed : -fRotateSpeed;
    // Multiplying on the right turns about the object's own axis.
    Obj->setLocalRotation(Obj->localRotation() * glm::angleAxis(glm::radians(degrees), axis));
}

void Zo_RotateObj::StartRotate() { bRotate = true; }

void Zo_RotateObj::StopRotate() { bRotate = false; }
