// RewardedVideoLink - what both rewarded controllers do alike with the
// service's shared video: load it for their unit and hear its events. The
// routine that asks again once the device is reachable stays a member of each
// controller: clang 14 cannot emit a coroutine written outside a class under
// the fuzzers' coverage instrumentation.
#pragma once

#include "platform/Ads.h"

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

}  // namespace rewarded_video
