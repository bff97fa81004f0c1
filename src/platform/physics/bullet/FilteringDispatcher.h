#pragma once
// The collision dispatcher of a PhysicsWorld. It skips pairs that can never
// matter (no rigid body on either side; kinematic or static against kinematic
// or static without a trigger) and, through its near callback, reports to the
// trigger tracker which trigger pairs overlap in the step.
#include "platform/physics/bullet/BulletVersion.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

namespace dr::physics {

class TriggerTracker;

class FilteringDispatcher : public btCollisionDispatcher {
  public:
    FilteringDispatcher(btCollisionConfiguration* configuration, TriggerTracker* tracker);

    bool needsCollision(const btCollisionObject* body0, const btCollisionObject* body1) override;

    /// The flag rules alone, without the activity test.
    static bool PairMatters(int flags0, int flags1);

    /// Whether the two convex shapes overlap (touching within the margins).
    static bool Overlap(const btCollisionObject* a, const btCollisionObject* b);

  private:
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

    TriggerTracker* m_tracker;
};

} // namespace dr::physics
