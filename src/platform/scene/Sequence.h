#pragma once
// Sequences: routines that run across frames, written as C++20 coroutines.
//
//   Sequence GameManager::SwitchToNextPlayer() {
//       label->SetText("");
//       co_await Wait(0.2f);          // scaled seconds
//       ...
//   }
//   StartSequence(SwitchToNextPlayer());
//
// Starting runs the body at once up to its first wait. Waits: Wait (scaled
// seconds), WaitUnscaled, NextFrame, EndOfFrame, NextFixedStep and
// WaitSequence (until another sequence has ended). A sequence started on a
// component ends when the component is destroyed or its object deactivated, or
// when it is stopped through its handle; a detached one belongs to the scene.
// Resumption checks the owner first, so a body never runs after its owner is gone.
// Waiting allocates nothing beyond the coroutine frame itself.
#include "platform/core/Coroutine.h"
#include <cstdint>
#include <exception>

namespace dr {

struct SequenceHandle {
    uint32_t index = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return generation != 0; }
    bool operator==(const SequenceHandle&) const = default;
};

class Sequence {
  public:
    struct promise_type {
        uint32_t record = 0;
        std::exception_ptr error;
        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Sequence(Sequence&& other) noexcept : m_coroutine(other.m_coroutine) { other.m_coroutine = {}; }
    Sequence& operator=(Sequence&& other) noexcept;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence();

    /// Hands the coroutine over to the scheduler.
    std::coroutine_handle<promise_type> Release() {
        auto h = m_coroutine;
        m_coroutine = {};
        return h;
    }

  private:
    explicit Sequence(std::coroutine_handle<promise_type> h) : m_coroutine(h) {}
    std::coroutine_handle<promise_type> m_coroutine;
};

enum class WaitKind : uint8_t { None, Seconds, UnscaledSeconds, NextFrame, EndOfFrame, FixedStep, Sequence };

namespace detail {
void SuspendOn(uint32_t record, WaitKind kind, double amount, SequenceHandle other);

struct WaitAwaiter {
    WaitKind kind;
    double amount = 0;
    SequenceHandle other{};
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Sequence::promise_type> h) const {
        SuspendOn(h.promise().record, kind, amount, other);
    }
    void await_resume() const noexcept {}
};
} // namespace detail

/// Waits `seconds` of scaled game time; resumes no earlier than the next frame.
inline detail::WaitAwaiter Wait(float seconds) { return {WaitKind::Seconds, static_cast<double>(seconds)}; }
inline detail::WaitAwaiter WaitUnscaled(float seconds) {
    return {WaitKind::UnscaledSeconds, static_cast<double>(seconds)};
}
inline detail::WaitAwaiter NextFrame() { return {WaitKind::NextFrame}; }
inline detail::WaitAwaiter EndOfFrame() { return {WaitKind::EndOfFrame}; }
inline detail::WaitAwaiter NextFixedStep() { return {WaitKind::FixedStep}; }
/// Resumes once `other` has ended (at once on the next frame if it already has).
inline detail::WaitAwaiter WaitSequence(SequenceHandle other) { return {WaitKind::Sequence, 0, other}; }

} // namespace dr
