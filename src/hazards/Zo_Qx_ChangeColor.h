// Zo_Qx_ChangeColor - switches on the emission of a dropped obstacle and gives
// it a random colour from the palette.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

#include <glm/vec4.hpp>
#include <vector>

class Zo_Qx_ChangeColor : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_ChangeColor>& r);

    int randColor = 0;  // index of the last colour drawn, 0..6

    void initColor(zo::SceneObject* obj);
    void ChangeColor(zo::SceneObject* obj);

private:
    std::vector<glm::vec4> EmiColor;  // the palette; entries 0..6 are used
};
