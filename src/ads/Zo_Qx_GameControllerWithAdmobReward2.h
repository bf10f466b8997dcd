// Zo_Qx_GameControllerWithAdmobReward2 - the start bonus's rewarded video:
// one instance for the whole game (later copies remove themselves and hand
// over their button), a video kept loaded, the start-bonus button usable
// only while one is.
#pragma once

#include "ads/RewardCallback.h"
#include "platform/Ads.h"
#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Ui.h"

class Zo_Qx_GameControllerWithAdmobReward2 : public zo::Component {
public:
    static void describe(zo::ClassBuilder<Zo_Qx_GameControllerWithAdmobReward2>& r);

    static constexpr float kReconnectWait = 1.0f;  // between reachability checks after a failure

private:
    RewardCallback rewardedHandler;                 // run when the reward is earned
    zo::RewardedVideo* rewardBasedVideo = nullptr;  // the service's shared video, taken at every request

public:
    zo::Ref<zo::UiButton> adStart;  // the start-bonus button: enabled only while a video is loaded
    static thread_local zo::Ref<Zo_Qx_GameControllerWithAdmobReward2> instance;  // the one live controller

    void awake() override;
    void start() override;
    void update() override;

    void ShowReward(RewardCallback handler);
    void RequestRewardBasedVideo();

    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoRewarded(const zo::AdReward& reward);
    void HandleRewardBasedVideoLeftApplication();

private:
    void _waitConnectReward();
    zo::Routine waitConnectReward();
    bool duplicate_ = false;  // a later copy, removing itself
};
