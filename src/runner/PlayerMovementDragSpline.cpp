/*
 * Turns drags into sideways movement of the runner. PlayerMoveInput adds each drag, scaled by
 * currentSensitivity, to targetvector; Update then eases movementVectorInput towards that target
 * and writes its x, held to the band, as this object's local x. With isRotationOn set, the same
 * frame also turns the turn body towards the mouse drag. Drags and frames both count only while
 * the game is PLAYING, so the target stands still otherwise. DoRoundRotate works apart from this,
 * as a sequence that plays a spin and then straightens the turn body.
 */
#include "runner/PlayerMovementDragSpline.h"

#include "match/GameManager.h"
#include "platform/anim/TweenAnimation.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace dr {

DR_COMPONENT(PlayerMovementDragSpline) {
    t.Field("movementVectorInput", &PlayerMovementDragSpline::movementVectorInput);
    t.Field("MovementLerpSpeed", &PlayerMovementDragSpline::MovementLerpSpeed);
    t.Field("targetvector", &PlayerMovementDragSpline::targetvector);
    t.Field("currentSensitivity", &PlayerMovementDragSpline::currentSensitivity);
    t.Field("isRotationOn", &PlayerMovementDragSpline::isRotationOn);
    t.Field("dragSestivity", &PlayerMovementDragSpline::dragSestivity);
    t.Field("PlayerWalkBody", &PlayerMovementDragSpline::PlayerWalkBody);
    t.Field("PlayerTurnBody", &PlayerMovementDragSpline::PlayerTurnBody);
    t.Field("PlayerRotateanimation", &PlayerMovementDragSpline::PlayerRotateanimation);
    t.Field("RotateSensitivity", &PlayerMovementDragSpline::RotateSensitivity);
    t.Field("zDistance", &PlayerMovementDragSpline::zDistance);
    t.Field("sensitivity", &PlayerMovementDragSpline::sensitivity);
    t.Field("PlayermovementSpeed", &PlayerMovementDragSpline::PlayermovementSpeed);
    t.Field("editorDragSpeed", &PlayerMovementDragSpline::editorDragSpeed);
    t.Field("editorLerpSpeed", &PlayerMovementDragSpline::editorLerpSpeed);
    t.DragMethod("PlayerMoveInput", &PlayerMovementDragSpline::PlayerMoveInput);
    t.Method("DoRoundRotate", &PlayerMovementDragSpline::DoRoundRotate);
}

namespace {

// Without a GameManager the answer is false, so nothing steers.
bool Playing() {
    GameManager* gm = GameManager::Instance.Get();
    return gm && gm->currentGameState == GameStat::PLAYING;
}

float Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

} // namespace

void PlayerMovementDragSpline::Awake() {
    if (!Instance) Instance = this;
}

void PlayerMovementDragSpline::Update() {
    if (!Playing()) return;
    DoMovement();
    if (isRotationOn) DoRotateTowardsMovement();
}

void PlayerMovementDragSpline::PlayerMoveInput(Vec2 magnitude) {
    // Written as a negated >= so that a NaN length is dropped too, since it fails every
    // comparison.
    if (!Playing() || !(Length(magnitude) >= 0.2f)) return;
    // The target runs on beyond the band, but stays a number: far past any drag
    // back a player makes, and never infinite, so the smoothing never meets inf - inf.
    auto add = [](float to, float by) {
        const float v = to + by;
        // An infinite sum becomes the bound of its sign: a target of 5 plus infinity gives 1e6.
        return std::isfinite(v) ? std::clamp(v, -kTargetBound, kTargetBound) : (v > 0 ? kTargetBound : -kTargetBound);
    };
    const float dx = magnitude.x * currentSensitivity, dy = magnitude.y * currentSensitivity;
    // Infinity times a sensitivity of 0 is NaN, which the bound above could not hold.
    if (std::isnan(dx) || std::isnan(dy)) return;
    targetvector = Vec3{add(targetvector.x, dx), add(targetvector.y, dy), targetvector.z};
}

void PlayerMovementDragSpline::DoMovement() {
    // At speed 10 a frame of 1/60 s closes a sixth of the gap; from 0.1 s on k stays 1, so a long
    // frame lands on the target and does not overshoot.
    const float k = std::clamp(MovementLerpSpeed * Time::deltaTime, 0.0f, 1.0f);
    movementVectorInput = movementVectorInput + (targetvector - movementVectorInput) * k;
    Transform* t = GetTransform();
    const Vec3 p = t->GetLocalPosition();
    // Only the written x is clamped: at a smoothed x of 9 the object stands at 7, and it moves
    // again only once that value falls below 7.
    t->SetLocalPosition(Vec3{std::clamp(movementVectorInput.x, -kBand, kBand), p.y, p.z});
}

void PlayerMovementDragSpline::DoRotateTowardsMovement() {
    Transform* walk = PlayerWalkBody.Get();
    Transform* turn = PlayerTurnBody.Get();
    if (!walk || !turn) return;
    Transform* self = GetTransform();
    float a = Input::GetAxisRaw("Mouse X");
    Vec3 target;
    if (Input::GetMouseButton(0)) {
        a = a * dragSestivity * 0.5f;
        Log::Info("Mouse drag:" + math::ToLogString(Vec3{a, 0, 0}));
        target = self->TransformPoint(walk->GetLocalPosition() + Vec3{a, 0, zDistance});
        Log::Info(math::ToLogString(target));
    } else {
        // With the button up the aim is straight ahead, so the turn body eases back.
        target = self->TransformPoint(walk->GetLocalPosition() + Vec3{0, 0, zDistance});
    }
    const Vec3 w = walk->GetPosition();
    // Height is dropped, so the body turns about the up axis and does not tilt.
    const Vec3 look{target.x - w.x, 0, target.z - w.z};
    if (math::SqrMagnitude(look) < 1e-12f) return;
    const Quat goal = math::LookRotation(look, math::kUp);
    const float k = std::clamp(RotateSensitivity * Time::deltaTime, 0.0f, 1.0f);
    turn->SetRotation(math::Slerp(turn->GetRotation(), goal, k));
}

void PlayerMovementDragSpline::DoRoundRotate() {
    // A sequence still waiting from an earlier call would straighten the body in the middle of the
    // new spin.
    if (CRDoRoundRotate) StopSequence(CRDoRoundRotate);
    CRDoRoundRotate = StartSequence(IEDoRoundRotate());
}

Sequence PlayerMovementDragSpline::IEDoRoundRotate() {
    TweenAnimation* spin = PlayerRotateanimation.Get();
    float duration = 0;
    if (spin) {
        spin->DORestart();
        duration = spin->duration;
    }
    // Without a spin animation the wait is 0 and only the straightening remains.
    co_await Wait(duration);
    if (Transform* turn = PlayerTurnBody.Get()) turn->SetLocalRotation(math::kIdentity);
}

} // namespace dr
