/*
 * Runs a door that the runner must pay for with the objects it carries. The player's touch starts
 * a sequence that halts the runner, fires DoorAmount shots, waits, and then either opens the
 * leaves and lets the runner go or ends the game. That outcome depends on the stack size at
 * arrival, while the number on the board is counted down separately through UpdateRequireAmount.
 */
#include "course/Door.h"

#include "course/StackCarrier.h"
#include "match/TagHandler.h"
#include "platform/anim/Tween.h"
#include "platform/anim/TweenHandle.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "presentation/SoundManager.h"
#include "presentation/UiManager.h"

#include <string>

namespace dr {

DR_COMPONENT(Door) {
    t.Field("DoorIndex", &Door::DoorIndex);
    t.Field("DoorAmount", &Door::DoorAmount);
    t.Field("LeftDoor", &Door::LeftDoor);
    t.Field("RightDoor", &Door::RightDoor);
    t.Field("targetrotationLeftDoor", &Door::targetrotationLeftDoor);
    t.Field("timeDoor", &Door::timeDoor);
    t.Field("AnimationDoor", &Door::AnimationDoor);
    t.Field("targetrotationRightDoor", &Door::targetrotationRightDoor);
    t.Field("isDooropened", &Door::isDooropened);
    t.Field("RequiredAmounttxt", &Door::RequiredAmounttxt);
    t.Field("RequireAmountBoardObject", &Door::RequireAmountBoardObject);
    t.Field("ConfettiObjects", &Door::ConfettiObjects);
    t.Field("CoinDestinationPos", &Door::CoinDestinationPos);
    t.Method("OpenTheDoor", &Door::OpenTheDoor);
    t.Method("UpdateRequireAmount", &Door::UpdateRequireAmount);
}

void Door::Start() {
    // The countdown works on a copy, so DoorAmount stays the full price that FireOntheDoor
    // compares with.
    CurrentDoorAmount = DoorAmount;
    if (TextLabel* board = RequiredAmounttxt.Get()) board->SetText(" " + std::to_string(DoorAmount));
}

void Door::OnTriggerEnter(Collider* other) {
    if (other && other->GetGameObject()->GetTag() == TagHandler::PlayerTag) StartSequence(FireOntheDoor());
}

Sequence Door::FireOntheDoor() {
    StackCarrier* runner = StackCarrier::Current();
    if (!runner) co_return;
    runner->SetFollowing(false);
    // Taken before the first shot, so the shots cannot change the result: with DoorAmount 10,
    // arriving with 10 opens the door and arriving with 9 loses.
    const int carried = runner->StackCount();
    arrivedWith = carried;
    // DoorAmount shots spread over 0.8 s, the last at 0.8 s; one sequence fires
    // them frame by frame, so a door of any amount costs no more than a small one.
    if (DoorAmount > 0) StartSequence(StackCarrier::ShootSpread(CoinDestinationPos, DoorAmount, 0.8f));
    // The last shot leaves at 0.8 s, which leaves 0.4 s before the outcome is decided.
    co_await Wait(1.2f);
    if (carried < DoorAmount) {
        Log::Info("Game Over");
        if (SoundManager* sound = SoundManager::Instance.Get()) sound->DoorFail();
        // The runner cannot go on: the level is lost and restart works as after any game over.
        if (UiManager* ui = UiManager::Instance.Get()) ui->GameOverScreenOn();
        co_return;
    }
    OpenTheDoor();
    // Looked up again, because the runner found before the wait may no longer be the current one.
    // The losing branch returns earlier and leaves following switched off.
    if (StackCarrier* r = StackCarrier::Current()) r->SetFollowing(true);
}

Sequence Door::MoveObjects(int /*ind*/, float delay) {
    co_await Wait(delay);
    // The runner is looked up only after the delay; if there is none by then, no shot is fired.
    if (StackCarrier* runner = StackCarrier::Current()) runner->ShootDoor(CoinDestinationPos.Get());
}

void Door::OpenTheDoor() {
    // Opening happens once: a repeated call starts no second swing, sound or confetti.
    if (isDooropened) return;
    if (Transform* right = RightDoor.Get())
        tween::DoLocalRotate(right, targetrotationRightDoor, timeDoor).SetEase(AnimationDoor);
    isDooropened = true;
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->DoorOpen();
    if (Transform* left = LeftDoor.Get())
        tween::DoLocalRotate(left, targetrotationLeftDoor, timeDoor).SetEase(AnimationDoor);
    for (const Ref<GameObject>& c : ConfettiObjects)
        if (GameObject* o = c.Get()) o->SetActive(true);
}

void Door::UpdateRequireAmount() {
    // Stops the count at 0, so further calls neither go negative nor touch the board again.
    if (CurrentDoorAmount <= 0) return;
    --CurrentDoorAmount;
    TextLabel* board = RequiredAmounttxt.Get();
    if (board) board->SetText(" " + std::to_string(CurrentDoorAmount));
    // The step from 1 to 0 blanks the text and hides the board; it does not open the door, which
    // is left to OpenTheDoor.
    if (CurrentDoorAmount <= 0) {
        if (board) board->SetText("");
        if (GameObject* o = RequireAmountBoardObject.Get()) o->SetActive(false);
    }
}

} // namespace dr
