/*
 * Enables emission on the listed parts at creation, so that a later ChangeColor() only has to
 * write the palette colour.
 */
#include "hazards/Zo_Qx_StageColor.h"

#include "platform/Visuals.h"

ZO_REGISTER(Zo_Qx_StageColor)
void Zo_Qx_StageColor::describe(zo::ClassBuilder<Zo_Qx_StageColor>& r) {
    r.field("Player", &Zo_Qx_StageColor::Player)
        .field("EmiColor", &Zo_Qx_StageColor::EmiColor)
        .entry("ChangeColor", &Zo_Qx_StageColor::ChangeColor);
}

void Zo_Qx_StageColor::awake() {
    for (auto& p : Player) initColor(p.get());
}

void Zo_Qx_StageColor::initColor(zo::SceneObject* obj) {
    if (zo::Material* m = zo::materialOf(obj)) m->enableKeyword("_EMISSION");
}

// Accepts an object outside Player too, but that one needs initColor() first. An index outside the
// palette, such as -1, changes nothing.
void Zo_Qx_StageColor::ChangeColor(zo::SceneObject* obj, int color) {
    zo::Material* m = zo::materialOf(obj);
    if (!m || color < 0 || static_cast<std::size_t>(color) >= EmiColor.size()) return;
    m->setColor("_EmissionColor", EmiColor[static_cast<std::size_t>(color)]);
}
