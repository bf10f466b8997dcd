// The pool of blocks behind objects, components and their lists.
#include "platform/Pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZO_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZO_TEST_ASAN 1
#endif
#ifdef ZO_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace pool = zo::pool;

namespace {

// Every thread's pool starts from what this process left in it: the checks
// are on changes.
TEST(Pool, ABlockGivenBackIsTheNextOfItsBlockSizeAndOnlyOfThat) {
    struct Case {
        std::size_t given, asked;
        bool same;
    } cases[] = {
        {200, 200, true},    // the same size
        {200, 208, true},    // one block size (16-byte steps)
        {200, 192, false},   // the step below
        {1500, 2048, true},  // powers of two past 1 KiB
        {1500, 1024, false},
    };
    for (const Case& c : cases) {
        void* p = pool::allocate(c.given);
        pool::release(p, c.given);
        void* q = pool::allocate(c.asked);
        EXPECT_EQ(q == p, c.same) << c.given << " given back, " << c.asked << " asked";
        pool::release(q, c.asked);
    }
}

TEST(Pool, ReserveFillsAListToACountOnce) {
    constexpr std::size_t kSize = 3000;
    const std::size_t before = pool::waiting(kSize);
    pool::reserve(kSize, before + 3);
    EXPECT_EQ(pool::waiting(kSize), before + 3);
    pool::reserve(kSize, before + 3);
    EXPECT_EQ(pool::waiting(kSize), before + 3) << "a second load's reserve finds the blocks there";
    void* p = pool::allocate(kSize);
    EXPECT_EQ(pool::waiting(kSize), before + 2) << "taken from the list";
    pool::release(p, kSize);
    EXPECT_EQ(pool::waiting(kSize), before + 3);
}

TEST(Pool, LargeBlocksComeFromTheHeapEachTime) {
    constexpr std::size_t kSize = pool::kLargest + 1;
    void* p = pool::allocate(kSize);
    pool::release(p, kSize);
    EXPECT_EQ(pool::waiting(kSize), 0u);
    EXPECT_EQ(pool::blockSize(kSize), kSize);
}

TEST(Pool, ABlockGivenBackOnAnotherThreadServesThatThread) {
    constexpr std::size_t kSize = 5000;
    const std::size_t here = pool::waiting(kSize);
    void* p = pool::allocate(kSize);
    void* again = nullptr;
    std::size_t thereAfter = 0;
    std::thread t([&] {
        pool::release(p, kSize);
        thereAfter = pool::waiting(kSize);
        again = pool::allocate(kSize);
        pool::release(again, kSize);
    });  // its lists go back to the heap when it ends, though its first act gave a block back
         // (LeakSanitizer sees one left over otherwise)
    t.join();
    EXPECT_EQ(thereAfter, 1u);
    EXPECT_EQ(again, p);
    EXPECT_EQ(pool::waiting(kSize), here == 0 ? 0u : here - 1) << "this thread's list lent one and got none back";
}

// A reserve's blocks are carved from one piece as they are taken; the piece
// must outlive a thread that ends with one of its blocks still in use.
TEST(Pool, ReservedBlocksAreDistinctAndOutliveTheThreadThatReserved) {
    constexpr std::size_t kSize = 7000;
    void* kept = nullptr;
    std::size_t waitingThere = 0;
    std::thread t([&] {
        pool::reserve(kSize, 3);
        std::vector<char*> taken;
        for (int i = 0; i < 3; ++i) {
            taken.push_back(static_cast<char*>(pool::allocate(kSize)));
            std::fill_n(taken.back(), kSize, static_cast<char>(i));  // the whole block is ours
        }
        for (int i = 0; i < 3; ++i) EXPECT_EQ(taken[i][kSize - 1], static_cast<char>(i)) << "blocks overlap";
        pool::release(taken[0], kSize);
        pool::release(taken[1], kSize);
        waitingThere = pool::waiting(kSize);
        kept = taken[2];
    });
    t.join();
    EXPECT_EQ(waitingThere, 2u);
    std::fill_n(static_cast<char*>(kept), kSize, 'x');  // still ours after its thread ended
    const std::size_t here = pool::waiting(kSize);
    pool::release(kept, kSize);
    EXPECT_EQ(pool::waiting(kSize), here + 1);
    EXPECT_EQ(pool::allocate(kSize), kept) << "it serves this thread now";
    pool::release(kept, kSize);
}

TEST(Pool, ContainersTakeTheirStorageFromIt) {
    const void* storage = nullptr;
    {
        std::vector<int, pool::Allocator<int>> list;
        list.reserve(10);  // 40 bytes: a 48-byte block
        storage = list.data();
    }
    void* next = pool::allocate(48);
    EXPECT_EQ(next, storage);
    pool::release(next, 48);
}

#ifdef ZO_TEST_ASAN
TEST(Pool, AWaitingBlockIsPoisonedSoAUseAfterFreeIsReported) {
    void* p = pool::allocate(64);
    EXPECT_FALSE(__asan_address_is_poisoned(p));
    pool::release(p, 64);
    EXPECT_TRUE(__asan_address_is_poisoned(p));
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(p) + 63));
    void* q = pool::allocate(64);
    EXPECT_FALSE(__asan_address_is_poisoned(q));
    pool::release(q, 64);
}
#endif

}  // namespace
