// Audio.cpp - device, switches, preferences and the recorder.
#include "desktop/Audio.h"

#include "engine/RecordSettings.h"
#include "engine/Runtime.h"
#include "platform/Log.h"
#include "platform/Ui.h"

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zo::desktop {

namespace {

namespace fs = std::filesystem;

// Feeds one mixer from the frame loop and lets either an SDL device or a WAV recorder pull samples
// out of it. The constructor reads the stored switches, then makes the mixer at once for a
// recording or sets a countdown that afterFrame() runs down to start(). The device is opened
// first, then the sounds and the mixer are made, and playMixer() comes last because it sets the
// callback going. On each frame afterFrame() turns switch flips, cues, the fever loop, music and
// ducking into mixer calls, while gains() folds all the silencing state into three levels.
class FolderMedium final : public engine::RecordMedium {
public:
    explicit FolderMedium(std::string folder) : folder_(std::move(folder)) {}
    // A file that cannot be opened gives nullopt, while an empty file gives an empty string, so
    // callers can tell the two apart.
    std::optional<std::string> read(const std::string& name) override {
        std::ifstream f(fs::path(folder_) / name, std::ios::binary);
        if (!f) return std::nullopt;
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    bool write(const std::string& name, const std::string& text, std::string* why) override {
        std::error_code ec;
        // The error is not looked at here: if the folder could not be made, opening the temporary
        // file fails below and that is what gets reported.
        fs::create_directories(folder_, ec);
        const fs::path target = fs::path(folder_) / name;
        const fs::path temp = fs::path(folder_) / (name + ".new");
        {
            std::ofstream f(temp, std::ios::binary | std::ios::trunc);
            // The flush pushes buffered text out now, so a full disk shows up here, before the
            // rename replaces the old record. The enclosing block also closes the stream before
            // that rename.
            if (!(f << text) || !f.flush()) {
                if (why) *why = "cannot write " + temp.string();
                return false;
            }
        }
        fs::rename(temp, target, ec);
        if (ec) {
            if (why) *why = "cannot replace " + target.string() + ": " + ec.message();
            return false;
        }
        return true;
    }

private:
    std::string folder_;
};

// The device is unpaused only once its mixer is made.
void audioCallback(void* mixer, Uint8* stream, int bytes) {
    (*static_cast<Mixer**>(mixer))->render(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

// Shifts the bytes out lowest first, so the file is little-endian on any host: 16 becomes 10 00 00
// 00 in hex.
void put32(std::FILE* f, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void put16(std::FILE* f, std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

// A float WAV header for frames stereo frames at the mixer's rate.
void wavHeader(std::FILE* f, std::uint64_t frames) {
    // Eight bytes a stereo frame: 800 frames make 6400 bytes of data, and the RIFF size below
    // becomes 6436, the 44-byte header less its first 8 bytes plus the data.
    const auto data = static_cast<std::uint32_t>(frames * 2 * sizeof(float));
    std::fseek(f, 0, SEEK_SET);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 3);  // IEEE float
    put16(f, 2);
    put32(f, kMixRate);
    put32(f, kMixRate * 2 * sizeof(float));
    put16(f, 2 * sizeof(float));
    put16(f, 32);
    std::fwrite("data", 1, 4, f);
    put32(f, data);
}

}  // namespace

std::unique_ptr<engine::RecordMedium> folderMedium(std::string folder) {
    return std::make_unique<FolderMedium>(std::move(folder));
}

Audio::Audio(AudioConfig config, Log* log, std::unique_ptr<SoundBank> bank)
    : config_(std::move(config)), log_(log), bank_(std::move(bank)) {
    // Without a medium store_ stays null: both switches start on and a flip lasts for this run
    // only.
    if (config_.prefs) {
        store_ = std::make_unique<engine::RecordSettings>(std::move(config_.prefs), config_.prefsName, log_);
        prefs_.sound = store_->getInt("sound", 1) != 0;
        prefs_.music = store_->getInt("music", 1) != 0;
    }
    frameBuffer_.resize(2 * kFrameSamples);

    if (!config_.record.empty()) {
        // Made before the file is opened, so record_ being set implies that mixer_ exists, which
        // recordFrame() relies on.
        makeMixer();
        record_ = std::fopen(config_.record.c_str(), "wb");
        // A header for zero frames holds the place of the real one, so the samples follow it
        // directly; close() rewrites it with the final count.
        if (record_) wavHeader(record_, 0);
        return;  // the recording renders the mix itself, frame by frame
    }
    // Opening a device is slow (ALSA reads its configuration, a sound server
    // is asked; the page's Web Audio, and its sounds still to be made) and
    // nothing sounds on the first frames anyway: the device opens once the
    // first frame is shown.
    startDue_ = 2;
}

// Reads the gains at this moment, so switches, focus and ducking that changed while there was no
// mixer are already in it. bank_ is declared before mixer_ and so is destroyed after it.
void Audio::makeMixer() {
    if (!bank_) bank_ = std::make_unique<SoundBank>();
    const Gains g = gains();
    mixer_ = std::make_unique<Mixer>(bank_->table(), bank_->musicVoices(), g.effects, g.music, g.master);
}

void Audio::start() {
    // Only a device or a recording renders the mix; without them the sounds
    // are never made (1.2 MiB of samples).
    if (config_.mute || !config_.device || !openDevice()) {
        // Drops a bank that was handed in as well; with mixer_ left null, afterFrame() plays
        // nothing.
        bank_.reset();
        return;
    }
#ifndef __EMSCRIPTEN__
    if (!bank_) {
        // Made on a thread of their own (about 17 ms): the device plays once they are.
        maker_ = std::thread([this] {
            made_ = std::make_unique<SoundBank>();
            // Set last, with release order, so that the frame thread that sees true also sees the
            // finished made_.
            madeReady_.store(true, std::memory_order_release);
        });
        return;
    }
#endif
    makeMixer();
    playMixer();
}

// A joinable thread doubles as the sign that sounds are still awaited: after the join here later
// frames return at once. The flag is tested first so that the join does not hold up a frame.
void Audio::takeMadeSounds() {
    if (!maker_.joinable() || !madeReady_.load(std::memory_order_acquire)) return;
    maker_.join();
    bank_ = std::move(made_);
    makeMixer();
    playMixer();
}

// The pointer must be set before the device is unpaused, because the callback follows it without a
// null test.
void Audio::playMixer() {
    deviceMixer_ = mixer_.get();
    SDL_PauseAudioDevice(device_, 0);
}

bool Audio::openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (log_) log_->debug(std::string("sound: no audio (") + SDL_GetError() + "); playing silent");
        return false;
    }
    sdlAudio_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = kMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;  // about 21 ms
    want.callback = audioCallback;
    // The address of the pointer is passed, not a mixer, since the device opens before the mixer
    // exists.
    want.userdata = &deviceMixer_;
    // SDL converts to whatever the device takes; it opens paused.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        if (log_) log_->debug(std::string("sound: no audio device (") + SDL_GetError() + "); playing silent");
        // Its driver's threads (ALSA's hotplug watch) and state are not needed again.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudio_ = false;
        return false;
    }
    if (log_)
        log_->debug(std::string("sound: ") + SDL_GetCurrentAudioDriver() + ", " + std::to_string(have.freq) + " Hz, " +
                    std::to_string(have.samples) + " frames a callback");
    return true;
}

Audio::~Audio() {
    // The thread writes members of this object, and destroying a std::thread that is still
    // joinable ends the program.
    if (maker_.joinable()) maker_.join();
    close();
    if (device_) SDL_CloseAudioDevice(device_);
    if (sdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Clearing record_ makes a second call do nothing, so the destructor can call this after the front
// end has.
void Audio::close() {
    if (!record_) return;
    wavHeader(record_, recorded_);
    std::fclose(record_);
    record_ = nullptr;
}

// Mute, lost focus and a hidden page act on the master, while the switches act on their own group.
// With both switches on and an ad showing, the result is 1.0, 0.0 and 0.8.
Audio::Gains Audio::gains() const {
    const bool audible = !config_.mute && focused_ && !hidden_;
    return {prefs_.sound ? 1.0f : 0.0f, prefs_.music && !ducked_ ? 0.6f : 0.0f, audible ? 0.8f : 0.0f};
}

void Audio::applyGains() {
    if (!mixer_) return;  // made with the gains of its time
    const Gains g = gains();
    mixer_->setGains(g.effects, g.music, g.master);
}

void Audio::setFocused(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    applyGains();
}

void Audio::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    applyGains();
}

// A path that is not in the scene leaves a null switch, which afterFrame() passes over, keeping
// the preference as it was. The load count is stored so the look-up runs again only after another
// scene load.
void Audio::findSwitches(const engine::Runtime& rt) {
    sceneLoads_ = rt.sceneLoads();
    for (std::size_t i = 0; i < std::size(kSoundSwitches); ++i) {
        const SceneObject* o = rt.findPath(kSoundSwitches[i].path);
        switches_[i] = o ? o->getComponent<UiToggle>() : nullptr;
    }
}

void Audio::afterFrame(const engine::Runtime& rt, const Heard& heard) {
    // From 2, the first call leaves 1 and the second reaches 0 and starts; at 0 the first test
    // keeps it from wrapping round.
    if (startDue_ && --startDue_ == 0) start();
#ifndef __EMSCRIPTEN__
    takeMadeSounds();
#endif
    if (rt.sceneLoads() != sceneLoads_) findSwitches(rt);
    // The switches: a flip is kept at once.
    SoundPrefs now = prefs_;
    for (std::size_t i = 0; i < std::size(kSoundSwitches); ++i)
        if (const UiToggle* t = switches_[i].get()) now.*kSoundSwitches[i].pref = t->isOn;
    if (now.sound != prefs_.sound || now.music != prefs_.music) {
        prefs_ = now;
        if (store_) {
            store_->setInt("sound", now.sound ? 1 : 0);
            store_->setInt("music", now.music ? 1 : 0);
            store_->save();
        }
        applyGains();
    }

    // Observed even without a mixer, so the cue state keeps up with the game; cues from that time
    // are dropped, not saved up.
    cues_.observe(rt, heard);
    if (mixer_) {
        for (const Cue& c : cues_.cues()) mixer_->play(static_cast<int>(c.sfx), c.gain, c.pan, c.rate);
        // Voice 0 means that no loop is held, so the loop starts once and its number is kept for
        // the stop.
        if (cues_.feverLoop() && !feverVoice_) feverVoice_ = mixer_->play(static_cast<int>(Sfx::FeverLoop), 0.8f, 0.0f, 1.0f, true);
        if (!cues_.feverLoop() && feverVoice_) {
            mixer_->stop(feverVoice_);
            feverVoice_ = 0;
        }
        const MusicState m = cues_.music();
        // music_ is updated only where a mixer exists, so a mixer that arrives late is still told
        // of a state that differs from the default.
        if (m.mode != music_.mode || m.tempo != music_.tempo) {
            music_ = m;
            mixer_->setMusic(m);
        }
    }
    if (cues_.adShowing() != ducked_) {
        ducked_ = cues_.adShowing();
        applyGains();
    }
    // Last, so the samples of this frame already hold its cues, music and gains.
    if (record_) recordFrame();
}

void Audio::recordFrame() {
    mixer_->render(frameBuffer_.data(), kFrameSamples);
    std::fwrite(frameBuffer_.data(), sizeof(float), frameBuffer_.size(), record_);
    recorded_ += kFrameSamples;
}

}  // namespace zo::desktop
