/*
 * Builds the camera matrices and projects world points to window pixels with them, repairing
 * unusable clip planes and aspects on the way.
 */
#include "platform/render/gl/ViewProjection.h"

#include <glm/gtc/matrix_transform.hpp>

namespace dr {

Mat4 ViewProjection::View(const RenderCamera& camera) {
    // The conjugate inverts a rotation only for a unit quaternion, hence the normalize.
    const Mat4 rotation = glm::mat4_cast(glm::conjugate(glm::normalize(camera.rotation)));
    return rotation * glm::translate(Mat4{1.0f}, -camera.position);
}

Mat4 ViewProjection::Projection(const RenderCamera& camera, float aspect) {
    const float nearClip = camera.nearClip > 0 ? camera.nearClip : 0.01f;
    // Keeps far beyond near: near 0.3 with far 0.1 gives a range of 0.3 to 1.3.
    const float farClip = camera.farClip > nearClip ? camera.farClip : nearClip + 1.0f;
    if (aspect <= 0) aspect = 1.0f;
    if (camera.orthographic) {
        // orthographicSize is half the visible height.
        const float h = camera.orthographicSize;
        const float w = h * aspect;
        return glm::orthoLH_NO(-w, w, -h, h, nearClip, farClip);
    }
    return glm::perspectiveLH_NO(camera.fieldOfView * math::kDeg2Rad, aspect, nearClip, farClip);
}

Vec3 ViewProjection::Right(const RenderCamera& camera) { return math::Rotate(camera.rotation, math::kRight); }
Vec3 ViewProjection::Up(const RenderCamera& camera) { return math::Rotate(camera.rotation, math::kUp); }
Vec3 ViewProjection::Forward(const RenderCamera& camera) { return math::Rotate(camera.rotation, math::kForward); }

Vec3 ViewProjection::WorldToWindow(const RenderCamera& camera, const Vec3& world, float width, float height) {
    const Vec4 clip = Projection(camera, width / height) * View(camera) * Vec4{world, 1.0f};
    if (clip.w == 0.0f) return Vec3{0, 0, 0};
    // Dividing by |w| avoids mirroring points behind the camera: clip.x 2 with w -4 and width 540
    // gives x = 405, not 135.
    const float w = std::abs(clip.w);
    return Vec3{(clip.x / w * 0.5f + 0.5f) * width, (clip.y / w * 0.5f + 0.5f) * height, clip.w};
}

} // namespace dr
