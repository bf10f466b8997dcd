/*
 * Trades a rewarded video for another go after game over. ShowRewardedAdAdmob hands the ad
 * controller a callback, and Continue applies the reward when that callback runs. The button
 * follows continueNumber, which both Continue and TESTADS lower.
 */
#include "ads/Zo_Qx_GamecontrollerWithGame.h"

#include "ads/Zo_Qx_GameControllerWithAdmobReward.h"
#include "player/Zo_HP.h"
#include "progress/Zo_Qx_RecodeSystem.h"

ZO_REGISTER(Zo_Qx_GamecontrollerWithGame)
void Zo_Qx_GamecontrollerWithGame::describe(zo::ClassBuilder<Zo_Qx_GamecontrollerWithGame>& r) {
    using C = Zo_Qx_GamecontrollerWithGame;
    r.field("GameOverView", &C::GameOverView)
        .field("HP", &C::HP)
        .field("start", &C::start)
        .state("continueNumber", &C::continueNumber)
        .state("bReward", &C::bReward)
        .field("RewardButton", &C::RewardButton)
        .field("recode", &C::recode)
        .field("ContinueView", &C::ContinueView)
        .entry("ShowRewardedAdAdmob", &C::ShowRewardedAdAdmob)
        .entry("TESTADS", &C::TESTADS);
}

void Zo_Qx_GamecontrollerWithGame::awake() {
    if (ContinueView) ContinueView->setActive(false);
    if (RewardButton) RewardButton->interactable = false;
    bReward = false;
    continueNumber = 1;
}

void Zo_Qx_GamecontrollerWithGame::update() {
    // Rechecked each update: the count starts at 1, so one continue brings it to 0 and the next
    // update disables the button.
    if (RewardButton) RewardButton->interactable = continueNumber > 0;
}

void Zo_Qx_GamecontrollerWithGame::ShowRewardedAdAdmob() {
    auto* ads = Zo_Qx_GameControllerWithAdmobReward::instance.get();
    // Without an ad controller the request is dropped and no continue is spent.
    if (!ads) return;
    // The controller outlives this scene; the callback checks that we are still here.
    zo::Ref<Zo_Qx_GamecontrollerWithGame> self(this);
    ads->ShowReward({"Zo_Qx_GamecontrollerWithGame.Continue", [self] {
                         if (auto* me = self.get()) me->Continue();
                     }});
}

void Zo_Qx_GamecontrollerWithGame::Continue() {
    if (ContinueView) ContinueView->setActive(true);
    if (GameOverView) GameOverView->setActive(false);
    if (HP) HP->HP = 2;
    // Spent when the reward arrives, not at the click, so a request that brings no reward leaves
    // the count alone.
    --continueNumber;
    if (recode) recode->getReward();
    if (HP) HP->bSuperMode = true;
}

// Needs no video. Unlike Continue it sets bMoveStart itself, and it leaves ContinueView, recode
// and bSuperMode untouched.
void Zo_Qx_GamecontrollerWithGame::TESTADS() {
    if (GameOverView) GameOverView->setActive(false);
    if (HP) HP->HP = 3;
    if (start) start->bMoveStart = true;
    --continueNumber;
}
