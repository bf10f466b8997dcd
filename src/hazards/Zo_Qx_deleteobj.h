// Zo_Qx_deleteobj - a pickup removes itself when the player or the "Destroy"
// zone reaches it.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

class Zo_Qx_deleteobj : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_deleteobj>& r);

    void onTriggerEnter(zo::BoxCollider& other) override;
};
