// Zo_DestoryObj - destroy helpers for the scene, and optional self-destruction
// after a delay.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

class Zo_DestoryObj : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_DestoryObj>& r);

    bool bOwnDestroy = false;   // destroy the own object after fDestoryTime
    float fDestoryTime = 0.0f;  // seconds

    void update() override;

    void Destory_Now();
    void DestoryWithName(zo::SceneObject* obj);
    void DestoryWithDelay(zo::SceneObject* obj, float delay);
    void DestoryAll();
};
