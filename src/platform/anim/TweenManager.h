#pragma once
// Holds and advances every tween. One per process (Get()); the frame loop calls
// Update in step 6 through the scene's afterUpdate hook (InstallInto). Tweens
// created during an Update join from the next one; tweens created earlier in the
// frame advance in the same frame. Clear() drops everything (tests, reloads).
#include "platform/anim/Tween.h"
#include "platform/anim/TweenHandle.h"
#include "platform/core/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dr {

class Scene;
class Transform;

class TweenManager {
  public:
    static TweenManager& Get();

    /// Scaled tweens advance by deltaTime, unscaled ones by Time::unscaledDeltaTime.
    void Update(float deltaTime);
    void Update(float deltaTime, float unscaledDeltaTime);
    /// Sets the scene's afterUpdate hook to Update(Time::deltaTime, Time::unscaledDeltaTime),
    /// after whatever hook was there.
    static void InstallInto(Scene& scene);

    Tween* Resolve(TweenHandle handle) const;
    int KillTweensOf(const Transform* target, bool complete = false);
    int KillAll(bool complete = false);
    /// Drops every tween without callbacks.
    void Clear();
    /// Tweens alive (killed ones not counted).
    int ActiveCount() const;
    std::vector<TweenHandle> TweensOf(const Transform* target) const;

    // Builders used by the dr::tween functions.
    TweenHandle StartTransformTween(TweenKind kind, Transform* target, Vec3 endValue, float duration);
    TweenHandle StartShake(TweenKind kind, Transform* target, float duration, Vec3 strength, int vibrato,
                           float randomness, bool fadeOut);
    TweenHandle StartFloat(float from, float to, float duration, std::function<void(float)> setter);
    TweenHandle StartInt(int from, int to, float duration, std::function<void(int)> setter);

  private:
    TweenManager() = default;
    TweenHandle Add(std::unique_ptr<Tween> tween);
    void Remove(uint32_t index);

    struct Slot {
        std::unique_ptr<Tween> tween;
        uint32_t generation = 1;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(1); // index 0 unused
    std::vector<uint32_t> m_free;
    std::vector<uint32_t> m_order; // live slots in creation order
    uint64_t m_shakeSeed = 0x9E3779B97F4A7C15ull;
    bool m_updating = false;
};

} // namespace dr
