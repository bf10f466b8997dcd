// Zo_RotateObj - turns an object about one of its own axes by a fixed angle
// every frame while switched on.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

class Zo_RotateObj : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_RotateObj>& r);

    zo::Ref<zo::SceneObject> Obj;  // the object turned
    float fRotateSpeed = 0.0f;     // degrees per frame
    bool bRotate = false;          // turning
    int nRotateAxis = 0;           // own axis: 1 x, 2 y, 3 z; anything else turns nothing
    int nRotateDirection = 0;      // 0 turns by +fRotateSpeed, anything else by -fRotateSpeed

    void update() override;

    void StartRotate();
    void StopRotate();
};
