// Synth.cpp - oscillators, envelopes, sweeps.
#include "desktop/Synth.h"

#include <algorithm>
#include <cmath>

namespace zo::desktop {

namespace {

constexpr float kTau = 6.28318530718f;

// Envelope level at t seconds into a layer.
float envelope(const Tone& t, float s) {
    if (s < 0.0f) return 0.0f;
    // An attack of 0 never gets here, as s is not negative, so there is no division by zero. The
    // decay and release below are guarded the same way.
    if (s < t.attack) return s / t.attack;
    s -= t.attack;
    // Falls in a straight line from 1 to the sustain level: with sustain 0.4, halfway through the
    // decay gives 0.7.
    if (s < t.decay) return 1.0f + (t.sustain - 1.0f) * (s / t.decay);
    s -= t.decay;
    if (s < t.hold) return t.sustain;
    s -= t.hold;
    if (t.sustain <= 0.0f || s >= t.release) return 0.0f;
    return t.sustain * (1.0f - s / t.release);
}

}  // namespace

// The release counts only with a sustain above 0, matching envelope(), which is silent after the
// decay otherwise.
float toneLength(const Tone& t) {
    return t.start + t.attack + t.decay + t.hold + (t.sustain > 0.0f ? t.release : 0.0f);
}

std::size_t synthLength(const std::vector<Tone>& layers, int rate, bool loop) {
    float seconds = 0.0f;
    for (const Tone& t : layers) seconds = std::max(seconds, toneLength(t));
    // A tenth of a second at 48000 gives 4801 samples, or 4800 as a loop, where an extra one would
    // lengthen the period.
    return static_cast<std::size_t>(std::lround(seconds * static_cast<float>(rate))) + (loop ? 0 : 1);
}

std::vector<float> synthesize(const std::vector<Tone>& layers, int rate, std::uint32_t seed, bool loop) {
    std::vector<float> out;
    synthesize(layers, rate, seed, loop, &out);
    return out;
}

void synthesize(const std::vector<Tone>& layers, int rate, std::uint32_t seed, bool loop, std::vector<float>* into) {
    const std::size_t n = synthLength(layers, rate, loop);
    std::vector<float>& out = *into;
    out.assign(n, 0.0f);
    const float dt = 1.0f / static_cast<float>(rate);
    // A xorshift generator seeded with 0 stays at 0, so 1 stands in. The noise layers share this
    // state, so their order affects the result.
    std::uint32_t noise = seed ? seed : 1;
    for (const Tone& t : layers) {
        const float len = toneLength(t) - t.start;
        const auto first = static_cast<std::size_t>(t.start * static_cast<float>(rate));
        const auto count = static_cast<std::size_t>(len * static_cast<float>(rate));
        // The one-pole filter's share of each new sample; 1 lets the wave through unchanged.
        const float a = t.lowpass > 0.0f ? 1.0f - std::exp(-kTau * t.lowpass * dt) : 1.0f;
        float phase = 0.0f, filtered = 0.0f;
        // The exponential sweep, one multiplication a sample.
        const double sweep = count > 0 ? std::pow(static_cast<double>(t.to) / t.from, 1.0 / static_cast<double>(count)) : 1.0;
        double swept = t.from;
        // A sweep from 880 to 440 Hz passes about 622 Hz halfway, the geometric mean. The second
        // test keeps rounding from writing past the buffer.
        for (std::size_t i = 0; i < count && first + i < n; ++i, swept *= sweep) {
            const float s = static_cast<float>(i) * dt;
            const float f = static_cast<float>(swept) *
                            (t.vibrato != 0.0f ? std::exp2(t.vibrato / 12.0f * std::sin(kTau * 6.0f * s)) : 1.0f);
            phase += f * dt;
            // Keeps the phase from 0 up to 1, the range the wave shapes below expect, and spares
            // float precision in long sounds.
            phase -= std::floor(phase);
            float x = 0.0f;
            switch (t.wave) {
                case Wave::Sine: x = std::sin(kTau * phase); break;
                case Wave::Square: x = phase < t.duty ? 0.7f : -0.7f; break;
                case Wave::Saw: x = 2.0f * phase - 1.0f; break;
                case Wave::Triangle: x = 4.0f * std::fabs(phase - 0.5f) - 1.0f; break;
                case Wave::Noise:
                    noise ^= noise << 13;
                    noise ^= noise >> 17;
                    noise ^= noise << 5;
                    // Dividing by 2^31 and taking 1 away maps the 32-bit value to about -1 to 1.
                    x = static_cast<float>(noise) / 2147483648.0f - 1.0f;
                    break;
            }
            filtered += (x - filtered) * a;
            // Layers add up without clamping, so their gains together set the peak.
            out[first + i] += filtered * envelope(t, s) * t.gain;
        }
    }
    // A 3 ms fade at the end: no sound stops on a step.
    const std::size_t fade = loop ? 0 : std::min<std::size_t>(n, static_cast<std::size_t>(rate) * 3 / 1000);
    // Counts back from the end: at 48000 the fade is 144 samples, with the last multiplied by 0
    // and the first by 143/144.
    for (std::size_t i = 0; i < fade; ++i) out[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
}

}  // namespace zo::desktop
