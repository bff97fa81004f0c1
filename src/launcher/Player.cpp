/*
 * Plays one character's animations, holds its disc-count label above the discs it carries, and
 * draws a predicted throw path. The label is refreshed in LateUpdate whether or not the character
 * is set up. The path is predicted only while isSetup is true: Setup raises that flag and Fire
 * drops it. An empty reference skips the step that needs it, so a partly wired character still
 * runs.
 */
#include "launcher/Player.h"

#include "launcher/FireBall.h"
#include "platform/anim/Animator.h"
#include "platform/render/TextLabel.h"
#include "platform/render/TrajectoryPredictor.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

#include <algorithm>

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
    t.Field("labelClearance", &Player::labelClearance);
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

// With a rest height of 2 and a clearance of 0.5, a pile top of 3 gives 3.5, while a top of 1
// leaves the label at 2.
float Player::LabelHeight(float ownHeight, float pileTop, float clearance) {
    return std::max(ownHeight, pileTop + clearance);
}

void Player::RideLabelAbovePile() {
    TextLabel* label = DiscCounttxt.Get();
    if (!label) return;
    Transform* lt = label->GetTransform();
    // The rest height is read once, before the first write below. Read later, it would include an
    // earlier lift and the label could not sink back.
    if (!m_labelHeightKnown) {
        m_labelHeight = lt->GetLocalPosition().y;
        m_labelHeightKnown = true;
    }
    // The pile: every disc or coin carried under this character (the starting
    // pile, the received pile under the disc holder, the coin stack, the hand).
    Transform* self = GetTransform();
    const bool found = m_pileKnown && self->HierarchyRevision() == m_pileRevision;
    if (!found) {
        m_pile.clear();
        for (FireBall* b : GetGameObject()->GetComponentsInChildren<FireBall>()) m_pile.emplace_back(b->GetTransform());
        m_pileRevision = self->HierarchyRevision();
        m_pileKnown = true;
    }
    // Versions come from one growing clock: the newest one grows exactly when
    // something among them moved.
    uint64_t newest = self->Version();
    for (const Ref<Transform>& t : m_pile)
        if (const Transform* d = t.Get()) newest = std::max(newest, d->Version());
    // A rebuilt pile must skip this exit: removing a disc can leave the newest version unchanged
    // although the top is now lower.
    if (found && newest == m_pileVersion) return;
    m_pileVersion = newest;
    const float baseY = self->GetPosition().y;
    // Heights count from the character's own origin; -1 remains when no disc is carried or all lie
    // lower still.
    float top = -1;
    for (const Ref<Transform>& t : m_pile)
        if (const Transform* d = t.Get()) top = std::max(top, d->GetPosition().y - baseY);
    Vec3 p = lt->GetLocalPosition();
    p.y = LabelHeight(m_labelHeight, top, labelClearance);
    lt->SetLocalPosition(p);
}

void Player::LateUpdate() {
    RideLabelAbovePile();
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
    // Each call closes a tenth of the gap, so from 0 towards 1 Aim goes 0.1, 0.19, 0.271. The pace
    // follows the number of calls, not elapsed time.
    const float old = a->GetFloat("Aim");
    a->SetFloat("Aim", old + (val - old) * 0.1f);
}

void Player::Fire() {
    if (Animator* a = PlayerAnimator.Get()) a->SetTrigger("Fire");
    if (GameObject* o = launchObject.Get()) o->SetActive(false);
    // The coins are on their way: the predicted path has said what it had to
    // and would only lie over the machine and the result screen from now on.
    if (isSetup) {
        // Without clearing the flag, the next LateUpdate would predict the path again after
        // HideLine.
        isSetup = false;
        if (TrajectoryPredictor* p = tp.Get()) p->HideLine();
    }
}

void Player::RecieveDisc() {
    Animator* a = PlayerAnimator.Get();
    if (!a) return;
    a->CrossFade("Recieve", 0.1f);
    // The float marks the stage of the catch: 0 here, 1 in RecievingDisc, 2 in RecievedDisc.
    // Resetting it clears the 2 left by an earlier catch.
    a->SetFloat("Recieve", 0);
}

void Player::RecievingDisc() {
    if (Animator* a = PlayerAnimator.Get()) a->SetFloat("Recieve", 1);
}

void Player::RecievedDisc() {
    if (Animator* a = PlayerAnimator.Get()) a->SetFloat("Recieve", 2);
}

} // namespace dr
