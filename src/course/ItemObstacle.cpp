/*
 * Handles a disc's touch for obstacles and for the final block, which lends its own amount and
 * label. The disc is marked and taken out of flight before the game-over check, so that it no
 * longer counts as left.
 */
#include "course/ItemObstacle.h"

#include "course/CourseDiscs.h"
#include "launcher/FireBall.h"
#include "match/TagHandler.h"
#include "platform/physics/Collider.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/ComponentRegistry.h"
#include "presentation/HapticManager.h"
#include "presentation/SoundManager.h"

#include <string>

namespace dr {

DR_COMPONENT(ItemObstacle) {
    t.Field("Amount", &ItemObstacle::Amount);
    t.Field("Amounttxt", &ItemObstacle::Amounttxt);
}

void ItemObstacle::Start() {
    if (Amount > 0)
        if (TextLabel* label = Amounttxt.Get()) label->SetText(std::to_string(Amount));
}

void ItemObstacle::OnTriggerEnter(Collider* other) { DiscTouch(*this, other, Amount, Amounttxt.Get(), true); }

void ItemObstacle::DiscTouch(Component& piece, Collider* other, int& amount, TextLabel* label, bool haptic) {
    if (!other) return;
    GameObject* entering = other->GetGameObject();
    if (!entering->CompareTag(TagHandler::PlayerTag)) return;
    if (haptic)
        if (HapticManager* haptics = HapticManager::Instance.Get()) haptics->LightHaptic();
    // Read before the destroy: the disc's flag decides the count-down below.
    FireBall* disc = entering->GetComponent<FireBall>();
    // A disc already used at a gate is still destroyed but does not lower the number. Setting the
    // flag at once also keeps a disc that touches two blocks from counting at both.
    const bool fresh = disc && !disc->isUsed;
    if (disc) disc->isUsed = true;
    FireBall* taken = course::TakeFlyingDisc(entering);
    if (SoundManager* sound = SoundManager::Instance.Get(); sound && taken) sound->Hit();
    course::GameOverIfNoDiscLeft();
    if (fresh && amount > 0) {
        --amount;
        if (label) label->SetText(std::to_string(amount));
        // With Amount 1, one fresh disc brings it to 0 and hides the piece.
        if (amount == 0) piece.GetGameObject()->SetActive(false);
    }
    // Last: this may end the volley and pass the turn.
    if (taken) course::ReportDiscDestroyed(taken);
}

} // namespace dr
