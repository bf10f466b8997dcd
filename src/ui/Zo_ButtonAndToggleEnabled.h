// Zo_ButtonAndToggleEnabled - makes one button or toggle of a list
// interactable, by index (wired to other controls in the scene).
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

#include <vector>

class Zo_ButtonAndToggleEnabled : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_ButtonAndToggleEnabled>& r);

    std::vector<zo::Ref<zo::UiButton>> Button;
    std::vector<zo::Ref<zo::UiToggle>> Toggle;

private:
    bool bInteractable = false;  // false at creation; nothing sets it yet

public:
    bool bAllButton_ToggleIntrctal = false;  // kept for the scene; nothing reads it
    int nInteratableNum = 0;                 // the index of the last call

    void awake() override;

    void setInteractable(int nInt);
    void setInteractableToggle(int nInt);
};
