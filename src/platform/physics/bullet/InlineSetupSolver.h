#pragma once
// The contact solver with its rows set up inline.
//
// The engine builds each contact point's rows (the contact, its friction and,
// for bodies with rolling or spinning friction, three more) through a chain
// of out-of-line calls, each row fetching its bodies again and deriving again
// what it shares with its neighbours: about 1,100 instructions a point, a
// fifth of a heavy coin step. Here a manifold's bodies are read once (their
// velocities, inertia, factors) and every row of a point is built in one
// pass, with three-float vectors in SSE2 lanes where the processor has them:
// about 600 instructions a point, the manifold's share included. (A lane
// for each point of a manifold cost more: a manifold holds two or three
// points on average, and the many values a batch keeps live spill.)
//
// Every product and sum is the engine's, in the engine's order, and the
// rows, the manifold points' friction directions and the bodies' warm-start
// impulses come out bit for bit the same. Manifolds with what is not
// reproduced here (anisotropic friction, per-point softness or friction
// anchors) are set up by the engine's own code in their place, and steps in
// a solver mode with friction directions cached, fixed or doubled by the
// engine's throughout.
#include "platform/physics/bullet/PresizedSolver.h"

namespace dr::physics {

class InlineSetupSolver : public PresizedSolver {
  protected:
    void convertContacts(btPersistentManifold** manifolds, int numManifolds, const btContactSolverInfo& info) override;

  private:
    /// Whether a manifold's rows can be built here rather than by the engine.
    static bool SetsUpInline(const btPersistentManifold& manifold);
};

} // namespace dr::physics
