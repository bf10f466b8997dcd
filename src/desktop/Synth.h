// Synth.h - the small synthesizer the game's sounds are made with:
// oscillators and noise, an attack-decay-release envelope, pitch sweeps and
// a one-pole low-pass, rendered once at start-up into mono buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zo::desktop {

enum class Wave : std::uint8_t { Sine, Square, Saw, Triangle, Noise };

// One layer of a sound.
struct Tone {
    Wave wave = Wave::Sine;
    float from = 440.0f, to = 440.0f;  // Hz at the start and the end (an exponential sweep)
    float start = 0.0f;                // seconds into the sound
    float attack = 0.005f, hold = 0.0f, decay = 0.1f, release = 0.05f;
    float sustain = 0.0f;              // level after the decay, held `hold` seconds, then released; 0: ends after the decay
    float gain = 0.5f;
    float lowpass = 0.0f;              // Hz; 0 = none
    float vibrato = 0.0f;              // semitones of a 6 Hz wobble
    float duty = 0.5f;                 // square's duty cycle
};

// Renders the layers at rate samples per second. The sound ends with its
// longest layer; the last milliseconds fade to zero so it never ends on a
// step, unless it is a loop (whose end meets its start).
std::vector<float> synthesize(const std::vector<Tone>& layers, int rate, std::uint32_t seed = 1, bool loop = false);
// The same into out (resized to synthLength()), so one buffer serves many sounds.
void synthesize(const std::vector<Tone>& layers, int rate, std::uint32_t seed, bool loop, std::vector<float>* out);
// Samples the sound of these layers has.
std::size_t synthLength(const std::vector<Tone>& layers, int rate, bool loop = false);

// Seconds a layer lasts.
float toneLength(const Tone& t);

}  // namespace zo::desktop
