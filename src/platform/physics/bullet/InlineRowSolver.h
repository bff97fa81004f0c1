#pragma once
// The contact solver's iterations with the constraint rows solved inline.
//
// The engine solves each row through a pointer to a separate function, which
// works out its residual with a double-precision division (the split-impulse
// one also counts into a global); a heap of a few hundred shoved coins solves
// some 25,000 rows a step that way. Here the rows of contacts, friction and
// rolling friction (and the split-impulse rows) are solved in the loops
// themselves, four lanes at a time where the processor has them.
//
// Every product and sum is the engine's, in the engine's order, so the
// velocities, impulses and residuals come out bit for bit the same; only
// steps with joints, a shuffled row order or contact and friction rows
// interleaved go to the engine's own iterations. The rows themselves are set
// up by InlineSetupSolver, which this builds on.
#include "platform/physics/bullet/InlineSetupSolver.h"

#include <vector>

namespace dr::physics {

class InlineRowSolver : public InlineSetupSolver {
  protected:
    btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                  btPersistentManifold** manifolds, int numManifolds, btTypedConstraint** constraints,
                                  int numConstraints, const btContactSolverInfo& info,
                                  btIDebugDraw* debugDrawer) override;
    void solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies,
                                                       btPersistentManifold** manifolds, int numManifolds,
                                                       btTypedConstraint** constraints, int numConstraints,
                                                       const btContactSolverInfo& info,
                                                       btIDebugDraw* debugDrawer) override;

  private:
    /// Whether the step's rows are only contact rows, solved in order.
    bool SolvesInline(int numConstraints, const btContactSolverInfo& info) const;

    std::vector<int> m_pushRows;           // split-impulse rows with a penetration, by place in the order
    std::vector<btScalar> m_pushResiduals; // their squared residuals in the current iteration
};

} // namespace dr::physics
