/*
 * Changes the material of an object handed to it. The drop planner calls initColor() to enable the
 * emission keyword, then ChangeColor() to write the colour.
 */
#include "hazards/Zo_Qx_ChangeColor.h"

#include "platform/Random.h"
#include "platform/Visuals.h"

ZO_REGISTER(Zo_Qx_ChangeColor)
void Zo_Qx_ChangeColor::describe(zo::ClassBuilder<Zo_Qx_ChangeColor>& r) {
    r.state("randColor", &Zo_Qx_ChangeColor::randColor).field("EmiColor", &Zo_Qx_ChangeColor::EmiColor);
}

void Zo_Qx_ChangeColor::initColor(zo::SceneObject* obj) {
    if (zo::Material* m = zo::materialOf(obj)) m->enableKeyword("_EMISSION");
}

void Zo_Qx_ChangeColor::ChangeColor(zo::SceneObject* obj) {
    // Drawn whatever the object: the game's draws must not depend on its models.
    randColor = random().range(0, 7);
    zo::Material* m = zo::materialOf(obj);
    // With a palette of 4 entries, a draw of 5 leaves the colour as it was.
    if (!m || static_cast<std::size_t>(randColor) >= EmiColor.size()) return;
    m->setColor("_EmissionColor", EmiColor[static_cast<std::size_t>(randColor)]);
}
