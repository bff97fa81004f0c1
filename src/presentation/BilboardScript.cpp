/*
 * Turns an object each frame to the camera's own viewing direction rather than towards the
 * camera's position, so labels stay parallel to the view. Start fetches the camera through the
 * MatchCamera hook; SetCamera can replace it later.
 */
#include "presentation/BilboardScript.h"

#include "platform/render/Camera.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Transform.h"

namespace dr {

DR_COMPONENT(BilboardScript) { t.Field("isBilboardOn", &BilboardScript::isBilboardOn); }

void BilboardScript::Start() {
    if (MatchCamera) MatchCamera(m_Camera);
}

void BilboardScript::SetCamera(Camera* camera) { m_Camera = camera; }

void BilboardScript::Update() {
    if (!isBilboardOn) return;
    Camera* camera = m_Camera.Get();
    if (!camera) return;
    Transform* self = GetTransform();
    Transform* view = camera->GetTransform();
    // Aims at a point straight ahead along the camera's forward axis.
    self->LookAt(self->GetPosition() + view->Forward(), view->Up());
    Vec3 e = self->GetEulerAngles();
    e.z = 0;
    self->SetEulerAngles(e);
}

} // namespace dr
