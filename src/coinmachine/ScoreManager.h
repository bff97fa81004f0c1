#pragma once
// The wallet: the stored coin total ("TotalCoins") and the two numbers the
// screens show, the total at the start of the match and this match's coins.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

#include <functional>

namespace dr {

class ScoreManager : public Component {
  public:
    static inline Ref<ScoreManager> Instance;

    /// The stored total as read at the start of the match.
    int DisplayCoinHeader = 0;
    /// Coins won in this match (set by the collector).
    int DisplayCoinScreens = 0;
    /// Multiplier of the last multiplier wall a coin hit.
    float CurrentMultiplier = 1;
    /// The runner slot's count, which joined DisplayCoinScreens (0 on a
    /// throw level); the rest of DisplayCoinScreens came from the machine.
    int SlotCoins = 0;

    /// What `coins` pay under `multiplier`: their product rounded down (a
    /// multiplier that is not a number, or below 0, counts as 1; a product
    /// beyond 32 bits is held at the nearest end).
    static int Payout(int coins, float multiplier);
    /// This match's payout: DisplayCoinScreens x CurrentMultiplier, rounded down.
    int LevelPayout() const { return Payout(DisplayCoinScreens, CurrentMultiplier); }
    /// The multiplier the payout applies (CurrentMultiplier, or 1 where Payout counts it as 1).
    float AppliedMultiplier() const;

    /// The coins of a won level whose restart has not yet paid them: stored with
    /// the level counter when the win screen opens, cleared by the restart's
    /// payout, paid at the start of the next scene when still there.
    static constexpr const char* kPendingKey = "PendingCoins";

    /// The integer stored under "TotalCoins", 0 when absent; read from the store each time.
    /// A value stored there that is no 32-bit whole number (a text, a fraction) is
    /// reported once, reads as 0 and is never overwritten.
    static int TotalCoins();
    /// `total` + `due`, held to the 32-bit range: a wallet that would pass it stays
    /// at its end, with one error line naming the coins it could not take.
    static int Plus(int total, int due);
    /// Stores the value under "TotalCoins" at once.
    static void SetTotalCoins(int value);

    /// The restart payout, decided here and stored at once: the coin machine
    /// saves its table and pays LevelPayout() into "TotalCoins" in one
    /// store transaction (CoinDozerP::SaveTableAndPay); without a machine the
    /// wallet pays them in a transaction of its own. Returns the total after
    /// the payment, which the header shows. Called once per restart by the
    /// restart sequence (UiManager::CoinAnim), first.
    static int PayRestart();
    /// The win screen's save: the table, the level's coins as its pending
    /// reward and `alsoWrite` (the level counter) in one transaction.
    static void StoreWin(std::function<void()> alsoWrite);
    /// Writes the pending reward inside the caller's transaction; a reward of
    /// 0 is no key at all.
    static void StorePending(int coins);
    /// Pays a pending reward still stored (its restart never came) into the
    /// wallet and clears it, in one transaction. True when it paid one.
    static bool PayPendingReward();
    /// Stores a payout the machine is still writing (a long table's), so the
    /// total the header is about to show is stored.
    static void FinishPayout();
    /// What the header shows before the payout: the total as it stood at the
    /// start of the match, the stored total without a wallet.
    static int HeaderBeforePayout();

    void Awake() override;
    /// DisplayCoinHeader := TotalCoins.
    void Start() override;
    /// DisplayCoinHeader := TotalCoins (bound in the scene).
    void UpdateCurrentCoins();
};

} // namespace dr
