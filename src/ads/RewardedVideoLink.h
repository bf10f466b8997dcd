// RewardedVideoLink - what both rewarded controllers do alike with the
// service's shared video: load it for their unit and hear its events, and
// after a failed load ask again once the device is reachable.
#pragma once

#include "platform/Ads.h"
#include "platform/Device.h"
#include "platform/Routine.h"
#include "platform/World.h"

#include <string>

namespace rewarded_video {

// Loads video for adUnit on the controller's behalf and routes its events to
// the controller's handlers.
template <class Controller>
void load(zo::RewardedVideo& video, const std::string& adUnit, Controller& c) {
    zo::AdRequest request;
    video.loadAd(request, adUnit, c);
    // A subscription per listener: subscribing again replaces, so nothing doubles.
    video.closed.subscribe(c, [&c] { c.HandleRewardBasedVideoClosed(); });
    video.rewarded.subscribe(c, [&c](const zo::AdReward& r) { c.HandleRewardBasedVideoRewarded(r); });
    video.leftApplication.subscribe(c, [&c] { c.HandleRewardBasedVideoLeftApplication(); });
    video.failedToLoad.subscribe(c, [&c](const std::string& m) { c.HandleRewardBasedVideoFailedToLoad(m); });
}

// Checks every `wait` seconds and requests a new video once the device is
// reachable again. Run it as the controller's own routine, so it ends with it.
template <class Controller>
zo::Routine requestWhenReachable(Controller& c, float wait) {
    while (true) {
        co_await zo::waitSeconds(wait);
        if (c.world().device().reachability() != zo::Reachability::NotReachable) {
            c.RequestRewardBasedVideo();
            co_return;
        }
    }
}

}  // namespace rewarded_video
