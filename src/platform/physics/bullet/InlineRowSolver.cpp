/*
 * Runs the contact solver's iterations over rows that are already set up, correcting the bodies'
 * velocities row by row. SolveRow is the core of both overrides: solveSingleIteration uses it on
 * the velocity changes, for contacts, then friction, then rolling, and the split-impulse loop uses
 * it on the push and turn velocities. Rows name their bodies by index into the solver body pool,
 * and an impulse is written there at once, so the next row already sees it and the row order
 * affects the result. SolvesInline sends steps of other kinds to the base class.
 */
#include "platform/physics/bullet/InlineRowSolver.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dr::physics {

namespace {

/// The velocities a row reads and changes: the solve's velocity change, or
/// the split impulse's push and turn.
enum class Velocities { Delta, Push };
/// A contact row is bounded below only; friction rows on both sides.
enum class Bounds { Lower, Both };

template <Velocities kWhich> btVector3& Linear(btSolverBody& body) {
    return kWhich == Velocities::Delta ? body.m_deltaLinearVelocity : body.m_pushVelocity;
}
template <Velocities kWhich> btVector3& Angular(btSolverBody& body) {
    return kWhich == Velocities::Delta ? body.m_deltaAngularVelocity : body.m_turnVelocity;
}

#if defined(__SSE2__)

__m128 Load(const btVector3& v) { return _mm_loadu_ps(v.m_floats); }

/// The row's two velocity terms, n1·v1 + r1·w1 and n2·v2 + r2·w2, each dot
/// product summed x, y, then z like btVector3::dot.
void RowVelocities(const btSolverConstraint& c, const btVector3& linA, const btVector3& angA, const btVector3& linB,
                   const btVector3& angB, btScalar& velA, btScalar& velB) {
    __m128 x = _mm_mul_ps(Load(c.m_contactNormal1), Load(linA));
    __m128 y = _mm_mul_ps(Load(c.m_relpos1CrossNormal), Load(angA));
    __m128 z = _mm_mul_ps(Load(c.m_contactNormal2), Load(linB));
    __m128 w = _mm_mul_ps(Load(c.m_relpos2CrossNormal), Load(angB));
    // After the transpose x, y and z each hold the four products of one axis, in the order n1·v1,
    // r1·w1, n2·v2, r2·w2; w holds the padding products and stays out of the sum.
    _MM_TRANSPOSE4_PS(x, y, z, w);
    const __m128 dots = _mm_add_ps(_mm_add_ps(x, y), z);
    alignas(16) float out[4];
    _mm_store_ps(out, dots);
    velA = out[0] + out[1];
    velB = out[2] + out[3];
}

/// btSolverBody::internalApplyImpulse (or its push form) with the linear part
/// normal * invMass, lane by lane in the same order.
void Apply(const btSolverBody& body, btVector3& linear, btVector3& angular, const btVector3& normal,
           const btVector3& angularComponent, btScalar impulse) {
    // A solver body without a rigid body is the fixed one: its velocities must not change,
    // whatever the row's impulse.
    if (!body.m_originalBody) return;
    const __m128 magnitude = _mm_set1_ps(impulse);
    // The factors are grouped as in the scalar form below, since regrouping float products can
    // change the last bit.
    const __m128 lin =
        _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(Load(normal), Load(body.m_invMass)), magnitude), Load(body.m_linearFactor));
    _mm_storeu_ps(linear.m_floats, _mm_add_ps(Load(linear), lin));
    const __m128 ang = _mm_mul_ps(Load(angularComponent), _mm_mul_ps(magnitude, Load(body.m_angularFactor)));
    _mm_storeu_ps(angular.m_floats, _mm_add_ps(Load(angular), ang));
}

#else

void RowVelocities(const btSolverConstraint& c, const btVector3& linA, const btVector3& angA, const btVector3& linB,
                   const btVector3& angB, btScalar& velA, btScalar& velB) {
    velA = c.m_contactNormal1.dot(linA) + c.m_relpos1CrossNormal.dot(angA);
    velB = c.m_contactNormal2.dot(linB) + c.m_relpos2CrossNormal.dot(angB);
}

void Apply(const btSolverBody& body, btVector3& linear, btVector3& angular, const btVector3& normal,
           const btVector3& angularComponent, btScalar impulse) {
    if (!body.m_originalBody) return;
    linear += normal * body.m_invMass * impulse * body.m_linearFactor;
    angular += angularComponent * (impulse * body.m_angularFactor);
}

#endif

/// One row, as the engine's scalar row solvers do it; returns its residual.
template <Velocities kWhich, Bounds kBounds>
SIMD_FORCE_INLINE btScalar SolveRow(btSolverBody& a, btSolverBody& b, btSolverConstraint& c) {
    // A reference into the row: the total has to survive to the next iteration, which corrects it.
    btScalar& applied = kWhich == Velocities::Delta ? c.m_appliedImpulse : c.m_appliedPushImpulse;
    const btScalar rhs = kWhich == Velocities::Delta ? c.m_rhs : c.m_rhsPenetration;
    btVector3& linA = Linear<kWhich>(a);
    btVector3& angA = Angular<kWhich>(a);
    btVector3& linB = Linear<kWhich>(b);
    btVector3& angB = Angular<kWhich>(b);
    btScalar deltaImpulse = rhs - applied * c.m_cfm;
    btScalar velA, velB;
    RowVelocities(c, linA, angA, linB, angB, velA, velB);
    deltaImpulse -= velA * c.m_jacDiagABInv;
    deltaImpulse -= velB * c.m_jacDiagABInv;
    // The running total is clamped, not the single correction, so a later iteration may take back
    // impulse given earlier. With a total of 2, a correction of -3 and a lower limit of 0, the sum
    // is -1: the total becomes 0 and the bodies get -2.
    const btScalar sum = applied + deltaImpulse;
    if (sum < c.m_lowerLimit) {
        deltaImpulse = c.m_lowerLimit - applied;
        applied = c.m_lowerLimit;
    } else if (kBounds == Bounds::Both && sum > c.m_upperLimit) {
        deltaImpulse = c.m_upperLimit - applied;
        applied = c.m_upperLimit;
    } else {
        applied = sum;
    }
    Apply(a, linA, angA, c.m_contactNormal1, c.m_angularComponentA, deltaImpulse);
    Apply(b, linB, angB, c.m_contactNormal2, c.m_angularComponentB, deltaImpulse);
    // Divides the row's scale out of the impulse, which leaves an error in velocity terms: 0.5
    // with a factor of 0.25 gives 2. The double literal keeps the division in double precision.
    return btScalar(deltaImpulse * (1. / c.m_jacDiagABInv));
}

} // namespace

// Joints show up as constraints passed in or as rows in the non-contact pool; either is enough to
// hand the step to the base class, as is a solver mode that reorders rows.
bool InlineRowSolver::SolvesInline(int numConstraints, const btContactSolverInfo& info) const {
    return numConstraints == 0 && m_tmpSolverNonContactConstraintPool.size() == 0 &&
           (info.m_solverMode & (SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS)) == 0;
}

btScalar InlineRowSolver::solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                               btPersistentManifold** manifolds, int numManifolds,
                                               btTypedConstraint** constraints, int numConstraints,
                                               const btContactSolverInfo& info, btIDebugDraw* debugDrawer) {
    if (!SolvesInline(numConstraints, info))
        return InlineSetupSolver::solveSingleIteration(iteration, bodies, numBodies, manifolds, numManifolds,
                                                       constraints, numConstraints, info, debugDrawer);
    btScalar residual2 = 0;
    // Iterations past the configured count change nothing and report no error.
    if (iteration >= info.m_numIterations) return residual2;
    // The residual is the largest square, not a sum: 0.1 and -0.3 give 0.09.
    auto keep = [&](btScalar residual) { residual2 = btMax(residual2, residual * residual); };

    const int contacts = m_tmpSolverContactConstraintPool.size();
    for (int j = 0; j < contacts; ++j) {
        btSolverConstraint& c = m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[j]];
        keep(SolveRow<Velocities::Delta, Bounds::Lower>(m_tmpSolverBodyPool[c.m_solverBodyIdA],
                                                        m_tmpSolverBodyPool[c.m_solverBodyIdB], c));
    }
    // Friction, bounded by the friction cone of its contact's impulse.
    const int frictions = m_tmpSolverContactFrictionConstraintPool.size();
    for (int j = 0; j < frictions; ++j) {
        btSolverConstraint& f = m_tmpSolverContactFrictionConstraintPool[m_orderFrictionConstraintPool[j]];
        // Reads the contact impulse this iteration has just updated, so the contact loop has to
        // run first.
        const btScalar total = m_tmpSolverContactConstraintPool[f.m_frictionIndex].m_appliedImpulse;
        if (total > btScalar(0)) {
            // With a coefficient of 0.5 and a contact impulse of 4, friction may reach 2 either
            // way. A contact without impulse skips its friction row, which then keeps its earlier
            // total.
            f.m_lowerLimit = -(f.m_friction * total);
            f.m_upperLimit = f.m_friction * total;
            keep(SolveRow<Velocities::Delta, Bounds::Both>(m_tmpSolverBodyPool[f.m_solverBodyIdA],
                                                           m_tmpSolverBodyPool[f.m_solverBodyIdB], f));
        }
    }
    // Rolling and spinning resistance, bounded the same way and by its own
    // coefficient.
    const int rollings = m_tmpSolverContactRollingFrictionConstraintPool.size();
    for (int j = 0; j < rollings; ++j) {
        btSolverConstraint& r = m_tmpSolverContactRollingFrictionConstraintPool[j];
        const btScalar total = m_tmpSolverContactConstraintPool[r.m_frictionIndex].m_appliedImpulse;
        if (total > btScalar(0)) {
            btScalar magnitude = r.m_friction * total;
            // Capped at the coefficient itself: 0.1 with an impulse of 3 gives 0.3 and is cut to
            // 0.1, while an impulse of 0.5 gives 0.05 and stays.
            if (magnitude > r.m_friction) magnitude = r.m_friction;
            r.m_lowerLimit = -magnitude;
            r.m_upperLimit = magnitude;
            keep(SolveRow<Velocities::Delta, Bounds::Both>(m_tmpSolverBodyPool[r.m_solverBodyIdA],
                                                           m_tmpSolverBodyPool[r.m_solverBodyIdB], r));
        }
    }
    return residual2;
}

void InlineRowSolver::solveGroupCacheFriendlySplitImpulseIterations(btCollisionObject** bodies, int numBodies,
                                                                    btPersistentManifold** manifolds, int numManifolds,
                                                                    btTypedConstraint** constraints, int numConstraints,
                                                                    const btContactSolverInfo& info,
                                                                    btIDebugDraw* debugDrawer) {
    if (!SolvesInline(numConstraints, info)) {
        InlineSetupSolver::solveGroupCacheFriendlySplitImpulseIterations(
            bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
        return;
    }
    if (!info.m_splitImpulse) return;
    // Only rows with a penetration to recover push; the others change no
    // body and only add a residual of 0 * (1 / jacobian). That is zero for a
    // finite, non-zero jacobian, and a zero leaves the running maximum as it
    // is unless that is not a number (which it resets): so the maximum is
    // taken over the pushing rows alone, and replayed over every row in order
    // when a jacobian or a residual breaks that.
    const int contacts = m_tmpSolverContactConstraintPool.size();
    // Collected once, as the iterations do not change m_rhsPenetration. The places come out
    // ascending, which the replay below relies on.
    m_pushRows.clear();
    bool zerosAreZero = true;
    for (int j = 0; j < contacts; ++j) {
        const btSolverConstraint& c = m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[j]];
        // For a row that does not push, a jacobian of zero makes 1 / jacobian infinite, and 0
        // times that is not a number, so its residual is no longer a harmless zero.
        if (c.m_rhsPenetration)
            m_pushRows.push_back(j);
        else if (!std::isfinite(1. / c.m_jacDiagABInv))
            zerosAreZero = false;
    }
    m_pushResiduals.resize(m_pushRows.size());
    for (int iteration = 0; iteration < info.m_numIterations; ++iteration) {
        btScalar residual2 = 0;
        bool replay = !zerosAreZero;
        for (size_t k = 0; k < m_pushRows.size(); ++k) {
            btSolverConstraint& c = m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[m_pushRows[k]]];
            const btScalar r = SolveRow<Velocities::Push, Bounds::Lower>(m_tmpSolverBodyPool[c.m_solverBodyIdA],
                                                                         m_tmpSolverBodyPool[c.m_solverBodyIdB], c);
            m_pushResiduals[k] = r * r;
            // btMax returns its second argument when the comparison fails, as it does with NaN.
            // Residuals of 4, NaN and then a skipped row's 0 leave NaN here but 0 in a walk over
            // all rows, and the two decide differently about stopping.
            replay |= std::isnan(m_pushResiduals[k]);
            residual2 = btMax(residual2, m_pushResiduals[k]);
        }
        if (replay) {
            residual2 = 0;
            size_t k = 0;
            for (int j = 0; j < contacts; ++j) {
                // One cursor is enough, since both walks go in the same order; a pushing row
                // brings its stored residual and is not solved a second time.
                if (k < m_pushRows.size() && m_pushRows[k] == j) {
                    residual2 = btMax(residual2, m_pushResiduals[k++]);
                    continue;
                }
                const btSolverConstraint& c = m_tmpSolverContactConstraintPool[m_orderTmpConstraintPool[j]];
                const btScalar zero = btScalar(btScalar(0) * (1. / c.m_jacDiagABInv));
                residual2 = btMax(residual2, zero * zero);
            }
        }
        // With no pushing rows and plain zeros from the others the residual is 0, so a threshold
        // of zero or more ends the loop after the first pass.
        if (residual2 <= info.m_leastSquaresResidualThreshold || iteration >= info.m_numIterations - 1) break;
    }
}

} // namespace dr::physics
