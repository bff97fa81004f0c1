#pragma once
// View and projection matrices for the left-handed world. The view matrix maps the
// world into camera space with +z forward (still left-handed); the projection maps
// camera space into GL clip space (depth -1 at the near plane, +1 at the far plane),
// so no extra z flip is needed downstream: window x grows to the right, y upwards.
#include "platform/core/Math.h"
#include "platform/render/gl/RenderFrame.h"

namespace dr {

class ViewProjection {
  public:
    /// World to camera: inverse of the camera's rotation and translation.
    static Mat4 View(const RenderCamera& camera);
    /// Camera to clip for a drawable of the given aspect (width / height).
    static Mat4 Projection(const RenderCamera& camera, float aspect);
    /// Camera's world-space right, up and forward axes.
    static Vec3 Right(const RenderCamera& camera);
    static Vec3 Up(const RenderCamera& camera);
    static Vec3 Forward(const RenderCamera& camera);

    /// Window position (pixels, origin bottom-left) of a world point, and its
    /// clip-space w in z (<= 0 means behind the camera).
    static Vec3 WorldToWindow(const RenderCamera& camera, const Vec3& world, float width, float height);
};

} // namespace dr
