// Zo_StageMove - scrolls the stage along z while a run is in progress and
// starts a new wave each time the stage wraps.
#pragma once

#include "core/Zo_StartButton.h"

class Zo_DefenceMake;
class Zo_Qx_GameControll;
class Zo_HP;
class Zo_OSCheak;

class Zo_StageMove : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_StageMove>& r);

    float speed = 0.0f;        // base step along z per frame; negative moves toward the wrap
    float addspeed = 0.0f;     // extra step per frame, after the multiplied step
    float Levelspeed = 0.0f;   // speed multiplier: band multiplier x platform factor
    float size = 100.0f;       // the stage wraps when z + size < 0
    float startpotison = 0.0f; // z the stage snaps back to
    zo::Ref<Zo_StartButton> start;
    zo::Ref<Zo_DefenceMake> defence;
    zo::Ref<Zo_Qx_GameControll> game;
    zo::Ref<Zo_HP> HP;
    zo::Ref<Zo_OSCheak> os;
    float A_TypeSpeed = 1.0f;  // platform factor on Android
    float io_TypeSpeed = 1.0f; // platform factor everywhere else

    void update() override;

private:
    int DefenceTypeRandom = 0;  // the wave type chosen at the last wrap
};
