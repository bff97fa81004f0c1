#include "app/autoplay/RunnerAutoPolicy.h"

#include "match/GameManager.h"
#include "match/GameStat.h"
#include "match/TagHandler.h"
#include "platform/anim/SplineFollower.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"
#include "presentation/UiManager.h"
#include "runner/PlayerMain.h"
#include "runner/PlayerMovementDragSpline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dr {

namespace {

constexpr double kPointerY = 0.35;
/// Drag units per screen width (the scene's drag events).
constexpr double kUnitsPerWidth = 100.0;
/// Keeps the held finger inside the screen: targets stay a little inside the band.
constexpr float kReach = 6.5f;
/// How far ahead along the path pick-ups are considered, and how close one may be.
constexpr float kLookAhead = 24.0f;
constexpr float kTooClose = 0.4f;

SplineFollower* Follower() {
    PlayerMain* runner = PlayerMain::Instance.Get();
    return runner ? runner->SF.Get() : nullptr;
}

/// World position of the path at `d`.
Vec3 PathAt(const SplineFollower& f, float d) {
    const Vec3 p = f.Path().PositionAt(d);
    const Transform* parent = f.GetTransform()->GetParent();
    return parent ? parent->TransformPoint(p) : p;
}

Vec3 PathTangent(const SplineFollower& f, float d) {
    const Vec3 t = f.Path().TangentAt(d);
    const Transform* parent = f.GetTransform()->GetParent();
    return parent ? parent->TransformDirection(t) : t;
}

/// Distance along the path of the path point nearest to `p` (xz plane), searched from `from`.
float Along(const SplineFollower& f, const Vec3& p, float from, float& aside) {
    float best = from;
    aside = 1e30f;
    const float end = std::min(f.Path().Length(), from + kLookAhead + 8.0f);
    for (float d = from; d <= end; d += 0.25f) {
        const Vec3 q = PathAt(f, d);
        const float e = std::hypot(q.x - p.x, q.z - p.z);
        if (e < aside) {
            aside = e;
            best = d;
        }
    }
    return best;
}

} // namespace

bool RunnerAutoPolicy::Fits() const {
    UiManager* ui = UiManager::Instance.Get();
    return ui && ui->currentStartButton == StartButton::SLIDE && PlayerMain::Instance.Get() && Follower() &&
           PlayerMovementDragSpline::Instance.Get();
}

void RunnerAutoPolicy::Reset() {
    m_phase = Phase::Idle;
    m_fx = m_zeroFx = 0.5;
    m_firing = false;
}

float RunnerAutoPolicy::SteeringTarget(bool avoid) {
    SplineFollower* f = Follower();
    PlayerMain* runner = PlayerMain::Instance.Get();
    Scene* scene = Scene::Current();
    if (!f || !runner || !scene) return 0.0f;
    // The sign of "right": the steering object's local +x, as the runner stands now.
    const Transform* steer = runner->GetTransform();
    const Vec3 rightNow = steer->GetParent() ? steer->GetParent()->TransformDirection(Vec3{1, 0, 0}) : Vec3{1, 0, 0};
    const Vec3 up{0, 1, 0};
    const Vec3 tNow = PathTangent(*f, f->distance);
    const float sign = glm::dot(glm::cross(tNow, up), rightNow) >= 0.0f ? 1.0f : -1.0f;

    float bestAlong = 1e30f, bestOffset = 0.0f;
    auto consider = [&](GameObject* o) {
        if (!o->IsActiveInHierarchy() || !o->CompareTag(TagHandler::ItemTag)) return;
        const Vec3 p = o->GetTransform()->GetPosition();
        float aside = 0.0f;
        const float at = Along(*f, p, f->distance, aside);
        if (at < f->distance + kTooClose || at > f->distance + kLookAhead) return;
        if (aside > PlayerMovementDragSpline::kBand + 1.5f) return;
        const Vec3 c = PathAt(*f, at);
        const Vec3 right = sign * glm::cross(PathTangent(*f, at), up);
        const float offset = glm::dot(p - c, glm::normalize(right));
        if (at < bestAlong) {
            bestAlong = at;
            bestOffset = offset;
        }
    };
    std::vector<Transform*> open;
    for (GameObject* root : scene->Roots())
        if (root->IsActiveInHierarchy()) open.push_back(root->GetTransform());
    while (!open.empty()) {
        Transform* t = open.back();
        open.pop_back();
        consider(t->GetGameObject());
        for (Transform* c : t->Children()) open.push_back(c);
    }
    if (avoid) return bestAlong < 1e29f ? (bestOffset >= 0.0f ? -kReach : kReach) : 0.0f;
    return std::clamp(bestOffset, -kReach, kReach);
}

void RunnerAutoPolicy::Step(double now, AutoInput& input) {
    (void)now;
    GameManager* gm = GameManager::Instance.Get();
    PlayerMovementDragSpline* steer = PlayerMovementDragSpline::Instance.Get();
    if (!gm || !steer) return;
    const GameStat state = gm->currentGameState;

    if (state == GameStat::START) {
        // Put the finger down right of the middle and slide it to the middle:
        // a drag long enough to start, which does not steer (play has not begun).
        if (m_phase == Phase::Idle) {
            m_fx = 0.52;
            input.Down(m_fx, kPointerY);
            m_phase = Phase::Sliding;
        } else if (m_phase == Phase::Sliding) {
            m_fx = m_zeroFx = 0.5;
            input.Move(m_fx, kPointerY);
            m_phase = Phase::Running;
            moments.push_back("slide");
        }
        return;
    }
    if (state != GameStat::PLAYING || m_phase != Phase::Running) return;

    PlayerMain* runner = PlayerMain::Instance.Get();
    if (runner && runner->playerState == playerState::Fire && !m_firing) {
        m_firing = true;
        moments.push_back("fire");
    }
    if (runner && runner->playerState == playerState::Move) m_firing = false;

    // Where the held finger must be for the steering target to reach the pick-up.
    const double perUnit = steer->currentSensitivity > 0 ? steer->currentSensitivity : 1.0;
    const double target = SteeringTarget(pickWorst);
    const double fx = std::clamp(m_zeroFx + target / (perUnit * kUnitsPerWidth), 0.01, 0.99);
    // A move shorter than the steering threshold would be dropped: keep the finger still.
    if (std::fabs(fx - m_fx) * kUnitsPerWidth < 0.3) return;
    m_fx = fx;
    input.Move(m_fx, kPointerY);
}

} // namespace dr
