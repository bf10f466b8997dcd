// Zo_Qx_GamecontrollerWithGameAdstart - the start bonus: a watched video
// starts the run with two health points and grants skin 20.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/Component.h"
#include "platform/Registry.h"

class Zo_HP;
class Zo_Qx_RecodeSystem;

class Zo_Qx_GamecontrollerWithGameAdstart : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_GamecontrollerWithGameAdstart>& r);

    zo::Ref<zo::SceneObject> messeageBox;  // kept for the scene; nothing reads it
    zo::Ref<Zo_HP> HP;
    zo::Ref<Zo_StartButton> start;
    bool bReward = false;                  // kept for the scene; nothing reads it
    zo::Ref<Zo_Qx_RecodeSystem> recode;

    void ShowRewardedAdAdmobStart();

private:
    void StartBonus();
};
