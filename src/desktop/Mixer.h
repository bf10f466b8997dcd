// Mixer.h - the front end's own small mixer: a fixed set of voices playing
// prepared mono sounds into a stereo stream, with a music sequencer beside
// them.
//
// Two threads meet here. The game thread only posts commands (play, stop,
// gains, music state) into a lock-free single-producer queue; the audio
// thread only calls render(). render() allocates nothing and takes no lock:
// voices, sounds and the queue are all made before the first callback.
// Every start, stop and gain change is ramped over a few milliseconds, so
// nothing clicks.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zo::desktop {

constexpr int kMixRate = 48000;  // samples per second per channel

// One prepared sound: mono 16-bit samples at kMixRate, owned by the sound
// bank; a sample's level is samples[i] * scale.
struct SoundData {
    const std::int16_t* samples = nullptr;
    std::uint32_t length = 0;
    float scale = 1.0f / 32767.0f;
};

enum class Bus : std::uint8_t { Effects, Music };

// What the music should be doing, set from the game thread.
struct MusicState {
    enum Mode : std::uint8_t { Off, Calm, Running, Fever };
    Mode mode = Off;
    float tempo = 96.0f;  // beats per minute (a beat is four steps)
};

// The sounds the music sequencer plays, by index into the mixer's sound table.
struct MusicVoices {
    int kick = -1, hat = -1, snare = -1, bass = -1, lead = -1, leadBright = -1, pad = -1;
};

// Single-producer single-consumer ring: push on one thread, pop on another,
// no lock. Full: push refuses (the caller counts it).
template <typename T, std::size_t N>
class SpscQueue {
    static_assert((N & (N - 1)) == 0, "the capacity is a power of two");
    static_assert(std::atomic<std::size_t>::is_always_lock_free, "the queue's indices must be lock-free");

public:
    bool push(const T& v) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == N) return false;
        items_[head & (N - 1)] = v;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    bool pop(T* out) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        *out = items_[tail & (N - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> items_{};
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

// Counts kept by the audio thread, readable from anywhere.
struct MixerCounts {
    std::atomic<std::uint64_t> frames{0};        // stereo frames rendered
    std::atomic<std::uint64_t> started{0};       // voices started (effects and music)
    std::atomic<std::uint64_t> noVoice{0};       // plays refused: every voice busy
    std::atomic<std::uint64_t> loudFrames{0};    // frames with a sample above 1/1000
};

class Mixer {
public:
    static constexpr int kVoices = 24;       // effects and music together
    static constexpr int kRampFrames = 96;   // 2 ms: starts, stops and gain changes
    static constexpr std::size_t kQueue = 256;

    // sounds: the table plays refer to by index; it must outlive the mixer
    // and stay unchanged while it renders.
    // The gains start where given (a muted game is silent from its first sample).
    explicit Mixer(std::vector<SoundData> sounds, MusicVoices music = {}, float effects = 1.0f, float musicGain = 1.0f,
                   float master = 1.0f);

    // --- game thread ------------------------------------------------------
    // Starts a sound; the returned id stops it later (0: the queue was full).
    // rate 1 plays at the sound's own pitch, 2 an octave up; pan -1 left .. 1 right.
    std::uint32_t play(int sound, float gain = 1.0f, float pan = 0.0f, float rate = 1.0f, bool loop = false);
    // Fades the voice out and frees it.
    void stop(std::uint32_t id);
    // Gains of the effects and music buses and of everything (0 = silent).
    void setGains(float effects, float music, float master);
    void setMusic(MusicState state);
    // Commands that did not fit into the queue.
    std::uint64_t dropped() const { return dropped_; }

    // --- audio thread -----------------------------------------------------
    // Mixes frames stereo frames (interleaved left, right) into out.
    void render(float* out, int frames);

    const MixerCounts& counts() const { return counts_; }

private:
    struct Command {
        enum Kind : std::uint8_t { Play, Stop, Gains, Music } kind = Play;
        std::uint32_t id = 0;
        std::int16_t sound = -1;
        bool loop = false;
        float a = 0, b = 0, c = 0;  // play: gain, pan, rate; gains: effects, music, master
        MusicState music;
    };
    struct Voice {
        const SoundData* sound = nullptr;  // nullptr: free
        std::uint32_t id = 0;
        Bus bus = Bus::Effects;
        bool loop = false;
        double pos = 0.0;
        float rate = 1.0f;
        float gain = 0.0f, target = 0.0f;  // ramped toward target
        float left = 0.0f, right = 0.0f;   // pan law
        float level = 1.0f;                // the play's gain
    };
    // A slowly ramped gain.
    struct Smooth {
        float value = 0.0f, target = 0.0f;
        float next() {
            value += (target - value) * (1.0f / kRampFrames);
            if (std::fabs(target - value) < 1e-5f) value = target;  // arrives, and no denormals
            return value;
        }
    };

    bool post(const Command& c);
    void apply(const Command& c);
    void startVoice(Bus bus, int sound, std::uint32_t id, float gain, float pan, float rate, bool loop);
    void mixVoices(float* out, int frames);
    void musicStep();

    std::vector<SoundData> sounds_;
    MusicVoices musicVoices_;
    SpscQueue<Command, kQueue> queue_;
    std::uint32_t nextId_ = 1;        // game thread
    std::uint64_t dropped_ = 0;       // game thread
    std::array<Voice, kVoices> voices_{};
    Smooth effects_, music_, master_;
    MusicState musicState_;
    std::uint64_t musicClock_ = 0;    // frames to the next music step
    int musicStepIndex_ = 0;
    std::uint32_t musicId_ = 0x80000000u;  // ids of music voices, apart from the game's
    std::uint32_t padId_ = 0;         // the calm pad's voice
    MixerCounts counts_;
};

}  // namespace zo::desktop
