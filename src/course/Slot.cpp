/*
 * Plays out the end of a runner course as a chain of sequences. The player's trigger entry starts
 * FireOntheDoor, which stops the carrier, books its stack count as coins and score, writes the
 * reels and sends the coins off; DoSlotMove then runs the show and opens the win screen. Apart
 * from the carrier, without which nothing starts, each partner is looked up just before use and
 * skipped when absent.
 */
#include "course/Slot.h"

#include "coinmachine/CoinCollector.h"
#include "coinmachine/ScoreManager.h"
#include "course/StackCarrier.h"
#include "match/TagHandler.h"
#include "platform/anim/LegacyAnimation.h"
#include "platform/core/Log.h"
#include "platform/physics/Collider.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"

#include "presentation/CameraAnimator.h"
#include "presentation/SoundManager.h"
#include "presentation/UiManager.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace dr {

DR_COMPONENT(Slot) {
    t.Field("CoinDestinationPos", &Slot::CoinDestinationPos);
    t.Field("SlotAnimation", &Slot::SlotAnimation);
    t.Field("Slot1txt", &Slot::Slot1txt);
    t.Field("Slot2txt", &Slot::Slot2txt);
    t.Field("Slot3txt", &Slot::Slot3txt);
    t.Field("SlotFinishTime", &Slot::SlotFinishTime);
}

namespace {

void Show(const Ref<TextLabel>& label, const std::string& text) {
    if (TextLabel* l = label.Get()) l->SetText(text);
}

} // namespace

std::array<std::string, 3> Slot::ReelTexts(int count) {
    const std::string s = std::to_string(count);
    // The digits go out last first: 123 gives "3", "2", "1", and 45 gives "5", "4", "0".
    if (s.size() >= 3) return {std::string(1, s[2]), std::string(1, s[1]), std::string(1, s[0])};
    if (s.size() == 2) return {std::string(1, s[1]), std::string(1, s[0]), "0"};
    return {std::string(1, s[0]), "0", "0"};
}

void Slot::Start() {
    Show(Slot1txt, "0");
    Show(Slot2txt, "0");
    Show(Slot3txt, "0");
}

void Slot::OnTriggerEnter(Collider* other) {
    if (other && other->GetGameObject()->GetTag() == TagHandler::PlayerTag) StartSequence(FireOntheDoor());
}

Sequence Slot::FireOntheDoor() {
    StackCarrier* runner = StackCarrier::Current();
    if (!runner) co_return;
    runner->SetFollowing(false);
    // Read once, before the shots take objects off the stack, so that score, reels and number of
    // shots agree.
    const int n = runner->StackCount();
    // The slot's count is the level's score. Coins that fell into the machine's
    // collector during the level stay counted: the count joins the collector's,
    // so neither erases the other.
    int score = n;
    if (CoinCollector* collector = CoinCollector::Instance.Get()) {
        // Held at the top of 32 bits: a count past it would turn into a debt.
        collector->Collectedcoins = static_cast<int>(std::min<long long>(
            static_cast<long long>(collector->Collectedcoins) + n, std::numeric_limits<int>::max()));
        score = collector->Collectedcoins;
    }
    if (ScoreManager* wallet = ScoreManager::Instance.Get()) {
        wallet->DisplayCoinScreens = score;
        // The wallet grows by this stack alone, not by the joined score. Adding as unsigned makes
        // an overflow wrap instead of being undefined.
        wallet->SlotCoins = static_cast<int>(static_cast<uint32_t>(wallet->SlotCoins) + static_cast<uint32_t>(n));
    }
    if (UiManager* ui = UiManager::Instance.Get()) ui->UpdateCointxtScreen(score);
    Log::Error(std::to_string(n));
    const auto reels = ReelTexts(n);
    Show(Slot1txt, reels[0]);
    Show(Slot2txt, reels[1]);
    Show(Slot3txt, reels[2]);
    // With n = 4 the shots are due at 0.2, 0.4, 0.6 and 0.8 s; the wait of 1.2 s leaves the last
    // coin 0.4 s to fly before the slot moves.
    StartSequence(StackCarrier::ShootSpread(CoinDestinationPos, n, 0.8f));
    co_await Wait(1.2f);
    StartSequence(DoSlotMove());
}

Sequence Slot::DoSlotMove() {
    Log::Info("DoSlotMove");
    if (CameraAnimator* director = CameraAnimator::Instance.Get()) director->OnSlotCamera();
    if (LegacyAnimation* anim = SlotAnimation.Get()) anim->Play();
    if (SoundManager* sound = SoundManager::Instance.Get()) sound->SlotSpin();
    co_await Wait(SlotFinishTime);
    // The machine has paid out: the level is won, its score the slot's count.
    if (UiManager* ui = UiManager::Instance.Get()) ui->GameWinScreenOn();
}

Sequence Slot::MoveObjects(int /*ind*/, float delay) {
    co_await Wait(delay);
    // The carrier is looked up after the wait, as it may have gone in the meantime.
    if (StackCarrier* runner = StackCarrier::Current()) runner->ShootDoor(CoinDestinationPos.Get());
}

} // namespace dr
