// Curve.h - float easing curves: keyframes with tangents, evaluated as cubic
// Hermite segments.
#pragma once

#include <vector>

namespace zo {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
};

struct EasingCurve {
    std::vector<Keyframe> keys;  // sorted by time

    // Value at t; clamps to the first and last keys outside their range.
    float evaluate(float t) const;

    // 0 at 0 to 1 at 1 with flat ends: the usual ease in and out.
    static EasingCurve easeInOut();
    static EasingCurve linear();
};

// A curve's factor clamped to 0..1; one that gives nothing usable (NaN) stays at the start.
inline float clamp01(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }

}  // namespace zo
