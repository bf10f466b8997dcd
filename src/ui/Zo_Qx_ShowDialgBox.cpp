/*
 * Puts up one dialog object with a message and takes it down again. It starts hidden, and the text
 * is written before the object is activated, so the box does not come up with the previous
 * message.
 */
#include "ui/Zo_Qx_ShowDialgBox.h"

ZO_REGISTER(Zo_Qx_ShowDialgBox)
void Zo_Qx_ShowDialgBox::describe(zo::ClassBuilder<Zo_Qx_ShowDialgBox>& r) {
    r.field("Dialog", &Zo_Qx_ShowDialgBox::Dialog)
        .field("txt", &Zo_Qx_ShowDialgBox::txt)
        .entry("ShowDialog", &Zo_Qx_ShowDialgBox::ShowDialog)
        .entry("HideDialog", &Zo_Qx_ShowDialgBox::HideDialog);
}

void Zo_Qx_ShowDialgBox::awake() {
    if (Dialog) Dialog->setActive(false);
}

void Zo_Qx_ShowDialgBox::ShowDialog(const std::string& text) {
    if (txt) txt->text = text;
    if (Dialog) Dialog->setActive(true);
}

void Zo_Qx_ShowDialgBox::HideDialog() {
    if (Dialog) Dialog->setActive(false);
}
