/*
 * Runs a single tween from its delay to its last loop. Advance spends the frame's time on the
 * delay first, then captures the start values once through StartUp, counts off whole loops, and
 * hands the loop index and the fraction within it to Apply, which writes the value to the
 * transform or the setter. Callbacks run in the middle of this and may kill the tween or its
 * target, so the state is settled before they are called and checked again afterwards. The
 * functions in the tween namespace only choose a kind and pass the request to TweenManager.
 */
#include "platform/anim/Tween.h"

#include "platform/anim/TweenManager.h"
#include "platform/core/Log.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace dr {
namespace {

// Frame times summed in floats miss a whole duration by a rounding step or so;
// within this much a loop counts as done, so 60 frames of 1/60 s end a 1 s tween.
constexpr float kTimeSlack = 1e-5f;

// The SplitMix64 generator. All its state is in the caller's variable, so equal seeds give equal
// shakes.
uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// Keeps the top 24 bits, which a float holds exactly, so the result lies in 0..1 and never reaches
// 1.
float Unit(uint64_t& state) { return static_cast<float>(SplitMix(state) >> 40) / static_cast<float>(1ull << 24); }

} // namespace

Tween& Tween::SetEase(Ease ease) {
    m_settings.ease = ease;
    return *this;
}
Tween& Tween::SetDelay(float seconds) {
    m_settings.delay = std::max(0.0f, seconds);
    // Once the tween has started, a new delay only takes effect at the next Restart.
    if (!m_started) m_delayLeft = m_settings.delay;
    return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    // Any negative count means endless, and 0 is raised to 1 because a tween runs at least once.
    m_settings.loops = loops < 0 ? -1 : std::max(1, loops);
    m_settings.loopType = type;
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> f) {
    m_settings.onUpdate = std::move(f);
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> f) {
    m_settings.onComplete = std::move(f);
    return *this;
}
Tween& Tween::SetRelative(bool relative) {
    m_settings.relative = relative;
    return *this;
}
Tween& Tween::SetUpdateUnscaled(bool unscaled) {
    m_settings.unscaled = unscaled;
    return *this;
}
Tween& Tween::SetAutoKill(bool autoKill) {
    m_settings.autoKill = autoKill;
    return *this;
}
Tween& Tween::SetLink(const Object* link) {
    m_link = link ? link->GetHandle() : Handle{};
    return *this;
}

bool Tween::TargetLost() const {
    // m_hasTarget tells a value tween, which never had a transform, from one whose transform is
    // gone.
    if (m_hasTarget && !m_target) return true;
    if (m_link && !SlotTable::Resolve(m_link)) return true;
    return false;
}

void Tween::Kill(bool complete) {
    if (m_killed) return;
    if (complete && !m_complete && !TargetLost()) {
        // ApplyEnd needs the captured start values, so a tween killed during its delay is started
        // up first.
        if (!m_started) StartUp();
        ApplyEnd();
        m_complete = true;
        // Set before the callback, so a Kill made from inside it returns at once.
        m_killed = true;
        if (m_settings.onComplete) {
            auto f = m_settings.onComplete;
            f();
        }
    }
    m_killed = true;
}

// Keeps m_started set, so the start values are not captured again. The target jumps back to its
// start at once, even if a delay then has to run. A killed tween stays dead.
void Tween::Restart() {
    if (m_killed) return;
    m_loop = 0;
    m_loopTime = 0;
    m_delayLeft = m_settings.delay;
    m_complete = false;
    m_paused = false;
    if (m_started && !TargetLost()) Apply(0, 0);
}

void Tween::StartUp() {
    m_started = true;
    Transform* t = m_target.Get();
    const bool rel = m_settings.relative;
    switch (m_kind) {
    case TweenKind::Move:
    case TweenKind::LocalMove:
    case TweenKind::Scale: {
        m_startVec = m_kind == TweenKind::Move        ? t->GetPosition()
                     : m_kind == TweenKind::LocalMove ? t->GetLocalPosition()
                                                      : t->GetLocalScale();
        // Relative end values count from the captured start: from x = 2, a value of 3 ends at 5,
        // while an absolute 3 ends at 3 and gives a change of 1.
        Vec3 end = rel ? m_startVec + m_endValue : m_endValue;
        m_changeVec = end - m_startVec;
        m_endVec = end;
        break;
    }
    case TweenKind::Rotate:
    case TweenKind::LocalRotate:
        m_startRot = m_kind == TweenKind::Rotate ? t->GetRotation() : t->GetLocalRotation();
        m_startVec = math::EulerAngles(m_startRot);
        if (rel) {
            m_changeVec = m_endValue;
            m_endRot = math::Euler(m_startVec + m_endValue);
        } else {
            m_endRot = math::Euler(m_endValue);
            // A quaternion and its negation are the same rotation, but slerp between two with a
            // negative dot product would go the long way round.
            if (glm::dot(m_startRot, m_endRot) < 0) m_endRot = -m_endRot; // the shortest way
        }
        break;
    case TweenKind::LookAt: {
        m_startRot = t->GetRotation();
        Vec3 point = rel ? t->GetPosition() + m_endValue : m_endValue;
        Vec3 dir = point - t->GetPosition();
        // A point closer than about 0.00001 units gives no usable direction, so the rotation is
        // left as it is.
        m_endRot = math::SqrMagnitude(dir) < 1e-10f ? m_startRot : math::LookRotation(dir, t->Up());
        if (glm::dot(m_startRot, m_endRot) < 0) m_endRot = -m_endRot;
        break;
    }
    case TweenKind::ShakeRotation:
    case TweenKind::ShakePosition: {
        m_startRot = t->GetLocalRotation();
        m_startVec = m_kind == TweenKind::ShakePosition ? t->GetLocalPosition() : math::EulerAngles(m_startRot);
        // One segment per shake: vibrato 10 over 0.5 s gives 5. At least two are needed for there
        // to be a point between the two resting ends.
        int n = std::max(2, static_cast<int>(std::lround(static_cast<float>(m_vibrato) * m_settings.duration)));
        uint64_t rng = m_seed;
        float spread = math::Clamp(m_randomness, 0.0f, 180.0f) / 180.0f;
        m_shakePoints.assign(static_cast<size_t>(n) + 1, Vec3{0, 0, 0});
        // The first and last points stay zero, so the shake leaves from and returns to rest. With
        // n = 5 and fading on, the strength falls from 0.8 at i = 1 to 0.2 at i = 4.
        for (int i = 1; i < n; ++i) {
            float fade = m_fadeOut ? 1.0f - static_cast<float>(i) / static_cast<float>(n) : 1.0f;
            float sign = (i % 2) ? 1.0f : -1.0f;
            Vec3 p;
            for (int a = 0; a < 3; ++a) {
                float s = sign;
                // Randomness 90 gives spread 0.5: a quarter of the signs flip and sizes range from
                // 0.5 to 1. At 0 the points alternate strictly at full size.
                if (Unit(rng) < spread * 0.5f) s = -s;
                float mag = 1.0f - spread * Unit(rng);
                p[a] = m_endValue[a] * fade * s * mag;
            }
            m_shakePoints[static_cast<size_t>(i)] = p;
        }
        break;
    }
    case TweenKind::Float:
    case TweenKind::Int:
        // Overwrites the end value, which is sound only because StartUp runs once per tween.
        if (rel) m_toFloat = m_fromFloat + m_toFloat;
        break;
    }
}

void Tween::Apply(int loop, float t) {
    const LoopType type = m_settings.loopType;
    bool backwards = type == LoopType::Yoyo && (loop % 2) == 1;
    float e = EaseValue(m_settings.ease, backwards ? 1 - t : t);
    // The ends are pinned to exactly 0 and 1 whatever the ease returns there. On a yoyo's way back
    // they are swapped, so t = 1 gives the start.
    if (backwards ? t >= 1 : t <= 0) e = 0;
    if (backwards ? t <= 0 : t >= 1) e = 1;
    // Whole changes already made by earlier incremental loops: halfway through loop 2 with a
    // linear ease, the value is start + change * 2.5.
    float base = type == LoopType::Incremental ? static_cast<float>(loop) : 0.0f;
    Transform* tr = m_target.Get();
    switch (m_kind) {
    case TweenKind::Move:
    case TweenKind::LocalMove:
    case TweenKind::Scale: {
        // The stored end is used directly, since start + change can miss it by a rounding error.
        Vec3 v = base == 0 && e == 1   ? m_endVec
                 : base == 0 && e == 0 ? m_startVec
                                       : m_startVec + m_changeVec * (base + e);
        if (m_kind == TweenKind::Move)
            tr->SetPosition(v);
        else if (m_kind == TweenKind::LocalMove)
            tr->SetLocalPosition(v);
        else
            tr->SetLocalScale(v);
        break;
    }
    case TweenKind::Rotate:
    case TweenKind::LocalRotate:
    case TweenKind::LookAt: {
        Quat q;
        if (m_settings.relative && m_kind != TweenKind::LookAt) {
            // Works on Euler angles rather than quaternions, because a quaternion cannot tell a
            // turn of 360 degrees from no turn at all.
            q = base == 0 && e == 0 ? m_startRot : math::Euler(m_startVec + m_changeVec * (base + e));
        } else {
            Quat from = m_startRot, to = m_endRot;
            if (base > 0) {
                // Each incremental loop repeats the same world-side turn, so the one from start to
                // end is applied once for every loop done.
                Quat step = m_endRot * math::Inverse(m_startRot);
                for (int i = 0; i < loop; ++i) from = step * from;
                to = step * from;
            }
            q = e == 0 ? from : e == 1 ? to : glm::normalize(glm::slerp(from, to, e));
        }
        if (m_kind == TweenKind::LocalRotate)
            tr->SetLocalRotation(q);
        else
            tr->SetRotation(q);
        break;
    }
    case TweenKind::ShakeRotation:
    case TweenKind::ShakePosition: {
        Vec3 offset{0, 0, 0};
        // At the ends, or where an ease overshoots them, the offset stays zero and the target sits
        // at rest.
        if (e > 0 && e < 1 && m_shakePoints.size() > 1) {
            float f = e * static_cast<float>(m_shakePoints.size() - 1);
            // With 6 points and e = 0.5, f is 2.5, halfway between points 2 and 3. The limit keeps
            // i + 1 inside the list.
            size_t i = std::min(static_cast<size_t>(f), m_shakePoints.size() - 2);
            offset = math::LerpUnclamped(m_shakePoints[i], m_shakePoints[i + 1], f - static_cast<float>(i));
        }
        if (m_kind == TweenKind::ShakePosition)
            tr->SetLocalPosition(m_startVec + offset);
        else
            tr->SetLocalRotation(e <= 0 || e >= 1 ? m_startRot : math::Euler(m_startVec + offset));
        break;
    }
    case TweenKind::Float:
    case TweenKind::Int: {
        float change = m_toFloat - m_fromFloat;
        float v = base == 0 && e == 1   ? m_toFloat
                  : base == 0 && e == 0 ? m_fromFloat
                                        : m_fromFloat + change * (base + e);
        if (m_kind == TweenKind::Float) {
            if (m_floatSetter) m_floatSetter(v);
        } else if (m_intSetter) {
            m_intSetter(static_cast<int>(std::lround(v)));
        }
        break;
    }
    }
}

void Tween::ApplyEnd() { Apply(std::max(0, FinalLoopIndex()), 1); }

// An endless tween has no last loop, so its current one stands in. For a yoyo of 2 loops the index
// is 1, an odd loop, which ends on the start value.
int Tween::FinalLoopIndex() const { return m_settings.loops < 0 ? m_loop : m_settings.loops - 1; }

void Tween::Finish(bool runCallback) {
    m_complete = true;
    // Without auto-kill the finished tween stays alive but idle, ready for Restart.
    if (m_settings.autoKill) m_killed = true;
    if (runCallback && m_settings.onComplete) {
        auto f = m_settings.onComplete; // the callback may replace or kill this tween
        f();
    }
}

bool Tween::Advance(float dt) {
    if (m_killed) return false;
    if (TargetLost()) {
        m_killed = true;
        return false;
    }
    if (m_paused || m_complete) return true;
    float left = std::max(0.0f, dt);
    if (m_delayLeft > 0) {
        if (left < m_delayLeft - kTimeSlack) {
            m_delayLeft -= left;
            return true;
        }
        // Time beyond the delay goes into the first loop: with 0.1 s left and a frame of 0.25 s,
        // 0.15 s is played.
        left = std::max(0.0f, left - m_delayLeft);
        m_delayLeft = 0;
    }
    if (!m_started) StartUp();
    const float d = m_settings.duration;
    const int loops = m_settings.loops;
    // A duration within the time tolerance (or not a number) plays as an
    // instant one: a loop that short would never leave the catch-up below.
    if (!(d > kTimeSlack)) {
        // An endless instant tween sets its end value every frame, and its loop count stands
        // still.
        if (loops < 0) {
            Apply(m_loop, 1);
            if (m_settings.onUpdate) m_settings.onUpdate();
            return !m_killed;
        }
        m_loop = loops;
        ApplyEnd();
        if (m_settings.onUpdate) m_settings.onUpdate();
        Finish(true);
        return !m_killed;
    }
    m_loopTime += left;
    // Catches up on whole loops without applying them: 2.3 s into a 1 s tween of 3 loops leaves
    // loop 2 at 0.3 s. The value is then written, and onUpdate called, once per frame.
    while (m_loopTime >= d - kTimeSlack) {
        if (loops >= 0 && m_loop + 1 >= loops) {
            m_loopTime = d;
            ApplyEnd();
            m_loop = loops;
            if (m_settings.onUpdate) m_settings.onUpdate();
            // If onUpdate killed the tween or destroyed its target, onComplete must not run.
            if (m_killed || TargetLost()) return false;
            Finish(true);
            return !m_killed;
        }
        m_loopTime = std::max(0.0f, m_loopTime - d);
        // An endless loop counts on for ever; start again from the same parity
        // rather than overflow, so a yoyo keeps its direction.
        m_loop = m_loop < INT_MAX - 1 ? m_loop + 1 : (m_loop + 1) % 2;
    }
    Apply(m_loop, m_loopTime / d);
    if (m_settings.onUpdate) m_settings.onUpdate();
    return !m_killed;
}

namespace tween {

// Tween's constructor is private and open only to TweenManager, so each of these goes through it.
// The settings chained on the returned handle refine the tween.
TweenHandle DoMove(Transform* target, Vec3 worldTarget, float duration) {
    return TweenManager::Get().StartTransformTween(TweenKind::Move, target, worldTarget, duration);
}
TweenHandle DoLocalMove(Transform* target, Vec3 localTarget, float duration) {
    return TweenManager::Get().StartTransformTween(TweenKind::LocalMove, target, localTarget, duration);
}
TweenHandle DoLocalRotate(Transform* target, Vec3 eulerTarget, float duration) {
    return TweenManager::Get().StartTransformTween(TweenKind::LocalRotate, target, eulerTarget, duration);
}
TweenHandle DoRotate(Transform* target, Vec3 eulerTarget, float duration) {
    return TweenManager::Get().StartTransformTween(TweenKind::Rotate, target, eulerTarget, duration);
}
TweenHandle DoScale(Transform* target, Vec3 scale, float duration) {
    return TweenManager::Get().StartTransformTween(TweenKind::Scale, target, scale, duration);
}
TweenHandle DoScale(Transform* target, float uniformScale, float duration) {
    return DoScale(target, Vec3{uniformScale, uniformScale, uniformScale}, duration);
}
TweenHandle DoLookAt(Transform* target, Vec3 worldPoint, float duration) {
    return TweenManager::Get().StartTransformTween(TweenKind::LookAt, target, worldPoint, duration);
}
TweenHandle DoShakeRotation(Transform* target, float duration, Vec3 strength, int vibrato, float randomness,
                            bool fadeOut) {
    return TweenManager::Get().StartShake(TweenKind::ShakeRotation, target, duration, strength, vibrato, randomness,
                                          fadeOut);
}
TweenHandle DoShakePosition(Transform* target, float duration, Vec3 strength, int vibrato, float randomness,
                            bool fadeOut) {
    return TweenManager::Get().StartShake(TweenKind::ShakePosition, target, duration, strength, vibrato, randomness,
                                          fadeOut);
}
// No transform is involved whose loss could end this tween. Use SetLink when the setter touches an
// object that may be destroyed first.
TweenHandle DoFloat(float from, float to, float duration, std::function<void(float)> setter) {
    return TweenManager::Get().StartFloat(from, to, duration, std::move(setter));
}
TweenHandle DoInt(int from, int to, float duration, std::function<void(int)> setter) {
    return TweenManager::Get().StartInt(from, to, duration, std::move(setter));
}
int KillTweensOf(Transform* target, bool complete) { return TweenManager::Get().KillTweensOf(target, complete); }

} // namespace tween
} // namespace dr
