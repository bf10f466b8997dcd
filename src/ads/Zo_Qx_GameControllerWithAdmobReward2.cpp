/*
 * Serves rewarded videos under the second app and unit identifiers from one controller per thread
 * that outlives scene loads. Events drive the cycle: a closed or earned video requests the next,
 * and a failed load retries after a reachability wait. Meanwhile update() mirrors the video's
 * loaded state onto the current scene's button, which later copies hand over in awake().
 */
#include "ads/Zo_Qx_GameControllerWithAdmobReward2.h"

#include "ads/RewardLog.h"
#include "ads/RewardedVideoLink.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/World.h"

ZO_REGISTER(Zo_Qx_GameControllerWithAdmobReward2)
void Zo_Qx_GameControllerWithAdmobReward2::describe(zo::ClassBuilder<Zo_Qx_GameControllerWithAdmobReward2>& r) {
    r.field("adStart", &Zo_Qx_GameControllerWithAdmobReward2::adStart);
}

thread_local zo::Ref<Zo_Qx_GameControllerWithAdmobReward2> Zo_Qx_GameControllerWithAdmobReward2::instance;

// The button is handed over only if this copy has one, so a copy without it leaves the live
// controller's reference alone. The mark set here makes start() return early.
void Zo_Qx_GameControllerWithAdmobReward2::awake() {
    if (instance && instance.get() != this) {
        // The live controller follows this scene's button from now on.
        if (adStart) instance->adStart = adStart;
        duplicate_ = true;
        world().destroy(object());
        return;
    }
    instance = this;
    world().dontDestroyOnLoad(object());
}

void Zo_Qx_GameControllerWithAdmobReward2::start() {
    if (duplicate_) return;
    rewardedHandler = {};
    world().ads().initialize(world().ads().identifiers().secondAppId);
    RequestRewardBasedVideo();
}

// Polled every frame, so the button follows loads and shows without any event handler touching it.
void Zo_Qx_GameControllerWithAdmobReward2::update() {
    if (adStart) adStart->setEnabled(rewardBasedVideo && rewardBasedVideo->isLoaded());
}

void Zo_Qx_GameControllerWithAdmobReward2::RequestRewardBasedVideo() {
    rewardBasedVideo = &world().ads().rewardedVideo();
    rewarded_video::load(*rewardBasedVideo, world().ads().identifiers().secondRewardedUnit, *this);
}

// The callback is stored before the loaded check, so it replaces the earlier one even when no
// video is shown.
void Zo_Qx_GameControllerWithAdmobReward2::ShowReward(RewardCallback handler) {
    log().debug(handler.name);
    rewardedHandler = std::move(handler);
    if (rewardBasedVideo && rewardBasedVideo->isLoaded()) rewardBasedVideo->show(*this);
}

void Zo_Qx_GameControllerWithAdmobReward2::HandleRewardBasedVideoClosed() { RequestRewardBasedVideo(); }

void Zo_Qx_GameControllerWithAdmobReward2::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    log().debug(reward_log::failedToLoad(message));
    _waitConnectReward();
}

// The callback runs before the new request. The wait routine then requests once more, a second
// later at the earliest, when the device is reachable.
void Zo_Qx_GameControllerWithAdmobReward2::HandleRewardBasedVideoRewarded(const zo::AdReward& reward) {
    log().debug(reward_log::rewarded(reward));
    rewardedHandler();
    RequestRewardBasedVideo();
    _waitConnectReward();
}

void Zo_Qx_GameControllerWithAdmobReward2::HandleRewardBasedVideoLeftApplication() {}

void Zo_Qx_GameControllerWithAdmobReward2::_waitConnectReward() {
    startRoutine(waitConnectReward());
}

// Checks once a second while unreachable, and ends after a single request.
zo::Routine Zo_Qx_GameControllerWithAdmobReward2::waitConnectReward() {
    while (true) {
        co_await zo::waitSeconds(kReconnectWait);
        if (world().device().reachability() != zo::Reachability::NotReachable) {
            RequestRewardBasedVideo();
            co_return;
        }
    }
}
