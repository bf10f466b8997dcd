/*
 * Runs a background scene load that can be reached two ways: SceneChange starts it directly, while
 * ShowRewardedAd starts it from the ad's result callback once the video has finished. Both ways
 * raise the loading view before starting the same routine, which polls the load frame by frame. A
 * per-thread flag records the finished video until the next awake clears it.
 */
#include "ads/Zo_Qx_GameComtroller.h"

#include "platform/Log.h"
#include "platform/World.h"

ZO_REGISTER(Zo_Qx_GameComtroller)
void Zo_Qx_GameComtroller::describe(zo::ClassBuilder<Zo_Qx_GameComtroller>& r) {
    r.field("scenename", &Zo_Qx_GameComtroller::scenename)
        .field("AdsStartButon", &Zo_Qx_GameComtroller::AdsStartButon)
        .field("LoadUI", &Zo_Qx_GameComtroller::LoadUI)
        .entry("ShowRewardedAd", &Zo_Qx_GameComtroller::ShowRewardedAd)
        .entry("SceneChange", &Zo_Qx_GameComtroller::SceneChange);
}

thread_local bool Zo_Qx_GameComtroller::bAds = false;

bool Zo_Qx_GameComtroller::GetABS() { return bAds; }

void Zo_Qx_GameComtroller::awake() {
    if (LoadUI) LoadUI->setActive(false);
    bAds = false;
    if (!world().placementAds().isReady(kPlacement)) log().debug("Not ADS");
}

void Zo_Qx_GameComtroller::ShowRewardedAd() {
    // With no ad ready the request ends here: no view is raised and no scene is loaded.
    if (!world().placementAds().isReady(kPlacement)) return;
    zo::ShowOptions options;
    options.listener = this;
    options.resultCallback = [this](zo::ShowResult r) { HandleShowResult(r); };
    world().placementAds().show(kPlacement, options);
}

void Zo_Qx_GameComtroller::SceneChange() {
    if (LoadUI) LoadUI->setActive(true);
    startRoutine(Load());
}

// Failed and Skipped only log, so the player stays in this scene and bAds keeps its value.
void Zo_Qx_GameComtroller::HandleShowResult(zo::ShowResult result) {
    log().debug(zo::showResultName(result));
    switch (result) {
        case zo::ShowResult::Failed: log().error("The ad failed to be shown."); break;
        case zo::ShowResult::Skipped: log().debug("The ad was skipped before reaching the end."); break;
        case zo::ShowResult::Finished:
            log().debug("The ad was successfully shown.");
            bAds = true;
            if (LoadUI) LoadUI->setActive(true);
            startRoutine(Load());
            break;
    }
}

zo::Routine Zo_Qx_GameComtroller::Load() {
    // Held in a member rather than a local so that loading() is true for as long as the routine
    // waits.
    async = world().scenes().loadAsync(scenename);
    while (!async->isDone) co_await zo::nextFrame();
    // A finished load replaces this scene and ends us with it; still being
    // here means it failed (the runtime logged why), so take the view down.
    async.reset();
    if (LoadUI) LoadUI->setActive(false);
}
