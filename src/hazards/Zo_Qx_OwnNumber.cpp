/*
 * Draws its number at creation and writes it to the label every frame, so a later SetNumber()
 * shows without a further call. Contacts are judged by the tag of the object contactObject()
 * returns.
 */
#include "hazards/Zo_Qx_OwnNumber.h"

#include "hazards/ContactObject.h"
#include "platform/Random.h"

#include <string>

ZO_REGISTER(Zo_Qx_OwnNumber)
void Zo_Qx_OwnNumber::describe(zo::ClassBuilder<Zo_Qx_OwnNumber>& r) {
    r.state("nThisnumber", &Zo_Qx_OwnNumber::nThisnumber)
        .field("text", &Zo_Qx_OwnNumber::text)
        .entry("SetNumber", &Zo_Qx_OwnNumber::SetNumber);
}

void Zo_Qx_OwnNumber::awake() {
    nThisnumber = 0;
    SetNumber();
}

// The upper bound is excluded, so 9 is the highest result, and 0 is possible.
void Zo_Qx_OwnNumber::SetNumber() { nThisnumber = random().range(-9, 10); }

void Zo_Qx_OwnNumber::update() {
    if (text) text->text = std::to_string(nThisnumber);
}

void Zo_Qx_OwnNumber::onTriggerEnter(zo::BoxCollider& other) {
    zo::SceneObject& entering = contactObject(other);
    const std::string& tag = entering.tag();
    // The four tags differ, so at most one test matches.
    if (tag == "Defence") world().destroy(entering);
    if (tag == "Defenceball") world().destroy(entering);
    if (tag == "Defencespike") world().destroy(entering);
    if (tag == "Defencebig") world().destroy(entering);
}
