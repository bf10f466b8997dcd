// Pool.h - free lists of memory blocks by size, for what making an object
// takes: scene objects, components, their lifetime records and small lists,
// the physics records and Bullet's bodies and shapes.
//
// A block given back waits in its size's list for the next of that size, so
// once a run has seen its peak, making and destroying objects takes nothing
// from the heap. One pool per thread (a game runs on one thread); a block may
// be given back on another thread than it came from. Under AddressSanitizer a
// waiting block is poisoned, so a use after free is still reported until the
// block is taken again.
#pragma once

#include <cstddef>
#include <new>

namespace zo::pool {

// Blocks up to this size are pooled; larger ones come from the heap each time.
constexpr std::size_t kLargest = 64 * 1024;

// size bytes, aligned for any fundamental type (16 bytes).
void* allocate(std::size_t size);
// Gives back a block from allocate(size) (the same size).
void release(void* p, std::size_t size) noexcept;
// Makes `count` blocks of size bytes wait in their list, so the next `count`
// of that size take nothing from the heap (a scene load reserves its peak).
void reserve(std::size_t size, std::size_t count);
// Blocks of size bytes waiting in this thread's list.
std::size_t waiting(std::size_t size);
// The size of the block a request of size bytes takes (size itself when larger
// than kLargest): requests of one block size share one list.
std::size_t blockSize(std::size_t size);

// For standard containers whose storage should come from the pool.
template <class T>
struct Allocator {
    using value_type = T;
    static_assert(alignof(T) <= alignof(std::max_align_t), "the pool aligns to 16 bytes");
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(pool::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { pool::release(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const Allocator<U>&) const noexcept { return true; }
};

// Base of a class whose objects come from the pool. The size the derived
// class's deleting destructor passes picks the list.
struct Pooled {
    static void* operator new(std::size_t n) { return allocate(n); }
    static void operator delete(void* p, std::size_t n) noexcept { release(p, n); }
};

}  // namespace zo::pool
