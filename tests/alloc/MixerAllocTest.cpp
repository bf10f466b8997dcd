// MixerAllocTest.cpp - the mixer's render (the audio callback) allocates
// nothing and takes no lock, whatever the game thread asks of it.
//
// A program of its own: it replaces the global operator new and delete and
// wraps pthread_mutex_lock, counting calls made on a thread while it is
// marked as "in the callback".
#include "desktop/Mixer.h"
#include "desktop/SoundBank.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace {

thread_local bool tl_inCallback = false;
std::atomic<int> g_allocations{0};
std::atomic<int> g_locks{0};

void* allocate(std::size_t n) {
    if (tl_inCallback) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// Counts allocations and locks while alive on this thread.
struct InCallback {
    InCallback() { tl_inCallback = true; }
    ~InCallback() { tl_inCallback = false; }
};

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (tl_inCallback) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (tl_inCallback) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
    using Lock = int (*)(pthread_mutex_t*);
    static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (tl_inCallback) g_locks.fetch_add(1, std::memory_order_relaxed);
    return real(m);
}

namespace {

using namespace zo::desktop;

TEST(MixerCallback, TheCountersSeeAnAllocationAndALock) {
    // Without this the test below could pass with counters that count nothing.
    std::mutex m;
    const int allocations = g_allocations.load(), locks = g_locks.load();
    {
        InCallback in;
        auto* p = new int(3);
        delete p;
        const std::lock_guard<std::mutex> hold(m);
    }
    EXPECT_EQ(g_allocations.load() - allocations, 1);
    EXPECT_EQ(g_locks.load() - locks, 1);
}

TEST(MixerCallback, RenderAllocatesNothingAndTakesNoLock) {
    const SoundBank bank;
    Mixer mixer(bank.table(), bank.musicVoices());
    std::vector<float> out(2 * 1024);
    const int allocations = g_allocations.load(), locks = g_locks.load();
    const MusicState::Mode modes[] = {MusicState::Calm, MusicState::Running, MusicState::Fever, MusicState::Off};
    std::vector<std::uint32_t> playing;
    playing.reserve(4096);
    for (int round = 0; round < 400; ++round) {
        // The game thread's side: more plays than voices (stealing, refusals),
        // loops and stops, gains and music changes, a full queue now and then.
        for (std::uint32_t id : playing) mixer.stop(id);
        playing.clear();
        for (int i = 0; i < (round % 50 == 0 ? 300 : 6); ++i)
            playing.push_back(mixer.play((round * 7 + i) % static_cast<int>(Sfx::Count), 0.5f, 0.3f,
                                         1.0f + 0.1f * static_cast<float>(i % 5), i % 4 == 0));
        if (round % 10 == 0) mixer.setGains(round % 20 ? 1.0f : 0.0f, 0.6f, 0.8f);
        if (round % 25 == 0) mixer.setMusic({modes[(round / 25) % 4], 90.0f + static_cast<float>(round % 7) * 20.0f});
        InCallback in;
        mixer.render(out.data(), round % 2 ? 1024 : 333);
    }
    EXPECT_EQ(g_allocations.load() - allocations, 0) << "render allocated";
    EXPECT_EQ(g_locks.load() - locks, 0) << "render took a lock";
    EXPECT_GT(mixer.counts().started.load(), 1000u) << "the rounds did not sound";
    EXPECT_GT(mixer.counts().noVoice.load(), 0u) << "the voices never ran out";
}

}  // namespace
