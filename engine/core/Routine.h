#pragma once
// Timed routines as C++ coroutines:
//   vm::Routine FadeDelay() { co_await vm::WaitRealSeconds(0.5f); StartFadingFromBlack(); }
// started with Component::StartRoutine(FadeDelay()). A routine runs at once until its first wait,
// and dies with its component.
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace vm {

enum class WaitKind { None, NextFrame, GameSeconds, RealSeconds, EndOfFrame, Until };

class Routine {
public:
    struct promise_type {
        WaitKind kind = WaitKind::None;
        double until = 0; // absolute game or real time at which the wait ends
        std::function<bool()> predicate;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    Handle Release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

namespace detail {
double GameTimeNow();
double RealTimeNow();
struct WaitAwaiter {
    WaitKind kind;
    double seconds;
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        auto& p = h.promise();
        p.kind = kind;
        p.predicate = std::move(predicate);
        if (kind == WaitKind::GameSeconds) p.until = GameTimeNow() + seconds;
        else if (kind == WaitKind::RealSeconds) p.until = RealTimeNow() + seconds;
    }
    void await_resume() const noexcept {}
};
} // namespace detail

// Waits n seconds of game time (stops while the time scale is 0).
inline detail::WaitAwaiter WaitSeconds(float s) { return {WaitKind::GameSeconds, s, {}}; }
// Waits n seconds of real time (runs through pause and slow motion).
inline detail::WaitAwaiter WaitRealSeconds(float s) { return {WaitKind::RealSeconds, s, {}}; }
inline detail::WaitAwaiter NextFrame() { return {WaitKind::NextFrame, 0, {}}; }
inline detail::WaitAwaiter WaitEndOfFrame() { return {WaitKind::EndOfFrame, 0, {}}; }
inline detail::WaitAwaiter WaitUntil(std::function<bool()> pred) { return {WaitKind::Until, 0, std::move(pred)}; }

} // namespace vm
