#pragma once
// The coin pusher machine: the coins lying on its table (children of coinParent)
// outlive the scene through the preference key "DozerData".
//
// The stored text's form is CoinTableFormat's.
//
// A stored text that does not read (bad JSON, missing members, numbers that are
// not finite 32-bit floats) is refused whole: one error line, the table keeps
// the coins the scene placed, nothing is destroyed and the stored text stays as
// it is until a save of a live table replaces it. The writer never writes a
// non-finite number: a coin whose placement is not finite is left out of the save.
#include "coinmachine/Gtransform.h"
#include "platform/core/Ref.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Component.h"

#include <string>
#include <vector>

namespace dr {

class Transform;

class CoinDozerP : public Component {
  public:
    static inline Ref<CoinDozerP> Instance;

    /// Parent of every coin lying on the table.
    Ref<Transform> coinParent;
    /// The records last loaded or saved.
    std::vector<Gtransform> coinPos;
    /// World height under the table (and under the collector): a coin that
    /// falls below it has left the machine anywhere but over the front edge.
    /// It is destroyed and never saved; a stored coin below it is dropped at
    /// load.
    float KillHeight = -20.0f;

    /// The text stored under "DozerData" (empty when absent).
    static std::string DozerData();
    static void SetDozerData(const std::string& text);

    /// Detaches to the scene root; a later duplicate destroys its own object.
    void Awake() override;
    /// Restores the table (called by the level loader once the level is built).
    /// A stored table is read at once (a text that does not read is refused
    /// whole, as LoadCoins refuses it) and its coins are placed
    /// kRestorePerFrame at a time, this frame and the next ones (Update), so
    /// no frame pays for the whole table. Each coin is held asleep where it
    /// was stored until the last one is placed; then the coins with nothing
    /// under them wake and fall, as LoadCoins leaves them. A save before then
    /// places the rest first, so it never stores part of the table.
    void Setup();
    /// Restores the whole table now.
    void LoadCoins();
    /// Places the next coins of a spread restore; destroys the table's coins
    /// that have fallen below KillHeight.
    void Update() override;
    /// True while a spread restore still has coins to place.
    bool Restoring() const { return m_restoreNext < m_restoreQueue.size(); }
    static constexpr size_t kRestorePerFrame = 80;
    /// Stores the table under "DozerData".
    void SaveData();

    /// The restart payout, in ONE store transaction: saves the table
    /// ("DozerData") and pays the coins collected so far in this scene
    /// (ScoreManager::DisplayCoinScreens) into "TotalCoins". Returns the wallet
    /// total after the payment, which the header shows.
    ///
    /// UiManager::CoinAnim calls this at its step 1 in place of SaveData() and
    /// uses the returned total at step 6; its step 7 writes nothing more. Coins
    /// that fall into the collector afterwards stay on the saved table and are
    /// not paid. A second call pays only what was collected since the first.
    int SaveTableAndPay();
    /// True once this scene's payout is made: from then on the collector
    /// leaves coins alone, so the level's counters show what was paid, and a
    /// coin that falls later is still on the saved table and counts in the
    /// next level.
    bool HasPaid() const { return m_paid; }

    /// The live table as records, in child order (coins with a non-finite
    /// placement, or below KillHeight, left out).
    std::vector<Gtransform> CollectTable() const;

  private:
    /// Reads the stored text and clears the scene's coins for it; false (the
    /// table left as it is) when there is nothing to restore or it is refused.
    bool BeginRestore();
    /// Places up to `count` queued coins; the last one wakes the unsupported.
    void RestoreSome(size_t count);
    void FinishRestore() { RestoreSome(m_restoreQueue.size()); }
    /// Instantiates a coin for each record; with `held`, each is held asleep
    /// and the ones with nothing under them yet are listed there.
    void PlaceCoins(const std::vector<Gtransform>& records, std::vector<Ref<Rigidbody>>* held);

    int m_paidCoins = 0;
    bool m_paid = false;
    std::vector<Gtransform> m_restoreQueue;
    size_t m_restoreNext = 0;
    std::vector<Ref<Rigidbody>> m_restored;
    size_t m_placed = 0;  // coins placed by the current restore, against the table's cap
    size_t m_overCap = 0; // coins of it left out for the cap
    /// One error line for coins left out for the cap, if any.
    void ReportOverCap();
};

} // namespace dr
