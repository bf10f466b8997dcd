// Zo_Qx_Move - the riser: moves its own object up its own y axis every frame.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

class Zo_Qx_Move : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_Move>& r);

    static constexpr float kStep = 0.3f;  // units per frame

    void update() override;
};
