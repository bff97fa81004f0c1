#include "platform/physics/bullet/TunedDynamicsWorld.h"

#include "platform/physics/bullet/BatchPairCache.h"
#include "platform/physics/bullet/BodyFlags.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/ConstraintSolver/btConstraintSolver.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

namespace dr::physics {

namespace {

/// The part of a collision object the narrow phase reads: pose, shape,
/// proxy, flags, activation and user indices lie in its first 384 bytes.
void PrefetchBody(const void* object) {
    const auto* bytes = static_cast<const char*>(object);
    for (int line = 0; line < 6; ++line) __builtin_prefetch(bytes + 64 * line);
}

} // namespace

TunedDynamicsWorld::TunedDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                                       btConstraintSolver* solver, btCollisionConfiguration* configuration,
                                       BatchPairCache* pairCache)
    : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_pairCache(pairCache),
      m_live(pairCache) {}

int TunedDynamicsWorld::stepSimulation(btScalar timeStep, int, btScalar) {
    // What the engine's own call does for a step of variable length: no
    // interpolation of motion states, and a step too short to tell from zero
    // only clears the forces.
    m_fixedTimeStep = 0;
    m_localTime = m_latencyMotionStateInterpolation ? 0 : timeStep;
    if (btFuzzyZero(timeStep)) {
        synchronizeMotionStates();
        clearForces();
        return 0;
    }
    internalSingleStepSimulation(timeStep);
    return 1;
}

void TunedDynamicsWorld::internalSingleStepSimulation(btScalar timeStep) {
    // 5. kinematic state
    saveKinematicState(timeStep);

    // 6. gravity, motion prediction, predictive contacts
    applyGravity();
    predictUnconstraintMotion(timeStep);
    btDispatcherInfo& dispatchInfo = getDispatchInfo();
    dispatchInfo.m_timeStep = timeStep;
    dispatchInfo.m_stepCount = 0;
    dispatchInfo.m_debugDraw = getDebugDrawer();
    createPredictiveContacts(timeStep);

    // 7.-10. bounds update, broadphase, live pairs, narrow phase
    performDiscreteCollisionDetection();

    // 11. wake touched bodies
    if (m_sleepRule) m_sleepRule->WakeTouched();

    // 12. islands and solve. The islands' only use here would be grouping the
    // solve: no body sleeps by island (the world's own rule puts bodies to
    // sleep one by one), so they are built only for joints.
    if (getNumConstraints() > 0) btDiscreteDynamicsWorld::calculateSimulationIslands();
    getSolverInfo().m_timeStep = timeStep;
    solveConstraints(getSolverInfo());

    // 13. integration, actions, activation, forces cleared
    integrateTransforms(timeStep);
    updateActions(timeStep);
    updateActivationState(timeStep);
    synchronizeMotionStates();
    clearForces();
}

void TunedDynamicsWorld::performDiscreteCollisionDetection() {
    // 7. bounds update
    updateAabbs();
    // 8. broadphase
    computeOverlappingPairs();
    // 9. live pairs
    static const std::vector<btCollisionObject*> kNone;
    m_live.Gather(m_nonStaticRigidBodies, m_triggers ? *m_triggers : kNone);
    // 10. narrow phase
    NarrowPhase();
}

void TunedDynamicsWorld::NarrowPhase() {
    btDispatcher* dispatcher = getDispatcher();
    auto* collision = static_cast<btCollisionDispatcher*>(dispatcher);
    const btNearCallback nearCallback = collision->getNearCallback();
    // The pairs' bodies lie scattered over memory: the loop asks for the
    // proxies of the pair a few places ahead and for the bodies and the
    // algorithm of the next, so they arrive while the current pair is tested.
    // Each pair's manifolds are taken in right after its test, while they are
    // in cache.
    const std::vector<btBroadphasePair*>& pairs = m_live.Pairs();
    const size_t n = pairs.size();
    constexpr size_t kAhead = 4;
    for (size_t i = 0; i < n; ++i) {
        if (i + 2 * kAhead < n) {
            const btBroadphasePair* p = pairs[i + 2 * kAhead];
            __builtin_prefetch(p->m_pProxy0);
            __builtin_prefetch(p->m_pProxy1);
        }
        if (i + kAhead < n) {
            const btBroadphasePair* p = pairs[i + kAhead];
            PrefetchBody(p->m_pProxy0->m_clientObject);
            PrefetchBody(p->m_pProxy1->m_clientObject);
            if (p->m_algorithm) __builtin_prefetch(p->m_algorithm);
        }
        nearCallback(*pairs[i], *collision, getDispatchInfo());
        m_live.CollectManifolds(i + 1);
    }
}

void TunedDynamicsWorld::AddLiveBody(btCollisionObject* body) {
    const size_t first = m_live.Add(body);
    auto* collision = static_cast<btCollisionDispatcher*>(getDispatcher());
    const btNearCallback nearCallback = collision->getNearCallback();
    const auto& pairs = m_live.Pairs();
    for (size_t i = first; i < pairs.size(); ++i) nearCallback(*pairs[i], *collision, getDispatchInfo());
}

void TunedDynamicsWorld::solveConstraints(btContactSolverInfo& solverInfo) {
    if (getNumConstraints() > 0) {
        btDiscreteDynamicsWorld::solveConstraints(solverInfo);
        m_live.EndStep();
        return;
    }
    // Every active dynamic body goes to the solver, in contact or not: the
    // solver is where gravity and forces turn into velocity.
    m_solveBodies.resize(0);
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (!body->isStaticOrKinematicObject() && body->isActive()) m_solveBodies.push_back(body);
    }
    m_solveManifolds.resize(0);
    btDispatcher* dispatcher = getDispatcher();
    auto keep = [&](btPersistentManifold* m) {
        const btCollisionObject* a = m->getBody0();
        const btCollisionObject* b = m->getBody1();
        if (m->getNumContacts() == 0 || !dispatcher->needsResponse(a, b)) return;
        if ((!a->isStaticOrKinematicObject() && a->isActive()) || (!b->isStaticOrKinematicObject() && b->isActive()))
            m_solveManifolds.push_back(m);
    };
    for (btPersistentManifold* m : m_live.Manifolds()) keep(m);
    for (int i = 0; i < m_predictiveManifolds.size(); ++i) keep(m_predictiveManifolds[i]);
    if (m_solveBodies.size() == 0) {
        m_live.EndStep();
        return;
    }
    m_islands.Build(m_solveBodies, m_solveManifolds, solverInfo.m_minimumSolverBatchSize);
    m_constraintSolver->prepareSolve(m_solveBodies.size(), m_solveManifolds.size());
    // Batches in the reverse order of the narrow phase, which went over the
    // bodies in list order: the solve starts on the manifolds the narrow phase
    // touched last, which are the likeliest to be in cache still (in the same
    // order each would be met just after its eviction once a step's manifolds
    // outgrow the cache). Islands share no moving body, so the order does not
    // change the result.
    const std::vector<ContactIslands::Batch>& batches = m_islands.Batches();
    for (auto it = batches.rbegin(); it != batches.rend(); ++it) {
        const ContactIslands::Batch& batch = *it;
        m_constraintSolver->solveGroup(m_islands.Bodies() + batch.firstBody, batch.bodyCount,
                                       batch.manifoldCount ? m_islands.Manifolds() + batch.firstManifold : nullptr,
                                       batch.manifoldCount, nullptr, 0, solverInfo, m_debugDrawer, dispatcher);
    }
    m_constraintSolver->allSolved(solverInfo, m_debugDrawer);
    m_live.EndStep();
}

void TunedDynamicsWorld::saveKinematicState(btScalar timeStep) {
    if (timeStep == btScalar(0)) return;
    const btScalar inv = btScalar(1) / timeStep;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (!body->isKinematicObject() || body->getActivationState() == ISLAND_SLEEPING) continue;
        const btTransform& from = body->getInterpolationWorldTransform();
        const btTransform& to = body->getWorldTransform();
        btVector3 linear = (to.getOrigin() - from.getOrigin()) * inv;
        btVector3 angular(0, 0, 0);
        const btMatrix3x3& a = from.getBasis();
        const btMatrix3x3& b = to.getBasis();
        if (!(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]))
            btTransformUtil::calculateVelocity(from, to, timeStep, linear, angular);
        body->setLinearVelocity(linear);
        body->setAngularVelocity(angular);
        body->setInterpolationLinearVelocity(linear);
        body->setInterpolationAngularVelocity(angular);
        body->setInterpolationWorldTransform(to);
    }
}

void TunedDynamicsWorld::integrateTransforms(btScalar timeStep) {
    // The predictive contacts made before the solve already stop a fast body
    // at what it would hit; the engine's second sweep here, which clamps the
    // motion again after the solve, cost every coin shoved along in a heap
    // (just over its sweep threshold) another sweep through its neighbours
    // each step.
    btDispatcherInfo& info = getDispatchInfo();
    const bool continuous = info.m_useContinuous;
    info.m_useContinuous = false;
    btDiscreteDynamicsWorld::integrateTransforms(timeStep);
    info.m_useContinuous = continuous;
}

void TunedDynamicsWorld::createPredictiveContacts(btScalar timeStep) {
    releasePredictiveContacts();
    m_sweeps.clear();
    const bool continuous = getDispatchInfo().m_useContinuous;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        body->setHitFraction(1);
        if (!continuous || !body->isActive() || body->isStaticOrKinematicObject()) continue;
        // Only the travel decides whether the body is swept: the origin the
        // engine's prediction moves it to, summed as the prediction sums it
        // (so the float rounding, and the choice, are the same). The whole
        // prediction, turn included, only for the bodies swept.
        const btScalar threshold2 = body->getCcdSquareMotionThreshold();
        if (threshold2 == 0) continue;
        const btVector3& origin = body->getWorldTransform().getOrigin();
        const btScalar motion2 = (origin + body->getLinearVelocity() * timeStep - origin).length2();
        if (threshold2 < motion2 && body->getCollisionShape()->isConvex()) {
            FastBodySweeps::Sweep& sweep = m_sweeps.emplace_back();
            sweep.body = body;
            body->predictIntegratedTransform(timeStep, sweep.predicted);
        }
    }
    const auto& broadphase = static_cast<const btDbvtBroadphase&>(*getBroadphase());
    btOverlappingPairCache* pairs = getBroadphase()->getOverlappingPairCache();
    const btScalar allowed = getDispatchInfo().m_allowedCcdPenetration;
    for (FastBodySweeps::Sweep& sweep : m_sweeps)
        FastBodySweeps::Run(broadphase, pairs, getDispatcher(), allowed, sweep, m_sweepStack);
    // One contact per hit, as the engine makes it: at the body's centre where
    // the hit stops it, on the hit object.
    for (const FastBodySweeps::Sweep& sweep : m_sweeps) {
        if (!sweep.hit) continue;
        btRigidBody* body = sweep.body;
        const btTransform& from = body->getWorldTransform();
        const btVector3 along = (sweep.predicted.getOrigin() - from.getOrigin()) * sweep.fraction;
        btPersistentManifold* manifold = m_dispatcher1->getNewManifold(body, sweep.hit);
        m_predictiveManifolds.push_back(manifold);
        const btVector3 worldB = from.getOrigin() + along;
        const btVector3 localB = sweep.hit->getWorldTransform().inverse() * worldB;
        const btManifoldPoint point(btVector3(0, 0, 0), localB, sweep.normal, along.dot(-sweep.normal));
        btManifoldPoint& pt = manifold->getContactPoint(manifold->addManifoldPoint(point, true));
        pt.m_combinedRestitution = 0;
        pt.m_combinedFriction = gCalculateCombinedFrictionCallback(body, sweep.hit);
        pt.m_positionWorldOnA = from.getOrigin();
        pt.m_positionWorldOnB = worldB;
    }
}

void TunedDynamicsWorld::updateAabbs() {
    if (getForceUpdateAllAabbs()) {
        btDiscreteDynamicsWorld::updateAabbs();
        return;
    }
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        if (body->isActive()) updateSingleAabb(body);
    }
}

void TunedDynamicsWorld::AddBody(btRigidBody* body, int group, int mask, bool moving) {
    if (moving)
        m_nonStaticRigidBodies.push_back(body);
    else
        body->setActivationState(ISLAND_SLEEPING);
    btCollisionWorld::addCollisionObject(body, group, mask);
}

void TunedDynamicsWorld::ListAsMoving(btRigidBody* body) { m_nonStaticRigidBodies.push_back(body); }

void TunedDynamicsWorld::PruneMoving(const std::function<bool(const btRigidBody*)>& keep) {
    int write = 0;
    for (int read = 0; read < m_nonStaticRigidBodies.size(); ++read) {
        btRigidBody* body = m_nonStaticRigidBodies[read];
        if (keep(body)) m_nonStaticRigidBodies[write++] = body;
    }
    m_nonStaticRigidBodies.resize(write);
}

namespace {

struct DropDoomedPairs : btOverlapCallback {
    const std::function<void(btCollisionObject*)>* neighbour = nullptr;

    bool processOverlap(btBroadphasePair& pair) override {
        auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        const bool da = (a->getUserIndex2() & kFlagDoomed) != 0;
        const bool db = (b->getUserIndex2() & kFlagDoomed) != 0;
        if (!da && !db) return false;
        if (!da) (*neighbour)(a);
        if (!db) (*neighbour)(b);
        return true;
    }
};

} // namespace

void TunedDynamicsWorld::RemoveBatch(const std::vector<btRigidBody*>& bodies,
                                     const std::function<void(btCollisionObject*)>& neighbour) {
    if (bodies.empty()) return;
    // Predictive contacts are rebuilt at the start of every step; drop them
    // now so none of them points at a removed body.
    releasePredictiveContacts();

    DropDoomedPairs drop;
    drop.neighbour = &neighbour;
    m_pairCache->processAllOverlappingPairs(&drop, getDispatcher());

    m_pairCache->SetBatchMode(true);
    for (btRigidBody* body : bodies) btCollisionWorld::removeCollisionObject(body);
    m_pairCache->SetBatchMode(false);

    PruneMoving([](const btRigidBody* body) { return (body->getUserIndex2() & kFlagDoomed) == 0; });
}

} // namespace dr::physics
