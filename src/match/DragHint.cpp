/*
 * Loops a press-pull-release hand on screen until the first throw. Start stores the hand's resting
 * position. Update then decides each frame whether the hint is wanted, advances a clock and has
 * PoseAt turn its phase into offset, scale and opacity, which go to the screen rectangle, the
 * transform and the image.
 */
#include "match/DragHint.h"

#include "launcher/HammerController.h"
#include "match/GameManager.h"
#include "match/LevelManager.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/ScreenImage.h"
#include "platform/ui/ScreenRect.h"

#include <algorithm>

namespace dr {

DR_COMPONENT(DragHint) {
    t.Field("LastLevel", &DragHint::LastLevel);
    t.Field("Period", &DragHint::Period);
    t.Field("PullDistance", &DragHint::PullDistance);
}

namespace {

// Eases in and out with zero slope at both ends: 0.25 gives 0.156, 0.5 gives 0.5.
float Smooth(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

} // namespace

DragHint::Pose DragHint::PoseAt(float phase, float pullDistance) {
    // 0-0.15 the hand comes down onto the press point, 0.15-0.25 it presses,
    // 0.25-0.7 it pulls back, 0.7-0.85 it lets go and fades, then rests unseen.
    if (phase < 0.15f) return {{0, 40 * (1 - Smooth(phase / 0.15f))}, 1.0f, Smooth(phase / 0.15f)};
    if (phase < 0.25f) return {{0, 0}, 1.0f - 0.15f * Smooth((phase - 0.15f) / 0.1f), 1};
    if (phase < 0.7f) return {{0, -pullDistance * Smooth((phase - 0.25f) / 0.45f)}, 0.85f, 1};
    // The hand drifts up 30 while fading, so the jump back to -pullDistance in the resting pose
    // happens at opacity 0.
    if (phase < 0.85f) {
        const float k = Smooth((phase - 0.7f) / 0.15f);
        return {{0, -pullDistance + 30 * k}, 0.85f + 0.15f * k, 1 - k};
    }
    return {{0, -pullDistance}, 1, 0};
}

void DragHint::Start() {
    if (const ScreenRect* rect = GetGameObject()->GetComponent<ScreenRect>()) m_pressPoint = rect->anchoredPosition;
    Show(false);
}

void DragHint::Show(bool on) {
    m_showing = on;
    // Showing needs no opacity here, because Update writes the pose's alpha in the same frame.
    if (ScreenImage* image = GetGameObject()->GetComponent<ScreenImage>())
        if (!on) image->color.a = 0;
}

void DragHint::Update() {
    const GameManager* gm = GameManager::Instance.Get();
    const HammerController* launcher = HammerController::Instance.Get();
    const LevelManager* levels = LevelManager::Instance.Get();
    if (!gm || !launcher || !levels) return;
    // Latched before the state test: once a throw is seen, the hint stays off for this component's
    // life.
    if (launcher->isBallFired) m_thrown = true;
    const bool wanted = !m_thrown && gm->currentGameState == GameStat::PLAYING && !launcher->isTouch &&
                        levels->CurrentLevelIndex() <= LastLevel;
    if (!wanted) {
        if (m_showing) Show(false);
        // The next showing starts again at phase 0.
        m_clock = 0;
        return;
    }
    m_showing = true;
    m_clock += Time::unscaledDeltaTime;
    const float period = Period > 0 ? Period : 1.0f;
    const Pose pose = PoseAt(std::fmod(m_clock, period) / period, PullDistance);
    if (ScreenRect* rect = GetGameObject()->GetComponent<ScreenRect>()) rect->anchoredPosition = m_pressPoint + pose.offset;
    GetTransform()->SetLocalScale(Vec3{pose.scale, pose.scale, 1});
    if (ScreenImage* image = GetGameObject()->GetComponent<ScreenImage>()) image->color.a = pose.alpha;
}

} // namespace dr
