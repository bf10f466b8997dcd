/*
 * Switches the configured toggle on in awake if bInitisOn is set; an index out of range or an
 * empty slot leaves all the toggles as they are.
 */
#include "ui/Zo_ToggleChange.h"

ZO_REGISTER(Zo_ToggleChange)
void Zo_ToggleChange::describe(zo::ClassBuilder<Zo_ToggleChange>& r) {
    r.field("toggleArray", &Zo_ToggleChange::toggleArray)
        .field("nInitIsOnNumber", &Zo_ToggleChange::nInitIsOnNumber)
        .field("bInitisOn", &Zo_ToggleChange::bInitisOn);
}

void Zo_ToggleChange::awake() {
    if (!bInitisOn) return;
    const int i = nInitIsOnNumber;
    if (i >= 0 && i < static_cast<int>(toggleArray.size()) && toggleArray[i]) toggleArray[i]->setIsOn(true);
}
