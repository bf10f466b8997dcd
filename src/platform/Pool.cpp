// Pool.cpp - the per-thread free lists behind Pool.h.
#include "platform/Pool.h"

#include <bit>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZO_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZO_POOL_ASAN 1
#endif
#ifdef ZO_POOL_ASAN
// AddressSanitizer's manual poisoning (its interface header's declarations).
extern "C" void __asan_poison_memory_region(void const volatile* addr, std::size_t size);
extern "C" void __asan_unpoison_memory_region(void const volatile* addr, std::size_t size);
#endif

namespace zo::pool {

namespace {

// Sizes in steps of 16 bytes up to 1 KiB (most objects), then powers of two.
constexpr std::size_t kStep = 16;
constexpr std::size_t kFine = 1024;
constexpr int kFineClasses = kFine / kStep;                                      // 64
constexpr int kClasses = kFineClasses + std::countr_zero(kLargest / kFine);      // + 6
static_assert(alignof(std::max_align_t) <= kStep);

int classOf(std::size_t size) {
    if (size <= kFine) return size == 0 ? 0 : static_cast<int>((size - 1) / kStep);
    return kFineClasses - 1 + std::countr_zero(std::bit_ceil(size) / kFine);
}

std::size_t sizeOf(int c) {
    return c < kFineClasses ? (c + 1) * kStep : kFine << (c - kFineClasses + 1);
}

struct Block {
    Block* next;
};

// Trivially destructible, so it stays usable while the thread's other
// objects are torn down; the Janitor empties it when the thread ends.
struct Lists {
    Block* head[kClasses];
    std::size_t count[kClasses];
    bool closed;    // the thread is ending: blocks go straight back to the heap
    bool janitor;   // the Janitor will empty the lists when the thread ends
};
thread_local Lists lists{};

void poison(void* p, std::size_t n) {
#ifdef ZO_POOL_ASAN
    __asan_poison_memory_region(p, n);
#else
    (void)p, (void)n;
#endif
}
void unpoison(void* p, std::size_t n) {
#ifdef ZO_POOL_ASAN
    __asan_unpoison_memory_region(p, n);
#else
    (void)p, (void)n;
#endif
}

struct Janitor {
    bool armed = false;
    ~Janitor() {
        lists.closed = true;
        for (int c = 0; c < kClasses; ++c)
            while (Block* b = lists.head[c]) {
                unpoison(b, sizeOf(c));
                lists.head[c] = b->next;
                ::operator delete(b);
            }
    }
};
thread_local Janitor janitor;

// The first block a thread keeps (given back or reserved, perhaps one that
// came from another thread) makes sure its lists are emptied at its end.
void enlistJanitor() {
    if (lists.janitor) return;
    janitor.armed = true;  // constructs it for this thread, so its destructor runs
    lists.janitor = true;
}

void put(int c, void* p) {
    enlistJanitor();
    auto* b = static_cast<Block*>(p);
    b->next = lists.head[c];
    lists.head[c] = b;
    ++lists.count[c];
    poison(b, sizeOf(c));
}

}  // namespace

void* allocate(std::size_t size) {
    if (size > kLargest || lists.closed) return ::operator new(size);
    const int c = classOf(size);
    if (Block* b = lists.head[c]) {
        unpoison(b, sizeOf(c));
        lists.head[c] = b->next;
        --lists.count[c];
        return b;
    }
    return ::operator new(sizeOf(c));
}

void release(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size > kLargest || lists.closed) {
        ::operator delete(p);
        return;
    }
    put(classOf(size), p);
}

void reserve(std::size_t size, std::size_t count) {
    if (size > kLargest || lists.closed) return;
    const int c = classOf(size);
    while (lists.count[c] < count) put(c, ::operator new(sizeOf(c)));
}

std::size_t waiting(std::size_t size) { return size > kLargest ? 0 : lists.count[classOf(size)]; }

std::size_t blockSize(std::size_t size) { return size > kLargest ? size : sizeOf(classOf(size)); }

}  // namespace zo::pool
