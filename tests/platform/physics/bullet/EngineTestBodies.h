#pragma once
// For the tests that run a plain engine world beside the game's solver: the
// world with a given solver, adding a body that never sleeps, and comparing
// values bit for bit.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace dr::test {

/// The engine's own world parts around `solver`, gravity down.
struct EngineWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;

    explicit EngineWorld(std::unique_ptr<btSequentialImpulseConstraintSolver> s)
        : solver(std::move(s)),
          world(std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, solver.get(), &configuration)) {
        world->setGravity(btVector3(0, -9.81f, 0));
    }
};

/// A body of `mass` (0: fixed) added to `world` and kept in `bodies`; it never
/// sleeps, so every step solves it.
inline btRigidBody* AddAwakeBody(btDiscreteDynamicsWorld& world, std::vector<std::unique_ptr<btRigidBody>>& bodies,
                                 btCollisionShape* shape, btScalar mass, const btTransform& pose) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = pose;
    bodies.push_back(std::make_unique<btRigidBody>(info));
    bodies.back()->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(bodies.back().get());
    return bodies.back().get();
}

/// The same x, y and z, bit for bit (the fourth float is padding).
inline bool SameBits(const btVector3& a, const btVector3& b) {
    return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(float)) == 0;
}

} // namespace dr::test
