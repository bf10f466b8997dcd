// Zo_Qx_VibrateEnable - the vibration on/off setting, stored under "vibrate"
// and shown on a UI text. Scoring obstacles read bVibrate.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

#include <string>

class Zo_Qx_VibrateEnable : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_VibrateEnable>& r);

    static constexpr const char* kKey = "vibrate";

    zo::Ref<zo::UiText> text;
    std::string textString_ON;
    std::string textString_OFF;
    bool bVibrate = false;  // vibration is on

    void awake() override;

    void Changevibrate();

private:
    void ShowSetting();
};
