// Ref.h - lifetime-checked handles to scene objects and components.
//
// Every SceneObject and Component carries a small shared "life" record. A
// Ref<T> holds the pointer and that record, so it reads as empty once its
// target is destroyed instead of dangling. Single-threaded by design: all game
// code runs on the main thread, so the count is a plain integer. Objects and
// their records come from the pool (Pool.h): making one takes no heap.
#pragma once

#include "platform/Pool.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace zo {

struct Life : pool::Pooled {
    bool alive = true;
    std::uint32_t refs = 0;
};

// Base of everything a Ref can point to.
class Object : public pool::Pooled {
public:
    Object() : life_(new Life) {}
    virtual ~Object() {
        life_->alive = false;
        if (life_->refs == 0) delete life_;
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Life* life() const { return life_; }

private:
    Life* life_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { reset(target); }
    Ref(const Ref& o) { acquire(o.ptr_, o.life_); }
    Ref(Ref&& o) noexcept : ptr_(o.ptr_), life_(o.life_) { o.ptr_ = nullptr; o.life_ = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) { acquire(o.rawUnchecked(), o.lifeRecord()); }
    ~Ref() { release(); }

    Ref& operator=(const Ref& o) {
        if (this != &o) { Ref tmp(o); swap(tmp); }
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) { release(); ptr_ = o.ptr_; life_ = o.life_; o.ptr_ = nullptr; o.life_ = nullptr; }
        return *this;
    }
    Ref& operator=(T* target) { reset(target); return *this; }

    void reset(T* target = nullptr) {
        release();
        if (target) acquire(target, static_cast<const Object*>(target)->life());
    }
    void swap(Ref& o) noexcept { std::swap(ptr_, o.ptr_); std::swap(life_, o.life_); }

    // The target, or nullptr once it has been destroyed.
    T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    // True when this handle was set once and its target is gone.
    bool expired() const { return life_ && !life_->alive; }

    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

    // For conversions between Ref types only.
    T* rawUnchecked() const { return ptr_; }
    Life* lifeRecord() const { return life_; }

private:
    void acquire(T* p, Life* l) {
        ptr_ = p;
        life_ = l;
        if (life_) ++life_->refs;
    }
    void release() {
        if (life_ && --life_->refs == 0 && !life_->alive) delete life_;
        ptr_ = nullptr;
        life_ = nullptr;
    }

    T* ptr_ = nullptr;
    Life* life_ = nullptr;
};

// Entry i of a scene array, or nullptr when the scene left it short or empty.
template <class T>
T* at(const std::vector<Ref<T>>& list, std::size_t i) {
    return i < list.size() ? list[i].get() : nullptr;
}

}  // namespace zo
