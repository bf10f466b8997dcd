// Rendered frames of the main scene at 720 x 1280: the game's frame, the 3D
// scene, the UI and the GPU's (here often Mesa's software renderer's) work to
// the end, in normal play and at the peak of Fever mode. Needs a display
// (xvfb-run is enough); without one the benchmarks report an error and skip.
// Their CPU time is the whole process's, the renderer's threads included:
// the work a frame takes, which a busy machine stretches less than the
// wall clock.
#include "Scratch.h"
#include "app/Windowed.h"
#include "desktop/Gl.h"
#include "player/Zo_HP.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::unique_ptr<zo::app::WindowedGame> openWindow(bool autopilot) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return nullptr;
    zo::app::Options o;
    o.assets = ZO_ASSETS;
    o.seed = 11;
    o.autopilot = autopilot;
    o.offline = true;
    o.dataDir = zo::bench::scratchDir("zo-render-bench-data").string();
    zo::desktop::WindowConfig c;
    c.offscreen = true;
    c.fixedStep = kFrame;
    std::string error;
    auto app = zo::app::WindowedGame::open(o, nullptr, c, &error);
    if (!app) std::fprintf(stderr, "bench: %s\n", error.c_str());
    return app;
}

// Game frames without drawing: getting to a busy moment quickly.
void simulate(zo::app::WindowedGame& a, int frames) {
    zo::app::NoFrontEnd none;
    zo::app::Loop loop(a.session(), none, static_cast<std::uint64_t>(frames));
    while (loop.frame()) {
    }
}

Zo_HP* health(zo::app::WindowedGame& a) {
    zo::SceneObject* pc = a.runtime().find("Playercore");
    return pc ? pc->getComponent<Zo_HP>() : nullptr;
}

void toFeverPeak(zo::app::WindowedGame& a) {
    for (int guard = 0; guard < 60 * 60; ++guard) {
        Zo_HP* hp = health(a);
        if (hp && !hp->bGameOver && hp->start && hp->start->bMoveStart) break;
        simulate(a, 1);
    }
    if (Zo_HP* hp = health(a)) hp->nSuperMode = 10;
    simulate(a, 60 * 8);
}

// One whole frame, waiting for the renderer to finish it.
void renderedFrame(zo::app::WindowedGame& a) {
    a.frame();
    glFinish();
}

void report(benchmark::State& state, zo::app::WindowedGame& a, double meshes, double particles) {
    const auto n = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["meshes"] = n > 0 ? meshes / n : 0.0;
    state.counters["particles"] = n > 0 ? particles / n : 0.0;
    state.counters["draws"] = a.window().renderStats().drawCalls;
}

void BM_Rendered_Menu(benchmark::State& state) {
    auto a = openWindow(false);
    if (!a) return state.SkipWithError("no display");
    renderedFrame(*a);
    double meshes = 0, particles = 0;
    for (auto _ : state) {
        renderedFrame(*a);
        meshes += a->window().renderStats().meshes;
        particles += a->window().renderStats().particles;
    }
    report(state, *a, meshes, particles);
}
BENCHMARK(BM_Rendered_Menu)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->UseRealTime();

void BM_Rendered_Normal(benchmark::State& state) {
    auto a = openWindow(true);
    if (!a) return state.SkipWithError("no display");
    renderedFrame(*a);
    simulate(*a, 60 * 40);
    double meshes = 0, particles = 0;
    for (auto _ : state) {
        renderedFrame(*a);
        meshes += a->window().renderStats().meshes;
        particles += a->window().renderStats().particles;
    }
    report(state, *a, meshes, particles);
}
BENCHMARK(BM_Rendered_Normal)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->UseRealTime();

void BM_Rendered_FeverPeak(benchmark::State& state) {
    auto a = openWindow(true);
    if (!a) return state.SkipWithError("no display");
    renderedFrame(*a);
    toFeverPeak(*a);
    double meshes = 0, particles = 0;
    int inFever = 0;
    for (auto _ : state) {
        renderedFrame(*a);
        meshes += a->window().renderStats().meshes;
        particles += a->window().renderStats().particles;
        Zo_HP* hp = health(*a);
        if (!hp || !hp->bSuperMode || ++inFever > 60 * 6) {
            state.PauseTiming();
            toFeverPeak(*a);
            inFever = 0;
            state.ResumeTiming();
        }
    }
    report(state, *a, meshes, particles);
}
BENCHMARK(BM_Rendered_FeverPeak)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
