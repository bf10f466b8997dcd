// DesktopSoundTest.cpp - the front end's sound: the synthesizer's sounds,
// the mixer's voices, ramps, pan, buses, queue and music, and - with a
// display - a game played in the window with its sound recorded, where each
// effect must sound in the frame its event happens, and nothing when muted.
#include "core/Zo_CountScore.h"
#include "core/Zo_StartButton.h"
#include "app/Windowed.h"
#include "desktop/Audio.h"
#include "desktop/Mixer.h"
#include "desktop/SoundBank.h"
#include "desktop/Synth.h"
#include "engine/Runtime.h"
#include "engine/SimulatedAds.h"
#include "platform/Physics.h"
#include "platform/Ui.h"
#include "player/Zo_HP.h"
#include "support/TestDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zo;
using namespace zo::desktop;

namespace {

// --- the synthesizer --------------------------------------------------------

int zeroCrossings(const std::vector<float>& s, std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((s[i - 1] < 0.0f) != (s[i] < 0.0f)) ++n;
    return n;
}

TEST(SoundSynth, ASweepMovesThePitchFromItsStartToItsEnd) {
    Tone t;
    t.wave = Wave::Sine;
    t.from = 200.0f;
    t.to = 800.0f;
    t.attack = 0.001f;
    t.sustain = 1.0f;
    t.decay = 0.001f;
    t.hold = 1.0f;
    t.release = 0.001f;
    const std::vector<float> s = synthesize({t}, kMixRate);
    const std::size_t tenth = s.size() / 10;
    const double early = zeroCrossings(s, 0, tenth), late = zeroCrossings(s, s.size() - tenth, s.size());
    // An exponential sweep: on average 215 Hz over the first tenth, 747 Hz over the last.
    EXPECT_NEAR(late / early, 747.0 / 215.0, 0.2);
}

TEST(SoundSynth, EverySoundStartsAndEndsQuietAndIsNeitherSilentNorClipped) {
    SoundBank bank;
    for (int i = 0; i < static_cast<int>(Sfx::Count); ++i) {
        const auto sfx = static_cast<Sfx>(i);
        const std::vector<float> s = bank.samples(sfx);
        ASSERT_GT(s.size(), 100u) << sfxName(sfx);
        float peak = 0.0f;
        for (float x : s) peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.05f) << sfxName(sfx);
        EXPECT_LE(peak, 1.0f) << sfxName(sfx);
        if (sfx == Sfx::FeverLoop) {
            // A loop joins its end to its start with no step bigger than its own.
            float biggest = 0.0f;
            for (std::size_t k = 1; k < s.size(); ++k) biggest = std::max(biggest, std::fabs(s[k] - s[k - 1]));
            EXPECT_LE(std::fabs(s.front() - s.back()), biggest * 1.5f) << sfxName(sfx);
        } else {
            EXPECT_LT(std::fabs(s.front()), 0.05f) << sfxName(sfx) << " starts with a click";
            EXPECT_EQ(s.back(), 0.0f) << sfxName(sfx) << " ends on a step";
        }
    }
}

// --- the mixer ----------------------------------------------------------------

// A mixer over a few plain test sounds.
struct MixFixture {
    std::vector<std::int16_t> ones = std::vector<std::int16_t>(4800, 32767);  // 0.1 s of full level
    std::vector<std::int16_t> ramp = std::vector<std::int16_t>(1000, 0);      // 0, 1, 2, ... (reads the position)
    Mixer mixer;
    MixFixture() : mixer(sounds()) {}
    std::vector<SoundData> sounds() {
        for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::int16_t>(i);
        return {{ones.data(), static_cast<std::uint32_t>(ones.size())},
                {ramp.data(), static_cast<std::uint32_t>(ramp.size()), 1.0f}};
    }
    std::vector<float> render(int frames) {
        std::vector<float> out(2 * static_cast<std::size_t>(frames));
        mixer.render(out.data(), frames);
        return out;
    }
};

TEST(SoundMixer, AVoiceRampsInAndAStopRampsOutWithoutASingleStep) {
    MixFixture f;
    f.mixer.setGains(1.0f, 1.0f, 1.0f);
    const std::uint32_t id = f.mixer.play(0, 1.0f, 0.0f);
    ASSERT_NE(id, 0u);
    std::vector<float> a = f.render(400);
    const float full = std::cos(0.25f * 3.14159265f);  // a centred voice's level on each side
    EXPECT_LE(a[0], full / Mixer::kRampFrames + 1e-6f) << "the first sample must not jump";
    for (int i = 1; i < 400; ++i) EXPECT_LE(a[2 * i] - a[2 * i - 2], full / Mixer::kRampFrames + 1e-5f) << i;
    EXPECT_NEAR(a[2 * 300], full, 1e-4f) << "full level once the ramp is over";
    f.mixer.stop(id);
    std::vector<float> b = f.render(400);
    EXPECT_GT(b[0], full * 0.9f) << "a stop fades, it does not cut";
    for (int i = 1; i < 400; ++i) EXPECT_LE(b[2 * i - 2] - b[2 * i], full / Mixer::kRampFrames + 1e-5f) << i;
    EXPECT_EQ(b[2 * 399], 0.0f);
    // Freed: a new play gets a voice and the old one does not come back.
    std::vector<float> c = f.render(200);
    EXPECT_EQ(*std::max_element(c.begin(), c.end()), 0.0f);
}

struct PanCase {
    float pan;
    float left, right;
};

class SoundMixerPan : public ::testing::TestWithParam<PanCase> {};

TEST_P(SoundMixerPan, KeepsThePowerAndMovesTheSound) {
    const PanCase& p = GetParam();
    MixFixture f;
    f.mixer.play(0, 1.0f, p.pan);
    std::vector<float> out = f.render(300);
    EXPECT_NEAR(out[2 * 299], p.left, 1e-3f);
    EXPECT_NEAR(out[2 * 299 + 1], p.right, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Pans, SoundMixerPan,
                         ::testing::Values(PanCase{-1.0f, 1.0f, 0.0f}, PanCase{0.0f, 0.70711f, 0.70711f},
                                           PanCase{1.0f, 0.0f, 1.0f}, PanCase{0.5f, 0.38268f, 0.92388f},
                                           PanCase{-7.0f, 1.0f, 0.0f}));

TEST(SoundMixer, RateChangesThePitchAndTheLength) {
    MixFixture f;
    // The ramp sound's samples are their own positions; a tiny master keeps them unclipped.
    f.mixer.setGains(1.0f, 1.0f, 1.0f / 2000.0f);
    f.render(2000);  // the master's ramp settles
    f.mixer.play(1, 1.0f, -1.0f, 2.0f);
    std::vector<float> out = f.render(600);
    EXPECT_NEAR(out[2 * 200] * 2000.0f, 400.0f, 1.0f) << "read twice as fast";
    EXPECT_NEAR(out[2 * 300] * 2000.0f, 600.0f, 1.0f);
    EXPECT_EQ(out[2 * 550], 0.0f) << "a 1000-sample sound at double rate is over after 500 frames";
}

TEST(SoundMixer, BusesAndMasterSilenceWhatTheySay) {
    SoundBank bank;
    Mixer m(bank.table(), bank.musicVoices());
    std::vector<float> out(2 * 4800);
    auto loudness = [&] {
        m.render(out.data(), 4800);
        float peak = 0.0f;
        for (float x : out) peak = std::max(peak, std::fabs(x));
        return peak;
    };
    MusicState running{MusicState::Running, 120.0f};
    m.setMusic(running);
    m.setGains(0.0f, 1.0f, 1.0f);
    m.play(static_cast<int>(Sfx::HitBig));
    loudness();
    EXPECT_GT(loudness(), 0.05f) << "music plays with the effects off";
    m.setMusic(MusicState{});
    loudness();
    loudness();
    EXPECT_EQ(loudness(), 0.0f) << "no music and the effects bus at zero: silence";
    m.setGains(1.0f, 1.0f, 0.0f);
    m.play(static_cast<int>(Sfx::HitBig));
    loudness();
    EXPECT_EQ(loudness(), 0.0f) << "the master at zero silences everything";
}

TEST(SoundMixer, VoicesRunOutForEffectsButMusicGivesWay) {
    MixFixture f;
    for (int i = 0; i < Mixer::kVoices + 6; ++i) f.mixer.play(0);
    f.render(10);
    EXPECT_EQ(f.mixer.counts().started.load(), static_cast<std::uint64_t>(Mixer::kVoices));
    EXPECT_EQ(f.mixer.counts().noVoice.load(), 6u);

    // A full mixer of music notes: an effect still gets a voice.
    SoundBank bank;
    Mixer m(bank.table(), bank.musicVoices());
    m.setMusic({MusicState::Fever, 240.0f});
    std::vector<float> out(2 * 256);
    for (int i = 0; i < 200; ++i) m.render(out.data(), 256);
    const std::uint64_t before = m.counts().noVoice.load();
    for (int i = 0; i < 4; ++i) m.play(static_cast<int>(Sfx::Press));
    m.render(out.data(), 256);
    EXPECT_EQ(m.counts().noVoice.load(), before) << "effects took music voices";
}

TEST(SoundMixer, AFullQueueRefusesAndCountsAndThenTakesCommandsAgain) {
    MixFixture f;
    int accepted = 0;
    for (int i = 0; i < 300; ++i) accepted += f.mixer.play(0) != 0 ? 1 : 0;
    EXPECT_EQ(accepted, static_cast<int>(Mixer::kQueue));
    EXPECT_EQ(f.mixer.dropped(), 300u - Mixer::kQueue);
    f.render(10);
    EXPECT_NE(f.mixer.play(0), 0u);
}

TEST(SoundMixer, CommandsFromAnotherThreadAllArriveOrAreCounted) {
    MixFixture f;
    std::atomic<bool> done{false};
    constexpr int kPlays = 20000;
    std::thread game([&] {
        for (int i = 0; i < kPlays; ++i) {
            const std::uint32_t id = f.mixer.play(i % 2, 0.1f, 0.0f, 8.0f);
            if (i % 3 == 0) f.mixer.stop(id);
            if (i % 64 == 0) std::this_thread::yield();
        }
        done = true;
    });
    std::vector<float> out(2 * 64);
    while (!done.load()) f.mixer.render(out.data(), 64);
    f.mixer.render(out.data(), 64);
    game.join();
    const MixerCounts& c = f.mixer.counts();
    // Stops share the queue, so only plays are counted here: started, refused
    // for want of a voice, or dropped at the queue (plays or stops).
    EXPECT_GE(c.started.load() + c.noVoice.load() + f.mixer.dropped(), static_cast<std::uint64_t>(kPlays));
    EXPECT_LE(c.started.load() + c.noVoice.load(), static_cast<std::uint64_t>(kPlays));
    EXPECT_GT(c.started.load(), 0u);
}

// Music voices started over seconds of music in a mode.
std::uint64_t notesIn(MusicState s, double seconds) {
    SoundBank bank;
    Mixer m(bank.table(), bank.musicVoices());
    m.setMusic(s);
    std::vector<float> out(2 * 480);
    for (int i = 0; i < static_cast<int>(seconds * 100); ++i) m.render(out.data(), 480);
    return m.counts().started.load();
}

TEST(SoundMusic, CalmWhileStoppedFasterWithTheLevelBusierInFever) {
    const double calm = static_cast<double>(notesIn({MusicState::Calm, 84.0f}, 8.0));
    const double run = static_cast<double>(notesIn({MusicState::Running, 112.0f}, 8.0));
    const double faster = static_cast<double>(notesIn({MusicState::Running, 168.0f}, 8.0));
    const double fever = static_cast<double>(notesIn({MusicState::Fever, 168.0f}, 8.0));
    EXPECT_EQ(notesIn({MusicState::Off, 120.0f}, 2.0), 0u);
    EXPECT_LT(calm * 3, run) << "the stopped music is sparse";
    EXPECT_NEAR(faster / run, 1.5, 0.1) << "notes come with the tempo";
    EXPECT_GT(fever, faster * 1.2) << "Fever adds notes";
}

// --- the device ---------------------------------------------------------------

// Only a device that opens (or a recording) gets the sounds and a mixer: it
// plays them once they are made. Without one the game goes on silent and
// the samples are never made.
struct DeviceCase {
    const char* name;
    const char* driver;  // SDL_AUDIODRIVER
    bool mute, device;   // AudioConfig's
    bool opens;
};

const DeviceCase kDevices[] = {
    {"no such driver", "none-such", false, true, false},
    {"a device that cannot open", "disk", false, true, false},  // its file lies in a missing folder
    {"a device that opens", "dummy", false, true, true},
    {"muted", "dummy", true, true, false},
    {"off screen", "dummy", false, false, false},
};

class SoundDevice : public ::testing::TestWithParam<DeviceCase> {
protected:
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

TEST_P(SoundDevice, GetsTheSoundsOnlyWhenItOpens) {
    const DeviceCase& c = GetParam();
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/zo-sound.raw", 1);
    AudioConfig config;
    config.mute = c.mute;
    config.device = c.device;
    Audio audio(std::move(config), nullptr);
    // The device is tried once the first frames are shown; the game's frames
    // and their cues go on, heard or not.
    engine::Runtime rt(engine::RuntimeOptions{.assets = ZO_ASSETS});
    ASSERT_FALSE(rt.loadSceneNow("Main"));
    auto frame = [&] {
        rt.frame(1.0f / 60.0f);
        audio.afterFrame(rt, Heard{});
    };
    for (int f = 0; f < 30; ++f) frame();
    EXPECT_EQ(audio.deviceOpen(), c.opens);
    // A try that fails lets SDL's sound go again (its driver's threads and state).
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, c.opens);
    if (!c.opens) {
        EXPECT_EQ(audio.mixer(), nullptr);
        EXPECT_EQ(audio.bank(), nullptr);
        return;
    }
    // The sounds are made on their own thread; then the device renders the mix.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(audio.mixer() && audio.mixer()->counts().frames.load() > 0) && std::chrono::steady_clock::now() < deadline) {
        frame();
        std::this_thread::yield();
    }
    ASSERT_NE(audio.mixer(), nullptr) << "the sounds were not made within 20 s";
    EXPECT_NE(audio.bank(), nullptr);
    EXPECT_GT(audio.mixer()->counts().frames.load(), 0u) << "the device did not render the mix within 20 s";
}

INSTANTIATE_TEST_SUITE_P(Sound, SoundDevice, ::testing::ValuesIn(kDevices), [](const auto& p) {
    std::string n = p.param.name;
    for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
});

// --- the window, recorded -----------------------------------------------------

bool haveDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

std::vector<float> readWav(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<float> out;
    if (bytes.size() < 44 || std::string(bytes.data(), 4) != "RIFF") return out;
    out.resize((bytes.size() - 44) / sizeof(float));
    std::memcpy(out.data(), bytes.data() + 44, out.size() * sizeof(float));
    return out;
}

// Notes what enters the player's box and the buttons that go down, like
// any listener in the world.
class TouchLog final : public Component {
public:
    static void describe(ClassBuilder<TouchLog>& r) { r.entry("Pressed", &TouchLog::Pressed); }
    std::vector<std::string> tags, names;
    int presses = 0;
    void onTriggerEnter(BoxCollider& other) override {
        tags.push_back(other.object().tag());
        names.push_back(other.object().name());
    }
    void Pressed() { ++presses; }
};
ZO_REGISTER(TouchLog)

enum class Ev { RunStart, RunStop, Score, Hit, GameOver, Pickup, FeverStart, FeverEnd, Press, AdOpen, AdClose, GatePass, GateBlock };
const char* evName(Ev e) {
    static const char* n[] = {"run start", "run stop", "score", "hit", "game over", "pickup", "Fever start", "Fever end", "press", "ad open", "ad close", "gate passed", "gate blocked"};
    return n[static_cast<int>(e)];
}
struct Event {
    int frame;
    Ev what;
};

class DesktopSound : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no display";
        dir = test_support::freshTestDir("zo-sound-");
        fs::create_directories(dir / "data");
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    void prefs(const std::string& json) { std::ofstream(dir / "data" / "preferences.json") << json; }

    // Plays frames with the careless autopilot, recording the sound, and
    // notes each frame's events from the world's state and the player's contacts.
    void play(int frames, bool mute, const char* scene = "Main") {
        app::Options o;
        o.scene = scene;
        o.assets = ZO_ASSETS;
        o.dataDir = (dir / "data").string();
        o.autopilot = true;
        o.autopilotCareless = std::string(scene) == "Main";
        o.mute = mute;
        o.recordAudio = (dir / "sound.wav").string();
        WindowConfig c;
        c.offscreen = true;
        c.fixedStep = 1.0f / 60.0f;
        std::string error;
        auto app = app::WindowedGame::open(o, "zo-game", c, &error);
        ASSERT_TRUE(app) << error;
        engine::Runtime& rt = app->runtime();
        Ref<TouchLog> ear;
        bool run = false, over = false, fever = false, ad = false;
        int hp = 0;
        float score = 0.0f;
        std::uint64_t loads = rt.sceneLoads();
        for (int f = 0; f < frames; ++f) {
            ASSERT_TRUE(app->frame());
            SceneObject* player = rt.find("Playercore");
            auto* h = player ? player->getComponent<Zo_HP>() : nullptr;
            auto* s = rt.find("SCORE") ? rt.find("SCORE")->getComponent<Zo_CountScore>() : nullptr;
            auto* sb = rt.find("GameControl") ? rt.find("GameControl")->getComponent<Zo_StartButton>() : nullptr;
            ASSERT_TRUE(h && s && sb);
            const bool fresh = f == 0 || rt.sceneLoads() != loads;
            loads = rt.sceneLoads();
            std::vector<std::string> tags, names;
            int presses = 0;
            if (TouchLog* e = ear.get()) {
                tags.swap(e->tags);
                names.swap(e->names);
                presses = std::exchange(e->presses, 0);
            }
            if (!ear) {
                ear = player->addComponent<TouchLog>();
                for (auto& obj : rt.objects())
                    if (auto* b = obj->getComponent<UiButton>())
                        b->onPress.bindings.push_back({Ref<Component>(ear.get()), Registry::instance().find("TouchLog")->entry("Pressed"), {}});
            }
            auto note = [&](Ev e) { events.push_back({f, e}); };
            if (!fresh) {
                if (presses > 0) note(Ev::Press);
                for (const std::string& t : tags)
                    if (t == "PlusItem" || t == "superItem" || t == "HPItem" || t == "Boost" || t.rfind("ScoreItem", 0) == 0 ||
                        t.rfind("minusScoreItem", 0) == 0)
                        note(Ev::Pickup);
                for (std::size_t k = 0; k < tags.size(); ++k) {
                    if (tags[k] == "OK") note(Ev::GatePass);
                    if (tags[k] == "Defence" && names[k] == "Block" && h->HP >= hp) note(Ev::GateBlock);
                }
                if (h->HP < hp && !h->bGameOver) note(Ev::Hit);
                if (sb->bMoveStart && s->NowTime - score >= 0.5f && s->NowTime - score < 999.0f) note(Ev::Score);
                if (h->bSuperMode && !fever) note(Ev::FeverStart);
                if (!h->bSuperMode && fever && !h->bGameOver) note(Ev::FeverEnd);
                if (h->bGameOver && !over) note(Ev::GameOver);
                if (sb->bMoveStart && !run) note(Ev::RunStart);
                if (!sb->bMoveStart && run && !h->bGameOver) note(Ev::RunStop);
                if (rt.simulatedAds().overlay().showing && !ad) note(Ev::AdOpen);
                if (!rt.simulatedAds().overlay().showing && ad) note(Ev::AdClose);
            }
            if (h->bSuperMode) feverFrames.insert(f);
            run = sb->bMoveStart;
            over = h->bGameOver;
            fever = h->bSuperMode;
            ad = rt.simulatedAds().overlay().showing;
            hp = h->HP;
            score = s->NowTime;
        }
        app->close();
        app.reset();
        samples = readWav(dir / "sound.wav");
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(frames) * 2 * Audio::kFrameSamples);
        mono.resize(samples.size() / 2);
        for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = samples[2 * i] + samples[2 * i + 1];
    }

    double energy(std::size_t from, std::size_t to) const {
        double e = 0.0;
        for (std::size_t i = from; i < std::min(to, mono.size()); ++i) e += static_cast<double>(mono[i]) * mono[i];
        return e / static_cast<double>(std::max<std::size_t>(1, std::min(to, mono.size()) - from));
    }

    // Frames in which a sound begins: a hop much louder than the hops before it.
    std::vector<int> onsets() const {
        constexpr std::size_t hop = 80;
        std::vector<double> e;
        for (std::size_t i = 0; i + hop <= mono.size(); i += hop) e.push_back(energy(i, i + hop));
        std::vector<int> out;
        for (std::size_t h = 6; h < e.size(); ++h) {
            double before = 0.0;
            for (std::size_t k = h - 6; k < h - 1; ++k) before = std::max(before, e[k]);
            if (e[h] > 1e-6 && e[h] > 8.0 * before) {
                const int frame = static_cast<int>(h * hop / Audio::kFrameSamples);
                if (out.empty() || frame - out.back() > 1) out.push_back(frame);
            }
        }
        return out;
    }

    // How well the sound heard from frame on matches one of the bank's sounds
    // (normalised correlation, at the start of the frame).
    double likeness(int frame, const std::vector<Sfx>& candidates) const {
        double best = 0.0;
        for (Sfx sfx : candidates) {
            const std::vector<float> ref = bank.samples(sfx);
            const std::size_t n = std::min<std::size_t>(ref.size(), 4800);
            double rr = 0.0;
            for (std::size_t i = 0; i < n; ++i) rr += static_cast<double>(ref[i]) * ref[i];
            const std::size_t base = static_cast<std::size_t>(frame) * Audio::kFrameSamples;
            for (std::size_t lag = 0; lag < 64; ++lag) {  // the recorder starts a frame's sounds at its first sample
                if (base + lag + n > mono.size()) break;
                double xy = 0.0, xx = 0.0;
                for (std::size_t i = 0; i < n; ++i) {
                    const double x = mono[base + lag + i];
                    xy += x * ref[i];
                    xx += x * x;
                }
                if (xx > 0.0) best = std::max(best, xy / std::sqrt(xx * rr));
            }
        }
        return best;
    }

    // Each frame's events must begin a sound there (checked where a frame's
    // events stand alone), and no sound may begin without an event.
    void checkEvents(const std::vector<Ev>& mustStandAlone) {
        const std::vector<int> heard = onsets();
        if (std::getenv("ZO_SOUND_DEBUG")) {
            for (const Event& e : events) std::printf("event %d %s\n", e.frame, evName(e.what));
            for (int f : heard) std::printf("onset %d\n", f);
        }
        // The events of one frame sound together; a frame with nothing just
        // before it begins a sound there, and it is the sound of its main event
        // (a press is a short click under what the press did).
        const std::map<Ev, std::vector<Sfx>> own = {
            {Ev::RunStart, {Sfx::RunStart}}, {Ev::GameOver, {Sfx::GameOver}}, {Ev::Press, {Sfx::Press}},
            {Ev::GatePass, {Sfx::GatePass}}, {Ev::GateBlock, {Sfx::GateBlock}},
            {Ev::Hit, {Sfx::Hit, Sfx::HitBall, Sfx::HitSpike, Sfx::HitBig}}};
        std::map<Ev, int> alone;
        int lastFrame = -1000;
        bool lastLong = false;
        for (std::size_t i = 0; i < events.size();) {
            const int frame = events[i].frame;
            std::vector<Ev> group;
            for (; i < events.size() && events[i].frame == frame; ++i) group.push_back(events[i].what);
            const bool crowded = frame - lastFrame < (lastLong ? 110 : 20) || feverFrames.count(frame);
            lastFrame = frame;
            // Game over and Fever start sound long: what follows them soon is not alone.
            lastLong = std::count(group.begin(), group.end(), Ev::GameOver) + std::count(group.begin(), group.end(), Ev::FeverStart) > 0;
            if (crowded) continue;
            Ev main = group.front();
            for (Ev e : group)
                if (e != Ev::Press) main = e;
            ++alone[main];
            const bool onset = std::find(heard.begin(), heard.end(), frame) != heard.end();
            EXPECT_TRUE(onset) << evName(main) << " at frame " << frame << " made no sound there";
            const std::size_t at = static_cast<std::size_t>(frame) * Audio::kFrameSamples;
            EXPECT_GT(energy(at, at + Audio::kFrameSamples), 4.0 * energy(at - Audio::kFrameSamples, at) + 1e-7)
                << evName(main) << " at frame " << frame;
            if (auto it = own.find(main); it != own.end()) {
                EXPECT_GT(likeness(frame, it->second), group.size() == 1 ? 0.8 : 0.7) << evName(main) << " at frame " << frame;
            }
        }
        for (Ev e : mustStandAlone) EXPECT_GT(alone[e], 0) << "no " << evName(e) << " on its own to check";
        // Every sound that begins belongs to an event of that frame.
        std::set<int> eventFrames;
        for (const Event& e : events) eventFrames.insert(e.frame);
        auto laterNote = [&](int f) {
            // A later note of a sound begun by an event: the arpeggios of the
            // pickups and gates within a fifth of a second, the game-over
            // tune's notes a quarter of a second apart.
            for (const Event& e : events) {
                if (f > e.frame && f <= e.frame + 12) return true;
                if (e.what == Ev::GameOver && f > e.frame && f <= e.frame + 50 && (f - e.frame + 1) % 15 <= 2) return true;
            }
            return false;
        };
        for (int f : heard)
            EXPECT_TRUE(eventFrames.count(f) || eventFrames.count(f - 1) || laterNote(f))
            << "a sound began at frame " << f << " with no event";
    }

    fs::path dir;
    SoundBank bank;  // the same sounds as the game's: made the same way
    std::vector<Event> events;
    std::set<int> feverFrames;
    std::vector<float> samples, mono;
};

TEST_F(DesktopSound, EachEventOfAPlayedGameSoundsInItsFrameAndNothingElseSounds) {
    prefs(R"({"music": 0, "sound": 1})");
    constexpr int kFrames = 2400;
    play(kFrames, false);
    if (HasFatalFailure()) return;
    std::map<Ev, int> kinds;
    for (const Event& e : events) ++kinds[e.what];
    // The careless autopilot's game has these at least; each must sound.
    for (Ev e : {Ev::RunStart, Ev::Score, Ev::GameOver, Ev::Press}) EXPECT_GT(kinds[e], 0) << evName(e) << " never happened";

    checkEvents({Ev::RunStart, Ev::Score, Ev::GameOver});
}

TEST_F(DesktopSound, GatesPassedAndBlockedSoundInTheirFrames) {
    prefs(R"({"music": 0, "sound": 1})");
    play(2400, false, "Gate");
    if (HasFatalFailure()) return;
    int passes = 0;
    for (const Event& e : events) passes += e.what == Ev::GatePass ? 1 : 0;
    EXPECT_GT(passes, 2) << "the gate run passed too few gates to hear";
    checkEvents({Ev::GatePass});
}

TEST_F(DesktopSound, MutedTheGameIsSilentAndWithMusicTheStartScreenIsNot) {
    play(600, true);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(events.empty());
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 0.0f);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), 0.0f);

    events.clear();
    play(90, false);  // the start screen, music on by default
    if (HasFatalFailure()) return;
    EXPECT_GT(energy(30 * Audio::kFrameSamples, 90 * Audio::kFrameSamples), 1e-5) << "no music on the start screen";
}

// The switches: a tap flips one, the preferences file keeps it (not the
// game's store), the next window starts with it; and a window without the
// focus is silent until it gets the focus back.
TEST_F(DesktopSound, TheSwitchesAreKeptAndAnUnfocusedWindowIsSilent) {
    auto open = [&] {
        app::Options o;
        o.scene = "Main";
        o.assets = ZO_ASSETS;
        o.dataDir = (dir / "data").string();
        o.recordAudio = (dir / "sound.wav").string();
        WindowConfig c;
        c.offscreen = true;
        c.fixedStep = 1.0f / 60.0f;
        std::string error;
        auto app = app::WindowedGame::open(o, "zo-game", c, &error);
        EXPECT_TRUE(app) << error;
        return app;
    };
    auto toggle = [](app::WindowedGame& app, const char* path) {
        SceneObject* o = app.runtime().findPath(path);
        return o ? o->getComponent<UiToggle>() : nullptr;
    };
    auto text = [](app::WindowedGame& app, const char* path) {
        SceneObject* o = app.runtime().findPath(path);
        return o && o->getComponent<UiText>() ? o->getComponent<UiText>()->text : std::string("(none)");
    };
    auto window = [](app::WindowedGame& app, Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = app.window().windowId();
        e.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    {
        auto app = open();
        ASSERT_TRUE(app);
        for (int i = 0; i < 60; ++i) app->frame();  // the start screen's music
        window(*app, SDL_WINDOWEVENT_FOCUS_LOST);
        for (int i = 0; i < 60; ++i) app->frame();
        window(*app, SDL_WINDOWEVENT_FOCUS_GAINED);
        for (int i = 0; i < 60; ++i) app->frame();
        EXPECT_EQ(text(*app, "Canvas/StartUI/SoundButton"), "Sound: on");
        UiToggle* music = toggle(*app, "Canvas/StartUI/MusicButton");
        ASSERT_TRUE(music);
        EXPECT_TRUE(music->click());
        app->frame();
        EXPECT_EQ(text(*app, "Canvas/StartUI/MusicButton"), "Music: off");
        app->close();
    }
    const std::vector<float> s = readWav(dir / "sound.wav");
    ASSERT_EQ(s.size(), 181u * 2 * Audio::kFrameSamples);
    auto loud = [&](int from, int to) {
        float peak = 0.0f;
        for (std::size_t i = static_cast<std::size_t>(from) * 2 * Audio::kFrameSamples; i < static_cast<std::size_t>(to) * 2 * Audio::kFrameSamples; ++i)
            peak = std::max(peak, std::fabs(s[i]));
        return peak;
    };
    EXPECT_GT(loud(20, 60), 1e-3f) << "music on the start screen";
    EXPECT_EQ(loud(62, 120), 0.0f) << "sound without the focus";
    EXPECT_GT(loud(125, 180), 1e-3f) << "no sound once the focus is back";

    std::ifstream in(dir / "data" / "preferences.json");
    const std::string prefs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(prefs.find("\"music\":0"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("\"sound\":1"), std::string::npos) << prefs;
    {
        auto app = open();
        ASSERT_TRUE(app);
        for (int i = 0; i < 60; ++i) app->frame();
        EXPECT_EQ(text(*app, "Canvas/StartUI/MusicButton"), "Music: off");
        EXPECT_FALSE(toggle(*app, "Canvas/StartUI/MusicButton")->isOn);
        EXPECT_EQ(app->runtime().settings().hasKey("music"), false) << "a switch among the game's stored keys";
        app->close();
    }
    const std::vector<float> quiet = readWav(dir / "sound.wav");
    ASSERT_FALSE(quiet.empty());
    EXPECT_EQ(*std::max_element(quiet.begin(), quiet.end()), 0.0f) << "music off, nothing pressed: silence";
}

}  // namespace
