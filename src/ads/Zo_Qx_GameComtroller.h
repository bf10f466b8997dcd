// Zo_Qx_GameComtroller - a scene change behind a rewarded video of the second
// ad service: only a video watched to the end starts the load. While the new
// scene loads in the background the loading view is up.
#pragma once

#include "platform/Ads.h"
#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Scenes.h"
#include "platform/Ui.h"

#include <memory>
#include <string>

class Zo_Qx_GameComtroller : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_GameComtroller>& r);

    static constexpr const char* kPlacement = "rewardedVideo";

    std::string scenename;                 // the scene to load
    static thread_local bool bAds;                      // a video was watched to the end
    zo::Ref<zo::UiButton> AdsStartButon;   // kept for the scene; nothing reads it

private:
    std::shared_ptr<const zo::AsyncLoad> async;  // the load the routine started

public:
    zo::Ref<zo::SceneObject> LoadUI;       // the loading view

    void awake() override;

    void ShowRewardedAd();
    void SceneChange();
    static bool GetABS();

    bool loading() const { return async != nullptr; }

private:
    void HandleShowResult(zo::ShowResult result);
    zo::Routine Load();
};
