/*
 * Poses a figure from code by turning up to four transforms according to the Animator's layer 0.
 * Each Apply computes target angles with StatePose, blends in the outgoing state during a
 * cross-fade, adds the aim lean, eases the stored pose towards the result and writes it out
 * through Turn. StatePose has no memory of its own; what lasts between frames is the smoothed pose
 * and each pivot's rest rotation. Transforms that are not set are skipped, so a partial figure
 * works.
 */
#include "platform/anim/ProceduralPose.h"

#include "platform/anim/Animator.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace dr {

DR_COMPONENT(ProceduralPose) {
    t.Field("animator", &ProceduralPose::animator);
    t.Field("body", &ProceduralPose::body);
    t.Field("head", &ProceduralPose::head);
    t.Field("arm", &ProceduralPose::arm);
    t.Field("otherArm", &ProceduralPose::otherArm);
    t.Field("idleState", &ProceduralPose::idleState);
    t.Field("stretchState", &ProceduralPose::stretchState);
    t.Field("throwState", &ProceduralPose::throwState);
    t.Field("receiveState", &ProceduralPose::receiveState);
    t.Field("aimParameter", &ProceduralPose::aimParameter);
    t.Field("receiveParameter", &ProceduralPose::receiveParameter);
    t.Field("idleSway", &ProceduralPose::idleSway);
    t.Field("stretchLean", &ProceduralPose::stretchLean);
    t.Field("aimLean", &ProceduralPose::aimLean);
    t.Field("windUp", &ProceduralPose::windUp);
    t.Field("throwReach", &ProceduralPose::throwReach);
    t.Field("throwLean", &ProceduralPose::throwLean);
    t.Field("catchReach", &ProceduralPose::catchReach);
    t.Field("smoothing", &ProceduralPose::smoothing);
}

ProceduralPose::~ProceduralPose() = default;

namespace {

using Angles = ProceduralPose::Angles;

// Blends angle by angle without clamping t; the callers pass fractions from 0 to 1.
Angles Mix(const Angles& a, const Angles& b, float t) {
    const auto l = [t](float x, float y) { return x + (y - x) * t; };
    return {l(a.bodyPitch, b.bodyPitch),      l(a.bodyRoll, b.bodyRoll), l(a.headPitch, b.headPitch),
            l(a.armPitch, b.armPitch),        l(a.armRoll, b.armRoll),   l(a.otherArmPitch, b.otherArmPitch),
            l(a.otherArmRoll, b.otherArmRoll)};
}

float SmoothStep(float t) {
    t = math::Clamp01(t);
    return t * t * (3 - 2 * t);
}

} // namespace

// The rest rotation is read before the first write to a transform, and again only when the pivot
// is given a different one. Each pose is applied to that rest rather than to the current rotation,
// otherwise the angles would add up frame after frame.
void ProceduralPose::Turn(Pivot& pivot, Transform* transform, float pitch, float roll) {
    if (!transform) return;
    if (pivot.transform != transform) {
        pivot.transform = transform;
        pivot.rest = transform->GetLocalRotation();
    }
    transform->SetLocalRotation(pivot.rest * math::Euler(pitch, 0, roll));
}

Angles ProceduralPose::StatePose(const std::string& state, float normalizedTime, float receivePhase,
                                 double time) const {
    Angles a;
    // Wrapped while still a double: a large time narrowed to float would lose the small steps
    // between frames and make the sway stutter.
    const auto t = static_cast<float>(std::fmod(time, 1000.0));
    // Arms hang slightly away from the body in every pose.
    a.armRoll = 8;
    a.otherArmRoll = -8;
    if (state == stretchState) {
        a.bodyPitch = -stretchLean;
        a.headPitch = stretchLean * 0.4f;
        a.armPitch = windUp;
        a.otherArmPitch = -25;
    } else if (state == throwState) {
        // Swing through in the first 35 % of the run, follow through, then settle.
        const float n = math::Clamp01(normalizedTime);
        // Halfway through the swing, at n = 0.175, this is SmoothStep(0.5) = 0.5.
        const float swing = SmoothStep(n / 0.35f);
        // Stays 0 until n = 0.6 and reaches 1 at the end of the run. At n = 0.8 it is 0.5, which
        // leaves half of the throw angles; at n = 1 arms and body are back at pitch 0.
        const float settle = SmoothStep((n - 0.6f) / 0.4f);
        a.armPitch = math::LerpUnclamped(windUp, -throwReach, swing) * (1 - settle);
        a.bodyPitch = math::LerpUnclamped(-stretchLean, throwLean, swing) * (1 - settle);
        a.otherArmPitch = 20 * swing * (1 - settle);
    } else if (state == receiveState) {
        // 0 reach out, 1 catching (pulled in, leaning back), 2 caught.
        const float phase = math::Clamp(receivePhase, 0.0f, 2.0f);
        // Both pieces meet at 60 % of the reach, so the arms do not jump at phase 1: a catchReach
        // of 50 gives 50, 30 and 10 at phases 0, 1 and 2.
        const float reach = phase <= 1 ? math::Lerp(catchReach, catchReach * 0.6f, phase)
                                       : math::Lerp(catchReach * 0.6f, 10.0f, phase - 1);
        a.armPitch = -reach;
        a.otherArmPitch = -reach;
        a.armRoll = -12;
        a.otherArmRoll = 12;
        // Leans forward by 4 while reaching, back to -8 at the catch, then upright; the pieces
        // share the value -8 at phase 1.
        a.bodyPitch = phase <= 1 ? math::Lerp(4.0f, -8.0f, phase) : math::Lerp(-8.0f, 0.0f, phase - 1);
        a.headPitch = -6;
    } else {
        // Idle (and any state the pose does not know).
        a.bodyRoll = std::sin(t * 1.7f) * idleSway;
        // Pitch runs at twice the rate of the roll, so the body dips twice for each full sway from
        // side to side.
        a.bodyPitch = std::sin(t * 3.4f) * idleSway * 0.35f;
        a.headPitch = std::sin(t * 3.4f + 0.6f) * idleSway * 0.5f;
        a.armPitch = std::sin(t * 1.7f + 1.2f) * idleSway * 2;
        a.otherArmPitch = -a.armPitch;
    }
    return a;
}

void ProceduralPose::Apply(float deltaTime) {
    Angles target;
    const double now = Time::time;
    if (Animator* anim = animator.Get()) {
        // Asking first matters because reading an unknown parameter writes an error line, which
        // would repeat on every call. Controllers without the parameter stay at phase 0.
        const float phase = anim->HasParameter(receiveParameter) ? anim->GetFloat(receiveParameter) : 0;
        target = StatePose(anim->GetCurrentStateName(0), anim->GetNormalizedTime(0), phase, now);
        if (anim->IsInTransition(0)) {
            const std::string previous = anim->GetPreviousStateName(0);
            if (!previous.empty()) {
                // The outgoing state is held at its end; only the throw cares.
                const Angles from = StatePose(previous, 1.0f, phase, now);
                // Progress 0 gives the outgoing pose and 1 the new one, with a soft start and end
                // in between.
                target = Mix(from, target, SmoothStep(anim->GetCrossFadeProgress(0)));
            }
        }
        if (anim->HasParameter(aimParameter)) {
            const float aim = math::Clamp(anim->GetFloat(aimParameter), -1.0f, 1.0f);
            // Added after the cross-fade blend, so the lean applies in every state and is not
            // faded with it. An aim of 0.5 with an aimLean of 10 changes the roll by -5.
            target.bodyRoll -= aim * aimLean;
        }
    } else {
        target = StatePose(idleState, 0, 0, now);
    }
    // The first pose is taken over at once, since there is no earlier one to ease from; smoothing
    // of 0 or less does so every time.
    if (!m_hasPose || smoothing <= 0) {
        m_current = target;
        m_hasPose = true;
    } else {
        // The exponential makes the easing independent of the frame rate: with smoothing 10, one
        // step of 0.1 s covers 1 - e^-1, about 63 % of the gap, and two steps of 0.05 s cover the
        // same. A negative step counts as 0 and leaves the pose as it is.
        const float k = 1 - std::exp(-smoothing * std::max(deltaTime, 0.0f));
        m_current = Mix(m_current, target, k);
    }
    Turn(m_body, body.Get(), m_current.bodyPitch, m_current.bodyRoll);
    Turn(m_head, head.Get(), m_current.headPitch, 0);
    Turn(m_arm, arm.Get(), m_current.armPitch, m_current.armRoll);
    Turn(m_otherArm, otherArm.Get(), m_current.otherArmPitch, m_current.otherArmRoll);
}

void ProceduralPose::LateUpdate() { Apply(Time::deltaTime); }

} // namespace dr
