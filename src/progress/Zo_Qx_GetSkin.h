// Zo_Qx_GetSkin - the "new skin" popup: shown for three seconds when a skin
// is unlocked; a second request while it shows is dropped.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

class Zo_Qx_GetSkin : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_GetSkin>& r);

    static constexpr float kShowSeconds = 3.0f;

    zo::Ref<zo::SceneObject> Getskin;  // the popup

private:
    float Timecount = kShowSeconds;  // seconds of display left
    bool bShowView = false;          // the popup is counting down
    bool bManyShow = false;          // kept for the scene; nothing reads it

public:
    void awake() override;
    void update() override;

    // Shows the popup unless it is already showing.
    void shoGetview();
};
