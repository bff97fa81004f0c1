#pragma once
// A camera: perspective (vertical field of view) or orthographic (half height),
// near and far clip, clear colour. Left-handed: it looks along its +z.
// Screen points are pixels from the bottom-left corner of the Screen, with z the
// distance from the camera along its forward axis.
#include "platform/core/Math.h"
#include "platform/core/Ray.h"
#include "platform/scene/Component.h"

#include <vector>

namespace dr {

class Camera : public Component {
  public:
    float fieldOfView = 60;
    float nearClip = 0.3f;
    float farClip = 1000;
    bool orthographic = false;
    float orthographicSize = 5;
    /// Half width of an orthographic view; 0 (the default) follows the
    /// screen: orthographicSize x its aspect. A camera that reads pointer
    /// positions can so give its two axes different scales.
    float orthographicHalfWidth = 0;
    Color clearColor{0.45f, 0.72f, 0.98f, 1.0f};

    /// The first enabled camera on an active object tagged "MainCamera", or null.
    static Camera* Main();
    /// Enabled cameras on active objects, in the order they were enabled.
    static const std::vector<Camera*>& AllEnabled();

    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    /// x, y in pixels; z the distance in front of the camera (negative behind).
    Vec3 WorldToScreenPoint(Vec3 world) const;
    /// From the near plane through the pixel.
    Ray ScreenPointToRay(Vec2 screen) const;
    /// Width / height of the Screen.
    float Aspect() const;

    ~Camera() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    /// Half extents of the view at distance 1 (perspective) or absolute (orthographic).
    Vec2 HalfExtents(float depth) const;
};

} // namespace dr
