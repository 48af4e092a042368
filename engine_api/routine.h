// Routines: work that runs over several frames, written as C++20 coroutines.
//
//     hl::Routine Grenade::fly() {
//         while (flying) { step(); co_await hl::next_frame(); }
//         co_await hl::wait_seconds(2.0f);   // scaled game time
//     }
//     ... start_routine(fly());
//
// A routine runs at once up to its first wait. It then resumes in the routine phase of a later frame:
// after `next_frame()` in the next frame (also while the time scale is 0), after `wait_seconds(s)`
// once s scaled seconds have passed (never while the time scale is 0; a wait of 0 seconds is the same
// as `next_frame()`). It ends when the component that started it, or its object, is removed, or when its
// object becomes inactive in the scene.
#pragma once

#include <coroutine>
#include <exception>

namespace hl {

class Routine {
public:
    struct promise_type {
        enum class Wait { None, Frame, Seconds };
        Wait wait = Wait::None;
        float seconds = 0;  // requested by the last wait_seconds

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = o.handle_;
            o.handle_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // For the engine: takes ownership of the coroutine.
    std::coroutine_handle<promise_type> release() {
        auto h = handle_;
        handle_ = {};
        return h;
    }

private:
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    std::coroutine_handle<promise_type> handle_;
};

struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept {
        h.promise().wait = Routine::promise_type::Wait::Frame;
    }
    void await_resume() const noexcept {}
};

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const noexcept {
        h.promise().wait =
            seconds > 0 ? Routine::promise_type::Wait::Seconds : Routine::promise_type::Wait::Frame;
        h.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};

inline WaitFrame next_frame() {
    return {};
}
inline WaitSeconds wait_seconds(float seconds) {
    return {seconds};
}

}  // namespace hl
