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
//
// A stored coin that this machine cannot hold where it lay (a table stored by
// a machine of another shape: inside the pusher or a wall, outside the walls,
// over nothing) is not placed, where the physics would throw it out of the
// machine; its value is paid into the wallet instead. The restore then stores
// the table without such coins and the wallet with their value in one store
// transaction, written like a restart payout, so they are paid once (one error
// line says how many).
#include "coinmachine/CoinTableFormat.h"
#include "coinmachine/Gtransform.h"
#include "platform/core/Ref.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Component.h"

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dr {

class Template;
class Transform;
struct TypeInfo;

class CoinDozerP : public Component {
  public:
    static inline Ref<CoinDozerP> Instance;

    /// Where the table's coins come from: the templates of the three coin
    /// kinds (small, medium, large) and the component type of theirs that a
    /// coin on the table loses (its part as a projectile). The launcher fills
    /// it in at start-up (launcher/HammerController.cpp); while it is empty
    /// no coin is placed.
    struct CoinSource {
        /// Whether there is a launcher to make coins from.
        bool (*present)();
        /// The template of a kind (0 small, 1 medium, 2 large), loaded on asking.
        std::shared_ptr<const Template> (*kind)(int kind);
        const TypeInfo* (*projectileType)();
    };
    static inline CoinSource Coins; // empty until the launcher fills it in

    /// Parent of every coin lying on the table.
    Ref<Transform> coinParent;
    /// The records last loaded or saved.
    std::vector<Gtransform> coinPos;
    /// An inactive holder of the coins the scene places on the table, laid
    /// out in coinParent's space. They join the table (under coinParent,
    /// awake) wherever the table keeps the scene's coins: with nothing stored,
    /// and when a stored text is refused. With a stored table they stay out of
    /// play: a heap of a few hundred coins would otherwise be built, woken and
    /// destroyed again on every load.
    Ref<Transform> startHeap;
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
    /// Restores the table (called by the level loader once the level is built),
    /// spread over frames so that no frame pays for the whole table. The
    /// stored text is read kReadPerFrame records at a time, this frame and
    /// the next ones (Update); nothing on the table changes until all of it
    /// has read, so a text that does not read is still refused whole, as
    /// LoadCoins refuses it. Then the scene's coins are removed and the
    /// stored ones placed kRestorePerFrame at a time, from the frame after
    /// the reading ends (the same call for a table read at once). Each coin
    /// is held asleep where it was stored until the last one is placed; then
    /// the coins with nothing under them wake and fall, as LoadCoins leaves
    /// them. A save before then reads and places the rest first, so it never
    /// stores part of the table. A table of up to kReadPerFrame coins is read
    /// and its first coins placed in this call.
    void Setup();
    /// Restores the whole table now.
    void LoadCoins();
    /// Reads or places the next part of a spread restore, or writes the next
    /// part of a spread payout; destroys the table's coins that have fallen
    /// below KillHeight.
    void Update() override;
    /// Stores a payout still being written (see SaveTableAndPay).
    void OnDestroy() override;
    /// True while a spread restore still has text to read or coins to place.
    bool Restoring() const { return m_reading || m_restoreNext < m_restoreQueue.size(); }
    static constexpr size_t kReadPerFrame = 500;
    static constexpr size_t kRestorePerFrame = 48;
    /// How deep a restored coin's centre may lie inside the machine's fixed
    /// parts (the table, the walls, the pusher) and the coin still be
    /// placed: kMisfitDepth below any face, kSunkOnTop below a top face (the
    /// nearest way out points up by more than kUpward). The physics pushes
    /// such a coin out gently, onto the part; a coin deeper, or nearer
    /// another face, it would push through the part or out of the machine.
    /// (A coin left on the moving pusher lies up to 0.1 deep in its top.)
    static constexpr float kMisfitDepth = 0.05f;
    static constexpr float kSunkOnTop = 0.2f;
    static constexpr float kUpward = 0.7f;
    /// How far above a coin's centre Misfits looks down for what is under it.
    static constexpr float kLookFrom = 0.1f;
    /// Stores the table under "DozerData".
    void SaveData();

    /// The restart payout, in ONE store transaction: saves the table
    /// ("DozerData") and pays the coins collected so far in this scene
    /// under the multiplier of the wall hit last (ScoreManager::LevelPayout)
    /// into "TotalCoins". Returns the wallet
    /// total after the payment, which the header shows.
    ///
    /// ScoreManager::PayRestart calls this for the restart sequence, at its
    /// step 1 in place of SaveData(); the sequence shows the returned total at
    /// step 6, and its step 7 writes nothing more. Coins
    /// that fall into the collector afterwards stay on the saved table and are
    /// not paid. A second call pays only what was collected since the first.
    ///
    /// The table is taken as it lies in the frame of the call. A table of up
    /// to kSavePerFrame coins is written and committed in the call. A larger
    /// one is formatted kSavePerFrame records a frame (Update); in the frame
    /// after the last record the text and the payment are written in one
    /// store transaction; the next frame writes its pages out to the journal
    /// uncommitted and the one after commits it (Saving() until then):
    /// a process killed before that commit has stored neither, one killed
    /// after it both. Anything that reads or writes
    /// the table first stores a payout still being written (a restore, a
    /// SaveData, another payout, FinishSave, the machine's destruction), so
    /// payouts are stored whole and in the order they were made.
    int SaveTableAndPay();
    /// The win of a level, in ONE store transaction: the table as it lies now,
    /// the coins collected so far as the level's pending reward
    /// (ScoreManager::kPendingKey) and `alsoWrite` (the level counter),
    /// written as a payout is (over frames for a long table). The restart's
    /// payout pays those coins and clears the pending reward in its own
    /// transaction; a launch that finds it still stored pays it then
    /// (ScoreManager::PayPendingReward). Either way it is paid once, and the
    /// coins paid are off the stored table.
    void SaveTableAtWin(std::function<void()> alsoWrite);
    /// True while a payout is still being written (not yet committed).
    bool Saving() const { return m_save.has_value(); }
    /// Writes and commits a payout still being written now.
    void FinishSave();
    static constexpr size_t kSavePerFrame = 400;
    /// True once this scene's payout is made: from then on the collector
    /// leaves coins alone, so the level's counters show what was paid, and a
    /// coin that falls later is still on the saved table and counts in the
    /// next level.
    bool HasPaid() const { return m_paid; }

    /// The live table as records, in child order (coins with a non-finite
    /// placement, or below KillHeight, left out).
    std::vector<Gtransform> CollectTable() const;

  private:
    static constexpr size_t kAll = std::numeric_limits<size_t>::max();
    /// Takes the stored text to be read by RestoreSome; false when there is
    /// nothing stored.
    bool BeginRestore();
    /// Moves the coins of startHeap onto the table (once).
    void PlaceStartHeap();
    /// Reads up to `read` more records of the stored text; once it has read
    /// in full, clears the scene's coins for it (a refused text leaves the
    /// table as it is), then places up to `place` queued coins; the last one
    /// wakes the unsupported.
    void RestoreSome(size_t read, size_t place);
    void FinishRestore() { RestoreSome(kAll, kAll); }
    /// The read table replaces the scene's coins; false when it cannot.
    bool AcceptTable(std::vector<Gtransform>&& records);
    /// Instantiates a coin for each record; with `held`, each is held asleep
    /// and the ones with nothing under them yet are listed there.
    void PlaceCoins(const std::vector<Gtransform>& records, std::vector<Ref<Rigidbody>>* held);

    int m_paidCoins = 0;
    bool m_paid = false;
    /// A payout being written: the table as it lay at the call, its text so far.
    struct PendingSave {
        bool table = false; ///< the table is saved (the machine has a coin parent)
        int due = 0;        ///< coins to pay
        std::vector<Gtransform> records;
        size_t written = 0;    ///< records in `text`
        bool complete = false; ///< `text` holds every record
        std::string text;
        bool roomFreed = false; ///< the stored text's room in the store freed, the write left for the next frame
        bool staged = false;    ///< written to the store, its commit left for a later frame
        bool flushed = false;   ///< its pages written out to the journal, the commit left for the next frame
        int total = 0;          ///< the wallet total written
        bool refund = false;    ///< a restore's refund of coins it could not place (RefundMisfits)
        bool atWin = false;     ///< `due` is stored as the pending reward with `alsoWrite`, not paid
        std::function<void()> alsoWrite;
    };
    std::optional<PendingSave> m_save;
    /// A save of the table as it lies now, with `due` coins.
    PendingSave TableSave(int due);
    /// What a payout now pays: the level's payout (set in `payout`) less what
    /// this scene has paid already.
    int DueNow(int& payout) const;
    /// Formats up to `count` more records of the pending payout's text; the
    /// calls after the text is complete free the stored text's room in the
    /// store, write the new text, write its pages to the journal and commit,
    /// one a call (a call with kAll does all that is left at once).
    /// Returns the wallet total once committed.
    std::optional<int> SaveSome(size_t count);
    std::optional<CoinTableFormat::Reader> m_reading;
    std::vector<Gtransform> m_restoreQueue;
    size_t m_restoreNext = 0;
    std::vector<Ref<Rigidbody>> m_restored;
    size_t m_placed = 0;  // coins placed by the current restore, against the table's cap
    size_t m_overCap = 0; // coins of it left out for the cap
    int m_overCapValue = 0;
    /// Coins of a stored table beyond the cap and their value, paid with the misfits.
    int m_overCapPaid = 0;
    int m_overCapRefund = 0;
    /// The value of a coin of each template, as read once by ValueOfKind.
    std::map<const Template*, int> m_kindValues;
    int ValueOfKind(const Template& prefab);
    /// The records the current restore placed, and the coins it paid out
    /// instead of placing (see RefundMisfits).
    std::vector<Gtransform> m_kept;
    int m_misfits = 0;
    int m_refund = 0;
    /// Whether a restored coin, as placed, cannot lie on the machine: its
    /// centre inside one of its fixed parts (see kMisfitDepth); or,
    /// level with the table or above it (coinParent lies on the table's top,
    /// in its middle), nothing of the machine under it (it could only fall
    /// past the table and the collector) or a wall between it and the middle
    /// of the table.
    /// `middleSupported`: whether the machine has something under the table's
    /// middle; the same for every coin of a batch, so looked for once, when a
    /// coin first needs it.
    bool Misfits(const Transform& coin, std::optional<bool>& middleSupported) const;
    /// Whether anything fixed of the machine lies under `p`, down to KillHeight.
    bool FixedUnder(const Vec3& p) const;
    /// Stores what a restore that met misfits leaves: the table without them
    /// and their value in the wallet, in one store transaction, written as a
    /// payout is (over frames for a long table; Saving() until committed).
    void RefundMisfits();
    /// One error line for coins left out for the cap, if any. Those of a
    /// `stored` table are paid into the wallet by RefundMisfits.
    void ReportOverCap(bool stored);
};

} // namespace dr
