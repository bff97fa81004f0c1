/*
 * Keeps a shared list of enabled cameras and converts between screen pixels and world space for
 * perspective and orthographic views. OnEnable and OnDisable maintain the list, and Main searches
 * it in order. Both point conversions go through normalised -1..1 coordinates scaled by
 * HalfExtents, so they stay inverses of each other, and ScreenPointToRay builds on
 * ScreenToWorldPoint.
 */
#include "platform/render/Camera.h"

#include "platform/core/Screen.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace dr {

DR_COMPONENT(Camera) {
    t.Field("fieldOfView", &Camera::fieldOfView);
    t.Field("nearClip", &Camera::nearClip);
    t.Field("farClip", &Camera::farClip);
    t.Field("orthographic", &Camera::orthographic);
    t.Field("orthographicSize", &Camera::orthographicSize);
    t.Field("orthographicHalfWidth", &Camera::orthographicHalfWidth);
    t.Field("clearColor", &Camera::clearColor);
}

namespace {
std::vector<Camera*>& Enabled() {
    static std::vector<Camera*> cameras;
    return cameras;
}
} // namespace

const std::vector<Camera*>& Camera::AllEnabled() { return Enabled(); }

Camera* Camera::Main() {
    for (Camera* c : Enabled())
        if (!c->IsDestroyed() && c->GetGameObject() && c->GetGameObject()->CompareTag("MainCamera") &&
            c->IsActiveAndEnabled())
            return c;
    return nullptr;
}

void Camera::OnEnable() {
    auto& all = Enabled();
    if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

// Takes the camera off the list so no dangling pointer stays there; if it was already disabled,
// this changes nothing.
Camera::~Camera() { OnDisable(); }

void Camera::OnDisable() {
    auto& all = Enabled();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

float Camera::Aspect() const { return Screen::Aspect(); }

Vec2 Camera::HalfExtents(float depth) const {
    // Depth matters only in perspective: at 60 degrees and depth 10 the half height is 10 *
    // tan(30°), about 5.77.
    float halfHeight = orthographic ? orthographicSize : depth * std::tan(fieldOfView * 0.5f * math::kDeg2Rad);
    if (orthographic && orthographicHalfWidth > 0) return {orthographicHalfWidth, halfHeight};
    return {halfHeight * Aspect(), halfHeight};
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const Transform* t = GetTransform();
    const float w = static_cast<float>(std::max(1, Screen::width));
    const float h = static_cast<float>(std::max(1, Screen::height));
    // Maps 0..w to -1..1: with w = 200, pixel 150 gives 0.5.
    Vec2 ndc{screen.x / w * 2 - 1, screen.y / h * 2 - 1};
    Vec2 half = HalfExtents(screen.z);
    Vec3 local{ndc.x * half.x, ndc.y * half.y, screen.z};
    return t->GetPosition() + t->GetRotation() * local;
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const Transform* t = GetTransform();
    const float w = static_cast<float>(std::max(1, Screen::width));
    const float h = static_cast<float>(std::max(1, Screen::height));
    Vec3 local = math::Inverse(t->GetRotation()) * (world - t->GetPosition());
    Vec2 half = HalfExtents(local.z);
    // In perspective a point level with the camera has zero extents, so the screen centre stands
    // in for a division by zero. Behind the camera the extents turn negative and mirror x and y,
    // so callers must check z.
    if (std::abs(half.y) < 1e-12f) return {w * 0.5f, h * 0.5f, local.z};
    Vec2 ndc{local.x / half.x, local.y / half.y};
    return {(ndc.x + 1) * 0.5f * w, (ndc.y + 1) * 0.5f * h, local.z};
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
    Vec3 nearPoint = ScreenToWorldPoint(Vec3{screen.x, screen.y, nearClip});
    Ray r;
    r.origin = nearPoint;
    if (orthographic) {
        r.direction = GetTransform()->Forward();
    } else {
        // One unit deeper than the near point, so the difference gives a direction even when
        // nearClip is 0.
        Vec3 farPoint = ScreenToWorldPoint(Vec3{screen.x, screen.y, nearClip + 1});
        r.direction = math::Normalize(farPoint - nearPoint);
    }
    return r;
}

} // namespace dr
