/*
 * Waits for the first frame with the run flag set, plays the effect and disarms itself, so
 * resuming after a pause doesn't replay it.
 */
#include "core/Zo_Qx_StartWithParticle.h"

ZO_REGISTER(Zo_Qx_StartWithParticle)
void Zo_Qx_StartWithParticle::describe(zo::ClassBuilder<Zo_Qx_StartWithParticle>& r) {
    r.field("start", &Zo_Qx_StartWithParticle::start)
        .field("DashEffect", &Zo_Qx_StartWithParticle::DashEffect)
        .state("bFirstTime", &Zo_Qx_StartWithParticle::bFirstTime);
}

void Zo_Qx_StartWithParticle::awake() {
    bFirstTime = true;
    if (DashEffect) DashEffect->stop();
}

void Zo_Qx_StartWithParticle::update() {
    if (bFirstTime && start && start->bMoveStart) {
        if (DashEffect) DashEffect->play();
        // Disarms even when no effect is assigned.
        bFirstTime = false;
    }
}
