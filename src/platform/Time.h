// Time.h - the clock a frame sees.
#pragma once

#include <cstdint>

namespace zo {

struct Time {
    static constexpr float kFixedStep = 0.02f;     // one physics step
    static constexpr float kMaxFrameTime = 0.1f;   // longer frames are clamped

    float deltaTime = 1.0f / 60.0f;  // seconds since the last frame (clamped)
    float fixedDeltaTime = kFixedStep;
    double time = 0.0;               // seconds since the world started
    std::uint64_t frameCount = 0;    // frames completed
    bool inFixedStep = false;        // true inside fixedUpdate and physics contacts
};

}  // namespace zo
