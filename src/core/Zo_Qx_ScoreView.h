// Zo_Qx_ScoreView - floating "+N" texts that follow the player.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/World.h"

class Zo_Qx_ScoreView : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_ScoreView>& r);

    zo::Ref<zo::SceneObject> parent;  // "Playercore", found at creation
    zo::Template counttext;           // carries a 3D text label

    void awake() override;
    void makeScore(int score);
};
