/*
 * Unlocks one entry of a button list or of a toggle list by index. Both calls record the index
 * first and then consult the shared flag bInteractable: while it is false they enable that one
 * entry, otherwise they lock their whole list and clear the flag.
 */
#include "ui/Zo_ButtonAndToggleEnabled.h"

ZO_REGISTER(Zo_ButtonAndToggleEnabled)
void Zo_ButtonAndToggleEnabled::describe(zo::ClassBuilder<Zo_ButtonAndToggleEnabled>& r) {
    using C = Zo_ButtonAndToggleEnabled;
    r.field("Button", &C::Button)
        .field("Toggle", &C::Toggle)
        .state("bInteractable", &C::bInteractable)
        .field("bAllButton_ToggleIntrctal", &C::bAllButton_ToggleIntrctal)
        .state("nInteratableNum", &C::nInteratableNum)
        .entry("setInteractable", &C::setInteractable)
        .entry("setInteractableToggle", &C::setInteractableToggle);
}

void Zo_ButtonAndToggleEnabled::awake() { bInteractable = false; }

void Zo_ButtonAndToggleEnabled::setInteractable(int nInt) {
    nInteratableNum = nInt;
    if (bInteractable) {
        // The all-off path: clears the flag and locks every button.
        bInteractable = false;
        for (auto& b : Button)
            if (b) b->interactable = false;
        return;
    }
    // Entries enabled by earlier calls stay enabled. An index outside the list or an empty slot
    // changes no button, though nInteratableNum has already taken it.
    if (nInt >= 0 && nInt < static_cast<int>(Button.size()) && Button[nInt]) Button[nInt]->interactable = true;
}

void Zo_ButtonAndToggleEnabled::setInteractableToggle(int nInt) {
    nInteratableNum = nInt;
    if (bInteractable) {
        bInteractable = false;
        for (auto& t : Toggle)
            if (t) t->interactable = false;
        return;
    }
    if (nInt >= 0 && nInt < static_cast<int>(Toggle.size()) && Toggle[nInt]) Toggle[nInt]->interactable = true;
}
