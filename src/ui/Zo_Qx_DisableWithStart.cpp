/*
 * Drives the start screen and the move buttons from the run flag bMoveStart. Creation hides the
 * buttons and gives them one common colour; update then counts AlphaCount down on running frames
 * only, so a pause freezes it. The loops go by moveButton, and the shorter or emptier lists beside
 * it are checked entry by entry.
 */
#include "ui/Zo_Qx_DisableWithStart.h"

#include "player/Zo_H_Player.h"

ZO_REGISTER(Zo_Qx_DisableWithStart)
void Zo_Qx_DisableWithStart::describe(zo::ClassBuilder<Zo_Qx_DisableWithStart>& r) {
    using C = Zo_Qx_DisableWithStart;
    r.field("Gamestart", &C::Gamestart)
        .field("StartUI", &C::StartUI)
        .field("MoveButtonObj", &C::MoveButtonObj)
        .field("moveButton", &C::moveButton)
        .field("movetext", &C::movetext)
        .state("buttoncolor", &C::buttoncolor)
        .state("buttonGuidecolor", &C::buttonGuidecolor)
        .field("player", &C::player)
        .state("nRootnum", &C::nRootnum)
        .state("AlphaCount", &C::AlphaCount)
        .field("continueUI", &C::continueUI)
        .field("bcontrollertype2", &C::bcontrollertype2);
}

zo::UiImage* Zo_Qx_DisableWithStart::imageOf(std::size_t i) const {
    if (i >= moveButton.size() || !moveButton[i]) return nullptr;
    return moveButton[i]->object().getComponent<zo::UiImage>();
}

void Zo_Qx_DisableWithStart::awake() {
    nRootnum = 1;
    if (continueUI) continueUI->setActive(false);
    // If the first button has no image, buttoncolor keeps its white default, and the loop below
    // still gives it to the others.
    if (zo::UiImage* first = imageOf(0)) buttoncolor = first->color;
    for (std::size_t i = 0; i < moveButton.size(); ++i) {
        if (zo::UiImage* img = imageOf(i)) img->color = buttoncolor;
        if (i < MoveButtonObj.size() && MoveButtonObj[i]) MoveButtonObj[i]->setActive(false);
        if (i < movetext.size() && movetext[i]) movetext[i]->setEnabled(false);
    }
}

void Zo_Qx_DisableWithStart::update() {
    if (bcontrollertype2 && player) nRootnum = player->nNowPos;
    if (!Gamestart || !Gamestart->bMoveStart) return;

    if (StartUI) StartUI->setActive(false);
    if (continueUI) continueUI->setActive(false);

    // One is taken off per running frame, whatever its duration: the count goes from 180 to 0 over
    // frames 1 to 180, and frame 181 is the first to reach the else branch.
    if (AlphaCount >= 0.01f) {
        AlphaCount -= 1.0f;
        for (std::size_t i = 0; i < moveButton.size(); ++i) {
            if (i < MoveButtonObj.size() && MoveButtonObj[i]) MoveButtonObj[i]->setActive(true);
            if (i < movetext.size() && movetext[i]) movetext[i]->setEnabled(true);
        }
    } else {
        for (std::size_t i = 0; i < moveButton.size(); ++i) {
            // Only the alpha changes; the count has run out, so it becomes 0.
            buttoncolor.w = AlphaCount / 255.0f;
            if (zo::UiImage* img = imageOf(i)) img->color = buttoncolor;
            AlphaCount = 0.0f;
            if (i < movetext.size() && movetext[i]) movetext[i]->setEnabled(false);
        }
    }
}
