// AllocationTest.cpp - a steady frame takes nothing from the heap: the start
// screen left alone, and a run played by holding the move buttons. Its own
// program, because it replaces the global allocation functions to count.
#include "app/Session.h"
#include "engine/physics/Bullet.h"
#include "core/Zo_StartButton.h"
#include "player/Zo_HP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <execinfo.h>
#include <filesystem>
#include <new>
#include <unistd.h>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> bulletAllocations{0};  // of those, what Bullet's memory took past the engine's pool
thread_local bool inBullet = false;
bool showWhere = false;  // ZO_ALLOC_TRACE=1: print where each counted one comes from

void counted() {
    if (!counting.load(std::memory_order_relaxed)) return;
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (inBullet) bulletAllocations.fetch_add(1, std::memory_order_relaxed);
    if (showWhere) {
        counting = false;  // backtrace itself must not count
        void* frames[24];
        const int n = backtrace(frames, 24);
        backtrace_symbols_fd(frames, n, 2);
        (void)!write(2, "----\n", 5);
        counting = true;
    }
}
}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZO_ALLOC_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZO_ALLOC_ASAN 1
#endif

#ifndef ZO_ALLOC_ASAN
// C allocations (SQLite, ...) through glibc's own entry points.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);
namespace {
void* rawAlloc(std::size_t n) { return __libc_malloc(n); }
void rawFree(void* p) { __libc_free(p); }
}  // namespace
extern "C" void* malloc(std::size_t n) {
    counted();
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    counted();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
    counted();
    return __libc_realloc(p, n);
}
#else
namespace {
void* rawAlloc(std::size_t n) { return std::malloc(n); }
void rawFree(void* p) { std::free(p); }
}  // namespace
#endif

// Every global form of new ends here (the aligned and nothrow ones too),
// each counted once: the memory is taken past the counting malloc. Bullet's
// memory comes through the engine's pool, so what the pool takes from the
// heap is counted here too.
void* operator new(std::size_t n) {
    counted();
    if (void* p = rawAlloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    counted();
    return rawAlloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) {
    counted();
    void* p = nullptr;
    if (posix_memalign(&p, std::max(sizeof(void*), static_cast<std::size_t>(a)), n ? n : 1) == 0) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return ::operator new(n, a); }
void operator delete(void* p) noexcept { rawFree(p); }
void operator delete[](void* p) noexcept { rawFree(p); }
void operator delete(void* p, std::size_t) noexcept { rawFree(p); }
void operator delete[](void* p, std::size_t) noexcept { rawFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Bullet's memory goes through the engine's functions as ever; this only
// tells which heap allocations came from it.
void* bulletAllocate(std::size_t n) {
    inBullet = true;
    void* p = zo::engine::physics::bulletAllocate(n);
    inBullet = false;
    return p;
}

namespace fs = std::filesystem;

class Allocation : public ::testing::Test {
protected:
    void SetUp() override {
        btAlignedAllocSetCustom(bulletAllocate, zo::engine::physics::bulletFree);
        showWhere = std::getenv("ZO_ALLOC_TRACE") != nullptr;
        void* warm[1];
        backtrace(warm, 1);  // its first call loads what it needs
        dir = fs::temp_directory_path() / ("zo-alloc-" + std::to_string(::getpid()));
        fs::remove_all(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        btAlignedAllocSetCustom(zo::engine::physics::bulletAllocate, zo::engine::physics::bulletFree);
    }
    std::unique_ptr<zo::app::Session> open(const std::string& script, bool autopilot = false) {
        zo::app::Options o;
        o.headless = true;
        o.assets = ZO_ASSETS;
        o.seed = 5;
        o.autopilot = autopilot;
        o.offline = true;  // the ad controllers retry on a timer, not on a network
        o.dataDir = (dir / "data").string();
        if (!script.empty()) {
            fs::create_directories(dir);
            o.input = (dir / "script.txt").string();
            FILE* f = std::fopen(o.input.c_str(), "w");
            std::fputs(script.c_str(), f);
            std::fclose(f);
        }
        std::string error;
        auto s = zo::app::Session::open(o, "zo-game", &error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    // Allocations in the game's frames (Runtime::frame and the session's counts).
    static long count(zo::app::Session& s, int frames) {
        allocations = 0;
        bulletAllocations = 0;
        // By hand rather than app::Loop: only the engine's frame is counted,
        // not its driver (script, autopilot).
        for (int i = 0; i < frames; ++i) {
            s.beginFrame();
            counting = true;
            s.endFrame(1.0f / 60.0f);
            counting = false;
        }
        return allocations.load();
    }
    static bool runFlag(zo::app::Session& s) {
        zo::SceneObject* gc = s.runtime().find("GameControl");
        auto* sb = gc ? gc->getComponent<Zo_StartButton>() : nullptr;
        return sb && sb->bMoveStart;
    }
    fs::path dir;
};

TEST_F(Allocation, TheStartScreenLeftAloneAllocatesNothing) {
    auto s = open("");
    ASSERT_TRUE(s);
    count(*s, 120);  // first frames: starts, the first loads of the ad network
    EXPECT_EQ(count(*s, 300), 0) << "heap allocations in 300 frames of the start screen";
}
}  // namespace

namespace {
// A run, frames that make objects (an obstacle, a burst, their Bullet objects
// at the next step) and destroy them included, takes nothing from the heap:
// objects come from pools and lists keep their room.
TEST_F(Allocation, ARunAllocatesNothing) {
    auto s = open("", true);  // the autopilot dodges, so the run lasts
    ASSERT_TRUE(s);
    count(*s, 600);  // into the run, past the first high-water marks of its lists
    zo::engine::Runtime& rt = s->runtime();
    int steady = 0, making = 0, destroying = 0;
    long inSteady = 0, inMaking = 0;
    for (int i = 0; i < 300; ++i) {
        const auto made = rt.objectsCreated(), gone = rt.objectsDestroyed();
        const int bodies = rt.physics().bodyCount(), colliders = rt.physics().colliderCount();
        const long n = count(*s, 1);
        const bool madeSome = rt.objectsCreated() != made || rt.physics().bodyCount() > bodies ||
                              rt.physics().colliderCount() > colliders;
        destroying += rt.objectsDestroyed() != gone && !madeSome;
        if (showWhere) std::fputs(madeSome ? "#making\n" : "#steady\n", stderr);
        (madeSome ? making : steady) += 1;
        (madeSome ? inMaking : inSteady) += n;
    }
    std::printf("%d frames made objects and allocated %ld times; the other %d (%d of them destroyed some) %ld times\n",
                making, inMaking, steady, destroying, inSteady);
    ASSERT_TRUE(runFlag(*s)) << "the run is still on";
    EXPECT_GT(making, 10) << "the run made objects";
    EXPECT_GT(destroying, 0) << "the run destroyed objects in frames that made none";
    EXPECT_EQ(inMaking, 0) << "heap allocations in " << making << " frames of a run that made objects";
    EXPECT_EQ(inSteady, 0) << "heap allocations in " << steady << " frames of a run that made nothing";
}
}  // namespace

namespace {
// Fever mode drops its waves onto a full belt: the most objects and bodies a
// run holds at once (about 130 bodies), each frame past the peak of the last.
// The scene load made room for them: its pools and lists do not grow.
TEST_F(Allocation, AFeverPeakAllocatesNothingBesideBulletsOwnLists) {
    auto s = open("", true);
    ASSERT_TRUE(s);
    count(*s, 600);
    zo::SceneObject* pc = s->runtime().find("Playercore");
    Zo_HP* hp = pc ? pc->getComponent<Zo_HP>() : nullptr;
    ASSERT_TRUE(hp && runFlag(*s)) << "the run is on";
    if (showWhere) std::fputs("#fever\n", stderr);
    hp->nSuperMode = 10;  // the counter's next multiple of ten starts Fever mode
    zo::engine::Runtime& rt = s->runtime();
    int most = 0;
    long n = 0, ofBullet = 0;
    for (int i = 0; i < 60 * 8; ++i) {
        n += count(*s, 1);
        ofBullet += bulletAllocations.load();
        most = std::max(most, rt.physics().bodyCount());
    }
    // Bullet's pair cache, island lists and manifolds past its pool grow at
    // a new peak of pairs, and cannot be given room from outside: counted
    // and shown, not held to zero.
    std::printf("%d bodies at the peak of Fever mode; %ld allocations in its first 8 s, %ld of them Bullet's own lists\n",
                most, n, ofBullet);
    EXPECT_TRUE(hp->bSuperMode) << "Fever mode is on";
    EXPECT_GT(most, 100) << "the belt filled up";
    EXPECT_EQ(n - ofBullet, 0) << "heap allocations beside Bullet's own lists in 8 s of Fever mode";
}
}  // namespace
