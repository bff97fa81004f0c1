/*
 * Joins the two bodies of each contact with a union-find over body indices, then lays bodies and
 * manifolds out by island with a counting sort and cuts that order into batches. Build first
 * writes each body's index into its island tag, and IndexOf depends on this to turn a manifold's
 * body pointer back into an index. The body and manifold arrays share one island order, so a batch
 * is just a range in each.
 */
#include "platform/physics/bullet/ContactIslands.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <algorithm>

namespace dr::physics {

int ContactIslands::Find(int i) {
    while (m_parent[i] != i) {
        m_parent[i] = m_parent[m_parent[i]];
        i = m_parent[i];
    }
    return i;
}

// A body outside the list may carry a leftover tag that is in range, so the tag counts only if
// that slot holds this very body.
int ContactIslands::IndexOf(const btCollisionObject* body,
                            const btAlignedObjectArray<btCollisionObject*>& bodies) const {
    const int tag = body->getIslandTag();
    return (tag >= 0 && tag < bodies.size() && bodies[tag] == body) ? tag : -1;
}

void ContactIslands::Build(const btAlignedObjectArray<btCollisionObject*>& bodies,
                           const btAlignedObjectArray<btPersistentManifold*>& manifolds, int batchManifolds) {
    const int n = bodies.size();
    const int m = manifolds.size();
    m_batches.clear();
    m_bodies.resize(static_cast<size_t>(n));
    m_manifolds.resize(static_cast<size_t>(m));
    if (n == 0) return;

    // The island tag is free for this: the engine's own island manager,
    // which uses it too, does not run.
    m_parent.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        bodies[i]->setIslandTag(i);
        m_parent[i] = i;
    }
    for (int k = 0; k < m; ++k) {
        const int a = IndexOf(manifolds[k]->getBody0(), bodies);
        const int b = IndexOf(manifolds[k]->getBody1(), bodies);
        if (a < 0 || b < 0) continue;
        const int ra = Find(a), rb = Find(b);
        // The lower root wins, so a root is its island's lowest index. Contacts 2-3 and then 0-3
        // set the parent of 3 to 2 and that of 2 to 0.
        if (ra != rb) m_parent[std::max(ra, rb)] = std::min(ra, rb);
    }

    // Islands numbered in the order of their first body.
    m_island.assign(static_cast<size_t>(n), -1);
    int islands = 0;
    for (int i = 0; i < n; ++i) {
        const int root = Find(i);
        if (m_island[root] < 0) m_island[root] = islands++;
        m_island[i] = m_island[root];
    }
    // Counts go one slot up, so the running sum turns them into starts: islands of 2 and 1 bodies
    // give 0, 2, 1, then 0, 2, 3.
    m_bodyStart.assign(static_cast<size_t>(islands) + 1, 0);
    m_manifoldStart.assign(static_cast<size_t>(islands) + 1, 0);
    for (int i = 0; i < n; ++i) ++m_bodyStart[m_island[i] + 1];
    m_manifoldIsland.resize(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k) {
        // If both bodies are listed they share an island, so either one will do.
        int a = IndexOf(manifolds[k]->getBody0(), bodies);
        if (a < 0) a = IndexOf(manifolds[k]->getBody1(), bodies);
        m_manifoldIsland[k] = a < 0 ? -1 : m_island[a];
        if (a >= 0) ++m_manifoldStart[m_island[a] + 1];
    }
    for (int i = 0; i < islands; ++i) {
        m_bodyStart[i + 1] += m_bodyStart[i];
        m_manifoldStart[i + 1] += m_manifoldStart[i];
    }
    // These copies advance as write positions, while the starts stay intact for the batch sizes
    // below.
    std::vector<int> bodyFill(m_bodyStart.begin(), m_bodyStart.end() - 1);
    std::vector<int> manifoldFill(m_manifoldStart.begin(), m_manifoldStart.end() - 1);
    for (int i = 0; i < n; ++i) m_bodies[bodyFill[m_island[i]]++] = bodies[i];
    int placed = 0;
    for (int k = 0; k < m; ++k)
        if (m_manifoldIsland[k] >= 0) {
            m_manifolds[manifoldFill[m_manifoldIsland[k]]++] = manifolds[k];
            ++placed;
        }
    m_manifolds.resize(static_cast<size_t>(placed));

    // Whole islands, in order; a batch closes before an island that would
    // take it past `batchManifolds`, so only an island that large on its own
    // makes a larger batch.
    Batch batch;
    for (int i = 0; i < islands; ++i) {
        const int islandBodies = m_bodyStart[i + 1] - m_bodyStart[i];
        const int islandManifolds = m_manifoldStart[i + 1] - m_manifoldStart[i];
        // The body count test keeps an oversized first island from closing an empty batch. With a
        // limit of 10, islands of 6, 3 and 4 manifolds give batches of 9 and 4.
        if (batch.bodyCount > 0 && batch.manifoldCount + islandManifolds > batchManifolds) {
            m_batches.push_back(batch);
            batch.firstBody += batch.bodyCount;
            batch.firstManifold += batch.manifoldCount;
            batch.bodyCount = batch.manifoldCount = 0;
        }
        batch.bodyCount += islandBodies;
        batch.manifoldCount += islandManifolds;
    }
    if (batch.bodyCount > 0) m_batches.push_back(batch);
}

} // namespace dr::physics
