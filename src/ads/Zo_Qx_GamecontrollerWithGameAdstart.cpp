/*
 * Gives a bonus at the start of a run in return for a rewarded video. ShowRewardedAdAdmobStart
 * passes the ad controller a callback, and StartBonus, run from it, sets the health, the start
 * flag and the reward.
 */
#include "ads/Zo_Qx_GamecontrollerWithGameAdstart.h"

#include "ads/Zo_Qx_GameControllerWithAdmobReward2.h"
#include "player/Zo_HP.h"
#include "progress/Zo_Qx_RecodeSystem.h"

ZO_REGISTER(Zo_Qx_GamecontrollerWithGameAdstart)
void Zo_Qx_GamecontrollerWithGameAdstart::describe(zo::ClassBuilder<Zo_Qx_GamecontrollerWithGameAdstart>& r) {
    using C = Zo_Qx_GamecontrollerWithGameAdstart;
    r.field("messeageBox", &C::messeageBox)
        .field("HP", &C::HP)
        .field("start", &C::start)
        .field("bReward", &C::bReward)
        .field("recode", &C::recode)
        .entry("ShowRewardedAdAdmobStart", &C::ShowRewardedAdAdmobStart);
}

void Zo_Qx_GamecontrollerWithGameAdstart::ShowRewardedAdAdmobStart() {
    auto* ads = Zo_Qx_GameControllerWithAdmobReward2::instance.get();
    if (!ads) return;
    zo::Ref<Zo_Qx_GamecontrollerWithGameAdstart> self(this);
    ads->ShowReward({"Zo_Qx_GamecontrollerWithGameAdstart.StartBonus", [self] {
                         // If this component is gone when the reward arrives, the Ref yields null
                         // and nothing happens.
                         if (auto* me = self.get()) me->StartBonus();
                     }});
}

void Zo_Qx_GamecontrollerWithGameAdstart::StartBonus() {
    if (HP) HP->HP = 2;
    // Set here rather than at the request, so asking for the video does not itself start the run.
    if (start) start->bMoveStart = true;
    if (recode) recode->getReward();
}
