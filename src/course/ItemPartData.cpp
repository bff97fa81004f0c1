/*
 * Connects a math gate to its spinner block along two separate paths. A fresh disc entering the
 * trigger is marked as used and makes the block spawn discs through CreateItemsInCircle.
 * DoCalculation instead changes the block's coin total and has the pile follow it. Neither path
 * calls the other.
 */
#include "course/ItemPartData.h"

#include "course/SpinnerBlock.h"
#include "launcher/FireBall.h"
#include "match/TagHandler.h"
#include "platform/anim/TweenAnimation.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"

#include <cstdint>

namespace dr {

DR_COMPONENT(ItemPartData) {
    t.Field("Mainblock", &ItemPartData::Mainblock);
    t.Field("opertaion", &ItemPartData::opertaion);
    t.Field("Amount", &ItemPartData::Amount);
    t.Field("Amounttxt", &ItemPartData::Amounttxt);
    t.Method("DoCalculation", &ItemPartData::DoCalculation);
}

std::string ItemPartData::LabelText(ItemOperatoin operation, int amount) {
    const char* sign = "";
    switch (operation) {
    case ItemOperatoin::ADD:
        sign = "+";
        break;
    case ItemOperatoin::SUB:
        sign = "-";
        break;
    case ItemOperatoin::MUL:
        sign = "X";
        break;
    case ItemOperatoin::DIV:
        sign = "/";
        break;
    }
    return sign + std::to_string(amount);
}

// Each code is the enum value plus one. 0 stands for an unknown operation, for which the block
// spawns nothing.
int ItemPartData::OperationCode(ItemOperatoin operation) {
    switch (operation) {
    case ItemOperatoin::ADD:
        return 1;
    case ItemOperatoin::SUB:
        return 2;
    case ItemOperatoin::MUL:
        return 3;
    case ItemOperatoin::DIV:
        return 4;
    }
    return 0;
}

void ItemPartData::Start() {
    if (TextLabel* label = Amounttxt.Get()) label->SetText(LabelText(opertaion, Amount));
}

void ItemPartData::OnTriggerEnter(Collider* other) {
    if (!other || !other->GetGameObject()->CompareTag(TagHandler::PlayerTag)) return;
    Log::Info("Triggered");
    SpinnerBlock* block = Mainblock.Get();
    // Tested before the disc is marked, so a completed block does not use the disc up.
    if (!block || block->isCompleted) return;
    FireBall* disc = other->GetGameObject()->GetComponent<FireBall>();
    if (!disc || disc->isUsed) return;
    // A disc works at one gate only; the next gate it crosses sees the flag and returns.
    disc->isUsed = true;
    if (TweenAnimation* spin = block->GetGameObject()->GetComponent<TweenAnimation>()) Destroy(spin);
    block->CreateItemsInCircle(OperationCode(opertaion), Amount);
}

void ItemPartData::DoCalculation() {
    SpinnerBlock* block = Mainblock.Get();
    if (!block) return;
    // Unsigned arithmetic wraps on overflow, where signed overflow would be undefined.
    const uint32_t total = static_cast<uint32_t>(block->CurrentTotalAmount);
    const uint32_t amount = static_cast<uint32_t>(Amount);
    switch (opertaion) {
    case ItemOperatoin::ADD:
        block->CurrentTotalAmount = static_cast<int>(total + amount);
        // UpdateStack ignores its argument and reads CurrentTotalAmount, so the new total must be
        // stored first.
        block->UpdateStack(Amount);
        break;
    case ItemOperatoin::SUB:
        block->CurrentTotalAmount = static_cast<int>(total - amount);
        block->UpdateStack(static_cast<int>(0u - amount));
        break;
    case ItemOperatoin::MUL:
        block->CurrentTotalAmount = static_cast<int>(total * amount);
        block->UpdateStack(Amount);
        break;
    case ItemOperatoin::DIV:
        // Division by zero is undefined, so a zero operand sets the total to 0, which empties the
        // pile. Otherwise the quotient is cut towards zero: 7 / 2 gives 3.
        if (Amount == 0)
            block->CurrentTotalAmount = 0;
        else if (Amount == -1)
            block->CurrentTotalAmount = static_cast<int>(0u - total); // INT_MIN / -1 wraps to INT_MIN
        else
            block->CurrentTotalAmount = block->CurrentTotalAmount / Amount;
        block->UpdateStack(0);
        break;
    }
}

} // namespace dr
