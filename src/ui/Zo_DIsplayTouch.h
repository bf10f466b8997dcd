// Zo_DIsplayTouch - a one-particle tap effect where the screen is touched
// (or clicked, on pointer platforms).
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Visuals.h"

class Zo_OSCheak;

class Zo_DIsplayTouch : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_DIsplayTouch>& r);

    zo::Ref<zo::ParticleEmitter> tapEffect;
    zo::Ref<zo::Camera> _camera;
    zo::Ref<Zo_OSCheak> OS;

    void update() override;

private:
    void ShowTap();
};
