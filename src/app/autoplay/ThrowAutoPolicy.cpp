/*
 * Plays throw levels by trying a fixed set of drags, scoring the curve that the game draws for
 * each, and releasing at the chosen one. Step is a state machine run once a frame: a ready
 * launcher starts a sweep, the sweep scores the candidates one by one, a settling phase holds the
 * chosen drag, and the release waits for the next turn. Scoring reduces course pieces to boxes in
 * their own local space and orders the hits along the polyline. Reset must run for each new level,
 * because turn count and screenshot timing carry over between steps.
 */
#include "app/autoplay/ThrowAutoPolicy.h"

#include "coinmachine/CoinDozerP.h"
#include "course/AiBot.h"
#include "course/ItemFinalData.h"
#include "course/ItemObstacle.h"
#include "course/ItemOperatoin.h"
#include "course/ItemPartData.h"
#include "course/ItemWall.h"
#include "course/SpinnerBlock.h"
#include "course/TriggerChecker.h"
#include "launcher/FireBall.h"
#include "launcher/HammerController.h"
#include "launcher/Player.h"
#include "match/GameManager.h"
#include "match/GameStat.h"
#include "platform/anim/TweenAnimation.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/TrajectoryPredictor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Transform.h"
#include "presentation/UiManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <limits>

namespace dr {

namespace {

// Frames that run between moving the pointer and reading the curve. Step comes before its frame,
// so a candidate takes three Steps: move, wait, score.
constexpr int kFramesPerCandidate = 2;
constexpr double kHoldBeforeRelease = 1.2; // the aim view has settled by then (the line shows on the press)

// Counts only the references that still point to a ball, so destroyed entries left in the list do
// not inflate the pile.
int Live(const std::vector<Ref<FireBall>>& list) {
    int n = 0;
    for (const auto& b : list) n += b ? 1 : 0;
    return n;
}

/// Where the segment a→b first enters the box (local centre, half size, of
/// transform t), as a fraction of the segment; false when it misses.
bool SegmentEnters(const Transform& t, Vec3 center, Vec3 half, Vec3 a, Vec3 b, float& at) {
    // Working in local space with the centre subtracted makes the box axis-aligned around the
    // origin, however the piece is turned.
    const Vec3 la = t.InverseTransformPoint(a) - center;
    const Vec3 lb = t.InverseTransformPoint(b) - center;
    const Vec3 d = lb - la;
    float lo = 0, hi = 1;
    for (int k = 0; k < 3; ++k) {
        // A segment parallel to this pair of faces can't be divided by d: it either lies between
        // them for its whole length or misses the box.
        if (std::fabs(d[k]) < 1e-7f) {
            if (la[k] < -half[k] || la[k] > half[k]) return false;
            continue;
        }
        // Each axis narrows the part of the segment that is inside. With la = -3, lb = 1 and half
        // = 1 on one axis, t0 = 0.5 and t1 = 1, so entry is halfway along.
        float t0 = (-half[k] - la[k]) / d[k];
        float t1 = (half[k] - la[k]) / d[k];
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi) return false;
    }
    // A segment that starts inside the box gives 0, since lo never drops below its starting value.
    at = lo;
    return true;
}

/// Where the polyline first enters the box, moved by `shift` in world space:
/// segment index + fraction, or -1.
float PathEnters(const std::vector<Vec3>& path, const Transform& t, Vec3 center, Vec3 half, Vec3 shift = {0, 0, 0}) {
    // Writing the bound as i + 1 keeps an empty path from wrapping the unsigned size; fewer than
    // two points give -1. A hit a quarter of the way along segment 3 returns 3.25, so hits on
    // different pieces can be compared.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        float at = 0;
        // Moving the path back by the shift is the same as moving the box forward, and leaves the
        // scene untouched.
        if (SegmentEnters(t, center, half, path[i] - shift, path[i + 1] - shift, at))
            return static_cast<float>(i) + at;
    }
    return -1;
}

/// How far a piece sways while the discs fly: the move of a looping local-move
/// animation on it or on a parent (a spinner block's sway), in world space.
Vec3 Sway(const Component& c) {
    // The search climbs from the piece itself and stops at the first match, so sways on several
    // levels are not added up. The end value is in the space of the animated object's parent,
    // hence the parent's transform.
    for (const Transform* t = c.GetTransform(); t; t = t->GetParent()) {
        auto* a = t->GetGameObject()->GetComponent<TweenAnimation>();
        if (a && a->IsEnabled() && a->animationType == TweenAnimationType::LocalMove) {
            const Transform* p = t->GetParent();
            return p ? p->TransformDirection(a->endValueV3) : a->endValueV3;
        }
    }
    return {0, 0, 0};
}

template <class T> std::vector<T*> All() {
    std::vector<T*> out;
    Scene* scene = Scene::Current();
    if (!scene) return out;
    for (GameObject* root : scene->Roots()) {
        if (!root->IsActiveInHierarchy()) continue;
        for (T* c : root->GetComponentsInChildren<T>()) out.push_back(c);
    }
    return out;
}

// A box in the local space of t. The transform is borrowed from the scene, so a Box must not
// outlive the frame's use of it.
struct Box {
    const Transform* t = nullptr;
    Vec3 center{0, 0, 0};
    Vec3 half{0, 0, 0};
};

// The margin is added to each half size in local units. Without a BoxCollider it returns false,
// leaves out unchanged, and the callers skip the piece.
bool BoxOf(Component& c, float margin, Box& out) {
    BoxCollider* box = c.GetGameObject()->GetComponent<BoxCollider>();
    if (!box) return false;
    out.t = c.GetTransform();
    out.center = box->center;
    out.half = box->size * 0.5f + Vec3{margin, margin, margin};
    return true;
}

int Apply(ItemOperatoin op, int amount, int n) {
    // An empty pile stays empty, so an ADD gate can't create discs from nothing. Division drops
    // the remainder: 7 discs through DIV 2 leave 3.
    if (n <= 0) return 0;
    switch (op) {
    case ItemOperatoin::ADD: return n + std::max(0, amount);
    case ItemOperatoin::SUB: return std::max(0, n - amount);
    case ItemOperatoin::MUL: return amount > 0 ? n * amount : 0;
    case ItemOperatoin::DIV: return amount > 0 ? n / amount : 0;
    }
    return 0;
}

/// The course pieces a volley meets, found once for all the sway values of a
/// prediction (each search walks the whole scene, the coin table included).
struct CoursePieces {
    std::vector<ItemPartData*> gates = All<ItemPartData>();
    std::vector<ItemObstacle*> obstacles = All<ItemObstacle>();
    std::vector<ItemFinalData*> finals = All<ItemFinalData>();
    std::vector<TriggerChecker*> bots = All<TriggerChecker>();
};

// Gathers every hit along the path first and then replays them in order, because the pieces come
// grouped by type, not by position. Ten discs meeting an obstacle of 3 and then a MUL 2 gate give
// (10 - 3) * 2 = 14.
int PileAt(const CoursePieces& pieces, const std::vector<Vec3>& path, int n, float sway) {
    struct Event {
        float at;
        int kind; // 0 gate, 1 obstacle, 2 bot
        int amount;
        ItemOperatoin op;
    };
    std::vector<Event> events;
    // Obstacles are widened by this margin so that a path passing just beside one still counts as
    // a hit. Gates get no margin: the path itself must cross them.
    constexpr float kDisc = 0.25f;
    for (ItemPartData* gate : pieces.gates) {
        SpinnerBlock* block = gate->Mainblock.Get();
        if (!block || block->isCompleted) continue;
        Box b;
        if (!BoxOf(*gate, 0, b)) continue;
        const float at = PathEnters(path, *b.t, b.center, b.half, Sway(*gate) * sway);
        if (at >= 0) events.push_back({at, 0, gate->Amount, gate->opertaion});
    }
    for (ItemObstacle* o : pieces.obstacles) {
        Box b;
        if (!BoxOf(*o, kDisc, b)) continue;
        const float at = PathEnters(path, *b.t, b.center, b.half);
        if (at >= 0) events.push_back({at, 1, o->Amount, ItemOperatoin::ADD});
    }
    for (ItemFinalData* o : pieces.finals) {
        Box b;
        if (!BoxOf(*o, kDisc, b)) continue;
        const float at = PathEnters(path, *b.t, b.center, b.half);
        if (at >= 0) events.push_back({at, 1, o->Amount, ItemOperatoin::ADD});
    }
    for (TriggerChecker* c : pieces.bots) {
        AiBot* bot = c->myBot.Get();
        // A bot jumps at discs that come within its own trigger, and a
        // wandering one walks: keep clear of the whole reach.
        float reach = 0.5f;
        if (bot) {
            if (auto* s = bot->GetGameObject()->GetComponent<SphereCollider>()) reach = s->radius * 0.8f;
        }
        Box b;
        if (!BoxOf(*c, reach, b)) continue;
        // Half is measured from the centre, so a localMovementX of 3 widens the box by 1.5 on both
        // sides.
        if (bot && bot->botTypeIndex == 1 && !bot->isUsed) b.half.x += bot->localMovementX * 0.5f;
        const float at = PathEnters(path, *b.t, b.center, b.half);
        if (at >= 0) events.push_back({at, 2, 0, ItemOperatoin::ADD});
    }
    // Hits at the same position keep the order in which they were added, so a gate comes before an
    // obstacle or bot there.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    for (const Event& e : events) {
        // The first gate ends the walk, so nothing behind it matters. A path that runs out of
        // events without one falls through to 0.
        if (e.kind == 0) return Apply(e.op, e.amount, n);
        // An obstacle takes at most what is left: 12 discs against 5 leave 7, against 20 leave 0.
        // An amount of zero or less takes the whole pile.
        if (e.kind == 1) n = e.amount > 0 ? n - std::min(n, e.amount) : 0;
        if (e.kind == 2) n = 0;
    }
    return 0;
}

} // namespace

int ThrowAutoPolicy::PredictPile(const std::vector<Vec3>& path, int n) {
    // The pieces sway while the volley flies; a throw counts for what it gives
    // wherever in its sway each piece is met.
    const CoursePieces pieces;
    // Taking the minimum over five sway positions rejects lucky throws: a gate missed at just one
    // of them makes the result 0.
    int worst = std::numeric_limits<int>::max();
    for (float s : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) worst = std::min(worst, PileAt(pieces, path, n, s));
    return worst;
}

int ThrowAutoPolicy::PredictPileAtBest(const std::vector<Vec3>& path, int n) {
    const CoursePieces pieces;
    int best = 0;
    for (float s : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) best = std::max(best, PileAt(pieces, path, n, s));
    return best;
}

// Searches the scene afresh on each call; for several sways of one path, the two functions above
// share a single search.
int ThrowAutoPolicy::PredictPileAt(const std::vector<Vec3>& path, int n, float sway) {
    return PileAt(CoursePieces{}, path, n, sway);
}

// Landing adds 1000 and the wall ten times its multiplier, so a landing through a 5 wall (1050)
// beats a miss through an 8 wall (80).
float ThrowAutoPolicy::ScoreBonusPath(const std::vector<Vec3>& path) {
    float score = 0;
    float firstWall = std::numeric_limits<float>::infinity();
    float multiplier = 0;
    for (ItemWall* w : All<ItemWall>()) {
        if (w->isLast) continue;
        Box b;
        if (!BoxOf(*w, 0, b)) continue;
        const float at = PathEnters(path, *b.t, b.center, b.half);
        if (at >= 0 && at < firstWall) {
            firstWall = at;
            multiplier = w->MultiplierValue;
        }
    }
    score += multiplier * 10;
    // Landing: the first point where the path comes down onto the table top.
    CoinDozerP* machine = CoinDozerP::Instance.Get();
    Transform* table = machine ? machine->GetTransform()->FindDeep("Table") : nullptr;
    BoxCollider* top = table ? table->GetGameObject()->GetComponent<BoxCollider>() : nullptr;
    if (top) {
        const Vec3 half = top->size * 0.5f;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const Vec3 l = table->InverseTransformPoint(path[i + 1]) - top->center;
            // Points that are still rising or more than 0.6 above the top are passed over. The
            // first one left decides the landing, inside or not, and ends the search.
            if (l.y > half.y + 0.6f || path[i + 1].y > path[i].y) continue;
            // The landing area is inset from the table's edges: a half width of 4 accepts only |x|
            // below 3.
            if (std::fabs(l.x) < half.x - 1.0f && std::fabs(l.z) < half.z - 0.5f) score += 1000;
            break;
        }
    }
    return score;
}

bool ThrowAutoPolicy::Fits() const {
    // A runner level starts with a slide; its policy is another one.
    UiManager* ui = UiManager::Instance.Get();
    if (ui && ui->currentStartButton == StartButton::SLIDE) return false;
    GameManager* gm = GameManager::Instance.Get();
    return gm && HammerController::Instance.Get() && gm->allPlayers.size() >= 2;
}

void ThrowAutoPolicy::Reset() {
    m_phase = Phase::Idle;
    m_candidates.clear();
    m_turns = 0;
    // A negative time means no bonus shot has been released, which keeps the "machine" moment off.
    m_releasedAt = -1;
    m_machineShot = false;
    moments.clear();
}

void ThrowAutoPolicy::BeginSweep(double now, AutoInput& input, bool bonus) {
    m_bonus = bonus;
    m_candidates.clear();
    if (bonus) {
        // A long pull (finest sideways control), swept across.
        m_pressX = 0.5;
        m_pressY = 0.6;
        // 25 candidates from 0.38 to 0.62 across, all pulled down to 0.3. The normal throw below
        // has two rows of 19, from 0.05 to 0.95.
        for (int k = -12; k <= 12; ++k) m_candidates.push_back({0.5 + 0.01 * k, 0.6 - 0.3, -1});
    } else {
        m_pressX = 0.5;
        m_pressY = 0.35;
        for (double fy : {-0.03, -0.15})
            for (int k = -9; k <= 9; ++k) m_candidates.push_back({0.5 + 0.05 * k, 0.35 + fy, -1});
    }
    // Straight candidates first, so that ties keep the straighter throw.
    std::stable_sort(m_candidates.begin(), m_candidates.end(), [](const Candidate& a, const Candidate& b) {
        // The tolerance makes mirrored drags such as 0.45 and 0.55 equal despite rounding.
        return std::fabs(a.fx - 0.5) < std::fabs(b.fx - 0.5) - 1e-9;
    });
    // Only the press happens in this Step; the first candidate's move follows in the next one.
    input.Down(m_pressX, m_pressY);
    m_pressedAt = now;
    m_index = 0;
    m_frames = 0;
    m_phase = Phase::Sweep;
}

void ThrowAutoPolicy::Step(double now, AutoInput& input) {
    GameManager* gm = GameManager::Instance.Get();
    HammerController* hc = HammerController::Instance.Get();
    if (!gm || !hc) return;

    // Only a bonus release sets m_releasedAt, so this fires once, 2.5 seconds after it.
    if (m_releasedAt >= 0 && !m_machineShot && now - m_releasedAt >= 2.5) {
        moments.push_back("machine");
        m_machineShot = true;
    }

    auto score = [&]() -> float {
        if (m_bonus) {
            Player* p = gm->CurrentPlayer.Get();
            TrajectoryPredictor* tp = p ? p->tp.Get() : nullptr;
            return tp ? ScoreBonusPath(tp->Points()) : 0.0f;
        }
        std::vector<Vec3> path;
        // The launcher's position goes in front so that the stretch up to the first sampled point
        // is tested too.
        path.push_back(hc->GetTransform()->GetPosition());
        path.insert(path.end(), hc->trajectoryPoints.begin(), hc->trajectoryPoints.end());
        return static_cast<float>(PredictPile(path, Live(hc->balls)));
    };

    switch (m_phase) {
    case Phase::Idle:
    case Phase::Released: {
        if (gm->isPlayerMoving) return;
        const bool throwReady = gm->currentGameState == GameStat::PLAYING && !hc->isBallFired && !hc->isMoving &&
                                Live(hc->balls) > 0;
        const bool bonusReady = gm->currentGameState == GameStat::BONUS && hc->isBonusShot && !hc->isBonusShoot;
        // After a release, wait until the game has taken the throw before the next one.
        if (m_phase == Phase::Released) {
            // Readiness must drop and come back before a new sweep. Otherwise flags still set just
            // after the release would start a second sweep for the same throw.
            if (throwReady || bonusReady) {
                if (!m_sawBusy) return;
            } else {
                m_sawBusy = true;
                return;
            }
        }
        m_sawBusy = false;
        if (throwReady) BeginSweep(now, input, false);
        else if (bonusReady) BeginSweep(now, input, true);
        return;
    }
    case Phase::Sweep: {
        if (m_frames == 0) {
            input.Move(m_candidates[m_index].fx, m_candidates[m_index].fy);
            ++m_frames;
            return;
        }
        if (++m_frames <= kFramesPerCandidate) return;
        m_candidates[m_index].score = score();
        // The extra scene search is made only when its result will be used to choose.
        if (pickWorst && !m_bonus) {
            std::vector<Vec3> path{hc->GetTransform()->GetPosition()};
            path.insert(path.end(), hc->trajectoryPoints.begin(), hc->trajectoryPoints.end());
            m_candidates[m_index].atBest = static_cast<float>(PredictPileAtBest(path, Live(hc->balls)));
        }
        m_frames = 0;
        if (++m_index < m_candidates.size()) return;
        if (std::getenv("DR_AUTOPLAY_DEBUG"))
            for (const Candidate& c : m_candidates) std::fprintf(stderr, "cand %.2f %.2f -> %.1f (at best %.1f)\n", c.fx, c.fy, c.score, c.atBest);
        m_best = 0;
        const bool worst = pickWorst && !m_bonus;
        // Strict comparisons keep the earlier candidate on a tie: scores 6, 14, 14 choose index 1.
        // The worst throw is the one whose luckiest outcome is lowest.
        for (size_t i = 1; i < m_candidates.size(); ++i)
            if (worst ? m_candidates[i].atBest < m_candidates[m_best].atBest
                      : m_candidates[i].score > m_candidates[m_best].score)
                m_best = i;
        input.Move(m_candidates[m_best].fx, m_candidates[m_best].fy);
        m_phase = Phase::Settle;
        return;
    }
    case Phase::Settle: {
        // Both conditions must hold: the curve needs frames to follow the last move, and the press
        // needs its minimum hold time even after a fast sweep.
        if (++m_frames <= kFramesPerCandidate + 1 || now - m_pressedAt < kHoldBeforeRelease) return;
        // The picture of the aim is taken on the last held frame, before the release hides the line.
        if (!m_shotAsked) {
            if (m_turns == 0 && !m_bonus) moments.push_back("aim");
            if (m_bonus) moments.push_back("finale");
            m_shotAsked = true;
            return;
        }
        m_shotAsked = false;
        input.Up();
        ++m_turns;
        if (m_bonus) m_releasedAt = now;
        m_phase = Phase::Released;
        m_sawBusy = false;
        m_frames = 0;
        return;
    }
    }
}

} // namespace dr
