// SoundBank.h - every sound of the game, made by the synthesizer at start-up
// and kept for the mixer.
#pragma once

#include "desktop/Mixer.h"

#include <cstdint>
#include <vector>

namespace zo::desktop {

enum class Sfx : std::uint8_t {
    ScoreTick,    // an obstacle got past: pitched up with the combo
    Hit,          // an obstacle hit the player, by kind
    HitBall,
    HitSpike,
    HitBig,
    PickNumber,   // a number item (pitched by its value)
    PickScore,    // a score pickup
    PickMinus,    // a score-taking pickup
    PickHealth,
    PickBoost,
    PickFever,    // the Fever item
    FeverStart,
    FeverLoop,    // under the whole Fever mode
    FeverEnd,
    GameOver,
    RunStart,
    RunStop,
    GatePass,
    GateBlock,
    Press,        // a button went down
    Toggle,       // a switch flipped
    AdOpen,
    AdClose,
    // The music's instruments.
    Kick,
    Snare,
    Hat,
    Bass,
    Lead,
    LeadBright,
    Pad,
    Count
};

const char* sfxName(Sfx s);

class SoundBank {
public:
    SoundBank();  // renders every sound (a few milliseconds)
    // The mixer's table, in Sfx order; points into this bank.
    std::vector<SoundData> table() const;
    MusicVoices musicVoices() const;
    // A sound's samples at the levels the mixer plays them.
    std::vector<float> samples(Sfx s) const;

private:
    // Kept as 16 bits a sample, scaled to each sound's peak: half the memory
    // of floats, and the error under half a step of a 16-bit output. All
    // sounds share one block.
    struct Stored {
        std::size_t offset = 0, length = 0;
        float scale = 1.0f / 32767.0f;
    };
    std::vector<Stored> sounds_;
    std::vector<std::int16_t> samples_;
};

}  // namespace zo::desktop
