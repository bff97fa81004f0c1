// The world's invariants (PhysicsWorld::CheckInvariants) and the step check
// that runs them after every Step.
#include "platform/physics/bullet/PhysicsWorldImpl.h"

#include "platform/core/Log.h"
#include "platform/physics/bullet/LargePageArena.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace dr {

using namespace physics;

namespace {

#ifdef DR_PHYSICS_VALIDATE
// Compares the slot table with the engine's object array, the moving-body list, the trigger list
// and the pair cache, so that a body known to one and lost by another shows up as a line of text.
// The slot pass runs first because it counts live slots, bodies in the world and triggers, and
// later passes hold the engine's lists against those counts. A failure doesn't end the walk, and
// an empty result means that the records agree. With DR_PHYSICS_VALIDATE defined, the default step
// handler logs the failures and aborts; otherwise it is null.
void LogAndAbort(const std::vector<std::string>& failures) {
    for (const std::string& f : failures) Log::EngineError("PhysicsWorld invariant: " + f);
    std::abort();
}
PhysicsWorld::InvariantHandler g_stepCheck = &LogAndAbort;
#else
PhysicsWorld::InvariantHandler g_stepCheck = nullptr;
#endif

// Reads the indices stored on the engine object and not the slot, so it can also name a destroyed
// body whose index leads to no slot.
std::string Body(const btCollisionObject* b) {
    return "body " + std::to_string(b->getUserIndex()) + " (serial " + std::to_string(b->getUserIndex3()) + ")";
}

} // namespace

void PhysicsWorld::InstallMemoryArena() { LargePageArena::Install(); }

// One handler serves all worlds of the process, since it is a file-level variable and not a
// member.
void PhysicsWorld::SetStepCheck(InvariantHandler handler) { g_stepCheck = handler; }
PhysicsWorld::InvariantHandler PhysicsWorld::StepCheck() { return g_stepCheck; }

// Passes false because bodies named in the last step's reports may have been destroyed since, and
// its live pairs may have moved in the cache.
std::vector<std::string> PhysicsWorld::CheckInvariants() const { return m_impl->CheckInvariants(false); }

// Records that may lag, such as doomed bodies and a dirty trigger list, are tolerated and not
// brought up to date here, so a check leaves the world as it found it.
std::vector<std::string> PhysicsWorld::Impl::CheckInvariants(bool afterStep) const {
    const Impl& w = *this;
    std::vector<std::string> out;
    auto fail = [&](std::string what) { out.push_back(std::move(what)); };

    // Slots: the live count, the free list, each live body's flags.
    size_t alive = 0, inWorld = 0, triggers = 0;
    for (size_t i = 0; i < w.slots.size(); ++i) {
        const Impl::Slot& s = w.slots[i];
        if (!s.alive) continue;
        ++alive;
        const btRigidBody* b = s.body;
        const std::string name = "slot " + std::to_string(i);
        if (!b) {
            fail(name + " is alive without a body");
            // The tests below read the body. The slot still counts as alive.
            continue;
        }
        if (b->getUserIndex() != static_cast<int>(i)) fail(name + ": its body names slot " + std::to_string(b->getUserIndex()));
        const int f = b->getUserIndex2();
        if (((f & kFlagTrigger) != 0) != s.desc.isTrigger) fail(name + ": trigger flag and description disagree");
        if (((f & kFlagHasRigidbody) != 0) != s.desc.hasRigidbody) fail(name + ": rigid-body flag and description disagree");
        if (((f & kFlagDynamic) != 0) != Impl::IsDynamic(s.desc)) fail(name + ": dynamic flag and description disagree");
        // isKinematic counts only together with hasRigidbody: a static body whose description has
        // it set must carry neither kind flag, which is how Flags builds them.
        if (((f & kFlagKinematic) != 0) != (s.desc.hasRigidbody && s.desc.isKinematic))
            fail(name + ": kinematic flag and description disagree");
        // TakeOut puts this flag on live bodies too, but clears it again before it returns.
        if (f & kFlagDoomed) fail(name + " is alive and flagged for removal");
        if ((f & kFlagFrozen) && !(f & kFlagDynamic)) fail(name + " is frozen but not dynamic");
        if ((f & kFlagFrozen) && s.listed) fail(name + " is frozen and on the moving-body list");
        // Bullet treats an inverse mass of 0 as immovable, so contacts can't push a frozen body.
        if ((f & kFlagFrozen) && b->getInvMass() != 0) fail(name + " is frozen with a mass");
        if (s.inWorld != (b->getBroadphaseHandle() != nullptr)) fail(name + ": in-world mark and broadphase proxy disagree");
        // Disabling is deferred: the body stays in the world until Flush, and pendingOut marks
        // that interval.
        if (s.inWorld && !s.desc.enabled && !s.pendingOut) fail(name + " is disabled, in the world and not queued out");
        if (!s.inWorld && s.desc.enabled) fail(name + " is enabled and out of the world");
        // An awake body missing from the list would be passed over by the per-step work. Frozen
        // bodies are exempt because they leave the list.
        if (s.inWorld && Impl::IsDynamic(s.desc) && !(f & kFlagFrozen) && !s.listed)
            fail(name + " is awake and dynamic but not on the moving-body list");
        if (s.listed && !s.inWorld) fail(name + " is on the moving-body list out of the world");
        if (s.inWorld) ++inWorld;
        if (s.inWorld && s.desc.isTrigger) ++triggers;
    }
    if (alive != w.liveCount) fail("live count " + std::to_string(w.liveCount) + ", live slots " + std::to_string(alive));
    std::unordered_set<uint32_t> freeSet;
    for (uint32_t index : w.freeSlots) {
        if (index >= w.slots.size() || w.slots[index].alive) fail("free slot " + std::to_string(index) + " is in use");
        if (!freeSet.insert(index).second) fail("free slot " + std::to_string(index) + " is listed twice");
    }
    // The set counts a repeated index once. With 5 slots, 3 of them live, and a free list of 3, 3,
    // the sum is 1 + 3 = 4, so the lost slot is reported as well as the duplicate.
    if (freeSet.size() + alive != w.slots.size()) fail("slots neither live nor free");
    if (static_cast<size_t>(w.triggersInWorld) != triggers)
        fail("trigger count " + std::to_string(w.triggersInWorld) + ", triggers in the world " + std::to_string(triggers));

    // No destroyed body is left in the world once removals are carried out.
    const bool flushed = w.doomed.empty();
    const btCollisionObjectArray& objects = w.world->getCollisionObjectArray();
    // Destroyed bodies waiting in doomed are still engine objects but have no slot, so the counts
    // can match only when that queue is empty. Bodies in pendingDisable don't disturb them, as
    // their slots are still marked inWorld.
    if (flushed && static_cast<size_t>(objects.size()) != inWorld)
        fail(std::to_string(objects.size()) + " objects in the engine, " + std::to_string(inWorld) + " slots in the world");
    for (int i = 0; i < objects.size(); ++i) {
        const btCollisionObject* o = objects[i];
        const int index = o->getUserIndex();
        // An index outside the table is accepted only on a doomed body awaiting removal, and the
        // slot lookup below is skipped for it.
        if (index < 0 || static_cast<size_t>(index) >= w.slots.size()) {
            if (flushed || !(o->getUserIndex2() & kFlagDoomed)) fail(Body(o) + " in the engine belongs to no slot");
            continue;
        }
        const Impl::Slot& s = w.slots[static_cast<size_t>(index)];
        // An index in range isn't enough, since a slot can hold another body by now: the slot must
        // point back at this very object.
        if (!s.alive || s.body != o || !s.inWorld) fail(Body(o) + " in the engine is not its slot's body in the world");
    }

    // The moving-body list: each listed body once, none frozen, none destroyed.
    const auto& moving = w.world->getNonStaticRigidBodies();
    std::unordered_set<const btRigidBody*> movingSet;
    size_t listed = 0;
    for (const Impl::Slot& s : w.slots)
        if (s.alive && s.listed) ++listed;
    for (int i = 0; i < moving.size(); ++i) {
        const btRigidBody* b = moving[i];
        if (!movingSet.insert(b).second) fail(Body(b) + " is on the moving-body list twice");
        const int f = b->getUserIndex2();
        // A destroyed body may stay on the list until the batch removal, so no slot mark is asked
        // of it.
        if (f & kFlagDoomed) {
            if (flushed) fail(Body(b) + " is destroyed and still on the moving-body list");
            continue;
        }
        if ((f & kFlagDynamic) && (f & kFlagFrozen)) fail(Body(b) + " is frozen and on the moving-body list");
        const int index = b->getUserIndex();
        if (index < 0 || static_cast<size_t>(index) >= w.slots.size() || !w.slots[static_cast<size_t>(index)].listed)
            fail(Body(b) + " is on the moving-body list without its slot's mark");
    }
    // The loop above finds list entries without a mark; this count finds marks without a list
    // entry.
    if (flushed && listed != static_cast<size_t>(moving.size()))
        fail(std::to_string(listed) + " slots marked listed, " + std::to_string(moving.size()) + " on the list");

    // Trigger flags and the trigger list agree (the list is rebuilt lazily:
    // checked when it is up to date).
    if (!w.triggerListDirty) {
        std::unordered_set<const btCollisionObject*> listedTriggers;
        for (const btCollisionObject* t : w.triggerBodies) {
            if (!listedTriggers.insert(t).second) fail(Body(t) + " is on the trigger list twice");
            if (!(t->getUserIndex2() & kFlagTrigger)) fail(Body(t) + " is on the trigger list without the trigger flag");
            const int index = t->getUserIndex();
            if (index < 0 || !w.slots[static_cast<size_t>(index)].inWorld)
                fail(Body(t) + " is on the trigger list out of the world");
        }
        // Duplicates and strays are reported above, so with none of those, equal counts mean that
        // no trigger in the world is left off.
        if (listedTriggers.size() != triggers)
            fail(std::to_string(listedTriggers.size()) + " on the trigger list, " + std::to_string(triggers) +
                 " triggers in the world");
    }

    // The pair cache's per-proxy lists point at pairs of that proxy, and
    // every pair is listed for both of its proxies.
    const btBroadphasePairArray& pairs = w.pairCache->getOverlappingPairArray();
    const int pairCount = pairs.size();
    size_t listedPairs = 0;
    std::unordered_map<int, const btCollisionObject*> byProxy;
    for (int i = 0; i < objects.size(); ++i) {
        const btBroadphaseProxy* proxy = objects[i]->getBroadphaseHandle();
        if (!proxy) continue;
        byProxy[proxy->m_uniqueId] = objects[i];
        for (int index : w.pairCache->PairIndicesOf(proxy->m_uniqueId)) {
            ++listedPairs;
            // The stored number is used as an array index next, so a stale one has to be caught
            // before the read.
            if (index < 0 || index >= pairCount) {
                fail(Body(objects[i]) + " lists pair " + std::to_string(index) + " of " + std::to_string(pairCount));
                continue;
            }
            const btBroadphasePair& p = pairs[index];
            if (p.m_pProxy0 != proxy && p.m_pProxy1 != proxy)
                fail(Body(objects[i]) + " lists pair " + std::to_string(index) + ", which is not its own");
        }
    }
    // A pair has two proxies and so two entries: 3 pairs need 6. If one end is missing, 5 entries
    // are found, although each of them passed the ownership test above.
    if (listedPairs != 2 * static_cast<size_t>(pairCount))
        fail(std::to_string(pairCount) + " pairs, " + std::to_string(listedPairs) + " entries in the proxies' lists");

    // The step's live pairs are pairs of the cache, each once. (The list is
    // the step's own: removals after it move pairs in the cache, and the
    // next step gathers it anew.)
    if (afterStep) {
        // Live pairs are pointers into the cache's array, so subtracting the base gives the index.
        // With no pairs the base stays null and any live pair fails the range test.
        const btBroadphasePair* base = pairCount > 0 ? &pairs[0] : nullptr;
        std::unordered_set<const btBroadphasePair*> live;
        for (const btBroadphasePair* p : w.world->Live().Pairs()) {
            if (!live.insert(p).second) fail("a live pair is collected twice");
            if (!base || p < base || p >= base + pairCount) {
                fail("a live pair is not in the pair cache");
                continue;
            }
            const int index = static_cast<int>(p - base);
            // Only the first proxy's list is searched; the second is covered by the count of two
            // entries per pair.
            const std::vector<int>& of = w.pairCache->PairIndicesOf(p->m_pProxy0->m_uniqueId);
            if (std::find(of.begin(), of.end(), index) == of.end()) fail("a live pair is missing from its proxy's list");
        }
    }

    // What the step reported names live bodies (the caller may destroy them
    // later).
    if (afterStep) {
        // Find compares the generation too, so a pose whose slot has been given to a new body also
        // fails.
        for (const BodyPose& pose : w.movedPoses)
            if (!w.Find(pose.body) || !Impl::IsDynamic(w.Find(pose.body)->desc)) fail("a moved pose names no dynamic body");
        for (const TriggerEnter& e : w.entries)
            if (!w.Find(e.triggerBody) || !w.Find(e.otherBody)) fail("a trigger entry names a destroyed body");
    }
    return out;
}

} // namespace dr
