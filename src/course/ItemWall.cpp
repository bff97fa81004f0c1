/*
 * Turns a coin's hit on a multiplier wall into the wallet's current multiplier. The coin leaves
 * the launcher's list before the list is tested, so the coin that empties it wins the match.
 */
#include "course/ItemWall.h"

#include "coinmachine/ScoreManager.h"
#include "launcher/FireBall.h"
#include "launcher/HammerController.h"
#include "match/TagHandler.h"
#include "platform/physics/Collider.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "presentation/SoundManager.h"
#include "presentation/UiManager.h"

#include <algorithm>

namespace dr {

DR_COMPONENT(ItemWall) {
    t.Field("MultiplierValue", &ItemWall::MultiplierValue);
    t.Field("MultiplierText", &ItemWall::MultiplierText);
    t.Field("isLast", &ItemWall::isLast);
}

std::string ItemWall::LabelText(float multiplier) { return "X" + math::FloatToString(multiplier); }

void ItemWall::Start() {
    if (TextLabel* label = MultiplierText.Get()) label->SetText(LabelText(MultiplierValue));
}

void ItemWall::OnTriggerEnter(Collider* other) {
    if (!other) return;
    GameObject* coin = other->GetGameObject();
    if (!coin->CompareTag(TagHandler::PlayerTag)) return;
    FireBall* ball = coin->GetComponent<FireBall>();
    if (!ball) return;
    HammerController* launcher = HammerController::Instance.Get();
    // Dead references go too; a coin destroyed elsewhere would otherwise keep the list from
    // becoming empty and hold back the win.
    if (launcher) std::erase_if(launcher->balls, [ball](const Ref<FireBall>& r) { return !r || r.Get() == ball; });
    Destroy(coin);
    // MultiplierValue and isLast are still read below, which relies on a destroyed object staying
    // valid to the end of the frame.
    if (!isLast) Destroy(GetGameObject());
    if (SoundManager* sound = SoundManager::Instance.Get(); sound && !isLast) sound->WallBreak();
    // The value replaces the earlier one: X2 followed by X3 leaves 3, not 5 or 6.
    if (ScoreManager* wallet = ScoreManager::Instance.Get()) wallet->CurrentMultiplier = MultiplierValue;
    if (launcher && launcher->balls.empty())
        if (UiManager* ui = UiManager::Instance.Get()) ui->GameWinScreenOn();
}

} // namespace dr
