// SoundBank.cpp - the recipes of the game's sounds.
#include "desktop/SoundBank.h"

#include "desktop/Synth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zo::desktop {

namespace {

using W = Wave;

// Sets the six values each tone in the recipes is given; whatever is not set here keeps Tone's
// defaults. The helpers below take a Tone by value and return the changed copy, so calls nest, as
// in at(held(tone(...), ...), 0.25f).
Tone tone(W w, float from, float to, float attack, float decay, float gain) {
    Tone t;
    t.wave = w;
    t.from = from;
    t.to = to;
    t.attack = attack;
    t.decay = decay;
    t.gain = gain;
    return t;
}

// Delays a tone within its sound. PickNumber plays 660 from the beginning and lets 990 in at 0.05,
// while the first tone is still fading.
Tone at(Tone t, float start) {
    t.start = start;
    return t;
}

Tone lowpassed(Tone t, float hz) {
    t.lowpass = hz;
    return t;
}

// Replaces sustain, hold and release together, leaving the attack and decay that tone() set.
Tone held(Tone t, float sustain, float hold, float release) {
    t.sustain = sustain;
    t.hold = hold;
    t.release = release;
    return t;
}

// Gives the layers that are synthesized together into one sound. A value without a case of its
// own, Count included, ends at the empty list at the bottom.
std::vector<Tone> recipe(Sfx s) {
    switch (s) {
        case Sfx::ScoreTick: return {tone(W::Square, 880, 1320, 0.002f, 0.07f, 0.25f), tone(W::Sine, 1760, 1760, 0.002f, 0.05f, 0.2f)};
        case Sfx::Hit: return {tone(W::Noise, 1, 1, 0.001f, 0.12f, 0.4f), tone(W::Sine, 180, 60, 0.002f, 0.18f, 0.55f)};
        case Sfx::HitBall: return {tone(W::Sine, 320, 90, 0.002f, 0.22f, 0.7f), tone(W::Triangle, 640, 200, 0.002f, 0.1f, 0.3f)};
        case Sfx::HitSpike: return {lowpassed(tone(W::Noise, 1, 1, 0.001f, 0.08f, 0.6f), 6000), tone(W::Saw, 1200, 300, 0.001f, 0.1f, 0.3f)};
        case Sfx::HitBig: return {tone(W::Sine, 90, 35, 0.003f, 0.4f, 0.7f), lowpassed(tone(W::Noise, 1, 1, 0.002f, 0.3f, 0.35f), 900)};
        case Sfx::PickNumber: return {tone(W::Triangle, 660, 660, 0.002f, 0.06f, 0.4f), at(tone(W::Triangle, 990, 990, 0.002f, 0.09f, 0.4f), 0.05f)};
        case Sfx::PickScore:
            // A rising C major arpeggio: the four notes start 0.06 apart, and the last one has a
            // longer decay (0.2 against 0.08) to let it ring out.
            return {tone(W::Square, 523, 523, 0.002f, 0.08f, 0.22f), at(tone(W::Square, 659, 659, 0.002f, 0.08f, 0.22f), 0.06f),
                    at(tone(W::Square, 784, 784, 0.002f, 0.08f, 0.22f), 0.12f), at(tone(W::Square, 1047, 1047, 0.002f, 0.2f, 0.25f), 0.18f)};
        case Sfx::PickMinus: return {tone(W::Saw, 400, 120, 0.003f, 0.35f, 0.35f), tone(W::Square, 200, 60, 0.003f, 0.35f, 0.15f)};
        case Sfx::PickHealth: return {tone(W::Sine, 440, 880, 0.01f, 0.25f, 0.5f), at(tone(W::Sine, 660, 1320, 0.01f, 0.25f, 0.3f), 0.08f)};
        case Sfx::PickBoost: return {lowpassed(tone(W::Noise, 1, 1, 0.02f, 0.3f, 0.4f), 2500), tone(W::Saw, 200, 900, 0.01f, 0.3f, 0.25f)};
        case Sfx::PickFever:
            return {tone(W::Triangle, 784, 784, 0.002f, 0.1f, 0.35f), at(tone(W::Triangle, 1175, 1175, 0.002f, 0.1f, 0.35f), 0.07f),
                    at(tone(W::Triangle, 1568, 1568, 0.002f, 0.25f, 0.35f), 0.14f)};
        case Sfx::FeverStart: {
            // The sweep climbs three octaves, 220 to 1760, and the two square notes enter at 0.5
            // and 0.6, over its end.
            Tone sweep = held(tone(W::Saw, 220, 1760, 0.01f, 0.5f, 0.3f), 0.6f, 0.1f, 0.2f);
            sweep.vibrato = 0.3f;
            return {lowpassed(sweep, 4000), at(tone(W::Square, 880, 880, 0.002f, 0.3f, 0.2f), 0.5f),
                    at(tone(W::Square, 1320, 1320, 0.002f, 0.4f, 0.2f), 0.6f)};
        }
        case Sfx::FeverLoop: {
            // One second of a shimmering chord in whole cycles: the loop's end meets its start.
            Tone a = held(tone(W::Triangle, 440, 440, 0.0f, 0.0f, 0.12f), 1.0f, 1.0f, 0.0f);
            // The copies are taken before a gets its vibrato, so b and c stay without it. Their
            // pitches are whole numbers of cycles per second like a's 440; a pitch such as 550.5
            // would end the one-second loop half a cycle off and click at the seam.
            Tone b = a, c = a;
            b.from = b.to = 550.0f;
            c.from = c.to = 660.0f;
            a.vibrato = 0.15f;
            return {a, b, c};
        }
        case Sfx::FeverEnd: return {tone(W::Saw, 1760, 220, 0.01f, 0.45f, 0.25f), lowpassed(tone(W::Noise, 1, 1, 0.01f, 0.3f, 0.15f), 1500)};
        case Sfx::GameOver:
            // The notes start 0.25 apart. Attack, decay, hold and release of each of the first
            // three add up to 0.255, so each one just reaches the next; changing those times opens
            // a gap or an overlap unless the starts move too.
            return {held(tone(W::Square, 392, 392, 0.005f, 0.05f, 0.3f), 0.7f, 0.15f, 0.05f),
                    at(held(tone(W::Square, 370, 370, 0.005f, 0.05f, 0.3f), 0.7f, 0.15f, 0.05f), 0.25f),
                    at(held(tone(W::Square, 349, 349, 0.005f, 0.05f, 0.3f), 0.7f, 0.15f, 0.05f), 0.5f),
                    at(held(tone(W::Square, 330, 165, 0.005f, 0.2f, 0.3f), 0.7f, 0.5f, 0.3f), 0.75f)};
        case Sfx::RunStart: return {tone(W::Triangle, 330, 660, 0.003f, 0.12f, 0.45f), at(tone(W::Triangle, 660, 990, 0.003f, 0.12f, 0.35f), 0.08f)};
        case Sfx::RunStop: return {tone(W::Triangle, 660, 330, 0.003f, 0.15f, 0.45f)};
        case Sfx::GatePass:
            return {tone(W::Sine, 1047, 1047, 0.002f, 0.15f, 0.4f), at(tone(W::Sine, 1568, 1568, 0.002f, 0.3f, 0.4f), 0.07f)};
        case Sfx::GateBlock: return {tone(W::Square, 110, 100, 0.003f, 0.35f, 0.4f), lowpassed(tone(W::Noise, 1, 1, 0.002f, 0.2f, 0.4f), 1200)};
        case Sfx::Press: return {tone(W::Sine, 1400, 900, 0.001f, 0.03f, 0.3f)};
        case Sfx::Toggle: return {tone(W::Square, 1000, 1000, 0.001f, 0.025f, 0.2f), at(tone(W::Square, 1500, 1500, 0.001f, 0.03f, 0.2f), 0.04f)};
        case Sfx::AdOpen: return {tone(W::Sine, 600, 900, 0.01f, 0.2f, 0.3f)};
        case Sfx::AdClose: return {tone(W::Sine, 900, 600, 0.01f, 0.2f, 0.3f)};
        case Sfx::Kick: return {tone(W::Sine, 150, 45, 0.001f, 0.25f, 0.9f)};
        case Sfx::Snare: return {lowpassed(tone(W::Noise, 1, 1, 0.001f, 0.14f, 0.5f), 5000), tone(W::Triangle, 220, 160, 0.001f, 0.08f, 0.35f)};
        case Sfx::Hat: return {tone(W::Noise, 1, 1, 0.001f, 0.035f, 0.25f)};
        // The pitched music voices are octaves of one note: 110 here, 440 for both leads and 220
        // for the pad. Changing one alone puts it out of tune with the others.
        case Sfx::Bass: return {lowpassed(held(tone(W::Saw, 110, 110, 0.004f, 0.08f, 0.45f), 0.5f, 0.08f, 0.06f), 700)};
        case Sfx::Lead: return {held(tone(W::Triangle, 440, 440, 0.005f, 0.1f, 0.4f), 0.4f, 0.12f, 0.12f)};
        case Sfx::LeadBright: return {lowpassed(held(tone(W::Saw, 440, 440, 0.003f, 0.06f, 0.35f), 0.5f, 0.08f, 0.08f), 5000)};
        case Sfx::Pad: {
            Tone p = held(tone(W::Triangle, 220, 220, 0.6f, 0.4f, 0.35f), 0.7f, 1.2f, 1.0f);
            p.vibrato = 0.08f;
            return {lowpassed(p, 900)};
        }
        case Sfx::Count: break;
    }
    return {};
}

}  // namespace

const char* sfxName(Sfx s) {
    // Indexed by the Sfx value, so the order must follow the enum. The assertion below checks only
    // the number of names; two swapped entries would still compile.
    static const char* const names[] = {"score tick", "hit", "hit ball", "hit spike", "hit big", "number item",
                                        "score item", "minus item", "health item", "boost item", "Fever item",
                                        "Fever start", "Fever loop", "Fever end", "game over", "run start",
                                        "run stop", "gate passed", "gate blocked", "press", "toggle", "ad open",
                                        "ad close", "kick", "snare", "hat", "bass", "lead", "bright lead", "pad"};
    static_assert(sizeof names / sizeof names[0] == static_cast<std::size_t>(Sfx::Count));
    return s < Sfx::Count ? names[static_cast<std::size_t>(s)] : "?";
}

// Works in two passes. The first measures every recipe and lays the sounds end to end, so the
// sample block can be allocated once at its final size; the second synthesizes each sound and
// packs it into its place as 16-bit steps with a scale of its own.
SoundBank::SoundBank() {
    constexpr auto kCount = static_cast<std::size_t>(Sfx::Count);
    // Both passes must ask this same question, because the length reserved in the first has to
    // match what the second synthesizes.
    auto isLoop = [](std::size_t i) { return static_cast<Sfx>(i) == Sfx::FeverLoop; };
    std::array<std::vector<Tone>, kCount> recipes;
    sounds_.resize(kCount);
    std::size_t total = 0, longest = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
        recipes[i] = recipe(static_cast<Sfx>(i));
        // Lengths of 100 and 50 samples, for example, give offsets 0 and 100, a total of 150 and a
        // longest of 100.
        sounds_[i].offset = total;
        sounds_[i].length = synthLength(recipes[i], kMixRate, isLoop(i));
        total += sounds_[i].length;
        longest = std::max(longest, sounds_[i].length);
    }
    // The kept block first, then the one float buffer every sound is made in:
    // freed last, it leaves no hole in the heap under the kept samples.
    samples_.resize(total);
    std::vector<float> made;
    // With room for the longest sound up front, the buffer need not grow while the sounds are made
    // in turn.
    made.reserve(longest);
    for (std::size_t i = 0; i < kCount; ++i) {
        Stored& s = sounds_[i];
        // The third argument depends on the index alone (1 for the first sound, 7920 for the
        // second), so it differs between sounds but is the same on each start. Inserting an Sfx in
        // the middle changes it for those that follow.
        synthesize(recipes[i], kMixRate, static_cast<std::uint32_t>(i) * 7919u + 1u, isLoop(i), &made);
        float peak = 0.0f;
        for (const float x : made) peak = std::max(peak, std::fabs(x));
        // Scaling by the sound's own peak makes its loudest sample use the full 16-bit range, so
        // quiet sounds keep their resolution. With a peak of 0.5, a sample of 0.5 is stored as
        // 32767 and -0.25 as about -16384. A silent sound skips this, as a zero scale would break
        // the division below.
        if (peak > 0.0f) s.scale = peak / 32767.0f;
        const float toSteps = 1.0f / s.scale;
        std::int16_t* out = samples_.data() + s.offset;
        // The clamp catches a peak that float rounding pushes past the last step, which would
        // otherwise wrap to the opposite sign in the cast.
        for (std::size_t k = 0; k < s.length; ++k)
            out[k] = static_cast<std::int16_t>(std::clamp(std::lround(made[k] * toSteps), -32767L, 32767L));
    }
}

// Undoes the packing into a new vector, to within about half a step of the synthesized values. The
// index is not checked, so s must be below Count.
std::vector<float> SoundBank::samples(Sfx s) const {
    const Stored& stored = sounds_[static_cast<std::size_t>(s)];
    std::vector<float> out(stored.length);
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = static_cast<float>(samples_[stored.offset + k]) * stored.scale;
    return out;
}

// Entries are in Sfx order and point into samples_ instead of copying it, so the table must not
// outlive the bank.
std::vector<SoundData> SoundBank::table() const {
    std::vector<SoundData> t;
    t.reserve(sounds_.size());
    for (const auto& s : sounds_) t.push_back({samples_.data() + s.offset, static_cast<std::uint32_t>(s.length), s.scale});
    return t;
}

// Each voice is the Sfx value as a number, which is also that sound's position in table().
MusicVoices SoundBank::musicVoices() const {
    MusicVoices m;
    m.kick = static_cast<int>(Sfx::Kick);
    m.snare = static_cast<int>(Sfx::Snare);
    m.hat = static_cast<int>(Sfx::Hat);
    m.bass = static_cast<int>(Sfx::Bass);
    m.lead = static_cast<int>(Sfx::Lead);
    m.leadBright = static_cast<int>(Sfx::LeadBright);
    m.pad = static_cast<int>(Sfx::Pad);
    return m;
}

}  // namespace zo::desktop
