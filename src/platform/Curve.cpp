/*
 * Evaluates a curve by finding the two keys around t, which relies on the keys being sorted, and
 * blending them with glm's Hermite.
 */
#include "platform/Curve.h"

#include <glm/gtx/spline.hpp>

namespace zo {

float EasingCurve::evaluate(float t) const {
    if (keys.empty()) return 0.0f;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    std::size_t i = 1;
    while (keys[i].time < t) ++i;
    const Keyframe& a = keys[i - 1];
    const Keyframe& b = keys[i];
    const float span = b.time - a.time;
    if (span <= 0.0f) return b.value;
    // Keys at 2 and 4 with t = 2.5 give span 2 and s = 0.25.
    const float s = (t - a.time) / span;
    // Tangents are slopes per unit of time; Hermite wants them per segment.
    return glm::hermite(glm::vec1(a.value), glm::vec1(a.outTangent * span), glm::vec1(b.value),
                        glm::vec1(b.inTangent * span), s)
        .x;
}

EasingCurve EasingCurve::easeInOut() { return {{{0, 0, 0, 0}, {1, 1, 0, 0}}}; }
// Slope 1 at both ends makes the cubic collapse to value = t.
EasingCurve EasingCurve::linear() { return {{{0, 0, 1, 1}, {1, 1, 1, 1}}}; }

}  // namespace zo
