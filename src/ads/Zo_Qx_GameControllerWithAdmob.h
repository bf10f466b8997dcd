// Zo_Qx_GameControllerWithAdmob - keeps an interstitial loaded, shows it on
// request (checking again for about a second while it is not loaded) and
// reloads the scene when the player closes it.
#pragma once

#include "platform/Ads.h"
#include "platform/Component.h"
#include "platform/Registry.h"

#include <memory>

class Zo_Qx_GameControllerWithAdmob : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_GameControllerWithAdmob>& r);

    static constexpr float kRetryDelay = 0.1f;     // between two checks of a show request
    static constexpr int kRetries = 10;            // delayed checks after the first
    static constexpr float kReconnectWait = 30.0f; // after a failed load

private:
    [[maybe_unused]] zo::RewardedVideo* rewardedAd = nullptr;  // unused; the rewarded controllers own the video
    std::shared_ptr<zo::InterstitialAd> interstitial;  // the current one; replaced at every request
    int interstitialCount = 0;                         // show checks since the last success or give-up
    bool bClose_interstitial = false;                  // an interstitial failed to load

public:
    void awake() override;
    void start() override;

    void ShowInterstitial();
    void DsetoyInter();
    void RequestInterstitial();
    void HandleOnAdClosed();
    void HandleAdReload(const std::string& message);

    int checksMade() const { return interstitialCount; }
    bool hasInterstitial() const { return interstitial != nullptr; }

private:
    void _waitConnect();
    zo::Routine waitConnect();
    void RequestBanner();
};
