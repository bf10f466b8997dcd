// RewardLog - the log lines both rewarded controllers write.
#pragma once

#include "platform/Ads.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace reward_log {

// The reward's amount in its shortest decimal form ("1", "2.5").
inline std::string amount(double v) {
    std::array<char, 32> buf{};
#ifdef __EMSCRIPTEN__
    // This C++ library has no floating-point to_chars: the shortest %g that reads back.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf.data(), buf.size(), "%.*g", digits, v);
        if (std::strtod(buf.data(), nullptr) == v) break;
    }
    return std::string(buf.data());
#else
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return std::string(buf.data(), r.ptr);
#endif
}

inline std::string rewarded(const zo::AdReward& reward) {
    return "HandleRewardBasedVideoRewarded event received for " + amount(reward.amount) + " " + reward.type;
}

inline std::string failedToLoad(const std::string& message) {
    return "HandleRewardBasedVideoFailedToLoad event received with message: " + message;
}

}  // namespace reward_log
