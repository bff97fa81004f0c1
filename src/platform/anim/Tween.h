#pragma once
// A tween: a fixed description (what to animate, to which value, how long,
// which easing, loops, callbacks) and the state of the current run (delay left,
// time in the loop, loop count, values captured at start-up).
//
// Start values are captured when the delay has passed (the tween's start-up),
// so a tween created now moves from wherever the target is when it begins.
// A tween on a transform dies, silently, with its target. Time left over at the
// end of a loop carries into the next loop; the end state is set exactly when
// the last loop finishes:
//   Restart     the end value
//   Yoyo        the end value after an odd number of runs, the start after an even one
//   Incremental start + change * loops
// Rotations to an absolute target take the shortest way; relative rotations turn
// by the full Euler amount given (a relative 360 about y is a whole turn).
//
// Tweens advance in the frame's step 6 (after waits and Invoke calls) on scaled
// time unless SetUpdateUnscaled; see TweenManager.
#include "platform/anim/Ease.h"
#include "platform/anim/LoopType.h"
#include "platform/anim/TweenHandle.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/core/Ref.h"
#include "platform/scene/Transform.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace dr {

class Transform;

enum class TweenKind { Move, LocalMove, Rotate, LocalRotate, Scale, LookAt, ShakeRotation, ShakePosition, Float, Int };

/// The fixed part of a tween.
struct TweenSettings {
    float duration = 0;
    Ease ease = kDefaultEase;
    float delay = 0;
    int loops = 1; // -1 forever
    LoopType loopType = LoopType::Restart;
    bool relative = false;
    bool unscaled = false;
    bool autoKill = true;
    std::function<void()> onUpdate;
    std::function<void()> onComplete;
};

class Tween {
  public:
    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& OnUpdate(std::function<void()> f);
    Tween& OnComplete(std::function<void()> f);
    Tween& SetRelative(bool relative = true);
    Tween& SetUpdateUnscaled(bool unscaled = true);
    Tween& SetAutoKill(bool autoKill);
    Tween& SetLink(const Object* link);

    void Kill(bool complete = false);
    bool IsActive() const { return !m_killed && !TargetLost(); }
    void Pause() { m_paused = true; }
    void Play() { m_paused = false; }
    /// Back to the start values captured at the first start-up, delay included.
    void Restart();
    bool IsPlaying() const { return IsActive() && !m_paused && !m_complete; }
    bool IsComplete() const { return m_complete; }

    TweenKind Kind() const { return m_kind; }
    const TweenSettings& Settings() const { return m_settings; }
    /// Null for value tweens and once the target is gone.
    Transform* Target() const { return m_target.Get(); }
    bool HasTarget() const { return m_hasTarget; }
    /// Completed runs (loops) so far.
    int CompletedLoops() const { return m_loop; }
    /// Seconds into the current loop (0 during the delay).
    float LoopTime() const { return m_loopTime; }

  private:
    friend class TweenManager;
    Tween() = default;

    /// Advances by dt; false when the tween is finished and should go.
    bool Advance(float dt);
    bool TargetLost() const;
    void StartUp();
    /// Sets the animated value for loop `loop` at linear fraction `t` of the loop.
    void Apply(int loop, float t);
    void ApplyEnd();
    void Finish(bool runCallback);
    int FinalLoopIndex() const;

    // Description
    TweenKind m_kind = TweenKind::Float;
    TweenSettings m_settings;
    Ref<Transform> m_target;
    bool m_hasTarget = false;
    Handle m_link;
    Vec3 m_endValue{0, 0, 0};
    float m_fromFloat = 0, m_toFloat = 0;
    std::function<void(float)> m_floatSetter;
    std::function<void(int)> m_intSetter;
    int m_vibrato = 10;
    float m_randomness = 90;
    bool m_fadeOut = true;
    uint64_t m_seed = 1;

    // Run state
    bool m_started = false;
    bool m_killed = false;
    bool m_paused = false;
    bool m_complete = false;
    float m_delayLeft = 0;
    float m_loopTime = 0;
    int m_loop = 0;
    Vec3 m_startVec{0, 0, 0};
    Vec3 m_changeVec{0, 0, 0};
    Vec3 m_endVec{0, 0, 0};
    Quat m_startRot{1, 0, 0, 0};
    Quat m_endRot{1, 0, 0, 0};
    std::vector<Vec3> m_shakePoints;
};

namespace tween {

TweenHandle DoMove(Transform* target, Vec3 worldTarget, float duration);
TweenHandle DoLocalMove(Transform* target, Vec3 localTarget, float duration);
/// Local Euler degrees; the shortest way (relative: the full amount).
TweenHandle DoLocalRotate(Transform* target, Vec3 eulerTarget, float duration);
TweenHandle DoRotate(Transform* target, Vec3 eulerTarget, float duration);
TweenHandle DoScale(Transform* target, Vec3 scale, float duration);
TweenHandle DoScale(Transform* target, float uniformScale, float duration);
/// Turns the forward axis towards a world point (all axes free).
TweenHandle DoLookAt(Transform* target, Vec3 worldPoint, float duration);
/// Shakes the local rotation by up to `strength` Euler degrees per axis, `vibrato`
/// shakes per second, `randomness` degrees of direction spread (0..180); with
/// fadeOut the shake dies down. Ends on the rotation it started from.
TweenHandle DoShakeRotation(Transform* target, float duration, Vec3 strength, int vibrato = 10, float randomness = 90,
                            bool fadeOut = true);
/// The same for the local position (strength in world units).
TweenHandle DoShakePosition(Transform* target, float duration, Vec3 strength, int vibrato = 10, float randomness = 90,
                            bool fadeOut = true);
TweenHandle DoFloat(float from, float to, float duration, std::function<void(float)> setter);
/// Rounds to the nearest integer between from and to.
TweenHandle DoInt(int from, int to, float duration, std::function<void(int)> setter);
/// Kills every tween on the transform; returns how many.
int KillTweensOf(Transform* target, bool complete = false);

} // namespace tween
} // namespace dr
