/*
 * Destroys its own object, not the entering one, when the contact carries either of two tags.
 */
#include "hazards/Zo_Qx_deleteobj.h"

#include "hazards/ContactObject.h"

ZO_REGISTER(Zo_Qx_deleteobj)
void Zo_Qx_deleteobj::describe(zo::ClassBuilder<Zo_Qx_deleteobj>&) {}

void Zo_Qx_deleteobj::onTriggerEnter(zo::BoxCollider& other) {
    const std::string& tag = contactObject(other).tag();
    if (tag == "Player") world().destroy(object());
    if (tag == "Destroy") world().destroy(object());
}
