/*
 * Polls the run flag each frame to switch the animator on or off, requesting animename again on
 * every running frame.
 */
#include "core/Zo_Qx_Anime.h"

ZO_REGISTER(Zo_Qx_Anime)
void Zo_Qx_Anime::describe(zo::ClassBuilder<Zo_Qx_Anime>& r) {
    r.field("body", &Zo_Qx_Anime::body)
        .field("start", &Zo_Qx_Anime::start)
        .state("animeteor", &Zo_Qx_Anime::animeteor)
        .field("animename", &Zo_Qx_Anime::animename);
}

void Zo_Qx_Anime::awake() { animeteor = body ? body->getComponent<zo::Animator>() : nullptr; }

void Zo_Qx_Anime::update() {
    if (!animeteor || !start) return;
    if (!start->bMoveStart) {
        animeteor->setEnabled(false);
        return;
    }
    // Comes before play because the stopped branch may have left the animator disabled.
    animeteor->setEnabled(true);
    animeteor->play(animename);
}
