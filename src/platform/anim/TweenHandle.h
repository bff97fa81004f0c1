#pragma once
// A small generational handle to a tween held by the TweenManager. Copy it
// freely; once the tween is gone (completed and killed, killed, or died with
// its target) every method does nothing and IsActive() reads false.
#include "platform/anim/Ease.h"
#include "platform/anim/LoopType.h"

#include <cstdint>
#include <functional>

namespace dr {

class Object;
class Tween;

class TweenHandle {
  public:
    TweenHandle() = default;
    TweenHandle(uint32_t index, uint32_t generation) : m_index(index), m_generation(generation) {}

    TweenHandle& SetEase(Ease ease);
    TweenHandle& SetDelay(float seconds);
    /// loops: number of runs, -1 forever.
    TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
    TweenHandle& OnUpdate(std::function<void()> f);
    TweenHandle& OnComplete(std::function<void()> f);
    TweenHandle& SetRelative(bool relative = true);
    TweenHandle& SetUpdateUnscaled(bool unscaled = true);
    /// false: the tween stays (at its end state) after completing, for Restart.
    TweenHandle& SetAutoKill(bool autoKill);
    /// The tween also dies when this object or component is destroyed.
    TweenHandle& SetLink(const Object* link);

    /// complete = true jumps to the end state first and runs OnComplete.
    void Kill(bool complete = false);
    bool IsActive() const;
    void Pause();
    void Play();
    void Restart();
    bool IsPlaying() const;
    bool IsComplete() const;

    /// The tween, or null when the handle is stale.
    Tween* Get() const;
    explicit operator bool() const { return IsActive(); }
    bool operator==(const TweenHandle&) const = default;
    uint32_t Index() const { return m_index; }
    uint32_t Generation() const { return m_generation; }

  private:
    uint32_t m_index = 0;
    uint32_t m_generation = 0;
};

} // namespace dr
