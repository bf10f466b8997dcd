// SoundWiring.h - what the window's sound needs written into the world,
// done by the app, which owns the world: an ear on the player that hears
// what enters its box and which buttons go down, and the sound and music
// switches shown as the window's preferences say. The window only reads.
#pragma once

#include "desktop/Audio.h"
#include "desktop/SoundCues.h"
#include "platform/Ref.h"

#include <cstdint>
#include <iterator>

namespace zo {
class SceneObject;
class UiToggle;
}  // namespace zo

namespace zo::engine {
class Runtime;
}

namespace zo::app {

class SoundEar;

class SoundWiring {
public:
    SoundWiring();
    ~SoundWiring();

    // Before the window listens to a frame: after a scene load, the new
    // scene's switches show prefs and the ear goes on its player.
    void beforeListen(engine::Runtime& rt, const desktop::SoundPrefs& prefs);
    // What the ear heard since the window last listened.
    const desktop::Heard& heard() const;
    // After: what was heard is spent, and a flipped switch's label follows
    // the preferences the window took from it.
    void afterListen(const desktop::SoundPrefs& prefs);

private:
    void attachEar(engine::Runtime& rt);
    void showSwitches(const desktop::SoundPrefs& prefs);

    std::uint64_t sceneLoads_ = ~std::uint64_t{0};
    Ref<SceneObject> player_;
    Ref<SoundEar> ear_;
    Ref<UiToggle> switches_[std::size(desktop::kSoundSwitches)];
    desktop::SoundPrefs shown_;
};

}  // namespace zo::app
