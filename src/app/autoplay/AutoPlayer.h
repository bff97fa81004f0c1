#pragma once
// The built-in player (--autoplay): plays levels through the same input path
// as a person, one frame at a time, and keeps a record of each level.
//
// Per level: it taps the start control, hands the match to the policy that
// fits the level kind (ThrowAutoPolicy for throw levels; another kind adds its
// own policy), and on the result screen waits a few seconds (coins still drop
// from the machine) before pressing the result screen's button, which saves
// the table, pays the wallet and reloads the scene for the next level, as a
// player's relaunch would. It stops after the number of levels it was asked
// for, or when a level cannot be played (nothing built, no policy fits, no end
// within the time limit), with the reason in StopReason().
//
// For level design, DR_AUTOPLAY_DEBUG=1 in the environment prints each
// candidate throw's predicted pile and each coin that drops below the table.
#include "app/autoplay/AutoPolicy.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dr {

class GameObject;
class PointerInput;
class ReplayRecorder;
class Scene;

struct AutoLevelRecord {
    int counter = 0;        ///< the level counter shown as "Level N"
    int templateNumber = 0; ///< the level template that was built
    std::string policy;
    std::string outcome = "unfinished"; ///< won, lost, stuck
    std::vector<int> discs;             ///< discs each player held, in chain order
    int discsExchanged = 0;
    int large = 0, medium = 0, small = 0;
    int collected = 0; ///< value of the coins that fell into the collector
    int walletBefore = 0, walletAfter = 0;
    int tableBefore = 0, tableAfter = 0; ///< the table once restored, and at the restart
    int fellOverFront = 0;  ///< coins that left the table into the collector
    int takenByWalls = 0;   ///< coins that a multiplier wall took in flight
    int leftOtherwise = 0;  ///< coins that vanished from the table any other way
    /// Coins that dropped below the table other than over the front edge
    /// (over a side or the back), which the collector cannot count.
    int fellOffSide = 0, fellOffBack = 0;
    /// The multiplier of the wall hit last and what the level paid under it
    /// (its collected coins times the multiplier, rounded down), at the restart.
    float multiplier = 1;
    int paid = 0;
    /// fellOverFront by the phase it happened in: before the bonus shot (the
    /// camera on the course), in the bonus phase, on the result screen.
    int dropsBeforeBonus = 0, dropsInBonus = 0, dropsOnResult = 0;
    double wallSeconds = 0; ///< computing time of the level
    double gameSeconds = 0;
};

class AutoPlayer {
  public:
    explicit AutoPlayer(int levels);
    ~AutoPlayer();

    /// Before a frame runs: feeds this frame's input.
    void Pump(double now, Scene& scene, PointerInput& pointer, std::vector<std::string>& controls, int width,
              int height);
    /// After a frame has run: watches the table and the result.
    void Observe(double now, Scene& scene);

    bool Done() const { return m_done; }
    /// The run ends before the player is done (its time limit).
    void End(const std::string& reason) { Stop(reason); }
    const std::string& StopReason() const { return m_stopReason; }
    const std::vector<AutoLevelRecord>& Levels() const { return m_levels; }
    /// Screenshot moments reached since the last call ("L01-start", ...).
    std::vector<std::string> TakeMoments();
    /// Records finished since the last call (their wallet after is known).
    std::vector<AutoLevelRecord> TakeFinished();

    static std::string SummaryLine(const AutoLevelRecord& r);
    /// Throw levels are played at the worst candidate throw, runner levels steered away from
    /// the pick-ups (tests: a level can be lost by a choice).
    void SetWorstThrows(bool worst);
    /// Records the player's pointer events (--record), so its play can be replayed.
    void SetRecorder(ReplayRecorder* recorder) { m_recorder = recorder; }

  private:
    void BeginLevel(double now, Scene& scene);
    void Stop(const std::string& reason);
    AutoPolicy* PolicyFor();
    void WatchTable();

    int m_levelsWanted;
    ReplayRecorder* m_recorder = nullptr;
    std::vector<std::unique_ptr<AutoPolicy>> m_policies;
    AutoPolicy* m_policy = nullptr;
    std::vector<AutoLevelRecord> m_levels;
    size_t m_reported = 0;
    std::vector<std::string> m_moments;
    int m_reloadSeen = -1;
    long m_levelFrames = 0;
    double m_levelStart = 0;
    std::chrono::steady_clock::time_point m_wallStart;
    bool m_tapped = false;
    bool m_sliding = false;
    double m_resultAt = -1;
    bool m_nextPressed = false;
    bool m_tableBeforeSeen = false;
    bool m_done = false;
    std::string m_stopReason;
    struct Seen {
        Ref<GameObject> object;
        Vec3 last{0, 0, 0};
        bool below = false;
    };
    std::map<const GameObject*, Seen> m_tableCoins;
};

} // namespace dr
