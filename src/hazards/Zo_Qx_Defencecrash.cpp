#include "hazards/Zo_Qx_Defencecrash.h"

#include "hazards/ContactObject.h"

ZO_REGISTER(Zo_Qx_Defencecrash)
void Zo_Qx_Defencecrash::describe(zo::ClassBuilder<Zo_Qx_Defencecrash>& r) {
    r.state("tagname", &Zo_Qx_Defencecrash::tagname);
}

void Zo_Qx_Defencecrash::awake() { tagname = object().tag(); }

void Zo_Qx_Defencecrash::onTriggerEnter(zo::BoxCollider& other) {
    zo::SceneObject& entering = contactObject(other);
    // Never the own object, even when one of its own colliders reports.
    if (&entering == &object()) return;
    if (entering.tag() == tagname) world().destroy(entering);
}
