/*
 * Keeps the launcher's disc lists right while discs are destroyed on the course. A caller takes
 * the disc out first, then checks whether a live one remains, and reports the loss with the
 * pointer it got back.
 */
#include "course/CourseDiscs.h"

#include "launcher/FireBall.h"
#include "launcher/HammerController.h"
#include "platform/core/Log.h"
#include "platform/scene/Scene.h"
#include "presentation/UiManager.h"

#include <algorithm>

namespace dr::course {

FireBall* TakeFlyingDisc(GameObject* discObject) {
    HammerController* launcher = HammerController::Instance.Get();
    if (!launcher || !discObject) return nullptr;
    FireBall* disc = discObject->GetComponent<FireBall>();
    if (!disc) return nullptr;
    // Only a disc in flight matches. One waiting in StackedBalls, or already taken by an earlier
    // touch, gives null, so no disc is taken twice.
    auto it = std::find_if(launcher->balls.begin(), launcher->balls.end(),
                           [disc](const Ref<FireBall>& r) { return r.Get() == disc; });
    if (it == launcher->balls.end()) return nullptr;
    launcher->balls.erase(it);
    Destroy(discObject);
    return disc;
}

bool NoDiscLeft() {
    HammerController* launcher = HammerController::Instance.Get();
    if (!launcher) return false;
    // The lists can hold references to destroyed discs, so each reference is tested instead of the
    // list size.
    auto live = [](const Ref<FireBall>& r) { return static_cast<bool>(r); };
    return std::none_of(launcher->balls.begin(), launcher->balls.end(), live) &&
           std::none_of(launcher->StackedBalls.begin(), launcher->StackedBalls.end(), live);
}

void GameOverIfNoDiscLeft() {
    if (!NoDiscLeft()) return;
    Log::Error("Game Over");
    if (UiManager* ui = UiManager::Instance.Get()) ui->GameOverScreenOn();
}

void ReportDiscDestroyed(FireBall* disc) {
    if (HammerController* launcher = HammerController::Instance.Get()) launcher->OnDiscDestroyed(disc);
}

} // namespace dr::course
