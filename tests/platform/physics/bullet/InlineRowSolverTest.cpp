// The inline row solver must move bodies exactly as the engine's solver does:
// two stock worlds, one with each solver, run the same scene and must agree
// bit for bit, pose and velocity, step after step. The scene has what each
// loop handles: contact rows, friction at its bounds (coins sliding on a
// slope), rolling friction, penetration recovered by split impulses (coins
// dropped into each other), and a joint, which hands the step to the
// engine's own loops.
#include "platform/physics/bullet/InlineRowSolver.h"

#include "EngineTestBodies.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Scene : dr::test::EngineWorld {
    btBoxShape ground{btVector3(10, 0.5f, 10)};
    btCylinderShape coin{btVector3(0.6f, 0.1f, 0.6f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::unique_ptr<btPoint2PointConstraint> joint;

    Scene(std::unique_ptr<btSequentialImpulseConstraintSolver> s, bool withJoint) : EngineWorld(std::move(s)) {
        // A slope steep enough that coins slide: friction rows at their bounds.
        const btQuaternion tilt(btVector3(0, 0, 1), 0.35f);
        Add(&ground, 0, btTransform(tilt, btVector3(0, -0.5f, 0)));
        for (int i = 0; i < 24; ++i) {
            // Rows of coins dropped into one another: their overlap is
            // recovered by split impulses.
            const btQuaternion lean(btVector3(1, 0, 0.3f * (i % 5)).normalized(), 0.15f * (i % 4));
            btRigidBody* body =
                Add(&coin, 1, btTransform(lean, btVector3(-2.0f + 0.9f * (i % 6), 0.6f + 0.15f * i, 0.5f * (i / 6))));
            body->setRollingFriction(0.01f);
            body->setSpinningFriction(0.01f);
            body->setFriction(0.5f);
        }
        for (int i = 0; i < 4; ++i) {
            // Pairs sunk halfway into each other.
            Add(&coin, 1, btTransform(tilt, btVector3(2.5f, 1.5f + 0.6f * i, 1.5f * i)));
            Add(&coin, 1, btTransform(tilt, btVector3(2.5f, 1.6f + 0.6f * i, 1.5f * i)));
        }
        if (withJoint) {
            joint = std::make_unique<btPoint2PointConstraint>(*bodies[1], *bodies[2], btVector3(0.7f, 0, 0),
                                                              btVector3(-0.7f, 0, 0));
            world->addConstraint(joint.get());
        }
    }

    ~Scene() {
        if (joint) world->removeConstraint(joint.get());
        for (auto& body : bodies) world->removeRigidBody(body.get());
    }

    btRigidBody* Add(btCollisionShape* shape, btScalar mass, const btTransform& pose) {
        return dr::test::AddAwakeBody(*world, bodies, shape, mass, pose);
    }
};

using dr::test::SameBits;

void ExpectSameMotion(bool withJoint) {
    Scene stock(std::make_unique<btSequentialImpulseConstraintSolver>(), withJoint);
    Scene inlined(std::make_unique<dr::physics::InlineRowSolver>(), withJoint);
    for (int step = 0; step < 240; ++step) {
        stock.world->stepSimulation(0.02f, 0, 0.02f);
        inlined.world->stepSimulation(0.02f, 0, 0.02f);
        for (size_t i = 0; i < stock.bodies.size(); ++i) {
            const btRigidBody& a = *stock.bodies[i];
            const btRigidBody& b = *inlined.bodies[i];
            ASSERT_TRUE(SameBits(a.getWorldTransform().getOrigin(), b.getWorldTransform().getOrigin()) &&
                        SameBits(a.getLinearVelocity(), b.getLinearVelocity()) &&
                        SameBits(a.getAngularVelocity(), b.getAngularVelocity()))
                << "body " << i << " parts at step " << step;
        }
    }
    // The scene did move: coins slid off down the slope.
    EXPECT_LT(inlined.bodies[1]->getWorldTransform().getOrigin().x(), -3.0f);
}

} // namespace

TEST(InlineRowSolverTest, ContactsFrictionRollingAndSplitImpulsesMatchTheEngineBitForBit) { ExpectSameMotion(false); }

TEST(InlineRowSolverTest, StepsWithAJointMatchTheEngineBitForBit) { ExpectSameMotion(true); }

namespace {

/// A solver whose split-impulse iterations run on rows set up by hand.
template <typename Solver> struct SplitRows : Solver {
    btRigidBody body{btRigidBody::btRigidBodyConstructionInfo(1, nullptr, nullptr)};

    /// Bodies 0 and 1 are pushed apart by two rows with different normals
    /// (they need several iterations to agree); bodies 2 and 3 by a row whose
    /// push is not a number. Rows without a penetration lie between them.
    explicit SplitRows(bool withNotANumber) {
        for (int i = 0; i < 4; ++i) {
            btSolverBody& b = this->m_tmpSolverBodyPool.expandNonInitializing();
            std::memset(static_cast<void*>(&b), 0, sizeof b);
            b.m_originalBody = &body;
            b.m_invMass = btVector3(1, 1, 1);
            b.m_linearFactor = btVector3(1, 1, 1);
            b.m_angularFactor = btVector3(1, 1, 1);
        }
        Row(0, 1, btVector3(0, 1, 0), 0.2f);
        Row(0, 1, btVector3(0, 0, 0), 0);
        Row(0, 1, btVector3(0.6f, 0.8f, 0), 0.3f);
        Row(2, 3, btVector3(1, 0, 0), withNotANumber ? std::nanf("") : 0.1f);
        Row(0, 1, btVector3(0, 0, 0), 0);
    }

    void Row(int a, int b, const btVector3& normal, float push) {
        btSolverConstraint& c = this->m_tmpSolverContactConstraintPool.expandNonInitializing();
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.m_solverBodyIdA = a;
        c.m_solverBodyIdB = b;
        c.m_contactNormal1 = normal;
        c.m_contactNormal2 = -normal;
        c.m_relpos1CrossNormal = btVector3(0, 0, 0.1f);
        c.m_relpos2CrossNormal = btVector3(0, 0, -0.1f);
        c.m_angularComponentA = btVector3(0, 0, 0.1f);
        c.m_angularComponentB = btVector3(0, 0, -0.1f);
        c.m_jacDiagABInv = 0.5f;
        c.m_rhsPenetration = push;
        c.m_lowerLimit = 0;
        c.m_upperLimit = 1e10f;
        this->m_orderTmpConstraintPool.push_back(this->m_tmpSolverContactConstraintPool.size() - 1);
    }

    btVector3 PushOfFirstBody() {
        btContactSolverInfo info;
        this->solveGroupCacheFriendlySplitImpulseIterations(nullptr, 0, nullptr, 0, nullptr, 0, info, nullptr);
        return this->m_tmpSolverBodyPool[0].m_pushVelocity;
    }
};

} // namespace

TEST(InlineRowSolverTest, SplitImpulseIterationsStopWhereTheEnginesStop) {
    // The engine's running maximum of the residuals is reset by a row that
    // adds nothing after a row whose residual is not a number, which ends its
    // iterations early; rows skipped for adding nothing must not change that.
    for (const bool withNotANumber : {false, true}) {
        SplitRows<btSequentialImpulseConstraintSolver> stock(withNotANumber);
        SplitRows<dr::physics::InlineRowSolver> inlined(withNotANumber);
        EXPECT_TRUE(SameBits(stock.PushOfFirstBody(), inlined.PushOfFirstBody())) << "not a number: " << withNotANumber;
    }
}
