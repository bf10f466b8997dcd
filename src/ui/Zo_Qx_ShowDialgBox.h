// Zo_Qx_ShowDialgBox - shows a dialog box with a given message, and hides it.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

#include <string>

class Zo_Qx_ShowDialgBox : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_ShowDialgBox>& r);

    zo::Ref<zo::SceneObject> Dialog;
    zo::Ref<zo::UiText> txt;  // the dialog's message

    void awake() override;

    void ShowDialog(const std::string& text);
    void HideDialog();
};
