// Zo_Qx_StartWithParticle - plays the dash effect at the first start of a run.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/Visuals.h"

class Zo_Qx_StartWithParticle : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_StartWithParticle>& r);

    zo::Ref<Zo_StartButton> start;
    zo::Ref<zo::ParticleEmitter> DashEffect;

    void awake() override;
    void update() override;

private:
    bool bFirstTime = true;  // until the dash has played once in this scene
};
