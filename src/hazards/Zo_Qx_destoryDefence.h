// Zo_Qx_destoryDefence - on every obstacle: scores its value when it reaches
// the "Destroy" zone, and removes it when Fever mode ends or the game is over.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

class Zo_CountScore;
class Zo_Qx_ScoreView;
class Zo_HP;
class Zo_Qx_VibrateEnable;

class Zo_Qx_destoryDefence : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_destoryDefence>& r);

    zo::Ref<Zo_CountScore> score;         // on "SCORE", found at creation
    int nThisObjSocre = 0;                // points this obstacle is worth; 0: none
    zo::Ref<Zo_Qx_ScoreView> scoreView;   // on "Playercore", found at creation
    zo::Ref<Zo_HP> HP;                    // on "Playercore", found at creation
    zo::Ref<Zo_Qx_VibrateEnable> vibrate; // on "Canvas", found at creation
    bool bTouch = false;                  // already scored

    void awake() override;
    void update() override;
    void onTriggerEnter(zo::BoxCollider& other) override;
};
