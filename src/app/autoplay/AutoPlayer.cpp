/*
 * Plays levels by feeding pointer events and control names into the game, and books what each
 * level yielded. A frame goes through Pump, then the game's own update, then Observe. Pump opens a
 * record when the scene's reload count changes, picks the policy and sends its input; Observe
 * reads the outcome of the frame into the same last record. Pump has to run first, since Observe
 * does nothing while there is no record or a reload is still unseen. Screenshot moments and
 * finished records pile up until the caller takes them.
 */
#include "app/autoplay/AutoPlayer.h"

#include "app/autoplay/RunnerAutoPolicy.h"
#include "app/autoplay/ThrowAutoPolicy.h"
#include "coinmachine/CoinCollector.h"
#include "coinmachine/CoinDozerP.h"
#include "coinmachine/ScoreManager.h"
#include "launcher/Player.h"
#include "match/GameManager.h"
#include "match/GameStat.h"
#include "match/LevelDetails.h"
#include "match/LevelManager.h"
#include "platform/input/PointerInput.h"
#include "platform/input/ReplayRecorder.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/TextLabel.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"
#include "presentation/UiManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace dr {

// ---------------------------------------------------------------------------
// AutoInput

void AutoInput::Down(double fx, double fy) {
    // Positions come as fractions of the window: (0.5, 0.25) at 540 x 960 is pixel (270, 240).
    // Pointer and recorder get the same pixels, so a replay repeats the press exactly.
    const auto x = static_cast<float>(fx * m_width), y = static_cast<float>(fy * m_height);
    m_pointer.Down(x, y, PointerSource::Replay());
    if (m_recorder) m_recorder->Down(m_now, x, y, m_width, m_height);
}
void AutoInput::Move(double fx, double fy) {
    const auto x = static_cast<float>(fx * m_width), y = static_cast<float>(fy * m_height);
    m_pointer.Move(x, y, PointerSource::Replay());
    if (m_recorder) m_recorder->Move(m_now, x, y, m_width, m_height);
}
void AutoInput::Up() {
    m_pointer.Up(PointerSource::Replay());
    if (m_recorder) m_recorder->Up(m_now);
}
bool AutoInput::Held() const { return m_pointer.GetHeld(); }
// Only queues the name; nothing is called here.
void AutoInput::Press(const std::string& method) { m_controls.push_back(method); }

// ---------------------------------------------------------------------------

namespace {

constexpr long kStartTapFrame = 20;       // the start screen has settled
constexpr double kResultWait = 3.0;       // coins keep dropping while the result shows
constexpr double kLevelTimeLimit = 300.0; // unscaled seconds before a level counts as stuck

// Reads the leading number of a label: "12" gives 12, while a missing label or a text that starts
// with no number gives 0.
int Number(const Ref<TextLabel>& label) {
    if (!label) return 0;
    return std::atoi(label->GetText().c_str());
}

// The edges start out so far away that no coin lies beyond them. The top has no such default, so
// check `known` before comparing heights.
struct TableShape {
    float frontZ = -1e9f;
    float backZ = 1e9f;
    float halfX = 1e9f;
    float centerX = 0;
    float topY = 0;
    bool known = false;
};

// The front is the side with the smaller z: centre z 2 and depth 6 give front -1 and back 5. Only
// the centre goes through the transform; the box size is taken as world lengths, which holds for a
// table that is neither scaled nor turned.
TableShape Table() {
    TableShape s;
    CoinDozerP* machine = CoinDozerP::Instance.Get();
    Transform* table = machine ? machine->GetTransform()->FindDeep("Table") : nullptr;
    BoxCollider* box = table ? table->GetGameObject()->GetComponent<BoxCollider>() : nullptr;
    if (!box) return s;
    const Vec3 c = table->TransformPoint(box->center);
    s.frontZ = c.z - box->size.z * 0.5f;
    s.backZ = c.z + box->size.z * 0.5f;
    s.halfX = box->size.x * 0.5f;
    s.centerX = c.x;
    s.topY = c.y + box->size.y * 0.5f;
    s.known = true;
    return s;
}

int TableCount() {
    CoinDozerP* machine = CoinDozerP::Instance.Get();
    return machine && machine->coinParent ? machine->coinParent->ChildCount() : 0;
}

} // namespace

// PolicyFor takes the first policy that fits, so the order here decides if two would. A count
// below 1 still plays one level.
AutoPlayer::AutoPlayer(int levels) : m_levelsWanted(levels < 1 ? 1 : levels) {
    m_policies.push_back(std::make_unique<ThrowAutoPolicy>());
    m_policies.push_back(std::make_unique<RunnerAutoPolicy>());
}

AutoPlayer::~AutoPlayer() = default;

void AutoPlayer::SetWorstThrows(bool worst) {
    for (auto& p : m_policies)
        if (auto* t = dynamic_cast<ThrowAutoPolicy*>(p.get()))
            t->pickWorst = worst;
        else if (auto* r = dynamic_cast<RunnerAutoPolicy*>(p.get()))
            r->pickWorst = worst;
}

AutoPolicy* AutoPlayer::PolicyFor() {
    for (auto& p : m_policies)
        if (p->Fits()) return p.get();
    return nullptr;
}

// The first text given stays, so a later stop cannot hide the cause; an empty reason means all
// wanted levels were played. Once the result button is pressed the wallet is left alone here,
// because Pump reads it at the reload.
void AutoPlayer::Stop(const std::string& reason) {
    m_done = true;
    if (!m_levels.empty() && !m_nextPressed) m_levels.back().walletAfter = ScoreManager::TotalCoins();
    if (m_stopReason.empty()) m_stopReason = reason;
}

void AutoPlayer::BeginLevel(double now, Scene& scene) {
    // m_reloadSeen starts at -1, so the first Pump finds a difference from a count of 0 and opens
    // the first level.
    m_reloadSeen = scene.ReloadCount();
    m_levelFrames = 0;
    m_levelStart = now;
    m_wallStart = std::chrono::steady_clock::now();
    m_tapped = false;
    m_sliding = false;
    m_resultAt = -1;
    m_nextPressed = false;
    m_tableBeforeSeen = false;
    m_policy = nullptr;
    // The old coins went with the old scene. Left in the map, they would be booked as coins that
    // vanished from the new table.
    m_tableCoins.clear();
    AutoLevelRecord r;
    if (LevelManager* lm = LevelManager::Instance.Get()) r.counter = lm->CurrentLevelIndex();
    r.walletBefore = ScoreManager::TotalCoins();
    m_levels.push_back(r);
}

void AutoPlayer::Pump(double now, Scene& scene, PointerInput& pointer, std::vector<std::string>& controls, int width,
                      int height) {
    if (m_done) return;
    // A reload closes the running level and opens the next. With two levels wanted, the first Pump
    // opens level one, the next reload opens level two, and the one after that finds two records
    // and stops.
    if (scene.ReloadCount() != m_reloadSeen) {
        if (!m_levels.empty()) m_levels.back().walletAfter = ScoreManager::TotalCoins();
        if (static_cast<int>(m_levels.size()) >= m_levelsWanted) {
            Stop("");
            return;
        }
        BeginLevel(now, scene);
    }
    AutoInput input(pointer, controls, width, height, m_recorder, now);
    // The reference holds for the rest of the call: records are only added by BeginLevel, above.
    AutoLevelRecord& r = m_levels.back();
    GameManager* gm = GameManager::Instance.Get();
    ++m_levelFrames;

    // Tested before the result branch, so it also ends a level whose reload never comes after the
    // button press; the outcome then turns from won or lost into stuck.
    if (now - m_levelStart > kLevelTimeLimit) {
        r.outcome = "stuck";
        Stop("level " + std::to_string(r.counter) + " did not end within " +
             std::to_string(static_cast<int>(kLevelTimeLimit)) + " s");
        return;
    }
    if (!gm) {
        Stop("no game scene");
        return;
    }
    const GameStat state = gm->currentGameState;
    UiManager* ui = UiManager::Instance.Get();

    if (state == GameStat::START && !m_sliding) {
        // m_tapped prevents a second tap while the game is still in START after the first one.
        if (m_tapped || m_levelFrames < kStartTapFrame) return;
        m_policy = PolicyFor();
        if (!m_policy) {
            r.outcome = "stuck";
            if (!LevelDetails::Instance.Get())
                Stop("level " + std::to_string(r.counter) + ": no level was built (template LevelsPrefab/Level" +
                     std::to_string(r.templateNumber) + " missing or broken)");
            else
                Stop("level " + std::to_string(r.counter) +
                     ": the built-in player has no policy for this kind of level");
            return;
        }
        r.policy = m_policy->Name();
        // The policy objects are kept from level to level, so what the last level left in them has
        // to go first.
        m_policy->Reset();
        char name[32];
        std::snprintf(name, sizeof name, "L%02d-start", static_cast<int>(m_levels.size()));
        m_moments.push_back(name);
        m_tapped = true;
        // A tap starts a throw level; a level started by a slide is started by its policy.
        if (ui && ui->currentStartButton == StartButton::SLIDE)
            m_sliding = true;
        else
            input.Press("TapToPlay");
        return;
    }
    // The policy steps in START too, since its own slide is what gets the level going.
    if (state == GameStat::START && m_sliding && m_policy) {
        m_policy->Step(now, input);
        return;
    }

    // The result screens: by the state, or by the screen itself (a safety net
    // should a state ever disagree with the screen shown).
    const bool overShown = ui && ui->GameOverScreen.ScreenObject && ui->GameOverScreen.ScreenObject->IsActiveSelf();
    if (state == GameStat::COMPLETED || state == GameStat::OVER || overShown) {
        // Runs once per level, in the first frame of the result; -1 marks that no result was seen
        // yet.
        if (m_resultAt < 0) {
            m_resultAt = now;
            // A runner level ends with the finger still on the screen: lift it,
            // or the next level's first touch would not be a new press.
            if (input.Held()) input.Up();
            // A game-over screen shown in any state but COMPLETED counts as lost.
            r.outcome = state == GameStat::COMPLETED ? "won" : "lost";
            r.gameSeconds = now - m_levelStart;
            if (LevelDetails* d = LevelDetails::Instance.Get()) {
                r.discsExchanged = Number(d->DiscCount2);
                r.large = Number(d->LargeCoinCount);
                r.medium = Number(d->MedCoinCount);
                r.small = Number(d->SmmalCoinCount);
            }
        }
        // With the result first seen at 40.0 s, the button is pressed in the first frame at or
        // after 43.0 s. The totals are read before the press, because the reload it leads to
        // replaces the objects they come from.
        if (!m_nextPressed && now - m_resultAt >= kResultWait) {
            CoinCollector* c = CoinCollector::Instance.Get();
            r.collected = c ? c->Collectedcoins : 0;
            if (const ScoreManager* score = ScoreManager::Instance.Get()) {
                r.multiplier = score->CurrentMultiplier;
                r.paid = score->LevelPayout();
            }
            r.tableAfter = TableCount();
            r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wallStart).count();
            char name[32];
            std::snprintf(name, sizeof name, "L%02d-result", static_cast<int>(m_levels.size()));
            m_moments.push_back(name);
            input.Press("OnPressedRestart");
            m_nextPressed = true;
        }
        return;
    }

    if (m_policy) m_policy->Step(now, input);
}

// Follows each coin by its last position, in two passes. The first books coins whose object is
// gone, judged by where they were last seen; the second notes where the living ones are now. The
// order matters: a new coin may get the address of a destroyed one, so the old entry has to be
// booked and erased before that key is used again.
void AutoPlayer::WatchTable() {
    CoinDozerP* machine = CoinDozerP::Instance.Get();
    if (!machine || !machine->coinParent || m_levels.empty()) return;
    AutoLevelRecord& r = m_levels.back();
    const TableShape table = Table();
    for (auto it = m_tableCoins.begin(); it != m_tableCoins.end();) {
        if (it->second.object) {
            ++it;
            continue;
        }
        const Vec3 p = it->second.last;
        // With the front at z -1 and the top at y 1.0, a coin last seen at z -1.2 and y 0.6 fell
        // over the front. At y 0.9 it was still about table height, so it counts as taken by a
        // wall.
        if (table.known && p.z < table.frontZ && p.y < table.topY - 0.3f) {
            ++r.fellOverFront;
            const GameManager* gm = GameManager::Instance.Get();
            const GameStat state = gm ? gm->currentGameState : GameStat::START;
            // Exactly one of the three phase counters goes up with fellOverFront, so together they
            // add up to it. Without a game manager the drop counts as before the bonus.
            if (state == GameStat::BONUS)
                ++r.dropsInBonus;
            else if (state == GameStat::COMPLETED || state == GameStat::OVER)
                ++r.dropsOnResult;
            else
                ++r.dropsBeforeBonus;
        }
        else if (table.known && p.z < table.frontZ)
            ++r.takenByWalls;
        else
            ++r.leftOtherwise;
        it = m_tableCoins.erase(it);
    }
    for (Transform* child : machine->coinParent->Children()) {
        GameObject* o = child->GetGameObject();
        Seen& s = m_tableCoins[o];
        const Vec3 p = child->GetPosition();
        // A new entry holds no object yet and is filled here. A coin first seen far below the top
        // is marked at once, so it is not counted as falling off a side or the back.
        if (s.object != o) s = Seen{o, p, table.known && p.y < table.topY - 1.0f};
        // A coin that drops below the table top anywhere but over the front
        // edge has left the machine the wrong way (counted once, where it left).
        if (table.known && !s.below && p.y < table.topY - 1.0f) {
            s.below = true;
            if (std::getenv("DR_AUTOPLAY_DEBUG"))
                std::fprintf(stderr, "coin below the table from %.2f %.2f %.2f\n", s.last.x, s.last.y, s.last.z);
            // s.last is still the position of the frame before, which tells which edge the coin
            // crossed; hence it is updated only after this test. A coin beyond both a side and the
            // back counts for the side, and one past the front for neither. The coin stays in the
            // map, so its later disappearance is booked by the first pass as well.
            if (s.last.z >= table.frontZ && std::fabs(s.last.x - table.centerX) >= table.halfX)
                ++r.fellOffSide;
            else if (s.last.z > table.backZ)
                ++r.fellOffBack;
        }
        s.last = p;
    }
}

void AutoPlayer::Observe(double now, Scene& scene) {
    (void)now;
    // A reload at the end of this frame took the table with it: nothing left it.
    if (m_levels.empty() || m_done || scene.ReloadCount() != m_reloadSeen) return;
    AutoLevelRecord& r = m_levels.back();
    // Pump has already counted this frame, so 1 means the level's first frame has just run.
    if (m_levelFrames == 1)
        if (LevelManager* lm = LevelManager::Instance.Get()) r.templateNumber = lm->loadedTemplateNumber;
    // The table as the level found it: once the stored table is all placed
    // (a large one is restored over a few frames).
    if (!m_tableBeforeSeen) {
        // Without a machine nothing is being restored, and the table is noted as 0 coins.
        const CoinDozerP* machine = CoinDozerP::Instance.Get();
        if (!machine || !machine->Restoring()) {
            r.tableBefore = TableCount();
            m_tableBeforeSeen = true;
        }
    }
    WatchTable();
    if (GameManager* gm = GameManager::Instance.Get()) {
        // The list only grows, so players that turn up later get a slot without losing the counts
        // already noted.
        if (r.discs.size() < gm->allPlayers.size()) r.discs.resize(gm->allPlayers.size(), 0);
        for (size_t i = 0; i < gm->allPlayers.size(); ++i) {
            Transform* t = gm->allPlayers[i].Get();
            Player* p = t ? t->GetGameObject()->GetComponent<Player>() : nullptr;
            if (p && p->DiscCounttxt) {
                const int n = std::atoi(p->DiscCounttxt->GetText().c_str());
                // A zero does not overwrite: readings of 5, 3 and 0 leave 3, the last number of
                // discs the player held.
                if (n > 0) r.discs[i] = n;
            }
        }
        if (!r.discs.empty())
            if (LevelDetails* d = LevelDetails::Instance.Get()) {
                const int arrived = Number(d->DiscCount2);
                // The last place in the chain takes the level's own count of arrived discs as soon
                // as there is one, over the number read from that player's label.
                if (arrived > 0) r.discs.back() = arrived;
            }
    }
    if (m_policy) {
        for (const std::string& m : m_policy->moments) {
            char name[48];
            // The number counts the levels of this run, not the game's level counter: a moment "x"
            // in the second level becomes "L02-x". Names are cut at 47 characters.
            std::snprintf(name, sizeof name, "L%02d-%s", static_cast<int>(m_levels.size()), m.c_str());
            m_moments.push_back(name);
        }
        m_policy->moments.clear();
    }
}

std::vector<std::string> AutoPlayer::TakeMoments() {
    std::vector<std::string> out;
    out.swap(m_moments);
    return out;
}

// m_reported remembers how many records were handed out. With three records, one of them reported
// and the player still running, only the second is returned; the third follows once it is
// finished.
std::vector<AutoLevelRecord> AutoPlayer::TakeFinished() {
    std::vector<AutoLevelRecord> out;
    // A level is finished once the next one began (its wallet after is then
    // known) or the player stopped.
    const size_t finished = m_done ? m_levels.size() : (m_levels.empty() ? 0 : m_levels.size() - 1);
    while (m_reported < finished) out.push_back(m_levels[m_reported++]);
    return out;
}

std::string AutoPlayer::SummaryLine(const AutoLevelRecord& r) {
    std::ostringstream o;
    o << "level " << r.counter << " (template " << r.templateNumber << "): " << r.outcome << " | discs ";
    // Discs are joined in chain order, so 5, 8 and 12 read "5 > 8 > 12"; with no players noted a
    // dash stands there.
    for (size_t i = 0; i < r.discs.size(); ++i) o << (i ? " > " : "") << r.discs[i];
    if (r.discs.empty()) o << "-";
    o << " | exchanged " << r.discsExchanged << " discs: " << r.large << " large, " << r.medium << " medium, "
      << r.small << " small | collected " << r.collected << " | wallet " << r.walletBefore << " -> " << r.walletAfter
      << " | table " << r.tableBefore << " -> " << r.tableAfter << " coins (" << r.fellOverFront << " over the front, "
      << r.takenByWalls << " taken by walls, " << r.fellOffSide + r.fellOffBack << " off a side or the back, "
      << r.leftOtherwise << " vanished) | ";
    char t[64];
    std::snprintf(t, sizeof t, "%.1f s played, %.2f s computing", r.gameSeconds, r.wallSeconds);
    o << t;
    // The buffer is used a second time, which works because its first text is already in the
    // stream. %g drops trailing zeros: 2 prints as "2" and 1.5 as "1.5".
    std::snprintf(t, sizeof t, " | multiplier %g, paid %d", static_cast<double>(r.multiplier), r.paid);
    o << t << " | drops over the front: " << r.dropsBeforeBonus << " before the bonus, " << r.dropsInBonus
      << " in the bonus, " << r.dropsOnResult << " on the result screen";
    return o.str();
}

} // namespace dr
