// SoundCues.h - what the game did in a frame, heard by the front end: the
// score, hits, pickups, Fever mode, game over, gates, buttons and ads, read
// from the world after each frame and turned into the effects to play and
// the music to follow. The game never calls sound; nothing here writes to
// the game.
#pragma once

#include "desktop/Mixer.h"
#include "desktop/SoundBank.h"
#include "platform/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

class Zo_CountScore;
class Zo_HP;
class Zo_StartButton;
class Zo_Qx_GameControll;

namespace zo {
class UiButton;
class UiToggle;
class SceneObject;
}  // namespace zo

namespace zo::engine {
class Runtime;
}

namespace zo::desktop {

// What a frame did that the world no longer shows after it: what entered
// the player's box (a pickup is gone by then) and how many buttons went down
// (a tap presses and releases within one frame). The app, which may write
// the world, gathers it with a listening component on the player and hands
// it to Window::listen().
struct Heard {
    struct Touch {
        std::string tag, name;
        int number = 0;  // a number item's value
        float x = 0.0f;
    };
    std::vector<Touch> touches;
    int presses = 0;
};

struct Cue {
    Sfx sfx = Sfx::Press;
    float gain = 1.0f;
    float pan = 0.0f;
    float rate = 1.0f;
};

class SoundCues {
public:
    SoundCues();
    ~SoundCues();

    // Reads the world after its frame and what was heard in it; cues() then
    // holds this frame's effects.
    void observe(const engine::Runtime& rt, const Heard& heard);
    const std::vector<Cue>& cues() const { return cues_; }
    // The music the run asks for now.
    MusicState music() const { return music_; }
    // Whether the Fever loop should be sounding.
    bool feverLoop() const { return loop_; }
    // Whether an ad has the screen (the game's sound gives way).
    bool adShowing() const { return adShowing_; }

    // How many score ticks in a row: the pitch of the next one.
    int combo() const { return combo_; }

private:
    void findParts(const engine::Runtime& rt);
    void add(Sfx s, float gain = 1.0f, float pan = 0.0f, float rate = 1.0f) { cues_.push_back({s, gain, pan, rate}); }

    std::vector<Cue> cues_;
    std::uint64_t sceneLoads_ = ~std::uint64_t{0};
    Ref<const Zo_CountScore> score_;
    Ref<const Zo_HP> hp_;
    Ref<const Zo_StartButton> run_;
    Ref<const Zo_Qx_GameControll> level_;
    Ref<const SceneObject> player_;
    std::vector<Ref<const UiToggle>> toggles_;
    std::vector<bool> toggleOn_;
    bool first_ = true;
    float lastScore_ = 0.0f;
    int lastHp_ = 0;
    bool lastGameOver_ = false, lastRun_ = false, fever_ = false, loop_ = false, adShowing_ = false;
    int combo_ = 0;
    double lastTick_ = -10.0;
    MusicState music_;
};

}  // namespace zo::desktop
