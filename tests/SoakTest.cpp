// A long headless run by the autopilot: the main scene played carefully and
// carelessly (game overs, play-agains and continues by video), and the gate
// variant, in turns. What the world holds and what the heap holds must stay
// bounded, and the per-frame work at the end must be what it was at the start.
//
// ZO_SOAK_MINUTES sets the game time (default 90 minutes: about a minute of
// wall time under the sanitizers, seconds in a release build). The long run:
//   ZO_SOAK_MINUTES=600 build/asan/zo_tests --gtest_filter='Soak.*'
#include "app/Autopilot.h"
#include "app/Loop.h"
#include "app/Session.h"
#include "platform/Ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZO_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZO_SOAK_ASAN 1
#endif
#ifdef ZO_SOAK_ASAN
// The sanitizer runtime's count (its header does not come with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr int kFramesPerSample = 60;        // one sample a simulated second
constexpr double kSegmentMinutes = 3.0;     // game time of one turn

double soakMinutes() {
    if (const char* env = std::getenv("ZO_SOAK_MINUTES"); env && *env) {
        const double m = std::atof(env);
        if (m > 0.0) return m;
    }
    return 90.0;
}

// Bytes the program holds on the heap now (the sanitizer's allocator when it
// owns the heap; freed memory in its quarantine does not count).
double heapBytes() {
#ifdef ZO_SOAK_ASAN
    return static_cast<double>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<double>(mallinfo2().uordblks);
#endif
}

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

struct Sample {
    double objects, components, bodies, colliders, timers, heap, frameMs;
};

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

template <class F>
double medianOf(const std::vector<Sample>& s, std::size_t from, std::size_t to, F f) {
    std::vector<double> v;
    for (std::size_t i = from; i < to && i < s.size(); ++i) v.push_back(f(s[i]));
    return median(v);
}

template <class F>
double maxOf(const std::vector<Sample>& s, F f) {
    double m = 0.0;
    for (auto& x : s) m = std::max(m, f(x));
    return m;
}

// The same measure, first tenth against last tenth of the run (a tenth is at
// least one turn of samples).
template <class F>
void expectNoGrowth(const char* what, const std::vector<Sample>& s, F f, double factor, double slack) {
    const std::size_t tenth = std::max<std::size_t>(s.size() / 10, 1);
    const double first = medianOf(s, 0, tenth, f);
    const double last = medianOf(s, s.size() - tenth, s.size(), f);
    std::printf("soak: %-22s first tenth %12.1f  last tenth %12.1f\n", what, first, last);
    EXPECT_LE(last, first * factor + slack) << what << " grew over the run";
}

class Soak : public ::testing::Test {
protected:
    std::unique_ptr<zo::app::Session> open() {
        zo::app::Options o;
        o.headless = true;
        o.assets = ZO_ASSETS;
        o.seed = 29;
        o.offline = false;  // the continue-by-video needs the ad network
        dataDir_ = std::filesystem::temp_directory_path() / ("zo-soak-data-" + std::to_string(::getpid()));
        o.dataDir = dataDir_.string();
        std::filesystem::remove_all(dataDir_);
        std::string error;
        auto s = zo::app::Session::open(o, nullptr, &error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    void TearDown() override { std::filesystem::remove_all(dataDir_); }
    std::filesystem::path dataDir_;
};

TEST_F(Soak, LongAutopilotRunStaysBounded) {
    auto s = open();
    ASSERT_TRUE(s);
    zo::engine::Runtime& rt = s->runtime();
    // Without a network (a sandboxed machine) the rewarded ad never loads;
    // make the device reachable so continues are played too.
    s->device().setOffline(false);
    const bool online = rt.device().reachability() != zo::Reachability::NotReachable;

    const double minutes = soakMinutes();
    const auto frames = static_cast<std::uint64_t>(minutes * 60.0 * 60.0);
    const auto framesPerSegment = static_cast<std::uint64_t>(kSegmentMinutes * 60.0 * 60.0);

    // Turns: the main scene played well, the main scene played carelessly, the gate variant.
    enum Turn { MainCareful, MainCareless, Gate };
    Turn turn = MainCareful;
    std::unique_ptr<zo::app::Pilot> pilot = zo::app::makePilot(rt, false);
    ASSERT_TRUE(pilot);
    std::string pilotScene = rt.activeSceneName();

    // Room for every sample up front, so the samples' own memory does not
    // count as the game's heap growing.
    std::vector<Sample> main, gate;
    main.reserve(frames / kFramesPerSample + 1);
    gate.reserve(frames / kFramesPerSample + 1);
    int gateTurns = 0, continues = 0, gameOverViews = 0;
    bool overShown = false;
    int overFrames = 0;
    std::uint64_t loadsAtStart = rt.sceneLoads();
    double frameMsSum = 0.0;
    const double rssAtStart = residentMb();

    // The pilot plays each frame before the engine runs it.
    zo::app::NoFrontEnd headless;
    zo::app::Loop loop(*s, headless, std::nullopt);
    loop.setInputHook([&](zo::engine::InputState&, std::uint64_t) {
        pilot->beforeFrame(rt);
        // Every other game over, continue by video instead of playing again.
        zo::SceneObject* cont = rt.findPath("Canvas/GameOverView/ContinueVideoButton");
        zo::UiButton* button = cont ? cont->getComponent<zo::UiButton>() : nullptr;
        const bool shown = button && button->isActiveAndEnabled();
        if (shown && !overShown) {
            ++gameOverViews;
            overFrames = 0;
        }
        overShown = shown;
        if (shown && gameOverViews % 2 == 0 && ++overFrames == 20 && button->canReact() && button->click())
            ++continues;
    });
    for (std::uint64_t f = 0; f < frames; ++f) {
        if (f > 0 && f % framesPerSegment == 0) {
            turn = static_cast<Turn>((turn + 1) % 3);
            if (turn == Gate) {
                rt.load("Gate");
                ++gateTurns;
            } else if (turn == MainCareful) {
                rt.load("Main");
            }
            pilotScene.clear();  // a new pilot after the scene is in (or now, for careless play)
        }
        if (pilotScene != rt.activeSceneName()) {
            pilot = zo::app::makePilot(rt, turn == MainCareless);
            ASSERT_TRUE(pilot) << "no autopilot for the scene " << rt.activeSceneName();
            pilotScene = rt.activeSceneName();
        }

        const auto t0 = std::chrono::steady_clock::now();
        loop.frame();
        frameMsSum += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

        if ((f + 1) % kFramesPerSample == 0) {
            Sample x{static_cast<double>(rt.liveObjectCount()), static_cast<double>(rt.componentCount()),
                     static_cast<double>(rt.physics().bodyCount()), static_cast<double>(rt.physics().colliderCount()),
                     static_cast<double>(rt.pendingTimers()), heapBytes(), frameMsSum / kFramesPerSample};
            frameMsSum = 0.0;
            (rt.activeSceneName() == "Gate" ? gate : main).push_back(x);
        }
    }

    const std::uint64_t loads = rt.sceneLoads() - loadsAtStart;
    std::printf("soak: %.0f game minutes, %llu scene loads, %d gate turns, %d game-over views, %d continues, "
                "%llu error lines, resident %.0f MB at start, %.0f MB at the end\n",
                minutes, static_cast<unsigned long long>(loads), gateTurns, gameOverViews, continues,
                static_cast<unsigned long long>(s->stats().errors), rssAtStart, residentMb());

    // It played what it was meant to play.
    EXPECT_EQ(s->stats().errors, 0u) << "the game logged errors";
    EXPECT_GE(gameOverViews, 2) << "no game overs: play-again was never exercised";
    EXPECT_GT(loads, static_cast<std::uint64_t>(gateTurns)) << "no play-again reloads";
    if (minutes >= 3 * kSegmentMinutes) {
        EXPECT_GE(gateTurns, 1);
        EXPECT_FALSE(gate.empty());
    }
    if (online) {
        EXPECT_GE(continues, 1) << "the continue-by-video button was never offered";
    }
    ASSERT_FALSE(main.empty());

    // Bounded: nothing piles up. A Fever peak holds about a hundred bodies.
    for (auto* samples : {&main, &gate}) {
        if (samples->empty()) continue;
        EXPECT_LT(maxOf(*samples, [](const Sample& x) { return x.bodies; }), 400.0);
        EXPECT_LT(maxOf(*samples, [](const Sample& x) { return x.timers; }), 500.0);
    }
    EXPECT_LT(maxOf(main, [](const Sample& x) { return x.objects; }), 3000.0);

    // No growth: the world's contents (the work of every frame) and the heap,
    // first tenth against last tenth, scene by scene. Wall time per frame is
    // printed, not checked: it is noise on a shared machine.
    expectNoGrowth("main: objects", main, [](const Sample& x) { return x.objects; }, 1.25, 20);
    expectNoGrowth("main: components", main, [](const Sample& x) { return x.components; }, 1.25, 40);
    expectNoGrowth("main: bodies", main, [](const Sample& x) { return x.bodies; }, 1.25, 20);
    expectNoGrowth("main: colliders", main, [](const Sample& x) { return x.colliders; }, 1.25, 20);
    expectNoGrowth("main: timers", main, [](const Sample& x) { return x.timers; }, 1.25, 20);
    expectNoGrowth("main: heap bytes", main, [](const Sample& x) { return x.heap; }, 1.1, 1024.0 * 1024);
    if (gate.size() >= 20) {
        expectNoGrowth("gate: objects", gate, [](const Sample& x) { return x.objects; }, 1.25, 20);
        expectNoGrowth("gate: components", gate, [](const Sample& x) { return x.components; }, 1.25, 40);
        expectNoGrowth("gate: bodies", gate, [](const Sample& x) { return x.bodies; }, 1.25, 20);
        expectNoGrowth("gate: heap bytes", gate, [](const Sample& x) { return x.heap; }, 1.1, 1024.0 * 1024);
    }
    const std::size_t tenth = std::max<std::size_t>(main.size() / 10, 1);
    std::printf("soak: main: heap MB by tenth:");
    for (std::size_t i = 0; i + tenth <= main.size(); i += tenth)
        std::printf(" %.2f", medianOf(main, i, i + tenth, [](const Sample& x) { return x.heap; }) / (1024.0 * 1024.0));
    std::printf("\n");
    std::printf("soak: main: ms a frame       first tenth %12.3f  last tenth %12.3f\n",
                medianOf(main, 0, tenth, [](const Sample& x) { return x.frameMs; }),
                medianOf(main, main.size() - tenth, main.size(), [](const Sample& x) { return x.frameMs; }));
}

}  // namespace
