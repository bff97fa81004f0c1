/*
 * Finds newly overlapping trigger pairs by comparing the keys of this step with the sorted keys of
 * the last one. A step runs BeginStep, the overlap and untested records, EndOverlaps, the swept
 * hits, then EndStep; the binary searches rely on that order. Entries stay readable after EndStep,
 * until the next BeginStep or Clear.
 */
#include "platform/physics/bullet/TriggerTracker.h"

#include "platform/physics/bullet/BodyFlags.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <algorithm>

namespace dr::physics {

void TriggerTracker::BeginStep() {
    m_current.clear();
    m_swept.clear();
    m_entries.clear();
}

void TriggerTracker::Order(const btCollisionObject*& a, const btCollisionObject*& b) {
    const int fa = a->getUserIndex2();
    const int fb = b->getUserIndex2();
    const bool ta = (fa & kFlagTrigger) != 0;
    const bool tb = (fb & kFlagTrigger) != 0;
    bool swap = false;
    // With a single trigger in the pair, it goes first.
    if (ta != tb) {
        swap = tb;
    } else {
        // Both triggers: the volume without a rigid body is the trigger; with
        // the same kind on both sides the older body is.
        const bool ra = (fa & kFlagHasRigidbody) != 0;
        const bool rb = (fb & kFlagHasRigidbody) != 0;
        if (ra != rb)
            swap = ra;
        else
            swap = static_cast<uint32_t>(b->getUserIndex3()) < static_cast<uint32_t>(a->getUserIndex3());
    }
    if (swap) std::swap(a, b);
}

// Trigger serial in the high half, the other in the low: 2 and 5 give (2 << 32) | 5. The unsigned
// casts stop a negative index from spreading its sign over the high half.
uint64_t TriggerTracker::Key(const btCollisionObject* trigger, const btCollisionObject* other) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(trigger->getUserIndex3())) << 32) |
           static_cast<uint32_t>(other->getUserIndex3());
}

bool TriggerTracker::Contains(const std::vector<uint64_t>& sorted, uint64_t key) {
    return std::binary_search(sorted.begin(), sorted.end(), key);
}

void TriggerTracker::RecordOverlap(const btCollisionObject* a, const btCollisionObject* b) {
    Order(a, b);
    const uint64_t key = Key(a, b);
    m_current.push_back(key);
    if (!Contains(m_previous, key)) m_entries.push_back({a, b});
}

void TriggerTracker::RecordUntested(const btCollisionObject* a, const btCollisionObject* b) {
    Order(a, b);
    const uint64_t key = Key(a, b);
    // Without this carry-over a resting pair would count as a new entry once it is tested again.
    if (Contains(m_previous, key)) m_current.push_back(key);
}

void TriggerTracker::EndOverlaps() { std::sort(m_current.begin(), m_current.end()); }

void TriggerTracker::RecordSweptHit(const btCollisionObject* trigger, const btCollisionObject* mover) {
    const btCollisionObject* a = trigger;
    const btCollisionObject* b = mover;
    Order(a, b);
    const uint64_t key = Key(a, b);
    if (Contains(m_current, key) || Contains(m_previous, key)) return;
    // A linear search, since m_swept is unsorted. Swept keys never join m_current, so a
    // pass-through does not count as an overlap in the next step.
    if (std::find(m_swept.begin(), m_swept.end(), key) != m_swept.end()) return;
    m_swept.push_back(key);
    m_entries.push_back({a, b});
}

void TriggerTracker::EndStep() {
    // The swap hands over the keys already sorted and keeps both buffers' memory.
    m_previous.swap(m_current);
    m_current.clear();
}

// Forgets the previous step as well, so pairs that still overlap are reported as entries again.
void TriggerTracker::Clear() {
    m_previous.clear();
    m_current.clear();
    m_swept.clear();
    m_entries.clear();
}

} // namespace dr::physics
