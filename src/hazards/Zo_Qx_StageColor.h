// Zo_Qx_StageColor - switches on the emission of the stage's coloured parts
// and sets their colour from a palette on request.
#pragma once

#include "platform/Component.h"
#include "platform/Registry.h"

#include <glm/vec4.hpp>
#include <vector>

class Zo_Qx_StageColor : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_StageColor>& r);

    std::vector<zo::Ref<zo::SceneObject>> Player;  // the objects it colours
    std::vector<glm::vec4> EmiColor;               // the palette

    void awake() override;

    void initColor(zo::SceneObject* obj);
    void ChangeColor(zo::SceneObject* obj, int color);
};
