#pragma once
// The built-in player's policy for throw levels.
//
// A turn: press beside the thrower, then hold the pointer on each candidate
// drag for a couple of frames and read the aim curve the launcher draws for it
// (its own sampled trajectory). Each curve is scored by walking it through the
// course as the discs will fly: obstacles and bots before the first gate take
// discs, the first gate crossed decides the next pile. The pointer then goes
// back to the best candidate and is released.
//
// The bonus shot: press, sweep a long pull sideways and read the thrower's
// predicted coin path for each candidate; prefer a path that lands on the
// machine's table and, among those, one through the highest multiplier wall.
#include "app/autoplay/AutoPolicy.h"
#include "platform/core/Math.h"

#include <vector>

namespace dr {

class ThrowAutoPolicy : public AutoPolicy {
  public:
    const char* Name() const override { return "throw"; }
    /// Throws at the worst candidate instead of the best (the bonus shot stays
    /// aimed): shows that a level can be lost by a choice.
    bool pickWorst = false;
    bool Fits() const override;
    void Reset() override;
    void Step(double now, AutoInput& input) override;

    /// Discs the next player gets when `n` discs fly along `path` through the
    /// course as it stands (0 when no gate is crossed).
    static int PredictPile(const std::vector<Vec3>& path, int n);
    /// The most it may give, wherever the swaying pieces are met.
    static int PredictPileAtBest(const std::vector<Vec3>& path, int n);
    /// The same with every swaying piece moved by `sway` times its sway.
    static int PredictPileAt(const std::vector<Vec3>& path, int n, float sway);
    /// Score of a predicted coin path: landing on the table counts most, then
    /// the multiplier of the first wall crossed.
    static float ScoreBonusPath(const std::vector<Vec3>& path);

  private:
    struct Candidate {
        double fx = 0, fy = 0;
        float score = -1;
        float atBest = -1; ///< the most the throw may give
    };
    enum class Phase { Idle, Sweep, Settle, Released };
    void BeginSweep(double now, AutoInput& input, bool bonus);

    Phase m_phase = Phase::Idle;
    bool m_bonus = false;
    std::vector<Candidate> m_candidates;
    size_t m_index = 0;
    int m_frames = 0;
    double m_pressedAt = 0;
    double m_pressX = 0.5, m_pressY = 0.35;
    size_t m_best = 0;
    int m_turns = 0;
    double m_releasedAt = -1;
    bool m_machineShot = false;
    bool m_sawBusy = false;
    bool m_shotAsked = false;
};

} // namespace dr
