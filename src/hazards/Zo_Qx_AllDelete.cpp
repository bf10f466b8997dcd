/*
 * Resolves each contact with contactObject() and destroys the result without looking at its tag.
 */
#include "hazards/Zo_Qx_AllDelete.h"

#include "hazards/ContactObject.h"

ZO_REGISTER(Zo_Qx_AllDelete)
void Zo_Qx_AllDelete::describe(zo::ClassBuilder<Zo_Qx_AllDelete>&) {}

void Zo_Qx_AllDelete::onTriggerEnter(zo::BoxCollider& other) { world().destroy(contactObject(other)); }
