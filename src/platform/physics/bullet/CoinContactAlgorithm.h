#pragma once
// Contact generation for thin cylinders (coins) in the poses a coin table is
// made of:
// - coin on coin with nearly parallel axes: stacked face on face (the overlap
//   of the two discs, up to four points) or side by side, rim against rim (the
//   shared stretch of the two side lines, two points);
// - coin on a box face: lying flat (four points on the rim) or standing on its
//   rim (two points).
// Each case fills the whole manifold in one pass, where the general convex
// solver adds about one point per step.
// - a coin leaning with its rounded rim on another coin's face or on a box
//   face (most pairs of a heap): the one lowest point, measured directly and
//   merged into the manifold as the general solver's point would be.
// - two tilted coins touching rim on rim, a rim near a face's edge, a rim
//   against the side between another coin's rims, or sunk into each other:
//   the one point where the rounded shapes come closest (or overlap least),
//   found by a few Newton steps over the contact direction.
// Every other pose (coins over a box edge, pairs sunk deeper than half a coin,
// the few searches that do not settle) goes to the general convex solver,
// which shares the same manifold.
#include "platform/physics/bullet/BulletVersion.h"

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>

class btCollisionConfiguration;
class btCollisionDispatcher;

namespace dr::physics {

class CoinContactAlgorithm : public btActivatingCollisionAlgorithm {
  public:
    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        explicit CreateFunc(btCollisionConfiguration* configuration) : m_configuration(configuration) {}
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;
        btCollisionConfiguration* m_configuration;
    };

    /// Registers `func` for cylinder-cylinder and cylinder-box pairs.
    static void Register(btCollisionDispatcher& dispatcher, CreateFunc& func);

    /// For tests that compare with the engine: off, the tilted coin pairs the
    /// rim-on-rim contact measures go to the general convex solver as before.
    static void SetRimContactForTests(bool enabled);

    CoinContactAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, btCollisionConfiguration* configuration);
    ~CoinContactAlgorithm() override;
    CoinContactAlgorithm(const CoinContactAlgorithm&) = delete;
    CoinContactAlgorithm& operator=(const CoinContactAlgorithm&) = delete;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override;
    btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1, const btDispatcherInfo& info,
                                   btManifoldResult* result) override;
    void getAllContactManifolds(btManifoldArray& manifolds) override;

  private:
    btCollisionAlgorithm* General(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1);

    btCollisionConfiguration* m_configuration;
    btPersistentManifold* m_manifold = nullptr;
    btCollisionAlgorithm* m_general = nullptr;
};

} // namespace dr::physics
