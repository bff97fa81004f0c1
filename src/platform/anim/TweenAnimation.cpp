/*
 * Lets a component's serialised fields describe one tween on its own transform. CreateTween turns
 * the fields into a running tween, either from Start when autoPlay is set or on the first DOPlay
 * or DORestart, and the handle kept in m_tween serves all later calls. Changed fields take effect
 * only when a tween is next created.
 */
#include "platform/anim/TweenAnimation.h"

#include "platform/anim/Tween.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Transform.h"

namespace dr {

DR_COMPONENT(TweenAnimation) {
    t.Field("animationType", &TweenAnimation::animationType);
    t.Field("endValueV3", &TweenAnimation::endValueV3);
    t.Field("duration", &TweenAnimation::duration);
    t.Field("delay", &TweenAnimation::delay);
    t.Field("easeType", &TweenAnimation::easeType);
    t.Field("loops", &TweenAnimation::loops);
    t.Field("loopType", &TweenAnimation::loopType);
    t.Field("isRelative", &TweenAnimation::isRelative);
    t.Field("autoPlay", &TweenAnimation::autoPlay);
    t.Field("autoKill", &TweenAnimation::autoKill);
    t.Method("DORestart", &TweenAnimation::DORestart);
    t.Method("DOKill", &TweenAnimation::DOKill);
    t.Method("DOPlay", &TweenAnimation::DOPlay);
    t.Method("DOPause", &TweenAnimation::DOPause);
}

void TweenAnimation::CreateTween() {
    // Drops the earlier tween so that two never drive the transform together.
    m_tween.Kill();
    Transform* tr = GetTransform();
    switch (animationType) {
    case TweenAnimationType::LocalRotate:
        m_tween = tween::DoLocalRotate(tr, endValueV3, duration);
        break;
    case TweenAnimationType::Rotate:
        m_tween = tween::DoRotate(tr, endValueV3, duration);
        break;
    case TweenAnimationType::LocalMove:
        m_tween = tween::DoLocalMove(tr, endValueV3, duration);
        break;
    case TweenAnimationType::Move:
        m_tween = tween::DoMove(tr, endValueV3, duration);
        break;
    case TweenAnimationType::Scale:
        m_tween = tween::DoScale(tr, endValueV3, duration);
        break;
    }
    // Linked to this component, so removing it ends the tween even while the transform lives on.
    m_tween.SetEase(easeType)
        .SetDelay(delay)
        .SetLoops(loops, loopType)
        .SetRelative(isRelative)
        .SetAutoKill(autoKill)
        .SetLink(this);
}

void TweenAnimation::Start() {
    if (autoPlay && !m_tween.Get()) CreateTween();
}

void TweenAnimation::DORestart() {
    // An existing tween rewinds to the start values it first captured, whereas a new one starts
    // from wherever the object is by then.
    if (m_tween.Get())
        m_tween.Restart();
    else
        CreateTween();
}

void TweenAnimation::DOKill() { m_tween.Kill(); }

void TweenAnimation::DOPlay() {
    if (m_tween.Get())
        m_tween.Play();
    else
        CreateTween();
}

void TweenAnimation::DOPause() { m_tween.Pause(); }

// Killed without completing, so the object stays where the tween left it.
void TweenAnimation::OnDestroy() { m_tween.Kill(); }

} // namespace dr
