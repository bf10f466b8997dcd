// Zo_ToggleChange - switches one toggle of a list on at creation.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

#include <vector>

class Zo_ToggleChange : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_ToggleChange>& r);

    std::vector<zo::Ref<zo::UiToggle>> toggleArray;
    int nInitIsOnNumber = 0;  // the toggle switched on at creation

private:
    bool bInitisOn = false;   // stored with the scene

public:
    void awake() override;
};
