#pragma once
// The discrete dynamics world of a PhysicsWorld, with these additions:
// - its own single step (internalSingleStepSimulation), which lists the step's
//   phases 5-13 in order, numbered as in docs/architecture.md's step map;
// - collision detection and the solve work on the step's live pairs (see
//   LivePairs) instead of every pair and every contact manifold; there are no
//   joints and the world's own sleep rule replaces the engine's islands, whose
//   only work left is grouping the solve (see ContactIslands);
// - the world's sleep rule (SleepRule) wakes the bodies a moving body touched
//   after the narrow phase and before the solve, so they take part in the
//   solve of the same step;
// - adding bodies with explicit filter bits and an explicit choice of the
//   moving-body list, so a body can switch between static and rigid without
//   leaving the world;
// - removal of many bodies in one batch: one pass over the pairs, one pass
//   over the moving-body list, instead of several full scans per body;
// - cheaper kinematic-velocity and bounds passes;
// - fast bodies swept once a step (for the predictive contacts), not twice,
//   and cheaper sweeps (see FastBodySweeps).
#include "platform/physics/bullet/BulletVersion.h"
#include "platform/physics/bullet/ContactIslands.h"
#include "platform/physics/bullet/FastBodySweeps.h"
#include "platform/physics/bullet/LivePairs.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <functional>
#include <vector>

namespace dr::physics {

class BatchPairCache;

/// The world's own sleep rule, as far as the step needs it.
class SleepRule {
  public:
    /// Phase 11: wakes the frozen bodies that this step's contacts show a
    /// moving body touching, and brings them into this step (AddLiveBody).
    virtual void WakeTouched() = 0;

  protected:
    ~SleepRule() = default;
};

class TunedDynamicsWorld : public btDiscreteDynamicsWorld {
  public:
    TunedDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                       btCollisionConfiguration* configuration, BatchPairCache* pairCache);

    void SetSleepRule(SleepRule* rule) { m_sleepRule = rule; }
    /// Every trigger in the world: their pairs are live even while asleep.
    void SetTriggerList(const std::vector<btCollisionObject*>* triggers) { m_triggers = triggers; }

    LivePairs& Live() { return m_live; }
    /// Brings a body woken after collision detection into this step: its
    /// pairs are added to the live ones and run through the narrow phase.
    void AddLiveBody(btCollisionObject* body);
    /// Contacts made for fast bodies ahead of their motion in this step.
    const btAlignedObjectArray<btPersistentManifold*>& PredictiveManifolds() const { return m_predictiveManifolds; }

    /// One step of exactly `timeStep`, whatever the sub-step arguments say:
    /// the world never sub-steps or interpolates.
    int stepSimulation(btScalar timeStep, int maxSubSteps, btScalar fixedTimeStep) override;
    /// Phases 7-10 on their own (bounds, broadphase, live pairs, narrow phase).
    void performDiscreteCollisionDetection() override;

    /// Adds the body to collision detection; `moving` also puts it in the list
    /// of bodies that are integrated (dynamic and kinematic bodies; a static
    /// body may stay there harmlessly).
    void AddBody(btRigidBody* body, int group, int mask, bool moving);
    /// Puts a body that is already in the world into the moving-body list.
    void ListAsMoving(btRigidBody* body);
    /// Drops bodies for which `keep` says false from the moving-body list.
    void PruneMoving(const std::function<bool(const btRigidBody*)>& keep);

    /// Removes every body flagged kFlagDoomed in `bodies` (all must be in the
    /// world). `neighbour` is called for each remaining body that shared a
    /// broadphase pair with a removed one.
    void RemoveBatch(const std::vector<btRigidBody*>& bodies, const std::function<void(btCollisionObject*)>& neighbour);

    /// Bounds of the active bodies, found through the moving-body list: the
    /// base walks every collision object, the sleeping pile and the static
    /// scenery included (neither is active: their bounds change only where
    /// they are moved, which updates them at once).
    void updateAabbs() override;

  protected:
    /// Phases 5-13 of the step, in order.
    void internalSingleStepSimulation(btScalar timeStep) override;
    void solveConstraints(btContactSolverInfo& solverInfo) override;
    /// Kinematic velocities from the moves since the last step, over the
    /// moving-body list only (the base walks every collision object), and
    /// without the rotation part for bodies that only translated.
    void saveKinematicState(btScalar timeStep) override;
    /// Integration without the engine's second sweep of fast bodies.
    void integrateTransforms(btScalar timeStep) override;
    /// The engine's predictive contacts, from FastBodySweeps.
    void createPredictiveContacts(btScalar timeStep) override;

  private:
    /// Phase 10: the near callback over the live pairs.
    void NarrowPhase();

    BatchPairCache* m_pairCache;
    LivePairs m_live;
    const std::vector<btCollisionObject*>* m_triggers = nullptr;
    SleepRule* m_sleepRule = nullptr;
    btAlignedObjectArray<btCollisionObject*> m_solveBodies;
    btAlignedObjectArray<btPersistentManifold*> m_solveManifolds;
    ContactIslands m_islands;
    std::vector<FastBodySweeps::Sweep> m_sweeps;
    btAlignedObjectArray<const btDbvtNode*> m_sweepStack;
};

} // namespace dr::physics
