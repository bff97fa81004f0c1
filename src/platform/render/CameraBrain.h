#pragma once
// Drives the main camera from virtual cameras. The live virtual camera is the one
// mapped to the state animator's current state (without an animator, or when the
// state has no camera: the enabled virtual camera of highest priority). The camera
// takes the live camera's position, rotation and field of view; when the live
// camera changes it blends (ease in-out) from the outgoing view over the
// animator's last cross-fade time. Runs in LateUpdate.
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <string>
#include <vector>

namespace dr {

class Animator;
class Camera;
class VirtualCamera;

struct StateCamera {
    std::string state;
    Ref<VirtualCamera> camera;
};

class CameraBrain : public Component {
  public:
    std::vector<StateCamera> stateCameras;
    Ref<Animator> stateAnimator;
    /// Layer of the animator whose state selects the camera.
    int stateLayer = 0;

    VirtualCamera* LiveCamera() const { return m_live.Get(); }
    bool IsBlending() const { return m_blendLength > 0 && m_blendElapsed < m_blendLength; }
    /// 0..1 through the running blend; 1 when none runs.
    float BlendProgress() const;
    /// Applies the current live camera now (LateUpdate does this every frame).
    void Apply(float deltaTime);

    void LateUpdate() override;

  private:
    VirtualCamera* ChooseLive() const;
    Ref<VirtualCamera> m_live;
    bool m_hasPose = false;
    Vec3 m_fromPosition{0, 0, 0};
    Quat m_fromRotation{1, 0, 0, 0};
    float m_fromFov = 60;
    float m_blendLength = 0;
    float m_blendElapsed = 0;
};

} // namespace dr
