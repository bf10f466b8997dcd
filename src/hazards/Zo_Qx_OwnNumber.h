// Zo_Qx_OwnNumber - a number item: holds and shows a number from -9 to 9 and
// destroys obstacles that run into it.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Visuals.h"

class Zo_Qx_OwnNumber : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_OwnNumber>& r);

    int nThisnumber = 0;          // read by the health component on pickup
    zo::Ref<zo::TextLabel> text;  // shows the number

    void awake() override;
    void update() override;
    void onTriggerEnter(zo::BoxCollider& other) override;

    void SetNumber();
};
