/*
 * Shows a popup on request and hides it again when its countdown, run on frame time in update(),
 * reaches zero.
 */
#include "progress/Zo_Qx_GetSkin.h"

#include "platform/Time.h"

ZO_REGISTER(Zo_Qx_GetSkin)
void Zo_Qx_GetSkin::describe(zo::ClassBuilder<Zo_Qx_GetSkin>& r) {
    r.field("Getskin", &Zo_Qx_GetSkin::Getskin)
        .state("Timecount", &Zo_Qx_GetSkin::Timecount)
        .state("bShowView", &Zo_Qx_GetSkin::bShowView)
        .state("bManyShow", &Zo_Qx_GetSkin::bManyShow);
}

void Zo_Qx_GetSkin::awake() {
    Timecount = kShowSeconds;
    bShowView = false;
    bManyShow = false;
    if (Getskin) Getskin->setActive(false);
}

void Zo_Qx_GetSkin::update() {
    if (!bShowView) return;
    Timecount -= time().deltaTime;
    if (Timecount <= 0.0f) {
        if (Getskin) Getskin->setActive(false);
        // Refilled here because shoGetview() does not touch the countdown; the next popup then
        // starts with the full three seconds.
        Timecount = kShowSeconds;
        bShowView = false;
    }
}

void Zo_Qx_GetSkin::shoGetview() {
    // Asking again while it shows neither restarts nor extends the display.
    if (!Getskin || Getskin->activeSelf()) return;
    Getskin->setActive(true);
    bShowView = true;
}
