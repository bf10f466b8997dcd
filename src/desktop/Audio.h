// Audio.h - the window's sound: the sound bank, the mixer on an SDL audio
// device, the cues heard from the game, the sound and music switches and
// their preferences file, and a recorder that writes the mix of every frame
// to a WAV file in step with the frames.
//
// The game never calls any of this: the front end calls afterFrame() once
// per frame, after the game's frame, and the sound follows what it sees. It
// only reads the world.
#pragma once

#include "desktop/Mixer.h"
#include "desktop/SoundBank.h"
#include "desktop/SoundCues.h"
#include "engine/RecordSettings.h"
#include "platform/Ref.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace zo {
class Log;
class UiToggle;
}  // namespace zo

namespace zo::engine {
class Runtime;
}  // namespace zo::engine

namespace zo::desktop {

struct AudioConfig {
    bool mute = false;          // --mute: no device; a recording stays silent
    bool device = true;         // false: no device (off-screen runs: screenshots, tests)
    std::string record;         // a WAV file: the mix of each frame, in step with the frames
    // Where the preferences record is kept (the data folder, or the page's storage).
    std::unique_ptr<engine::RecordMedium> prefs;
    std::string prefsName = "preferences.json";
};

// Records kept as files in a folder (made when first written); a write goes
// to a temporary file renamed over the old one, so a crash never leaves half.
std::unique_ptr<engine::RecordMedium> folderMedium(std::string folder);

// The preferences of the front end, not the game's stored keys.
struct SoundPrefs {
    bool sound = true;
    bool music = true;
};

// The sound and music switches of the start screen. The window reads them
// (a flip is kept at once); the app, which may write the world, shows the
// preferences on them.
struct SoundSwitch {
    const char* path;
    const char* name;  // the label reads "Sound: on"
    bool SoundPrefs::*pref;
};
inline constexpr SoundSwitch kSoundSwitches[] = {{"Canvas/StartUI/SoundButton", "Sound", &SoundPrefs::sound},
                                                 {"Canvas/StartUI/MusicButton", "Music", &SoundPrefs::music}};

class Audio {
public:
    static constexpr int kFrameSamples = kMixRate / 60;  // a recorded frame

    // Opens the device (unless muted) once the first frames are shown, then
    // makes the sounds for it; a recording has its mixer at once. Problems
    // go to log as one line each and leave the game silent, never stopped.
    // bank: the sounds, if made already (on another thread); null: made here.
    Audio(AudioConfig config, Log* log, std::unique_ptr<SoundBank> bank = nullptr);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // The front end's hook: once per frame, after the game's frame.
    void afterFrame(const engine::Runtime& rt, const Heard& heard);
    // The window gained or lost the focus; the page was hidden or shown.
    void setFocused(bool focused);
    void setHidden(bool hidden);
    // Writes the recording's end; saves nothing else (the switches save at once).
    void close();

    const SoundPrefs& prefs() const { return prefs_; }
    bool deviceOpen() const { return device_ != 0; }
    bool recording() const { return record_ != nullptr; }
    // Null until the sounds are made; made only for a recording or a device
    // that opened.
    const Mixer* mixer() const { return mixer_.get(); }
    const SoundBank* bank() const { return bank_.get(); }
    const SoundCues& cues() const { return cues_; }

private:
    struct Gains {
        float effects, music, master;
    };
    Gains gains() const;
    void applyGains();
    void findSwitches(const engine::Runtime& rt);
    void recordFrame();

    AudioConfig config_;
    Log* log_ = nullptr;
    std::unique_ptr<SoundBank> bank_;
    std::unique_ptr<Mixer> mixer_;
    SoundCues cues_;
    std::unique_ptr<engine::RecordSettings> store_;
    SoundPrefs prefs_;
    void makeMixer();
    void start();  // the device, then the sounds and the mixer
    bool openDevice();
    void takeMadeSounds();  // once the thread has made them
    void playMixer();       // the device plays the mixer from now on
    std::uint32_t device_ = 0;
    Mixer* deviceMixer_ = nullptr;  // what the device's callback renders
    std::thread maker_;
    std::unique_ptr<SoundBank> made_;
    std::atomic<bool> madeReady_{false};
    int startDue_ = 0;  // frames heard before the mixer is made and the device opens
    bool sdlAudio_ = false;
    std::FILE* record_ = nullptr;
    std::uint64_t recorded_ = 0;  // stereo frames written
    std::vector<float> frameBuffer_;
    bool focused_ = true, hidden_ = false, ducked_ = false;
    std::uint32_t feverVoice_ = 0;
    MusicState music_;
    std::uint64_t sceneLoads_ = ~std::uint64_t{0};
    Ref<const UiToggle> switches_[std::size(kSoundSwitches)];
};

}  // namespace zo::desktop
