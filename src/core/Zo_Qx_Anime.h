// Zo_Qx_Anime - keeps an animator still while stopped, playing while running.
#pragma once

#include "core/Zo_StartButton.h"
#include "platform/Visuals.h"

#include <string>

class Zo_Qx_Anime : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_Anime>& r);

    zo::Ref<zo::SceneObject> body;
    zo::Ref<Zo_StartButton> start;
    zo::Ref<zo::Animator> animeteor;  // found on body at creation
    std::string animename;

    void awake() override;
    void update() override;
};
