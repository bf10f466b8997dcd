// Zo_Qx_RandomItemSpone - on the stage: now and then creates a random pickup
// at one of six spawn points.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/World.h"

#include <vector>

class Zo_Qx_RandomItemSpone : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_RandomItemSpone>& r);

    std::vector<zo::Ref<zo::SceneObject>> sponepoint;  // entries 0..5 are used
    std::vector<zo::Template> item;  // [0] the rare pickup, [1..5] the common ones
    zo::Ref<zo::SceneObject> parents;  // parent of every created pickup
    int itemSpone = 0;   // last spawn draw, 0..100
    int randompos = 0;   // last spawn-point index, 0..5
    int randomitem = 0;  // last item index, 0..5
    int hp = 0;          // last item-kind draw, 0..100

    void SetItem();
};
