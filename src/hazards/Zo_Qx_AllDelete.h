// Zo_Qx_AllDelete - a clean-up zone: whatever enters it is destroyed.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

class Zo_Qx_AllDelete : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_AllDelete>& r);

    void onTriggerEnter(zo::BoxCollider& other) override;
};
