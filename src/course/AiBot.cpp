/*
 * Moves a bot from side to side until an object with the player tag touches it, then makes it jump
 * once towards that object. Start launches MoveObject for bots of type 1, and CRMove holds the
 * running lap so that CheckDirection can stop it. GOnTriggerEnter is a separate path that takes a
 * flying disc instead.
 */
#include "course/AiBot.h"

#include "course/CourseDiscs.h"
#include "match/TagHandler.h"
#include "platform/anim/Animator.h"
#include "platform/anim/Tween.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Transform.h"
#include "presentation/SoundManager.h"

namespace dr {

DR_COMPONENT(AiBot) {
    t.Field("pAnimator", &AiBot::pAnimator);
    t.Field("botTypeIndex", &AiBot::botTypeIndex);
    t.Field("rb", &AiBot::rb);
    t.Field("dirNum", &AiBot::dirNum);
    t.Field("isUsed", &AiBot::isUsed);
    t.Field("localMovementX", &AiBot::localMovementX);
    t.Field("localMovementXTime", &AiBot::localMovementXTime);
}

void AiBot::Start() {
    if (botTypeIndex == 1) CRMove = StartSequence(MoveObject());
}

Sequence AiBot::MoveObject() {
    const float x = localMovementX;
    const float t = localMovementXTime;
    struct Leg {
        float x;
        float seconds;
        float blend;
    };
    // The legs share one speed: with x = 4 and t = 1, a bot starting at 0 goes to -2 in 1 second,
    // to 2 in 2 seconds and back to 0 in 1.
    const Leg legs[] = {{-x / 2, t, 1}, {x / 2, 2 * t, -1}, {0, t, 1}};
    for (const Leg& leg : legs) {
        tween::DoLocalMove(GetTransform(), Vec3{leg.x, 0, 0}, leg.seconds).SetEase(Ease::Linear);
        if (Animator* animator = pAnimator.Get()) animator->SetFloat("Blend", leg.blend);
        co_await Wait(leg.seconds);
        co_await EndOfFrame();
    }
    // Starts the next lap and stores its handle, so CRMove refers to the lap that is running.
    CRMove = StartSequence(MoveObject());
}

void AiBot::OnTriggerEnter(Collider* other) {
    if (!other || isUsed || !other->GetGameObject()->CompareTag(TagHandler::PlayerTag)) return;
    isUsed = true;
    CheckDirection(other->GetTransform());
}

void AiBot::CheckDirection(Transform* target) {
    if (CRMove) {
        StopSequence(CRMove);
        CRMove = {};
    }
    if (!target) return;
    Transform* self = GetTransform();
    const Vec3 d = target->GetPosition() - self->GetPosition();
    dirNum = AngleDir(self->Forward(), d, self->Up());
    Animator* animator = pAnimator.Get();
    // A result of 0, with the target straight ahead or behind, takes the RJump branch.
    if (dirNum > 0) {
        Log::Error(" 0 - Left ");
        if (animator) animator->SetTrigger("LJump");
    } else {
        Log::Error(" 0 - Right ");
        if (animator) animator->SetTrigger("RJump");
    }
    // The impulse grows with the square of the distance: 2 units give 2, 4 units give 8.
    if (Rigidbody* body = rb.Get()) body->AddForce(d * math::Magnitude(d) * 0.5f, ForceMode::Impulse);
}

float AiBot::AngleDir(const Vec3& fwd, const Vec3& targetDir, const Vec3& up) {
    // For forward (0, 0, 1), up (0, 1, 0) and direction (2, 0, 0) the product is 2, so the result
    // is 1.
    const float s = glm::dot(glm::cross(fwd, targetDir), up);
    if (s > 0) return 1;
    if (s < 0) return -1;
    return 0;
}

void AiBot::GOnTriggerEnter(Collider* collision) {
    Log::Error("collision : " + GetGameObject()->GetName());
    if (!collision) return;
    GameObject* entering = collision->GetGameObject();
    if (!entering->CompareTag(TagHandler::PlayerTag)) return;
    FireBall* taken = course::TakeFlyingDisc(entering);
    if (SoundManager* sound = SoundManager::Instance.Get(); sound && taken) sound->Hit();
    // Runs even when no disc was taken; the sound and the report depend on `taken`.
    course::GameOverIfNoDiscLeft();
    if (taken) course::ReportDiscDestroyed(taken);
}

} // namespace dr
