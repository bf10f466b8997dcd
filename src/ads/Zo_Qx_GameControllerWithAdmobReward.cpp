/*
 * Keeps one rewarded-video controller per thread alive across scene loads and passes the earned
 * reward to the caller's callback. Starting up requests a video, ShowReward stores the callback
 * and shows it, and the rewarded event runs that callback. Closing the video requests the next; a
 * failed load waits for the device to be reachable first.
 */
#include "ads/Zo_Qx_GameControllerWithAdmobReward.h"

#include "ads/RewardLog.h"
#include "ads/RewardedVideoLink.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/World.h"

ZO_REGISTER(Zo_Qx_GameControllerWithAdmobReward)
void Zo_Qx_GameControllerWithAdmobReward::describe(zo::ClassBuilder<Zo_Qx_GameControllerWithAdmobReward>&) {}

thread_local zo::Ref<Zo_Qx_GameControllerWithAdmobReward> Zo_Qx_GameControllerWithAdmobReward::instance;

// A second copy marks itself before asking to be destroyed; start() tests that mark, so the copy
// neither initializes the ads nor loads a video.
void Zo_Qx_GameControllerWithAdmobReward::awake() {
    if (instance && instance.get() != this) {
        duplicate_ = true;
        world().destroy(object());
        return;
    }
    instance = this;
    world().dontDestroyOnLoad(object());
}

void Zo_Qx_GameControllerWithAdmobReward::start() {
    if (duplicate_) return;
    rewardedHandler = {};
    world().ads().initialize(world().ads().identifiers().appId);
    RequestRewardBasedVideo();
}

void Zo_Qx_GameControllerWithAdmobReward::RequestRewardBasedVideo() {
    rewardBasedVideo = &world().ads().rewardedVideo();
    rewarded_video::load(*rewardBasedVideo, world().ads().identifiers().rewardedUnit, *this);
}

// The loaded check comes before the store, so a refused request leaves the earlier callback in
// place.
void Zo_Qx_GameControllerWithAdmobReward::ShowReward(RewardCallback handler) {
    if (!rewardBasedVideo || !rewardBasedVideo->isLoaded()) return;  // no video: the callback is dropped
    rewardedHandler = std::move(handler);
    rewardBasedVideo->show(*this);
}

void Zo_Qx_GameControllerWithAdmobReward::HandleRewardBasedVideoClosed() { RequestRewardBasedVideo(); }

void Zo_Qx_GameControllerWithAdmobReward::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    log().debug(reward_log::failedToLoad(message));
    _waitConnectReward();
}

// An empty RewardCallback does nothing when called, so no test is needed here.
void Zo_Qx_GameControllerWithAdmobReward::HandleRewardBasedVideoRewarded(const zo::AdReward& reward) {
    log().debug(reward_log::rewarded(reward));
    rewardedHandler();
}

void Zo_Qx_GameControllerWithAdmobReward::HandleRewardBasedVideoLeftApplication() {}

void Zo_Qx_GameControllerWithAdmobReward::_waitConnectReward() {
    startRoutine(waitConnectReward());
}

// Each pass waits kReconnectWait first, then checks. One request ends the routine, and another
// failed load starts it again through the failure handler.
zo::Routine Zo_Qx_GameControllerWithAdmobReward::waitConnectReward() {
    while (true) {
        co_await zo::waitSeconds(kReconnectWait);
        if (world().device().reachability() != zo::Reachability::NotReachable) {
            RequestRewardBasedVideo();
            co_return;
        }
    }
}
