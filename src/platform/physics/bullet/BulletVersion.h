#pragma once
// The one Bullet release the physics world is built against. The world
// replaces or extends parts of the engine's step by subclassing and by
// reading protected members (see docs/architecture.md, "The physics step"),
// which no release promises to keep. A different release must be checked
// against the list below (and the golden pile test, PhysicsWorldGoldenTest)
// before this number is changed.
//
// Bullet internals the code relies on:
// - btDiscreteDynamicsWorld (TunedDynamicsWorld): overrides of
//   stepSimulation and internalSingleStepSimulation (the world's own step,
//   which calls the engine's applyGravity, predictUnconstraintMotion,
//   updateActions, updateActivationState, synchronizeMotionStates and
//   clearForces itself, in the order of the engine's own step of variable
//   length; the protected m_localTime, m_fixedTimeStep and
//   m_latencyMotionStateInterpolation set as that step sets them), of
//   performDiscreteCollisionDetection, solveConstraints, saveKinematicState,
//   integrateTransforms, createPredictiveContacts (which takes a body's
//   predicted origin as btTransformUtil::integrateTransform makes it, origin
//   + linear velocity * step, for btRigidBody::predictIntegratedTransform),
//   updateAabbs; the protected
//   m_nonStaticRigidBodies (the moving-body list, edited in place),
//   m_predictiveManifolds, releasePredictiveContacts(), m_constraintSolver
//   (prepareSolve / solveGroup / allSolved called directly), m_debugDrawer,
//   calculateSimulationIslands (called for joints only).
// - btCollisionWorld: updateSingleAabb, computeOverlappingPairs,
//   addCollisionObject / removeCollisionObject called past the dynamics
//   world's own bookkeeping.
// - btDbvtBroadphase (PredictingBroadphase): setAabb, createProxy,
//   destroyProxy, calculateOverlappingPairs overridden; the protected m_sets,
//   m_stageRoots, m_stageCurrent, m_paircache, m_deferedcollide,
//   m_needcleanup, m_newpairs, m_updates_call / m_updates_done; btDbvt's
//   update and collideTV; btDbvtProxy::leaf and stage.
// - btBroadphaseProxy::m_uniqueId reused as a small id (BatchPairCache).
// - btHashedOverlappingPairCache (BatchPairCache): cleanProxyFromPairs,
//   removeOverlappingPairsContainingProxy, addOverlappingPair,
//   removeOverlappingPair overridden; removal moves the last pair into the
//   freed place (the per-proxy lists follow that move).
// - btCollisionDispatcher (FilteringDispatcher): needsCollision overridden;
//   the near callback and btCollisionPairCallback behaviour, the pair's
//   m_algorithm and the dispatch info's m_timeOfImpact.
// - btActivatingCollisionAlgorithm and its CreateFunc (CoinContactAlgorithm):
//   registered for cylinder-cylinder and cylinder-box; btManifoldPoint's
//   warm-start fields (m_appliedImpulse, m_appliedImpulseLateral1/2,
//   m_prevRHS, m_lifeTime) copied by hand; btPersistentManifold's layout.
// - btCollisionObject user indices: getUserIndex (slot), getUserIndex2
//   (BodyFlags.h), getUserIndex3 (serial); activation states
//   ISLAND_SLEEPING / ACTIVE_TAG forced by the world's own sleep rule.
// - btAlignedAllocSetCustom (LargePageArena) for every engine allocation.
// - btSequentialImpulseConstraintSolver (PresizedSolver, InlineSetupSolver,
//   InlineRowSolver): the protected pools, convertContacts /
//   solveSingleIteration / solveGroupCacheFriendlySplitImpulseIterations
//   overridden, convertContact and getOrInitSolverBody called; the
//   arithmetic, order and fields of convertContact and the row set-ups it
//   calls, and of the scalar row solvers, reproduced bit for bit (the
//   release built without BT_USE_SSE, as Debian's x86-64 build is).
#include <LinearMath/btScalar.h>

#if BT_BULLET_VERSION != 324
#error "The physics world is built against Bullet 3.24 (BT_BULLET_VERSION 324); check the internals listed in platform/physics/bullet/BulletVersion.h before building against another release"
#endif
#if defined(BT_USE_DOUBLE_PRECISION)
#error "The physics world expects Bullet's float build (libbullet-dev), not the double one"
#endif
