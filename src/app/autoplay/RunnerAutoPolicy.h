#pragma once
// The built-in player's policy for runner levels.
//
// The finger goes down at the start and stays down for the whole run: a short
// slide starts the level, sideways moves of the held finger steer (one drag a
// frame, through the scene's drag events), and at a firing point the held
// finger fires the stack. The steering target is the nearest pick-up ("Item")
// ahead on the path, read from the scene as a person sees it; with none ahead
// the runner heads back to the middle of the path.
#include "app/autoplay/AutoPolicy.h"

namespace dr {

class RunnerAutoPolicy : public AutoPolicy {
  public:
    const char* Name() const override { return "runner"; }
    /// Steers away from the pick-ups instead of towards them (a careless run):
    /// shows that a runner level can be lost by the steering.
    bool pickWorst = false;
    bool Fits() const override;
    void Reset() override;
    void Step(double now, AutoInput& input) override;

    /// The sideways offset (runner band units, right positive) of the pick-up
    /// the runner should head for, or 0 with none ahead.
    static float SteeringTarget(bool avoid = false);

  private:
    enum class Phase { Idle, Sliding, Running };
    Phase m_phase = Phase::Idle;
    double m_fx = 0.5;     ///< pointer x, screen fraction
    double m_zeroFx = 0.5; ///< pointer x at which the steering target is 0
    bool m_firing = false;
};

} // namespace dr
