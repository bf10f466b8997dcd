/*
 * Switches on one body model, picked by the skin screen's skinNumber, and shows a barrier that
 * follows the health points. The model changes when ChangeBody() is called, the barrier in each
 * update().
 */
#include "progress/Zo_Qx_PlayerModelChange.h"

#include "core/Priorities.h"
#include "player/Zo_HP.h"
#include "progress/Zo_Qx_ChangeSkinsystem.h"
#include "progress/Zo_Qx_Database.h"

ZO_REGISTER(Zo_Qx_PlayerModelChange)
void Zo_Qx_PlayerModelChange::describe(zo::ClassBuilder<Zo_Qx_PlayerModelChange>& r) {
    r.field("BodyModel", &Zo_Qx_PlayerModelChange::BodyModel)
        .field("barrier", &Zo_Qx_PlayerModelChange::barrier)
        .field("DB", &Zo_Qx_PlayerModelChange::DB)
        .field("skin", &Zo_Qx_PlayerModelChange::skin)
        .field("HP", &Zo_Qx_PlayerModelChange::HP)
        .entry("ChangeBody", &Zo_Qx_PlayerModelChange::ChangeBody)
        // After the skin screen (-60) has loaded the choice and after health
        // (-20) has set its starting points.
        .priority(priority::kPlayerModel);
}

void Zo_Qx_PlayerModelChange::awake() { ChangeBody(); }

void Zo_Qx_PlayerModelChange::update() {
    // A hit that takes HP from 2 to 1 hides the barrier at the next update; a gained point brings
    // it back.
    if (barrier && HP) barrier->setActive(HP->HP > 1);
}

void Zo_Qx_PlayerModelChange::ChangeBody() {
    for (const auto& body : BodyModel)
        if (body) body->setActive(false);
    // A choice without a model (outside the list, or an empty entry) wears skin 1.
    const int chosen = skin ? skin->skinNumber : 0;
    std::size_t index = chosen >= 0 ? static_cast<std::size_t>(chosen) : 0;
    // With five models, choice 7 falls back to index 0, and so does a null entry.
    if (index >= BodyModel.size() || !BodyModel[index]) index = 0;
    if (index < BodyModel.size() && BodyModel[index]) BodyModel[index]->setActive(true);
    // Shows the barrier from creation on, without waiting for the first update(), which also does
    // the hiding.
    if (barrier && HP && HP->HP > 1) barrier->setActive(true);
}

// Asks the models themselves and not skinNumber, so it reports 0 when choice 7 fell back to the
// first model.
int Zo_Qx_PlayerModelChange::shownSkin() const {
    for (std::size_t i = 0; i < BodyModel.size(); ++i)
        if (BodyModel[i] && BodyModel[i]->activeSelf()) return static_cast<int>(i);
    return -1;
}
