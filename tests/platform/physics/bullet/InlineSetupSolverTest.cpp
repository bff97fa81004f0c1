// The inline set-up must build the rows the engine builds: two stock worlds,
// one with the engine's solver and one with the game's, run the same scene;
// after every set-up the rows of both (every field the engine writes), the
// solver bodies' warm-start impulses and the manifold points' friction
// directions must agree bit for bit, and so must every pose and velocity
// after every step. The scene has what the set-up handles: coins piled and
// shoved by a kinematic pusher, rolling and spinning friction, balls rolling
// down a ramp that is a plain collision object, bounce on some bodies, bodies
// whose motion is scaled by factors (one turns about one axis only), and what it leaves to the engine, manifold by
// manifold: a wall with anisotropic friction and a block with friction
// anchors.
#include "platform/physics/bullet/InlineRowSolver.h"

#include "EngineTestBodies.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using dr::test::SameBits;
bool SameBits(btScalar a, btScalar b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// A solver that keeps a copy of what each set-up of contacts built.
template <typename Base> struct Recording : Base {
    struct Rows {
        std::vector<btSolverConstraint> contacts, frictions, rollings;
        std::vector<long> points; // each contact row's point: call, manifold, point
        std::vector<btVector3> deltas; // each solver body's velocity change after the warm start
    } rows;
    int calls = 0;

    void convertContacts(btPersistentManifold** manifolds, int numManifolds, const btContactSolverInfo& info) override {
        Base::convertContacts(manifolds, numManifolds, info);
        auto copy = [](const btConstraintArray& pool, std::vector<btSolverConstraint>& out) {
            for (int i = 0; i < pool.size(); ++i) out.push_back(pool[i]);
        };
        copy(this->m_tmpSolverContactConstraintPool, rows.contacts);
        copy(this->m_tmpSolverContactFrictionConstraintPool, rows.frictions);
        copy(this->m_tmpSolverContactRollingFrictionConstraintPool, rows.rollings);
        for (int i = 0; i < this->m_tmpSolverContactConstraintPool.size(); ++i) {
            const void* point = this->m_tmpSolverContactConstraintPool[i].m_originalContactPoint;
            long where = -1;
            for (int m = 0; m < numManifolds; ++m)
                for (int p = 0; p < manifolds[m]->getNumContacts(); ++p)
                    if (point == &manifolds[m]->getContactPoint(p)) where = (calls * 100000L + m) * 8 + p;
            rows.points.push_back(where);
        }
        for (int i = 0; i < this->m_tmpSolverBodyPool.size(); ++i) {
            btSolverBody& body = this->m_tmpSolverBodyPool[i];
            rows.deltas.push_back(body.internalGetDeltaLinearVelocity());
            rows.deltas.push_back(body.internalGetDeltaAngularVelocity());
        }
        ++calls;
    }

    void Clear() {
        rows = Rows{};
        calls = 0;
    }
};

using StockSolver = Recording<btSequentialImpulseConstraintSolver>;
using GameSolver = Recording<dr::physics::InlineRowSolver>;

/// Where two rows first differ, or an empty string.
std::string RowDifference(const btSolverConstraint& a, const btSolverConstraint& b, bool withPenetration) {
    // The fourth float of each vector is padding no solver reads, which the
    // engine leaves unset in some rows; the rolling rows' penetration is
    // never written.
    const std::pair<const char*, bool> vectors[] = {
        {"relpos1CrossNormal", SameBits(a.m_relpos1CrossNormal, b.m_relpos1CrossNormal)},
        {"contactNormal1", SameBits(a.m_contactNormal1, b.m_contactNormal1)},
        {"relpos2CrossNormal", SameBits(a.m_relpos2CrossNormal, b.m_relpos2CrossNormal)},
        {"contactNormal2", SameBits(a.m_contactNormal2, b.m_contactNormal2)},
        {"angularComponentA", SameBits(a.m_angularComponentA, b.m_angularComponentA)},
        {"angularComponentB", SameBits(a.m_angularComponentB, b.m_angularComponentB)},
        {"appliedPushImpulse", SameBits(a.m_appliedPushImpulse, b.m_appliedPushImpulse)},
        {"appliedImpulse", SameBits(a.m_appliedImpulse, b.m_appliedImpulse)},
        {"friction", SameBits(a.m_friction, b.m_friction)},
        {"jacDiagABInv", SameBits(a.m_jacDiagABInv, b.m_jacDiagABInv)},
        {"rhs", SameBits(a.m_rhs, b.m_rhs)},
        {"cfm", SameBits(a.m_cfm, b.m_cfm)},
        {"lowerLimit", SameBits(a.m_lowerLimit, b.m_lowerLimit)},
        {"upperLimit", SameBits(a.m_upperLimit, b.m_upperLimit)},
        {"rhsPenetration", !withPenetration || SameBits(a.m_rhsPenetration, b.m_rhsPenetration)},
        {"frictionIndex", a.m_frictionIndex == b.m_frictionIndex},
        {"solverBodyIdA", a.m_solverBodyIdA == b.m_solverBodyIdA},
        {"solverBodyIdB", a.m_solverBodyIdB == b.m_solverBodyIdB},
    };
    for (const auto& [name, same] : vectors)
        if (!same) return name;
    return {};
}

void ExpectSameRows(const std::vector<btSolverConstraint>& stock, const std::vector<btSolverConstraint>& game,
                    const char* pool, bool withPenetration, int step) {
    ASSERT_EQ(stock.size(), game.size()) << pool << " rows at step " << step;
    for (size_t i = 0; i < stock.size(); ++i) {
        ASSERT_EQ(RowDifference(stock[i], game[i], withPenetration), "") << pool << " row " << i << " at step " << step;
        if (std::string(pool) != "contact") {
            ASSERT_TRUE(stock[i].m_originalContactPoint == nullptr && game[i].m_originalContactPoint == nullptr);
        }
    }
}

/// What a case changes in the solver's settings.
struct Settings {
    const char* name;
    int addModes;
    int removeModes;
    bool splitImpulse;
    btScalar globalCfm;
    btScalar linearSlop;
};

struct Scene : dr::test::EngineWorld {
    btBoxShape ground{btVector3(12, 0.5f, 12)};
    btBoxShape ramp{btVector3(3, 0.25f, 2)};
    btBoxShape wall{btVector3(0.25f, 1.5f, 4)};
    btBoxShape pusherShape{btVector3(0.3f, 0.4f, 2.5f)};
    btBoxShape block{btVector3(0.4f, 0.3f, 0.4f)};
    btCylinderShape coin{btVector3(0.5f, 0.08f, 0.5f)};
    btSphereShape ball{0.3f};
    btCollisionObject rampObject;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btRigidBody* pusher = nullptr;
    btRigidBody* firstBall = nullptr;
    btRigidBody* bouncer = nullptr;
    btDefaultMotionState pusherMotion;

    Scene(std::unique_ptr<btSequentialImpulseConstraintSolver> s, const Settings& settings) : EngineWorld(std::move(s)) {
        btContactSolverInfo& info = world->getSolverInfo();
        info.m_solverMode = (info.m_solverMode | settings.addModes) & ~settings.removeModes;
        info.m_splitImpulse = settings.splitImpulse;
        info.m_globalCfm = settings.globalCfm;
        info.m_linearSlop = settings.linearSlop;

        Add(&ground, 0, btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)))->setRestitution(0.5f);
        // A ramp that is no rigid body, down which balls roll onto the floor.
        rampObject.setCollisionShape(&ramp);
        rampObject.setWorldTransform(btTransform(btQuaternion(btVector3(0, 0, 1), -0.3f), btVector3(-6, 1.2f, 0)));
        rampObject.setFriction(0.8f);
        rampObject.setRestitution(0.3f);
        rampObject.setRollingFriction(0.02f);
        world->addCollisionObject(&rampObject);
        // A wall the pile is shoved against, whose friction is anisotropic.
        btRigidBody* side = Add(&wall, 0, btTransform(btQuaternion::getIdentity(), btVector3(3.2f, 1.5f, 0)));
        side->setAnisotropicFriction(btVector3(1, 0.3f, 1));

        pusherMotion.setWorldTransform(PusherPose(0));
        btRigidBody::btRigidBodyConstructionInfo pusherInfo(0, &pusherMotion, &pusherShape);
        bodies.push_back(std::make_unique<btRigidBody>(pusherInfo));
        pusher = bodies.back().get();
        pusher->setCollisionFlags(pusher->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        pusher->setActivationState(DISABLE_DEACTIVATION);
        world->addRigidBody(pusher);

        for (int i = 0; i < 36; ++i) {
            // Coins dropped in layers into one another, some of them bouncy.
            const btQuaternion lean(btVector3(1, 0, 0.4f * (i % 3)).normalized(), 0.2f * (i % 4));
            btRigidBody* c = Add(&coin, 1,
                                 btTransform(lean, btVector3(-0.6f + 0.8f * (i % 4), 0.12f + 0.14f * (i / 4),
                                                             -1.2f + 0.8f * ((i / 4) % 3))));
            c->setFriction(0.5f);
            c->setRollingFriction(0.02f);
            c->setSpinningFriction(0.02f);
            if (i % 5 == 0) c->setRestitution(0.6f);
            if (i % 7 == 3) {
                // Damped in every direction, by factors whose products round.
                c->setAngularFactor(btVector3(0.6f, 0.8f, 0.9f));
                c->setLinearFactor(btVector3(1, 0.9f, 1));
            }
        }
        for (int i = 0; i < 6; ++i) {
            btRigidBody* b = Add(&ball, 0.5f, btTransform(btQuaternion::getIdentity(),
                                                          btVector3(-7.8f + 0.5f * i, 2.4f - 0.1f * i, -1.5f + 0.6f * i)));
            b->setRollingFriction(0.05f);
            b->setSpinningFriction(0.01f);
            b->setFriction(0.7f);
            if (i % 2 == 0) b->setRestitution(0.7f);
            if (i == 0) firstBall = b;
        }
        // A ball dropped onto the floor, which bounces.
        bouncer = Add(&ball, 0.5f, btTransform(btQuaternion::getIdentity(), btVector3(-3, 3, 4)));
        bouncer->setRestitution(0.7f);
        // A block that turns about the vertical only and slides in a plane.
        btRigidBody* turner = Add(&block, 2, btTransform(btQuaternion::getIdentity(), btVector3(1, 0.35f, 2.6f)));
        turner->setAngularFactor(btVector3(0, 1, 0));
        turner->setLinearFactor(btVector3(1, 1, 0));
        turner->setLinearVelocity(btVector3(-2, 0, 0));
        turner->setAngularVelocity(btVector3(0, 3, 0));
        // A block whose contacts carry friction anchors.
        btRigidBody* anchored = Add(&block, 1, btTransform(btQuaternion(btVector3(0, 1, 0), 0.4f), btVector3(-2, 0.5f, 2)));
        anchored->setCollisionFlags(anchored->getCollisionFlags() | btCollisionObject::CF_HAS_FRICTION_ANCHOR);
        anchored->setLinearVelocity(btVector3(1.5f, 0, 0));
    }

    ~Scene() {
        for (auto& body : bodies) world->removeRigidBody(body.get());
        world->removeCollisionObject(&rampObject);
    }

    /// The pusher sweeps across the table and back.
    static btTransform PusherPose(int step) {
        const int phase = step % 120;
        const float x = -2.0f + 0.06f * static_cast<float>(phase < 60 ? phase : 120 - phase);
        return btTransform(btQuaternion::getIdentity(), btVector3(x, 0.4f, 0));
    }

    void Step(int step) {
        pusherMotion.setWorldTransform(PusherPose(step + 1));
        world->stepSimulation(1.0f / 60, 0, 1.0f / 60);
    }

    btRigidBody* Add(btCollisionShape* shape, btScalar mass, const btTransform& pose) {
        return dr::test::AddAwakeBody(*world, bodies, shape, mass, pose);
    }
};

void ExpectSameFrictionDirections(btCollisionDispatcher& stock, btCollisionDispatcher& game, int step) {
    ASSERT_EQ(stock.getNumManifolds(), game.getNumManifolds()) << "step " << step;
    for (int m = 0; m < stock.getNumManifolds(); ++m) {
        const btPersistentManifold& a = *stock.getManifoldByIndexInternal(m);
        const btPersistentManifold& b = *game.getManifoldByIndexInternal(m);
        ASSERT_EQ(a.getNumContacts(), b.getNumContacts());
        for (int p = 0; p < a.getNumContacts(); ++p) {
            const btManifoldPoint& pa = a.getContactPoint(p);
            const btManifoldPoint& pb = b.getContactPoint(p);
            ASSERT_TRUE(SameBits(pa.m_lateralFrictionDir1, pb.m_lateralFrictionDir1) &&
                        SameBits(pa.m_lateralFrictionDir2, pb.m_lateralFrictionDir2))
                << "manifold " << m << " point " << p << " at step " << step;
        }
    }
}

void ExpectSameSetUpAndMotion(const Settings& settings) {
    SCOPED_TRACE(settings.name);
    Scene stock(std::make_unique<StockSolver>(), settings);
    Scene game(std::make_unique<GameSolver>(), settings);
    auto& stockRows = static_cast<StockSolver&>(*stock.solver);
    auto& gameRows = static_cast<GameSolver&>(*game.solver);
    size_t rolling = 0;
    bool bounced = false;
    for (int step = 0; step < 300; ++step) {
        stock.Step(step);
        game.Step(step);
        ASSERT_EQ(stockRows.calls, gameRows.calls) << "step " << step;
        ExpectSameRows(stockRows.rows.contacts, gameRows.rows.contacts, "contact", true, step);
        ExpectSameRows(stockRows.rows.frictions, gameRows.rows.frictions, "friction", true, step);
        ExpectSameRows(stockRows.rows.rollings, gameRows.rows.rollings, "rolling", false, step);
        ASSERT_EQ(stockRows.rows.points, gameRows.rows.points) << "step " << step;
        ASSERT_EQ(stockRows.rows.deltas.size(), gameRows.rows.deltas.size());
        for (size_t i = 0; i < stockRows.rows.deltas.size(); ++i)
            ASSERT_TRUE(SameBits(stockRows.rows.deltas[i], gameRows.rows.deltas[i]))
                << "warm start of solver body " << i / 2 << " at step " << step;
        ExpectSameFrictionDirections(stock.dispatcher, game.dispatcher, step);
        rolling += stockRows.rows.rollings.size();
        stockRows.Clear();
        gameRows.Clear();
        for (size_t i = 0; i < stock.bodies.size(); ++i) {
            const btRigidBody& a = *stock.bodies[i];
            const btRigidBody& b = *game.bodies[i];
            const btMatrix3x3& ra = a.getWorldTransform().getBasis();
            const btMatrix3x3& rb = b.getWorldTransform().getBasis();
            ASSERT_TRUE(SameBits(a.getWorldTransform().getOrigin(), b.getWorldTransform().getOrigin()) &&
                        SameBits(ra[0], rb[0]) && SameBits(ra[1], rb[1]) && SameBits(ra[2], rb[2]) &&
                        SameBits(a.getLinearVelocity(), b.getLinearVelocity()) &&
                        SameBits(a.getAngularVelocity(), b.getAngularVelocity()))
                << "body " << i << " parts at step " << step;
        }
        bounced |= step > 20 && game.bouncer->getLinearVelocity().y() > 1.0f;
    }
    // The scene did what it is for: rolling rows throughout, a bounce, and
    // the balls rolled off the ramp onto the floor.
    EXPECT_GT(rolling, 300u * 200u);
    EXPECT_TRUE(bounced);
    EXPECT_GT(game.firstBall->getWorldTransform().getOrigin().x(), -3.5f);
    EXPECT_LT(game.firstBall->getWorldTransform().getOrigin().y(), 0.9f);
}

} // namespace

TEST(InlineSetupSolverTest, RowsAndMotionMatchTheEngineBitForBit) {
    const Settings cases[] = {
        {"the game's settings", 0, 0, true, 0, 0},
        {"no warm start, no split impulse, soft contacts with slop", 0, SOLVER_USE_WARMSTARTING, false, 1e-3f, 0.004f},
        {"two friction directions, set up by the engine", SOLVER_USE_2_FRICTION_DIRECTIONS, 0, true, 0, 0},
    };
    for (const Settings& settings : cases) ExpectSameSetUpAndMotion(settings);
}
