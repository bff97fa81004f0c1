#pragma once
// The wallet: the stored coin total ("TotalCoins") and the two numbers the
// screens show, the total at the start of the match and this match's coins.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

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

    /// The integer stored under "TotalCoins", 0 when absent; read from the store each time.
    static int TotalCoins();
    /// Stores the value under "TotalCoins" at once.
    static void SetTotalCoins(int value);

    /// The restart payout, decided here and stored at once: the coin machine
    /// saves its table and pays LevelPayout() into "TotalCoins" in one
    /// store transaction (CoinDozerP::SaveTableAndPay); without a machine the
    /// wallet pays them in a transaction of its own. Returns the total after
    /// the payment, which the header shows. Called once per restart by the
    /// restart sequence (UiManager::CoinAnim), first.
    static int PayRestart();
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
