#include "launcher/Player.h"

#include "platform/anim/Animator.h"
#include "platform/render/TextLabel.h"
#include "platform/render/TrajectoryPredictor.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace dr {

DR_COMPONENT(Player) {
    t.Field("HandParent", &Player::HandParent);
    t.Field("SkinParent", &Player::SkinParent);
    t.Field("SkinTexture", &Player::SkinTexture);
    t.Field("PlayerSkinRenderer", &Player::PlayerSkinRenderer);
    t.Field("PlayerAnimator", &Player::PlayerAnimator);
    t.Field("DiscCounttxt", &Player::DiscCounttxt);
    t.Field("launchPoint", &Player::launchPoint);
    t.Field("launchObject", &Player::launchObject);
    t.Field("DiscParentTrans", &Player::DiscParentTrans);
    t.Field("tp", &Player::tp);
    t.Field("force", &Player::force);
    t.Field("isSetup", &Player::isSetup);
    t.Method("RecieveDisc", &Player::RecieveDisc);
    t.Method("RecievingDisc", &Player::RecievingDisc);
    t.Method("RecievedDisc", &Player::RecievedDisc);
    t.Method("Setup", &Player::Setup);
}

void Player::Setup() {
    isSetup = true;
    if (TrajectoryPredictor* p = tp.Get()) {
        p->reuseLine = true;
        p->accuracy = 0.99f;
        p->lineWidth = 1;
        p->iterationLimit = 600;
    }
    if (GameObject* o = launchObject.Get()) o->SetActive(true);
}

void Player::LateUpdate() {
    if (!isSetup) return;
    TrajectoryPredictor* p = tp.Get();
    Transform* lp = launchPoint.Get();
    if (!p || !lp) return;
    p->Predict3D(lp->GetPosition(), lp->Forward() * force, TrajectoryPredictor::PhysicsGravity());
}

void Player::SteatchIn() {
    if (Animator* a = PlayerAnimator.Get()) a->SetTrigger("StreachIn");
}

void Player::SteatchInBlend(float val) {
    Animator* a = PlayerAnimator.Get();
    if (!a) return;
    const float old = a->GetFloat("Aim");
    a->SetFloat("Aim", old + (val - old) * 0.1f);
}

void Player::Fire() {
    if (Animator* a = PlayerAnimator.Get()) a->SetTrigger("Fire");
    if (GameObject* o = launchObject.Get()) o->SetActive(false);
}

void Player::RecieveDisc() {
    Animator* a = PlayerAnimator.Get();
    if (!a) return;
    a->CrossFade("Recieve", 0.1f);
    a->SetFloat("Recieve", 0);
}

void Player::RecievingDisc() {
    if (Animator* a = PlayerAnimator.Get()) a->SetFloat("Recieve", 1);
}

void Player::RecievedDisc() {
    if (Animator* a = PlayerAnimator.Get()) a->SetFloat("Recieve", 2);
}

} // namespace dr
