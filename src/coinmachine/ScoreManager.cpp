/*
 * Keeps the stored coin total and moves a level's winnings into it, through a pending amount that
 * survives a restart that never came. A win stores the pending coins, the restart pays the level
 * and clears them, and the next Start pays whatever is still pending. When a CoinDozerP exists,
 * saving and paying go through it, so its table is written together with the coins; otherwise the
 * code here runs its own transactions. The screens reach all of this through the function slots of
 * UiManager::Wallet.
 */
#include "coinmachine/ScoreManager.h"

#include "coinmachine/CoinDozerP.h"
#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/store/Prefs.h"
#include "presentation/UiManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace dr {

DR_COMPONENT(ScoreManager) {
    t.Field("DisplayCoinHeader", &ScoreManager::DisplayCoinHeader);
    t.Field("DisplayCoinScreens", &ScoreManager::DisplayCoinScreens);
    t.Field("CurrentMultiplier", &ScoreManager::CurrentMultiplier);
    t.Method("UpdateCurrentCoins", &ScoreManager::UpdateCurrentCoins);
}

namespace {

// The screens show the wallet through the link they own.
[[maybe_unused]] const bool kWalletLink = [] {
    // Filled by a static initialiser, so no scene object has to install the link. The lambdas look
    // Instance up on each call and fall back to 0 coins or a multiplier of 1 while there is no
    // ScoreManager.
    UiManager::Wallet.total = &ScoreManager::TotalCoins;
    UiManager::Wallet.collected = [] {
        const ScoreManager* s = ScoreManager::Instance.Get();
        return s ? s->DisplayCoinScreens : 0;
    };
    UiManager::Wallet.headerBeforePayout = &ScoreManager::HeaderBeforePayout;
    UiManager::Wallet.payRestart = &ScoreManager::PayRestart;
    UiManager::Wallet.finishPayout = &ScoreManager::FinishPayout;
    UiManager::Wallet.slotCoins = [] {
        const ScoreManager* s = ScoreManager::Instance.Get();
        return s ? s->SlotCoins : 0;
    };
    UiManager::Wallet.multiplier = [] {
        const ScoreManager* s = ScoreManager::Instance.Get();
        return s ? s->AppliedMultiplier() : 1.0f;
    };
    UiManager::Wallet.payout = [] {
        const ScoreManager* s = ScoreManager::Instance.Get();
        return s ? s->LevelPayout() : 0;
    };
    UiManager::Wallet.storeWin = &ScoreManager::StoreWin;
    return true;
}();

} // namespace


int ScoreManager::TotalCoins() { return Prefs::Store().GetWholeInt("TotalCoins", 0); }

int ScoreManager::Plus(int total, int due) {
    // Added in 64 bits, because the int sum could overflow before the range check: 2147483640 + 10
    // gives 2147483650, which is held at 2147483647.
    const long long sum = static_cast<long long>(total) + due;
    if (sum > std::numeric_limits<int>::max() || sum < std::numeric_limits<int>::min()) {
        const int held = sum > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
        Log::EngineError("TotalCoins: the wallet holds " + std::to_string(total) + " and cannot take " +
                         std::to_string(due) + " more; it stays at " + std::to_string(held));
        return held;
    }
    return static_cast<int>(sum);
}

void ScoreManager::SetTotalCoins(int value) { Prefs::SetInt("TotalCoins", value); }

int ScoreManager::Payout(int coins, float multiplier) {
    if (!std::isfinite(multiplier) || multiplier < 0) multiplier = 1;
    // Floor rounds towards minus infinity: 7 coins at 1.5 give 10.5 and pay 10. The clamp has to
    // come before the cast, since converting a double outside the int range is undefined.
    const double product = std::floor(static_cast<double>(coins) * static_cast<double>(multiplier));
    return static_cast<int>(std::clamp(product, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

float ScoreManager::AppliedMultiplier() const {
    // Must accept the same multipliers as the test in Payout, or the screens would show a factor
    // the payout does not use.
    return std::isfinite(CurrentMultiplier) && CurrentMultiplier >= 0 ? CurrentMultiplier : 1.0f;
}

int ScoreManager::PayRestart() {
    // The table save and the payout of what was collected so far are one store
    // transaction, so quitting at any moment loses no coin and pays none twice.
    if (CoinDozerP* dozer = CoinDozerP::Instance.Get()) return dozer->SaveTableAndPay();
    const ScoreManager* score = Instance.Get();
    const int collected = score ? score->LevelPayout() : 0;
    // Adding the coins and clearing the pending key belong together: a key left behind would make
    // PayPendingReward pay the same level again at the next Start.
    Prefs::Transaction([&] {
        SetTotalCoins(Plus(TotalCoins(), collected));
        if (Prefs::HasKey(kPendingKey)) Prefs::DeleteKey(kPendingKey); // paid here, with the rest
    });
    return TotalCoins();
}

void ScoreManager::StoreWin(std::function<void()> alsoWrite) {
    if (CoinDozerP* dozer = CoinDozerP::Instance.Get()) {
        dozer->SaveTableAtWin(std::move(alsoWrite));
        return;
    }
    const ScoreManager* score = Instance.Get();
    const int collected = score ? score->LevelPayout() : 0; // what the restart would pay now
    // TotalCoins is not touched here; the coins are only noted as pending, and the caller's own
    // write commits with them.
    Prefs::Transaction([&] {
        StorePending(collected);
        if (alsoWrite) alsoWrite();
    });
}

void ScoreManager::StorePending(int coins) {
    // A level that won nothing leaves no key behind, so the store reads as it
    // did before the win screen saved anything.
    if (coins != 0) Prefs::SetInt(kPendingKey, coins);
    else if (Prefs::HasKey(kPendingKey)) Prefs::DeleteKey(kPendingKey);
}

bool ScoreManager::PayPendingReward() {
    if (!Prefs::HasKey(kPendingKey)) return false;
    // A save still being written is finished before the key is read, so the value below is the one
    // that save leaves.
    if (CoinDozerP* dozer = CoinDozerP::Instance.Get()) dozer->FinishSave(); // stored in order
    // Anything but a count there (reported once by the store) is left as it is.
    const int pending = Prefs::Store().GetWholeInt(kPendingKey, 0);
    // Two reads with different defaults tell a real count from a fallback: a stored 7 reads 7 both
    // times, while a text or a missing key reads 0 and then 1 and is not paid.
    if (pending != Prefs::Store().GetWholeInt(kPendingKey, 1)) return false;
    Log::EngineError("PendingCoins: the coins of a won level whose restart never came are paid now: +" +
                     std::to_string(pending));
    Prefs::Transaction([&] {
        SetTotalCoins(Plus(TotalCoins(), pending));
        Prefs::DeleteKey(kPendingKey);
    });
    return true;
}

void ScoreManager::FinishPayout() {
    // Without a machine there is nothing to finish, as PayRestart has already made the payment in
    // its own transaction.
    if (CoinDozerP* dozer = CoinDozerP::Instance.Get()) dozer->FinishSave();
}

int ScoreManager::HeaderBeforePayout() {
    const ScoreManager* score = Instance.Get();
    return score ? score->DisplayCoinHeader : TotalCoins();
}

void ScoreManager::Awake() {
    // The first one to wake keeps the slot; a later one does not replace it.
    if (!Instance) Instance = this;
}

void ScoreManager::Start() {
    // Paid before the header is read, so the number shown at the start of the match already
    // includes the recovered coins.
    PayPendingReward();
    DisplayCoinHeader = TotalCoins();
}

void ScoreManager::UpdateCurrentCoins() { DisplayCoinHeader = TotalCoins(); }

} // namespace dr
