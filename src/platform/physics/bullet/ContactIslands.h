#pragma once
// Groups the bodies of a solve into islands (bodies linked through contacts)
// and orders bodies and contact manifolds island by island. The solver then
// runs one batch of whole islands at a time: each batch's constraint rows stay
// in the core's cache over all iterations, where one solve of everything
// would stream the rows of every awake body through memory once per
// iteration and slow down as the awake part of the world grows.
#include <LinearMath/btAlignedObjectArray.h>

#include <vector>

class btCollisionObject;
class btPersistentManifold;

namespace dr::physics {

class ContactIslands {
  public:
    struct Batch {
        int firstBody = 0, bodyCount = 0;
        int firstManifold = 0, manifoldCount = 0;
    };

    /// `bodies` are the bodies to solve; each manifold touches at least one
    /// of them (its other body may be static, kinematic or asleep, which
    /// links nothing). A batch holds at most `batchManifolds` manifolds unless
    /// it is a single island that large.
    void Build(const btAlignedObjectArray<btCollisionObject*>& bodies,
               const btAlignedObjectArray<btPersistentManifold*>& manifolds, int batchManifolds);

    const std::vector<Batch>& Batches() const { return m_batches; }
    btCollisionObject** Bodies() { return m_bodies.empty() ? nullptr : m_bodies.data(); }
    btPersistentManifold** Manifolds() { return m_manifolds.empty() ? nullptr : m_manifolds.data(); }

  private:
    int Find(int i);
    /// The index in `bodies` of a manifold's body, or -1 if it is not one.
    int IndexOf(const btCollisionObject* body, const btAlignedObjectArray<btCollisionObject*>& bodies) const;

    std::vector<int> m_parent;
    std::vector<int> m_island;        // per body: its island, numbered from 0
    std::vector<int> m_bodyStart;     // per island: its first body in m_bodies
    std::vector<int> m_manifoldStart; // per island: its first manifold in m_manifolds
    std::vector<int> m_manifoldIsland;
    std::vector<btCollisionObject*> m_bodies;
    std::vector<btPersistentManifold*> m_manifolds;
    std::vector<Batch> m_batches;
};

} // namespace dr::physics
