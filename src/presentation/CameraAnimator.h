#pragma once
// The camera director: switches the camera animator from state to state (each
// with a 0.1 normalised cross-fade) and carries the tracking transforms.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "presentation/CameraZoomClass.h"

#include <vector>

namespace dr {

class Animator;
class Transform;
class VirtualCamera;

class CameraAnimator : public Component {
  public:
    /// Follows the launcher while a volley flies.
    Ref<Transform> DummyTransform;
    Ref<VirtualCamera> mainCam;
    static inline Ref<CameraAnimator> Instance;

    /// What the director frames, as the match tells it (match/GameManager.cpp
    /// fills it in at start-up): the level's machine anchor and the last
    /// player of the chain. Each is false, leaving `out` alone, when there is
    /// no level description or no chain.
    struct Targets {
        bool (*machine)(Ref<Transform>& out);
        bool (*lastPlayer)(Ref<Transform>& out);
    };
    static inline Targets Framing; // empty until the match fills it in
    std::vector<CameraZoomClass> cameraSettings;
    Ref<VirtualCamera> aimCamera;
    Ref<VirtualCamera> bonusCamera;
    Ref<VirtualCamera> exchangeCamera;
    Ref<Animator> Cameraanimator;
    float StartEaseTime = 0.5f;
    float SwitchEaseTime = 0.5f;
    float ComposerSwitchEaseTime = 0.5f;
    float startFov = 50;
    float targetFov = 50;
    /// Placed on the ninth point of the aimed curve.
    Ref<Transform> CameraT1;
    /// Placed at (0, 0, z of the launcher) every frame.
    Ref<Transform> CameraT2;

    void Awake() override;
    void OnCountDownStartsCamera();
    void OnPlayCamera();
    void OnShootCamera();
    void OnSpinnerCamera();
    void OnWinGameCamera();
    void OnSlotCamera();
    void OnExchangeCamera();
    void OnBonusCamera();
    void OnBonusMoveCameraCompleted();
    void UpdateCameraSettings();
    /// Runner levels: the runner's views (runnerCameras, the spinner and slot
    /// cameras) follow the runner instead of the launcher's track.
    void FollowRunner(Transform* runner);

    /// Views that follow the runner on a runner level (start and play).
    std::vector<Ref<VirtualCamera>> runnerCameras;
    /// The view of the "Spin" state: the runner and the targets of a firing point.
    Ref<VirtualCamera> spinnerCamera;
    /// The view of the "Slot" state: the runner at the slot machine.
    Ref<VirtualCamera> slotCamera;

  private:
    void FadeTo(const char* state);
};

} // namespace dr
