/*
 * Passes path events on to the runner, the camera and the level data through their Instance
 * references. Each event logs its line first, then skips whatever is absent.
 */
#include "runner/SlinePath.h"

#include "course/SpinnerBlock.h"
#include "match/LevelData.h"
#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "presentation/CameraAnimator.h"
#include "runner/PlayerMain.h"

namespace dr {

DR_COMPONENT(SlinePath) {
    t.Method("StopPlayerMovement", &SlinePath::StopPlayerMovement);
    t.ArgMethod("CollectCoin", &SlinePath::CollectCoin);
    t.Method("WinTheGame", &SlinePath::WinTheGame);
}

void SlinePath::Awake() {
    if (!Instance) Instance = this;
}

void SlinePath::StopPlayerMovement() {
    Log::Info("StopPlayerMovement");
    // The two steps are independent: without a runner the camera still switches.
    if (PlayerMain* runner = PlayerMain::Instance.Get()) runner->ModeOnFire();
    if (CameraAnimator* director = CameraAnimator::Instance.Get()) director->OnSpinnerCamera();
}

void SlinePath::CollectCoin(SpinnerBlock* Spinner) {
    Log::Info("CollectCoin");
    PlayerMain* runner = PlayerMain::Instance.Get();
    if (!runner || !Spinner) return;
    // The steps are the runner's, but the sequence is started on this component.
    StartSequence(runner->SpinnerSattle(Spinner));
}

void SlinePath::WinTheGame() {
    Log::Info("Win the Game");
    if (LevelData* data = LevelData::Instance.Get()) data->WinTheGame();
}

} // namespace dr
