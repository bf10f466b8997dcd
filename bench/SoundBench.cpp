// SoundBench.cpp - what the mixer's callback costs per second of audio:
// effects on many voices at once with the music playing, beside a plain
// copy of the same second of samples; and the sound bank's start-up.
#include "desktop/Mixer.h"
#include "desktop/SoundBank.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace zo::desktop;

namespace {

constexpr int kBlock = 1024;  // frames a callback, as the device is opened

// One second of audio in callbacks: voices effects sounding (looped, so
// they stay busy), the music in the given mode.
void mixSecond(benchmark::State& state, MusicState::Mode mode) {
    static const SoundBank bank;
    const int voices = static_cast<int>(state.range(0));
    Mixer m(bank.table(), bank.musicVoices());
    m.setMusic({mode, 160.0f});
    const Sfx kinds[] = {Sfx::FeverLoop, Sfx::GameOver, Sfx::HitBig, Sfx::Pad};
    for (int i = 0; i < voices; ++i)
        m.play(static_cast<int>(kinds[i % 4]), 0.2f, -1.0f + 2.0f * static_cast<float>(i) / std::max(1, voices), 1.0f + 0.03f * static_cast<float>(i), true);
    std::vector<float> out(2 * kBlock);
    for (auto _ : state) {
        for (int done = 0; done < kMixRate; done += kBlock) {
            m.render(out.data(), std::min(kBlock, kMixRate - done));
            benchmark::DoNotOptimize(out.data());
        }
    }
}

void BM_SoundMixSecond(benchmark::State& state) { mixSecond(state, MusicState::Running); }
BENCHMARK(BM_SoundMixSecond)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_SoundMixSecond_Fever(benchmark::State& state) { mixSecond(state, MusicState::Fever); }
BENCHMARK(BM_SoundMixSecond_Fever)->Arg(16)->Unit(benchmark::kMicrosecond);

// The floor: copying a second of stereo samples in the same blocks.
void BM_SoundCopySecond(benchmark::State& state) {
    std::vector<float> src(2 * kBlock, 0.25f), out(2 * kBlock);
    for (auto _ : state) {
        for (int done = 0; done < kMixRate; done += kBlock) {
            std::memcpy(out.data(), src.data(), out.size() * sizeof(float));
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_SoundCopySecond)->Unit(benchmark::kMicrosecond);

// Every sound made by the synthesizer, as at start-up.
void BM_SoundBankStartup(benchmark::State& state) {
    for (auto _ : state) {
        SoundBank bank;
        benchmark::DoNotOptimize(&bank);
    }
}
BENCHMARK(BM_SoundBankStartup)->Unit(benchmark::kMillisecond);

}  // namespace
