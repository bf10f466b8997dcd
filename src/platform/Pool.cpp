// Pool.cpp - the per-thread free lists behind Pool.h.
#include "platform/Pool.h"

#include <bit>
#include <cstdint>
#include <mutex>
#include <vector>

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

// A reserve takes one piece of the heap for all its blocks and carves them
// only when they are first taken, so pages a run never reaches stay
// untouched (not resident). The pieces are listed process-wide: a block from
// one is never given back to the heap on its own.
struct Chunk {
    char* begin;
    char* end;
    int c;
    const void* owner;  // its thread's lists while the thread runs
};
std::mutex chunksMutex;
std::vector<Chunk>& chunks() {
    static auto* all = new std::vector<Chunk>;  // never destroyed: blocks may outlive every thread
    return *all;
}
bool inChunk(const void* p) {
    const std::lock_guard lock(chunksMutex);
    for (const Chunk& k : chunks())
        if (p >= k.begin && p < k.end) return true;
    return false;
}

// Trivially destructible, so it stays usable while the thread's other
// objects are torn down; the Janitor empties it when the thread ends.
struct Lists {
    Block* head[kClasses];
    std::size_t count[kClasses];  // in the list and still to carve
    char* next[kClasses];         // the next block to carve of the last reserve's piece
    char* last[kClasses];         // its end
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
        const std::lock_guard lock(chunksMutex);
        auto& all = chunks();
        for (int c = 0; c < kClasses; ++c) {
            const std::size_t size = sizeOf(c);
            // This thread's pieces of the class, and how many of their blocks wait.
            std::vector<std::pair<Chunk*, std::size_t>> mine;
            for (Chunk& k : all)
                if (k.owner == &lists && k.c == c) {
                    const bool carving = lists.next[c] >= k.begin && lists.next[c] < k.end;
                    mine.emplace_back(&k, carving ? (lists.last[c] - lists.next[c]) / size : 0);
                }
            while (Block* b = lists.head[c]) {
                unpoison(b, size);
                lists.head[c] = b->next;
                bool carved = false;
                for (auto& [k, back] : mine)
                    if (reinterpret_cast<char*>(b) >= k->begin && reinterpret_cast<char*>(b) < k->end) {
                        ++back, carved = true;
                        break;
                    }
                if (!carved) {
                    // Another thread's piece keeps its blocks.
                    for (const Chunk& k : all)
                        if (reinterpret_cast<char*>(b) >= k.begin && reinterpret_cast<char*>(b) < k.end) carved = true;
                    if (!carved) ::operator delete(b);
                }
            }
            // A piece whose blocks are all back goes back; one still in use stays.
            for (auto& [k, back] : mine) {
                k->owner = nullptr;
                if (back == static_cast<std::size_t>(k->end - k->begin) / size) {
                    unpoison(k->begin, k->end - k->begin);
                    ::operator delete(k->begin);
                    k->begin = k->end = nullptr;
                }
            }
        }
        std::erase_if(all, [](const Chunk& k) { return k.begin == nullptr; });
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

void* carve(int c) {
    char* p = lists.next[c];
    lists.next[c] = p + sizeOf(c);
    --lists.count[c];
    unpoison(p, sizeOf(c));
    return p;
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
    if (lists.next[c] != lists.last[c]) return carve(c);
    return ::operator new(sizeOf(c));
}

void release(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size > kLargest) return ::operator delete(p);  // never from a reserve's piece
    if (lists.closed) {
        if (!inChunk(p)) ::operator delete(p);
        return;
    }
    put(classOf(size), p);
}

void reserve(std::size_t size, std::size_t count) {
    if (size > kLargest || lists.closed) return;
    const int c = classOf(size);
    enlistJanitor();
    if (lists.count[c] >= count) return;
    // What is left of the last piece joins the list, so one piece is carved at a time.
    while (lists.next[c] != lists.last[c]) put(c, carve(c));
    if (lists.count[c] >= count) return;
    const std::size_t bytes = (count - lists.count[c]) * sizeOf(c);
    auto* piece = static_cast<char*>(::operator new(bytes));
    {
        const std::lock_guard lock(chunksMutex);
        chunks().push_back({piece, piece + bytes, c, &lists});
    }
    poison(piece, bytes);
    lists.next[c] = piece;
    lists.last[c] = piece + bytes;
    lists.count[c] = count;
}

std::size_t waiting(std::size_t size) { return size > kLargest ? 0 : lists.count[classOf(size)]; }

std::size_t blockSize(std::size_t size) { return size > kLargest ? size : sizeOf(classOf(size)); }

}  // namespace zo::pool
