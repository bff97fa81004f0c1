/*
 * Turns contact manifolds into the solver's constraint rows. convertContacts looks up the two
 * solver bodies of a manifold and reads each into a Side; AddPoint then appends the contact,
 * rolling and friction rows of the points near enough, using the settings held in Step. Warm
 * starting writes to the bodies' delta velocities, while rows are built from the velocities held
 * in the Sides, so the points of a manifold do not disturb one another's set-up. Rows refer to
 * bodies and to other rows by index, which makes the order of appending matter. Other modes and
 * unusual manifolds go to the engine's own conversion.
 */
#include "platform/physics/bullet/InlineSetupSolver.h"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dr::physics {

namespace {

// Three-float vectors for the set-up. With SSE2 they sit in the four lanes
// of a register: lane by lane, a product, sum or difference is the one the
// engine's scalar btVector3 makes, and a dot product is summed x, y, then z
// as btVector3::dot sums it. The fourth lane is padding; what is stored gets
// a zero there where the engine's vectors have one. Without SSE2 they are
// btVector3 itself, with the engine's own operators.
#if defined(__SSE2__)

using Vec = __m128;

SIMD_FORCE_INLINE Vec Load(const btVector3& v) { return _mm_loadu_ps(v.m_floats); }
SIMD_FORCE_INLINE Vec Zero() { return _mm_setzero_ps(); }
SIMD_FORCE_INLINE Vec Add(Vec a, Vec b) { return _mm_add_ps(a, b); }
SIMD_FORCE_INLINE Vec Sub(Vec a, Vec b) { return _mm_sub_ps(a, b); }
SIMD_FORCE_INLINE Vec Mul(Vec a, Vec b) { return _mm_mul_ps(a, b); }
SIMD_FORCE_INLINE Vec Scale(Vec a, btScalar s) { return _mm_mul_ps(a, _mm_set1_ps(s)); }
// Flips the sign bit, so +0 becomes -0 as with a scalar minus; subtracting from zero would give
// +0.
SIMD_FORCE_INLINE Vec Neg(Vec a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }

SIMD_FORCE_INLINE Vec Cross(Vec a, Vec b) {
    // Forms a.yzx * b.zxy - a.zxy * b.yzx, all components at once. For the x axis crossed with the
    // y axis the first product is (0, 0, 1) and the second is zero, which gives the z axis.
    const Vec a1 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)); // y z x
    const Vec b2 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2)); // z x y
    const Vec a2 = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const Vec b1 = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(a1, b2), _mm_mul_ps(a2, b1));
}

SIMD_FORCE_INLINE btScalar Dot(Vec a, Vec b) {
    const Vec p = _mm_mul_ps(a, b);
    const Vec xy = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(p, p)));
}

/// Four dot products at once, each summed x, y, then z.
SIMD_FORCE_INLINE void Dot4(Vec a0, Vec b0, Vec a1, Vec b1, Vec a2, Vec b2, Vec a3, Vec b3, btScalar out[4]) {
    Vec p0 = _mm_mul_ps(a0, b0), p1 = _mm_mul_ps(a1, b1), p2 = _mm_mul_ps(a2, b2), p3 = _mm_mul_ps(a3, b3);
    // Turns the four products into one register per axis; the padding ends up in p3, which is not
    // summed.
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    _mm_storeu_ps(out, _mm_add_ps(_mm_add_ps(p0, p1), p2));
}

/// Stores x, y, z and a zero, as the vectors the engine constructs have.
SIMD_FORCE_INLINE void Store(btVector3& out, Vec v) {
    const Vec xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    _mm_storeu_ps(out.m_floats, _mm_and_ps(v, xyz));
}
/// Stores all four lanes, as the engine's copy of a vector does.
SIMD_FORCE_INLINE void StoreCopy(btVector3& out, Vec v) { _mm_storeu_ps(out.m_floats, v); }

/// A 3x3 matrix by its columns: a product with a vector is then each row's
/// dot product with it, summed x, y, then z.
struct Basis {
    Vec x, y, z;
    explicit Basis(const btMatrix3x3& m) {
        Vec r0 = Load(m[0]), r1 = Load(m[1]), r2 = Load(m[2]), r3 = Zero();
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        x = r0;
        y = r1;
        z = r2;
    }
    SIMD_FORCE_INLINE Vec operator*(Vec v) const {
        const Vec vx = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        const Vec vy = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        const Vec vz = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, vx), _mm_mul_ps(y, vy)), _mm_mul_ps(z, vz));
    }
};

/// btSolverBody::internalApplyImpulse, lane by lane in the same order.
SIMD_FORCE_INLINE void ApplyImpulse(btSolverBody& body, Vec linear, Vec angular, btScalar impulse) {
    const Vec magnitude = _mm_set1_ps(impulse);
    btVector3& deltaLinear = body.internalGetDeltaLinearVelocity();
    btVector3& deltaAngular = body.internalGetDeltaAngularVelocity();
    StoreCopy(deltaLinear, Add(Load(deltaLinear), Mul(Mul(linear, magnitude), Load(body.m_linearFactor))));
    StoreCopy(deltaAngular, Add(Load(deltaAngular), Mul(angular, Mul(magnitude, Load(body.m_angularFactor)))));
}

#else

using Vec = btVector3;

SIMD_FORCE_INLINE Vec Load(const btVector3& v) { return v; }
SIMD_FORCE_INLINE Vec Zero() { return btVector3(0, 0, 0); }
SIMD_FORCE_INLINE Vec Add(const Vec& a, const Vec& b) { return a + b; }
SIMD_FORCE_INLINE Vec Sub(const Vec& a, const Vec& b) { return a - b; }
SIMD_FORCE_INLINE Vec Mul(const Vec& a, const Vec& b) { return a * b; }
SIMD_FORCE_INLINE Vec Scale(const Vec& a, btScalar s) { return a * s; }
SIMD_FORCE_INLINE Vec Neg(const Vec& a) { return -a; }
SIMD_FORCE_INLINE Vec Cross(const Vec& a, const Vec& b) { return a.cross(b); }
SIMD_FORCE_INLINE btScalar Dot(const Vec& a, const Vec& b) { return a.dot(b); }
SIMD_FORCE_INLINE void Dot4(const Vec& a0, const Vec& b0, const Vec& a1, const Vec& b1, const Vec& a2, const Vec& b2,
                            const Vec& a3, const Vec& b3, btScalar out[4]) {
    out[0] = a0.dot(b0);
    out[1] = a1.dot(b1);
    out[2] = a2.dot(b2);
    out[3] = a3.dot(b3);
}
SIMD_FORCE_INLINE void Store(btVector3& out, const Vec& v) { out = v; }
SIMD_FORCE_INLINE void StoreCopy(btVector3& out, const Vec& v) { out = v; }

struct Basis {
    // A reference, not a copy: the matrix has to outlive the Basis. Side passes one owned by the
    // rigid body or the library's static identity.
    const btMatrix3x3& m;
    explicit Basis(const btMatrix3x3& matrix) : m(matrix) {}
    SIMD_FORCE_INLINE Vec operator*(const Vec& v) const { return m * v; }
};

SIMD_FORCE_INLINE void ApplyImpulse(btSolverBody& body, const Vec& linear, const Vec& angular, btScalar impulse) {
    body.internalApplyImpulse(linear, angular, impulse);
}

#endif

/// What every row of a step shares.
struct Step {
    // Declared before cfm, whose initialiser uses it: members are initialised in declaration
    // order, so swapping the two would read an unset value.
    btScalar invTimeStep;
    btScalar cfm;
    btScalar erp;
    btScalar relaxation;
    btScalar linearSlop;
    btScalar restitutionThreshold;
    btScalar splitThreshold;
    btScalar warmStartFactor;
    bool warmStart;
    bool split;

    // The time step must not be zero. A step of 0.02 gives 50 per second, and a global cfm of
    // 0.001 then becomes 0.05.
    explicit Step(const btContactSolverInfo& info)
        : invTimeStep(btScalar(1) / info.m_timeStep), cfm(info.m_globalCfm * invTimeStep), erp(info.m_erp2),
          relaxation(info.m_sor), linearSlop(info.m_linearSlop),
          restitutionThreshold(info.m_restitutionVelocityThreshold),
          splitThreshold(info.m_splitImpulsePenetrationThreshold), warmStartFactor(info.m_warmstartingFactor),
          warmStart((info.m_solverMode & SOLVER_USE_WARMSTARTING) != 0), split(info.m_splitImpulse != 0) {}
};

/// One side of a manifold: its solver body, and what its rows read of it.
struct Side {
    // Refers to the pool's own body, since warm starting writes to it; the pool must not grow
    // while a Side is in use.
    btSolverBody& solver;
    const btRigidBody* body; // the solver body's rigid body; none for the fixed one
    Vec origin;              // of the collision object, which contact offsets are taken from
    // Of the rigid body, where there is one.
    Basis inertia;
    Vec angularFactor;
    btScalar invMass;
    Vec bodyLinear, bodyAngular;
    // The solver body's velocity with its external impulses (those only
    // where it has a rigid body), and the friction rows' form of it.
    Vec linear, angular;
    // Friction sees the external force in the linear part but not the external torque in the
    // angular part; the contact row sees both.
    Vec frictionLinear, frictionAngular;
    // The rolling rows' linear terms, whose normals are zero: +0 on the
    // first body's side, -0 on the second's.
    btScalar zeroDot, negativeZeroDot;

    // The initialisers build on one another (linear, then frictionLinear, then the two zero
    // terms), so the fields must keep their order. Without a rigid body the inverse mass, the
    // angular factor and the body and friction velocities become zero.
    Side(btSolverBody& s, const btCollisionObject& object)
        : solver(s), body(s.m_originalBody), origin(Load(object.getWorldTransform().getOrigin())),
          inertia(body ? body->getInvInertiaTensorWorld() : btMatrix3x3::getIdentity()),
          angularFactor(body ? Load(body->getAngularFactor()) : Zero()), invMass(body ? body->getInvMass() : 0),
          bodyLinear(body ? Load(body->getLinearVelocity()) : Zero()),
          bodyAngular(body ? Load(body->getAngularVelocity()) : Zero()),
          linear(Add(Load(s.m_linearVelocity), body ? Load(s.m_externalForceImpulse) : Zero())),
          angular(Add(Load(s.m_angularVelocity), body ? Load(s.m_externalTorqueImpulse) : Zero())),
          frictionLinear(body ? linear : Zero()), frictionAngular(body ? Load(s.m_angularVelocity) : Zero()),
          zeroDot(Dot(Zero(), frictionLinear)), negativeZeroDot(Dot(Neg(Zero()), frictionLinear)) {}
};

struct Pools {
    btConstraintArray& contacts;
    btConstraintArray& frictions;
    btConstraintArray& rollings;
};

// Pool rows come uninitialised and the iterations add to the applied impulses, so these have to
// start from zero. Friction and rolling rows built here therefore get no warm start.
SIMD_FORCE_INLINE void Identify(btSolverConstraint& row, int idA, int idB, btScalar friction) {
    row.m_solverBodyIdA = idA;
    row.m_solverBodyIdB = idB;
    row.m_friction = friction;
    row.m_originalContactPoint = nullptr;
    row.m_appliedImpulse = 0.f;
    row.m_appliedPushImpulse = 0.f;
}

/// A rolling or spinning row about `axis` (setupTorsionalFrictionConstraint).
SIMD_FORCE_INLINE void AddTorsionalRow(btConstraintArray& rollings, const Side& a, const Side& b, int idA, int idB,
                                       int contactIndex, Vec axis, btScalar friction) {
    btSolverConstraint& row = rollings.expandNonInitializing();
    row.m_frictionIndex = contactIndex;
    const Vec none = Zero();
    Store(row.m_contactNormal1, none);
    Store(row.m_contactNormal2, Neg(none));
    Identify(row, idA, idB, friction);

    // Opposite axes for the two sides make the row measure their relative spin. Spins of 3 for A
    // and 1 for B about the axis give -3 + 1 = -2, an error of 2, and an impulse that slows A and
    // speeds up B.
    const Vec torqueA = Neg(axis);
    const Vec torqueB = axis;
    Store(row.m_relpos1CrossNormal, torqueA);
    StoreCopy(row.m_relpos2CrossNormal, torqueB);
    const Vec inertiaA = a.body ? a.inertia * torqueA : Zero();
    const Vec inertiaB = b.body ? b.inertia * torqueB : Zero();
    Store(row.m_angularComponentA, a.body ? Mul(inertiaA, a.angularFactor) : Zero());
    Store(row.m_angularComponentB, b.body ? Mul(inertiaB, b.angularFactor) : Zero());

    btScalar dots[4];
    Dot4(inertiaA, torqueA, inertiaB, torqueB, torqueA, a.frictionAngular, torqueB, b.frictionAngular, dots);
    btScalar sum = 0;
    sum += dots[0];
    sum += dots[1];
    row.m_jacDiagABInv = btScalar(1.) / sum;

    const btScalar velocityA = a.zeroDot + dots[2];
    const btScalar velocityB = b.negativeZeroDot + dots[3];
    const btScalar relative = velocityA + velocityB;
    const btScalar velocityError = btScalar(0) - relative;
    row.m_rhs = velocityError * row.m_jacDiagABInv;
    row.m_cfm = 0.f;
    // Starting limits: InlineRowSolver replaces them with ones scaled by the contact's impulse
    // before it solves the row.
    row.m_lowerLimit = -row.m_friction;
    row.m_upperLimit = row.m_friction;
}

/// The friction row along `direction` (setupFrictionConstraint).
SIMD_FORCE_INLINE void AddFrictionRow(btConstraintArray& frictions, const Side& a, const Side& b, int idA, int idB,
                                      int contactIndex, Vec direction, Vec offsetA, Vec offsetB, btScalar friction,
                                      btScalar relaxation) {
    btSolverConstraint& row = frictions.expandNonInitializing();
    row.m_frictionIndex = contactIndex;
    Identify(row, idA, idB, friction);

    // Side A gets the direction and side B its opposite, so one impulse pushes them in opposite
    // ways. A side without a rigid body keeps these zeros and adds nothing to the row.
    Vec normalA = Zero(), torqueA = Zero(), angularA = Zero();
    if (a.body) {
        normalA = direction;
        torqueA = Cross(offsetA, normalA);
        angularA = Mul(a.inertia * torqueA, a.angularFactor);
        StoreCopy(row.m_contactNormal1, normalA);
    } else {
        Store(row.m_contactNormal1, normalA);
    }
    Store(row.m_relpos1CrossNormal, torqueA);
    Store(row.m_angularComponentA, angularA);
    Vec normalB = Zero(), torqueB = Zero(), angularB = Zero();
    if (b.body) {
        normalB = Neg(direction);
        torqueB = Cross(offsetB, normalB);
        angularB = Mul(b.inertia * torqueB, b.angularFactor);
    }
    Store(row.m_contactNormal2, normalB);
    Store(row.m_relpos2CrossNormal, torqueB);
    Store(row.m_angularComponentB, angularB);

    btScalar dots[4];
    // The first two dots are the rotational parts of the effective mass, the last two A's velocity
    // along the row. angularB came from the negated direction, hence the Neg to measure it along
    // `direction`.
    Dot4(direction, Cross(angularA, offsetA), direction, Cross(Neg(angularB), offsetB), normalA, a.frictionLinear,
         torqueA, a.frictionAngular, dots);
    btScalar denomA = 0.f;
    btScalar denomB = 0.f;
    if (a.body) denomA = a.invMass + dots[0];
    if (b.body) denomB = b.invMass + dots[1];
    // With an inverse mass of 1 and a rotational part of 0.5 on each side the sum is 3, and a
    // relaxation of 1 gives about 0.333 of impulse per unit of speed.
    const btScalar jacobian = relaxation / (denomA + denomB);
    row.m_jacDiagABInv = jacobian;

    const btScalar velocityA = dots[2] + dots[3];
    const btScalar velocityB = Dot(normalB, b.frictionLinear) + Dot(torqueB, b.frictionAngular);
    const btScalar relative = velocityA + velocityB;
    const btScalar velocityError = btScalar(0) - relative;
    const btScalar velocityImpulse = velocityError * jacobian;
    const btScalar penetrationImpulse = btScalar(0);
    // Adding +0 is not idle: it turns a velocity impulse of -0 into +0, which keeps the stored
    // bits the same as the engine's.
    row.m_rhs = penetrationImpulse + velocityImpulse;
    row.m_rhsPenetration = 0.f;
    row.m_cfm = 0.f;
    row.m_lowerLimit = -row.m_friction;
    row.m_upperLimit = row.m_friction;
}

/// Every row of one contact point, in the engine's order: the contact row
/// (with its warm start applied to the bodies), the spinning and rolling
/// rows, then the friction row.
SIMD_FORCE_INLINE void AddPoint(const Pools& pools, const Step& step, Side& a, Side& b, int idA, int idB,
                                btManifoldPoint& cp) {
    const int contactIndex = pools.contacts.size();
    // The reference stays valid to the end of the method, because the further rows go into the
    // other two pools. The new row holds old or unset contents, so the fields the solver reads
    // have to be written below.
    btSolverConstraint& c = pools.contacts.expandNonInitializing();
    c.m_solverBodyIdA = idA;
    c.m_solverBodyIdB = idB;
    c.m_originalContactPoint = &cp;

    const Vec normal = Load(cp.m_normalWorldOnB);
    const Vec offsetA = Sub(Load(cp.getPositionWorldOnA()), a.origin);
    const Vec offsetB = Sub(Load(cp.getPositionWorldOnB()), b.origin);
    const Vec velocityA = a.body ? Add(a.linear, Cross(a.angular, offsetA)) : Zero();
    const Vec velocityB = b.body ? Add(b.linear, Cross(b.angular, offsetB)) : Zero();
    const Vec velocity = Sub(velocityA, velocityB);

    // The contact row (setupContactConstraint).
    const Vec torqueA = Cross(offsetA, normal);
    // Taken about the normal as it stands; the uses for B below negate it, since B is pushed the
    // other way.
    const Vec torqueB = Cross(offsetB, normal);
    const Vec angularA = a.body ? Mul(a.inertia * torqueA, a.angularFactor) : Zero();
    const Vec angularB = b.body ? Mul(b.inertia * Neg(torqueB), b.angularFactor) : Zero();
    Store(c.m_angularComponentA, angularA);
    Store(c.m_angularComponentB, angularB);
    // The bodies' own velocities, which decide the bounce.
    const Vec bodyVelocityA = a.body ? Add(a.bodyLinear, Cross(a.bodyAngular, offsetA)) : Zero();
    // External impulses stay out of these velocities, so the speed that a force such as gravity
    // adds within this step does not make a resting contact bounce.
    const Vec bodyVelocityB = b.body ? Add(b.bodyLinear, Cross(b.bodyAngular, offsetB)) : Zero();
    btScalar normalDots[4];
    Dot4(normal, velocity, normal, Cross(angularA, offsetA), normal, Cross(Neg(angularB), offsetB), normal,
         Sub(bodyVelocityA, bodyVelocityB), normalDots);
    const btScalar normalVelocity = normalDots[0];
    btScalar denomA = 0.f;
    btScalar denomB = 0.f;
    if (a.body) denomA = a.invMass + normalDots[1];
    if (b.body) denomB = b.invMass + normalDots[2];
    const btScalar jacobian = step.relaxation / (denomA + denomB + step.cfm);
    c.m_jacDiagABInv = jacobian;

    Vec normalA = Zero(), crossA = Zero();
    if (a.body) {
        normalA = normal;
        crossA = torqueA;
        StoreCopy(c.m_contactNormal1, normalA);
    } else {
        Store(c.m_contactNormal1, normalA);
    }
    Store(c.m_relpos1CrossNormal, crossA);
    Vec normalB = Zero(), crossB = Zero();
    if (b.body) {
        normalB = Neg(normal);
        crossB = Neg(torqueB);
    }
    Store(c.m_contactNormal2, normalB);
    Store(c.m_relpos2CrossNormal, crossB);

    // Negative when the bodies overlap beyond the slop, positive for a gap: a distance of -0.03
    // with a slop of 0.01 counts as -0.02.
    const btScalar penetration = cp.getDistance() + step.linearSlop;
    const btScalar approach = normalDots[3];
    c.m_friction = cp.m_combinedFriction;
    // A negative approach means closing in. At -2, with a coefficient of 0.5 and a threshold of 1,
    // the bounce is 1; at -0.5 it is 0. Bodies parting at 2 would get -1, which the check after
    // this turns into 0.
    btScalar restitution =
        btFabs(approach) < step.restitutionThreshold ? btScalar(0.) : cp.m_combinedRestitution * -approach;
    if (restitution <= btScalar(0.)) restitution = 0.f;

    if (step.warmStart) {
        // The contact point's stored impulse, scaled, becomes the row's starting total and goes to
        // the bodies at once. The iterations correct that total, so it and the delta velocities
        // must agree from the start.
        c.m_appliedImpulse = cp.m_appliedImpulse * step.warmStartFactor;
        if (a.body)
            ApplyImpulse(a.solver, Mul(normalA, Load(a.solver.internalGetInvMass())), angularA, c.m_appliedImpulse);
        if (b.body)
            ApplyImpulse(b.solver, Mul(Neg(normalB), Load(b.solver.internalGetInvMass())), Neg(angularB),
                         -c.m_appliedImpulse);
    } else {
        c.m_appliedImpulse = 0.f;
    }
    c.m_appliedPushImpulse = 0.f;

    {
        btScalar dots[4];
        // Uses the velocities in the Sides, without the warm start just applied; the iterations
        // take that in through the delta velocities.
        Dot4(normalA, a.linear, crossA, a.angular, normalB, b.linear, crossB, b.angular, dots);
        const btScalar velocityDotA = dots[0] + dots[1];
        const btScalar velocityDotB = dots[2] + dots[3];
        const btScalar relative = velocityDotA + velocityDotB;
        btScalar positionalError = 0.f;
        btScalar velocityError = restitution - relative;
        // A gap may close within the step: 0.01 at 50 steps a second allows a speed of 0.5, so
        // closing at 0.4 without a bounce leaves an error of 0.4 - 0.5 = -0.1, which asks for no
        // push. A penetration of -0.02 with an erp of 0.2 asks for a separating speed of 0.2
        // instead.
        if (penetration > 0) {
            positionalError = 0;
            velocityError -= penetration * step.invTimeStep;
        } else {
            positionalError = -penetration * step.erp * step.invTimeStep;
        }
        const btScalar penetrationImpulse = positionalError * jacobian;
        const btScalar velocityImpulse = velocityError * jacobian;
        // With split impulses deep overlaps are recovered through the push velocities, apart from
        // the bodies' real speed. With a threshold of -0.04, a penetration of -0.01 stays in m_rhs
        // and one of -0.05 goes to m_rhsPenetration.
        if (!step.split || penetration > step.splitThreshold) {
            c.m_rhs = penetrationImpulse + velocityImpulse;
            c.m_rhsPenetration = 0.f;
        } else {
            c.m_rhs = velocityImpulse;
            c.m_rhsPenetration = penetrationImpulse;
        }
        // SolveRow subtracts the applied impulse times m_cfm directly from an impulse, so the
        // jacobian is multiplied in here.
        c.m_cfm = step.cfm * jacobian;
        // Contacts push but do not pull, so the total impulse must not fall below zero.
        c.m_lowerLimit = 0;
        c.m_upperLimit = 1e10f;
    }

    // The index the friction row will get: nothing may be added to that pool before AddFrictionRow
    // at the end.
    c.m_frictionIndex = pools.frictions.size();

    // Spinning about the normal, rolling about two axes across it.
    if (cp.m_combinedRollingFriction > 0.f) {
        // The rolling coefficient gates all three rows, so with it at zero the spinning one is not
        // built either.
        AddTorsionalRow(pools.rollings, a, b, idA, idB, contactIndex, normal, cp.m_combinedSpinningFriction);
        btVector3 axis0(0, 0, 0), axis1(0, 0, 0);
        btPlaneSpace1(cp.m_normalWorldOnB, axis0, axis1);
        axis0.normalize();
        axis1.normalize();
        if (axis0.length() > 0.001)
            AddTorsionalRow(pools.rollings, a, b, idA, idB, contactIndex, Load(axis0), cp.m_combinedRollingFriction);
        if (axis1.length() > 0.001)
            AddTorsionalRow(pools.rollings, a, b, idA, idB, contactIndex, Load(axis1), cp.m_combinedRollingFriction);
    }

    // Friction along the sliding direction, or along any direction across
    // the normal when there is no sliding.
    Store(cp.m_lateralFrictionDir1, Sub(velocity, Scale(normal, normalVelocity)));
    // With a velocity of (3, -1, 0) and a normal of (0, 1, 0) the part across the normal is (3, 0,
    // 0); its squared length is 9, so it is scaled to (1, 0, 0). The direction is kept in the
    // contact point.
    const btScalar sliding = cp.m_lateralFrictionDir1.length2();
    if (sliding > SIMD_EPSILON) {
        cp.m_lateralFrictionDir1 *= 1.f / btSqrt(sliding);
    } else {
        btPlaneSpace1(cp.m_normalWorldOnB, cp.m_lateralFrictionDir1, cp.m_lateralFrictionDir2);
    }
    AddFrictionRow(pools.frictions, a, b, idA, idB, contactIndex, Load(cp.m_lateralFrictionDir1), offsetA, offsetB,
                   cp.m_combinedFriction, step.relaxation);
}

} // namespace

bool InlineSetupSolver::SetsUpInline(const btPersistentManifold& manifold) {
    constexpr int kAnisotropic =
        btCollisionObject::CF_ANISOTROPIC_FRICTION | btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION;
    if (manifold.getBody0()->hasAnisotropicFriction(kAnisotropic) ||
        manifold.getBody1()->hasAnisotropicFriction(kAnisotropic))
        return false;
    // AddPoint knows one cfm and one erp for the whole step and no friction anchor. A single point
    // with such a flag sends its whole manifold to the engine.
    constexpr int kPointFlags = BT_CONTACT_FLAG_HAS_CONTACT_CFM | BT_CONTACT_FLAG_HAS_CONTACT_ERP |
                                BT_CONTACT_FLAG_CONTACT_STIFFNESS_DAMPING | BT_CONTACT_FLAG_FRICTION_ANCHOR;
    for (int j = 0; j < manifold.getNumContacts(); ++j)
        if (manifold.getContactPoint(j).m_contactPointFlags & kPointFlags) return false;
    return true;
}

void InlineSetupSolver::convertContacts(btPersistentManifold** manifolds, int numManifolds,
                                        const btContactSolverInfo& info) {
    // AddPoint builds a single friction row along the current sliding direction, which does not
    // cover what these modes ask for.
    constexpr int kEngineModes = SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_ENABLE_FRICTION_DIRECTION_CACHING |
                                 SOLVER_DISABLE_VELOCITY_DEPENDENT_FRICTION_DIRECTION;
    if (info.m_solverMode & kEngineModes) {
        PresizedSolver::convertContacts(manifolds, numManifolds, info);
        return;
    }
    const Step step(info);
    const Pools pools{m_tmpSolverContactConstraintPool, m_tmpSolverContactFrictionConstraintPool,
                      m_tmpSolverContactRollingFrictionConstraintPool};
    for (int i = 0; i < numManifolds; ++i) {
        btPersistentManifold& manifold = *manifolds[i];
        // Manifold by manifold, so the rows keep the engine's order either way.
        if (!SetsUpInline(manifold)) {
            // Appends to the same pools, so its rows take their place among those made here.
            convertContact(&manifold, info);
            continue;
        }
        auto* objectA = const_cast<btCollisionObject*>(manifold.getBody0());
        auto* objectB = const_cast<btCollisionObject*>(manifold.getBody1());
        // Both ids are fetched before either reference is taken: a lookup may add a body and move
        // the pool's storage.
        const int idA = getOrInitSolverBody(*objectA, info.m_timeStep);
        const int idB = getOrInitSolverBody(*objectB, info.m_timeStep);
        btSolverBody& bodyA = m_tmpSolverBodyPool[idA];
        btSolverBody& bodyB = m_tmpSolverBodyPool[idB];
        // No response between two bodies that do not move.
        if (bodyA.m_invMass.fuzzyZero() && bodyB.m_invMass.fuzzyZero()) continue;
        Side a(bodyA, *objectA);
        Side b(bodyB, *objectB);
        const btScalar threshold = manifold.getContactProcessingThreshold();
        for (int j = 0; j < manifold.getNumContacts(); ++j) {
            btManifoldPoint& cp = manifold.getContactPoint(j);
            // Points farther apart than the threshold get no rows. Points within it may still have
            // a gap, which the contact row lets close.
            if (cp.getDistance() <= threshold) AddPoint(pools, step, a, b, idA, idB, cp);
        }
    }
}

} // namespace dr::physics
