// Zo_Qx_GamecontrollerWithGame - the continue after game over: one per scene.
// A watched video restores two health points and Fever mode and grants skin
// 20; the player resumes the run with the next toggle.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

class Zo_HP;
class Zo_Qx_RecodeSystem;

class Zo_Qx_GamecontrollerWithGame : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_GamecontrollerWithGame>& r);

    zo::Ref<zo::SceneObject> GameOverView;
    zo::Ref<Zo_HP> HP;
    zo::Ref<Zo_StartButton> start;
    int continueNumber = 1;                  // continues left in this scene
    bool bReward = false;                    // kept for the scene; nothing reads it
    zo::Ref<zo::UiButton> RewardButton;      // asks for the video while continues are left
    zo::Ref<Zo_Qx_RecodeSystem> recode;
    zo::Ref<zo::SceneObject> ContinueView;   // shown after a continue

    void awake() override;
    void update() override;

    void ShowRewardedAdAdmob();
    void TESTADS();

private:
    void Continue();
};
