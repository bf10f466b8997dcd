// Routine.h - waiting routines: C++20 coroutines that the world resumes.
//
//   Routine Blink() { while (true) { flip(); co_await waitSeconds(0.5f); } }
//   ... startRoutine(Blink());
//
// A routine runs at once until its first wait, then resumes at step 5 of a
// later frame. It belongs to the component that started it and dies with it.
#pragma once

#include <coroutine>
#include <exception>

namespace zo {

class Routine {
public:
    struct promise_type {
        float secondsLeft = 0.0f;  // resume once this reaches 0 or less
        bool frameWait = false;    // resume at the next frame, whatever the time

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }  // game logic never throws
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { destroy(); h_ = o.h_; o.h_ = {}; }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { destroy(); }

    bool done() const { return !h_ || h_.done(); }
    promise_type& promise() { return h_.promise(); }

    // Runs the routine to its next wait. No effect once done.
    void resume() {
        if (!done()) {
            h_.promise().frameWait = false;
            h_.promise().secondsLeft = 0.0f;
            h_.resume();
        }
    }

private:
    void destroy() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

// co_await waitSeconds(t): resume after t seconds of frame time.
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().secondsLeft = seconds; }
    void await_resume() const noexcept {}
};
inline WaitSeconds waitSeconds(float seconds) { return {seconds}; }

// co_await nextFrame(): resume in the next frame.
struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().frameWait = true; }
    void await_resume() const noexcept {}
};
inline WaitFrame nextFrame() { return {}; }

}  // namespace zo
