/*
 * Each late update picks one live virtual camera and copies its view onto this object's transform
 * and Camera. Apply asks ChooseLive for the target; when it differs from the last one, the current
 * view is stored as the start of a blend, and later calls advance the clock and mix from that
 * fixed start towards the target's present view. The target may therefore keep moving during a
 * blend. When nothing can be chosen, the camera and the blend state stay as they are.
 */
#include "platform/render/CameraBrain.h"

#include "platform/anim/Animator.h"
#include "platform/anim/Ease.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"

namespace dr {

DR_RECORD(StateCamera) {
    t.Field("state", &StateCamera::state);
    t.Field("camera", &StateCamera::camera);
}

DR_COMPONENT(CameraBrain) {
    t.Field("stateCameras", &CameraBrain::stateCameras);
    t.Field("stateAnimator", &CameraBrain::stateAnimator);
    t.Field("stateLayer", &CameraBrain::stateLayer);
}

float CameraBrain::BlendProgress() const {
    // A zero length means a cut: it counts as finished and is never divided by.
    if (m_blendLength <= 0) return 1;
    return math::Clamp01(m_blendElapsed / m_blendLength);
}

VirtualCamera* CameraBrain::ChooseLive() const {
    if (Animator* a = stateAnimator.Get()) {
        const std::string state = a->GetCurrentStateName(stateLayer);
        // The first entry that matches and has a camera wins. If none does, control falls through
        // to the priority search.
        for (const StateCamera& sc : stateCameras)
            if (sc.state == state && sc.camera) return sc.camera.Get();
    }
    VirtualCamera* best = nullptr;
    if (Scene* scene = GetGameObject() ? GetGameObject()->GetScene() : nullptr) {
        for (GameObject* root : scene->Roots())
            for (VirtualCamera* v : root->GetComponentsInChildren<VirtualCamera>())
                if (v->IsEnabled() && (!best || v->priority > best->priority)) best = v;
    }
    return best;
}

void CameraBrain::Apply(float deltaTime) {
    Transform* self = GetTransform();
    Camera* cam = GetComponent<Camera>();
    VirtualCamera* live = ChooseLive();
    if (!live) return;
    if (live != m_live.Get()) {
        // Blend from where the camera is now (mid-blend too) to the new view.
        m_fromPosition = self->GetPosition();
        m_fromRotation = self->GetRotation();
        m_fromFov = cam ? cam->fieldOfView : live->fieldOfView;
        Animator* a = stateAnimator.Get();
        // The first view ever applied is a cut, since there is no earlier pose to blend from; so
        // is any change without an animator.
        m_blendLength = m_hasPose && a ? a->LastCrossFadeSeconds() : 0.0f;
        // The clock does not advance in the call that starts a blend, so that frame still shows
        // the outgoing view.
        m_blendElapsed = 0;
        m_live = live;
    } else if (m_blendLength > 0) {
        m_blendElapsed += deltaTime;
    }
    m_hasPose = true;
    Vec3 position = live->DesiredPosition();
    Quat rotation = live->DesiredRotationFrom(position);
    float fov = live->fieldOfView;
    if (IsBlending()) {
        float k = EaseValue(Ease::InOutSine, BlendProgress());
        position = math::LerpUnclamped(m_fromPosition, position, k);
        Quat from = m_fromRotation;
        // q and -q are the same rotation; matching signs makes the blend turn the shorter way
        // round.
        if (glm::dot(from, rotation) < 0) from = -from;
        rotation = glm::normalize(glm::slerp(from, rotation, k));
        fov = math::LerpUnclamped(m_fromFov, fov, k);
    } else {
        // Clearing the length once the blend is over stops the clock until the next change.
        m_blendLength = 0;
    }
    self->SetPositionAndRotation(position, rotation);
    if (cam) cam->fieldOfView = fov;
}

void CameraBrain::LateUpdate() { Apply(Time::deltaTime); }

} // namespace dr
