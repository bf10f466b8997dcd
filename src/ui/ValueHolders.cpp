/*
 * Registers two components and lists their fields by name; neither adds any start-up or per-frame
 * behaviour of its own.
 */
#include "ui/ValueHolders.h"

ZO_REGISTER(Zo_TextChangeWithValue)
void Zo_TextChangeWithValue::describe(zo::ClassBuilder<Zo_TextChangeWithValue>& r) {
    r.field("valueText", &Zo_TextChangeWithValue::valueText).field("wantValue", &Zo_TextChangeWithValue::wantValue);
}

ZO_REGISTER(Zo_Qx_TOGGLEOWNNUMBER)
void Zo_Qx_TOGGLEOWNNUMBER::describe(zo::ClassBuilder<Zo_Qx_TOGGLEOWNNUMBER>& r) {
    r.field("thistogglenumber", &Zo_Qx_TOGGLEOWNNUMBER::thistogglenumber);
}
