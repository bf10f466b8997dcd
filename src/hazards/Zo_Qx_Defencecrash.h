// Zo_Qx_Defencecrash - destroys any object of its own tag that runs into it.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

#include <string>

class Zo_Qx_Defencecrash : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_Defencecrash>& r);

    std::string tagname;  // the own object's tag, read at creation

    void awake() override;
    void onTriggerEnter(zo::BoxCollider& other) override;
};
