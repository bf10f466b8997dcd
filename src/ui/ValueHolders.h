// ValueHolders - two components that only carry values for the scene.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

// A text and the value it stands for.
class Zo_TextChangeWithValue : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_TextChangeWithValue>& r);

    zo::Ref<zo::UiText> valueText;
    int wantValue = 0;
};

// The number the toggle carrying it stands for.
class Zo_Qx_TOGGLEOWNNUMBER : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_TOGGLEOWNNUMBER>& r);

    int thistogglenumber = 0;
};
