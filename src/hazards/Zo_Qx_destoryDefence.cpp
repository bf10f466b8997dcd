/*
 * Finds its partners by object name at creation, then waits for one of two ends: a flag of the
 * health component, which removes the obstacle without points, or the "Destroy" zone, which scores
 * first.
 */
#include "hazards/Zo_Qx_destoryDefence.h"

#include "core/Priorities.h"
#include "core/Zo_CountScore.h"
#include "core/Zo_Qx_ScoreView.h"
#include "hazards/ContactObject.h"
#include "platform/Log.h"
#include "player/Zo_HP.h"
#include "ui/VibrateAnd.h"
#include "ui/Zo_Qx_VibrateEnable.h"

ZO_REGISTER(Zo_Qx_destoryDefence)
void Zo_Qx_destoryDefence::describe(zo::ClassBuilder<Zo_Qx_destoryDefence>& r) {
    r.state("score", &Zo_Qx_destoryDefence::score)
        .field("nThisObjSocre", &Zo_Qx_destoryDefence::nThisObjSocre)
        .state("scoreView", &Zo_Qx_destoryDefence::scoreView)
        .state("HP", &Zo_Qx_destoryDefence::HP)
        .state("vibrate", &Zo_Qx_destoryDefence::vibrate)
        .state("bTouch", &Zo_Qx_destoryDefence::bTouch)
        // After the health component raises the end of Fever mode, before the
        // drop planner lowers it again.
        .priority(priority::kObstacle);
}

// A name that is not found leaves its reference empty, and the later steps skip that partner.
void Zo_Qx_destoryDefence::awake() {
    if (zo::SceneObject* player = world().find("Playercore")) {
        HP = player->getComponent<Zo_HP>();
        scoreView = player->getComponent<Zo_Qx_ScoreView>();
    }
    if (zo::SceneObject* s = world().find("SCORE")) score = s->getComponent<Zo_CountScore>();
    if (zo::SceneObject* canvas = world().find("Canvas")) vibrate = canvas->getComponent<Zo_Qx_VibrateEnable>();
}

void Zo_Qx_destoryDefence::update() {
    if (HP && (HP->bSuperModeFinish || HP->bGameOver)) world().destroy(object());
}

void Zo_Qx_destoryDefence::onTriggerEnter(zo::BoxCollider& other) {
    if (contactObject(other).tag() != "Destroy") return;
    // Guards against a second contact, so the points count once.
    if (!bTouch) {
        // An obstacle worth 0 skips score, display and vibration but is still marked and removed.
        if (nThisObjSocre != 0) {
            // The drop planner tests this same total: 47 plus 5 gives 52, inside its 50 to 60
            // window for the Fever item.
            if (score) score->NowTime += static_cast<float>(nThisObjSocre);
            if (scoreView) scoreView->makeScore(nThisObjSocre);
            if (vibrate) {
                log().debug(vibrate->bVibrate);
                if (vibrate->bVibrate) VibrateAnd::Vibrate(world(), 80);
            }
        }
        bTouch = true;
    }
    world().destroy(object());
}
