/*
 * Directs the game's views by cross-fading one Animator between named states, and re-aims virtual
 * cameras where a view needs a subject. The plain On... methods only fade; the exchange and bonus
 * ones first ask the Framing hooks for a transform to follow. FollowRunner changes what cameras
 * follow without changing the state.
 */
#include "presentation/CameraAnimator.h"

#include "platform/anim/Animator.h"
#include "platform/render/VirtualCamera.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Transform.h"

namespace dr {

// The quoted names are what by-name callers such as Button use, so they must stay in step with
// stored bindings when a member is renamed. FollowRunner takes an argument and is not registered
// here.
DR_COMPONENT(CameraAnimator) {
    t.Field("DummyTransform", &CameraAnimator::DummyTransform);
    t.Field("mainCam", &CameraAnimator::mainCam);
    t.Field("cameraSettings", &CameraAnimator::cameraSettings);
    t.Field("aimCamera", &CameraAnimator::aimCamera);
    t.Field("bonusCamera", &CameraAnimator::bonusCamera);
    t.Field("exchangeCamera", &CameraAnimator::exchangeCamera);
    t.Field("Cameraanimator", &CameraAnimator::Cameraanimator);
    t.Field("StartEaseTime", &CameraAnimator::StartEaseTime);
    t.Field("SwitchEaseTime", &CameraAnimator::SwitchEaseTime);
    t.Field("ComposerSwitchEaseTime", &CameraAnimator::ComposerSwitchEaseTime);
    t.Field("startFov", &CameraAnimator::startFov);
    t.Field("targetFov", &CameraAnimator::targetFov);
    t.Field("CameraT1", &CameraAnimator::CameraT1);
    t.Field("CameraT2", &CameraAnimator::CameraT2);
    t.Method("OnCountDownStartsCamera", &CameraAnimator::OnCountDownStartsCamera);
    t.Method("OnPlayCamera", &CameraAnimator::OnPlayCamera);
    t.Method("OnShootCamera", &CameraAnimator::OnShootCamera);
    t.Method("OnSpinnerCamera", &CameraAnimator::OnSpinnerCamera);
    t.Method("OnWinGameCamera", &CameraAnimator::OnWinGameCamera);
    t.Method("OnSlotCamera", &CameraAnimator::OnSlotCamera);
    t.Method("OnExchangeCamera", &CameraAnimator::OnExchangeCamera);
    t.Method("OnBonusCamera", &CameraAnimator::OnBonusCamera);
    t.Method("OnBonusMoveCameraCompleted", &CameraAnimator::OnBonusMoveCameraCompleted);
    t.Method("UpdateCameraSettings", &CameraAnimator::UpdateCameraSettings);
    t.Field("runnerCameras", &CameraAnimator::runnerCameras);
    t.Field("spinnerCamera", &CameraAnimator::spinnerCamera);
    t.Field("slotCamera", &CameraAnimator::slotCamera);
}

// The first director to wake becomes the shared Instance; a later one leaves it alone while it is
// set.
void CameraAnimator::Awake() {
    if (!Instance) Instance = this;
}

// Without an animator the request is dropped, so callers need not check for one.
void CameraAnimator::FadeTo(const char* state) {
    if (Animator* a = Cameraanimator.Get()) a->CrossFade(state, 0.1f);
}

void CameraAnimator::OnCountDownStartsCamera() { FadeTo("CountDown"); }
void CameraAnimator::OnPlayCamera() { FadeTo("Play"); }
void CameraAnimator::OnShootCamera() { FadeTo("Shoot"); }
void CameraAnimator::OnSpinnerCamera() { FadeTo("Spin"); }
void CameraAnimator::OnWinGameCamera() { FadeTo("Win"); }
void CameraAnimator::OnSlotCamera() { FadeTo("Slot"); }

// The checks run from left to right: the hook is tested for null before it is called, and its
// result decides whether `machine` may be used. If one fails, both the followed transform and the
// current state stay as they were.
void CameraAnimator::OnExchangeCamera() {
    VirtualCamera* cam = exchangeCamera.Get();
    Ref<Transform> machine;
    if (!cam || !Framing.machine || !Framing.machine(machine)) return;
    cam->Follow = machine;
    FadeTo("Exchange");
}

// Works as OnExchangeCamera does, with the chain's last player as the subject, set before the fade
// begins.
void CameraAnimator::OnBonusCamera() {
    VirtualCamera* cam = bonusCamera.Get();
    Ref<Transform> last;
    if (!cam || !Framing.lastPlayer || !Framing.lastPlayer(last)) return;
    cam->Follow = last;
    FadeTo("Bonus");
}

// Releases the subject only; the animator remains in its state.
void CameraAnimator::OnBonusMoveCameraCompleted() {
    if (VirtualCamera* cam = bonusCamera.Get()) cam->Follow = nullptr;
}

void CameraAnimator::UpdateCameraSettings() {}

// Empty camera slots are skipped. The aim, bonus and exchange cameras keep what they follow.
void CameraAnimator::FollowRunner(Transform* runner) {
    for (const Ref<VirtualCamera>& c : runnerCameras)
        if (VirtualCamera* cam = c.Get()) cam->Follow = runner;
    if (VirtualCamera* cam = spinnerCamera.Get()) cam->Follow = runner;
    if (VirtualCamera* cam = slotCamera.Get()) cam->Follow = runner;
}

} // namespace dr
