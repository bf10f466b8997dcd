// Mixer.cpp - voices, ramps, buses and the music sequencer.
#include "desktop/Mixer.h"

#include <algorithm>
#include <cmath>

namespace zo::desktop {

namespace {

// Four bars in A minor (Am F C G), as semitones from A.
constexpr int kRoots[4] = {0, -4, 3, -2};
// Each row is one bar's chord: root, third, fifth and the root an octave up. The second row starts
// at -4 and adds 4, 7 and 12, giving -4, 0, 3, 8.
constexpr int kArp[4][4] = {{0, 3, 7, 12}, {-4, 0, 3, 8}, {3, 7, 10, 15}, {-2, 2, 5, 10}};
// The lead's line over a bar of sixteen steps: an arpeggio index, or -1 for rest.
constexpr int kLead[16] = {0, -1, -1, 2, -1, -1, 1, -1, 3, -1, -1, 2, -1, 1, -1, -1};
// Steps on which the running bass sounds; the pitch comes from the bar's root, so this holds only
// the rhythm.
constexpr int kBass[16] = {1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0};

// A playback rate for a pitch shift: 12 gives 2 (an octave up), -12 gives 0.5, 0 leaves the sound
// as it is.
float semitones(int n) { return std::exp2(static_cast<float>(n) / 12.0f); }

}  // namespace

Mixer::Mixer(std::vector<SoundData> sounds, MusicVoices music, float effects, float musicGain, float master)
    : sounds_(std::move(sounds)), musicVoices_(music) {
    // Value and target are set together, so no ramp runs at the start.
    effects_.value = effects_.target = effects;
    music_.value = music_.target = musicGain;
    master_.value = master_.target = master;
}

bool Mixer::post(const Command& c) {
    if (queue_.push(c)) return true;
    ++dropped_;
    return false;
}

// Checks the index here, on the game thread, so a bad one also returns 0 and never takes a place
// in the queue.
std::uint32_t Mixer::play(int sound, float gain, float pan, float rate, bool loop) {
    if (sound < 0 || static_cast<std::size_t>(sound) >= sounds_.size()) return 0;
    Command c;
    c.kind = Command::Play;
    c.id = nextId_++;
    if (nextId_ >= 0x80000000u) nextId_ = 1;  // the upper half is the music's
    c.sound = static_cast<std::int16_t>(sound);
    c.a = gain;
    c.b = std::clamp(pan, -1.0f, 1.0f);
    // A rate of zero or less would keep the position from moving forward, and a one-shot would
    // never reach its end and free its voice.
    c.c = std::max(rate, 0.01f);
    c.loop = loop;
    return post(c) ? c.id : 0;
}

// Id 0 is what a failed play() returns, so callers can pass that result on unchecked. An id whose
// voice has already ended matches nothing.
void Mixer::stop(std::uint32_t id) {
    if (id == 0) return;
    Command c;
    c.kind = Command::Stop;
    c.id = id;
    post(c);
}

void Mixer::setGains(float effects, float music, float master) {
    Command c;
    c.kind = Command::Gains;
    c.a = effects;
    c.b = music;
    c.c = master;
    post(c);
}

void Mixer::setMusic(MusicState state) {
    Command c;
    c.kind = Command::Music;
    c.music = state;
    post(c);
}

// Runs on the audio thread, from render(). Apart from starting voices it mostly moves targets;
// mixVoices() does the ramping and frees the voices.
void Mixer::apply(const Command& c) {
    switch (c.kind) {
        case Command::Play: startVoice(Bus::Effects, c.sound, c.id, c.a, c.b, c.c, c.loop); break;
        case Command::Stop:
            for (Voice& v : voices_)
                if (v.sound && v.id == c.id) v.target = 0.0f;
            break;
        case Command::Gains:
            effects_.target = c.a;
            music_.target = c.b;
            master_.target = c.c;
            break;
        case Command::Music: {
            const bool wasOff = musicState_.mode == MusicState::Off;
            // Both comparisons need the old mode, so they come before musicState_ is overwritten.
            const bool modeChanged = musicState_.mode != c.music.mode;
            musicState_ = c.music;
            musicState_.tempo = std::clamp(musicState_.tempo, 40.0f, 240.0f);
            // Only leaving Off rewinds to the first step of the first bar. A change between the
            // playing modes keeps its place, so the beat carries on unbroken.
            if (wasOff && musicState_.mode != MusicState::Off) {
                musicClock_ = 0;
                musicStepIndex_ = 0;
            }
            // The pad belongs to the calm music: it fades when the run starts.
            if (modeChanged && musicState_.mode != MusicState::Calm && padId_) {
                for (Voice& v : voices_)
                    if (v.sound && v.id == padId_) v.target = 0.0f;
                padId_ = 0;
            }
            if (musicState_.mode == MusicState::Off)
                for (Voice& v : voices_)
                    if (v.sound && v.bus == Bus::Music) v.target = 0.0f;
            break;
        }
    }
}

// An empty sound is refused here because mixVoices() reads a sample from any voice it keeps.
void Mixer::startVoice(Bus bus, int sound, std::uint32_t id, float gain, float pan, float rate, bool loop) {
    if (sound < 0 || static_cast<std::size_t>(sound) >= sounds_.size() || sounds_[sound].length == 0) return;
    Voice* free = nullptr;
    for (Voice& v : voices_)
        if (!v.sound) {
            free = &v;
            break;
        }
    if (!free) {
        // Music gives way to effects: steal the quietest music voice, never an effect.
        if (bus == Bus::Effects) {
            // Reached only when every voice is busy, so no check for a free one is needed.
            // Loudness is the play's gain times the current ramp, without pan or bus gain.
            for (Voice& v : voices_)
                if (v.bus == Bus::Music && (!free || v.level * v.gain < free->level * free->gain)) free = &v;
        }
        if (!free) {
            counts_.noVoice.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    Voice& v = *free;
    v.sound = &sounds_[static_cast<std::size_t>(sound)];
    v.id = id;
    v.bus = bus;
    v.loop = loop;
    v.pos = 0.0;
    v.rate = rate;
    v.gain = 0.0f;
    v.target = 1.0f;
    v.level = gain;
    // Constant-power pan.
    const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * 0.25f * 3.14159265f;
    // The angle runs from 0 (left) to a quarter turn (right). In the centre both sides get about
    // 0.707, whose squares add up to 1, so the power stays level as a sound moves across.
    v.left = std::cos(angle);
    v.right = std::sin(angle);
    counts_.started.fetch_add(1, std::memory_order_relaxed);
}

void Mixer::musicStep() {
    const MusicState& m = musicState_;
    // Sixteen steps make a bar and four bars the loop: index 37 is step 5 of bar 2, counting from
    // 0.
    const int step = musicStepIndex_ % 16;
    const int bar = (musicStepIndex_ / 16) % 4;
    const MusicVoices& mv = musicVoices_;
    auto note = [&](int sound, float gain, float pan, int semis) {
        startVoice(Bus::Music, sound, musicId_++, gain, pan, semitones(semis), false);
        // Past the top the id wraps to 0, which would mean no pad and then run into the game's
        // ids; this puts it back in the upper half.
        if (musicId_ < 0x80000000u) musicId_ = 0x80000000u;
    };
    if (m.mode == MusicState::Calm) {
        if (step == 0) {
            // A soft chord per bar; the pad's voice is kept so the run can fade it.
            padId_ = musicId_;
            note(mv.pad, 0.35f, 0.0f, kRoots[bar]);
            note(mv.pad, 0.22f, -0.4f, kArp[bar][1]);
            note(mv.pad, 0.22f, 0.4f, kArp[bar][2]);
        }
        if (step == 0 || step == 8) note(mv.bass, 0.35f, 0.0f, kRoots[bar]);
    } else if (m.mode == MusicState::Running || m.mode == MusicState::Fever) {
        const bool fever = m.mode == MusicState::Fever;
        if (step % 4 == 0) note(mv.kick, 0.8f, 0.0f, 0);
        if (step == 4 || step == 12) note(mv.snare, 0.45f, 0.1f, 0);
        if (fever || step % 2 == 0) note(mv.hat, fever ? 0.3f : 0.22f, 0.35f, 0);
        if (kBass[step]) note(mv.bass, 0.5f, 0.0f, kRoots[bar]);
        if (fever) {
            // Brighter: the bright lead an octave up on every other step.
            if (step % 2 == 0) note(mv.leadBright, 0.28f, -0.3f, kArp[bar][(step / 2) % 4] + 12);
        } else if (kLead[step] >= 0) {
            // On step 3 of bar 1 the lead index is 2, which picks 3 semitones.
            note(mv.lead, 0.3f, -0.25f, kArp[bar][kLead[step]]);
        }
    }
    ++musicStepIndex_;
}

// Commands are applied before any mixing, so they take effect at the start of a block. The block
// is then cut wherever a music step falls, which keeps the notes' timing independent of the
// callback's size.
void Mixer::render(float* out, int frames) {
    Command c;
    while (queue_.pop(&c)) apply(c);
    int done = 0;
    while (done < frames) {
        int chunk = frames - done;
        if (musicState_.mode != MusicState::Off) {
            if (musicClock_ == 0) {
                musicStep();
                const double stepSeconds = 60.0 / static_cast<double>(musicState_.tempo) / 4.0;
                // At tempo 96 a step is 0.15625 s, or 7500 frames. The tempo's clamp keeps this at
                // 3000 or more, so each chunk is at least one frame and the loop advances.
                musicClock_ = static_cast<std::uint64_t>(stepSeconds * kMixRate);
            }
            chunk = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(chunk), musicClock_));
            musicClock_ -= static_cast<std::uint64_t>(chunk);
        }
        mixVoices(out + 2 * done, chunk);
        done += chunk;
    }
    // Measured on the final output, after master gain and clamping, so a muted mixer adds no loud
    // frames.
    std::uint64_t loud = 0;
    for (int i = 0; i < frames; ++i)
        if (std::fabs(out[2 * i]) > 1e-3f || std::fabs(out[2 * i + 1]) > 1e-3f) ++loud;
    counts_.loudFrames.fetch_add(loud, std::memory_order_relaxed);
    counts_.frames.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
}

void Mixer::mixVoices(float* out, int frames) {
    constexpr float kStep = 1.0f / kRampFrames;
    for (int i = 0; i < frames; ++i) {
        // Advanced once per frame, outside the voice loop, so the ramps take equally long however
        // many voices play.
        const float fx = effects_.next(), mu = music_.next(), ma = master_.next();
        float l = 0.0f, r = 0.0f;
        for (Voice& v : voices_) {
            if (!v.sound) continue;
            const SoundData& s = *v.sound;
            const auto at = static_cast<std::uint32_t>(v.pos);
            if (at >= s.length) {
                if (v.loop) {
                    // Subtracting the length rather than setting 0 keeps the fraction: with length
                    // 1000, position 1000.5 becomes 0.5 and the loop stays in pitch.
                    v.pos -= s.length;
                } else {
                    v.sound = nullptr;
                    continue;
                }
            }
            const auto i0 = static_cast<std::uint32_t>(v.pos);
            // The neighbour to interpolate towards: a loop wraps to its first sample, a one-shot
            // repeats its last, so nothing is read past the end.
            const std::uint32_t i1 = i0 + 1 < s.length ? i0 + 1 : (v.loop ? 0 : i0);
            const float frac = static_cast<float>(v.pos - i0);
            const float x0 = static_cast<float>(s.samples[i0]) * s.scale, x1 = static_cast<float>(s.samples[i1]) * s.scale;
            const float x = x0 + (x1 - x0) * frac;
            // Clamping at the target makes the gain land on it exactly, which the test for a
            // finished fade relies on.
            if (v.gain < v.target) v.gain = std::min(v.target, v.gain + kStep);
            else if (v.gain > v.target) v.gain = std::max(v.target, v.gain - kStep);
            const float g = x * v.gain * v.level * (v.bus == Bus::Music ? mu : fx);
            l += g * v.left;
            r += g * v.right;
            v.pos += v.rate;
            // A stopped voice is free once its ramp is down.
            if (v.target == 0.0f && v.gain == 0.0f) v.sound = nullptr;
        }
        out[2 * i] = std::clamp(l * ma, -1.0f, 1.0f);
        out[2 * i + 1] = std::clamp(r * ma, -1.0f, 1.0f);
    }
}

}  // namespace zo::desktop
