#pragma once
// Which (trigger, collider) pairs overlap, step by step, and which of them
// started to overlap in the last step. Pairs are keyed by the bodies' serial
// numbers, so a destroyed body's pairs can never be mistaken for those of a
// body that reuses its slot.
#include <cstdint>
#include <vector>

class btCollisionObject;

namespace dr::physics {

class TriggerTracker {
  public:
    struct Entry {
        const btCollisionObject* trigger;
        const btCollisionObject* other;
    };

    /// Starts collecting the overlaps of a step.
    void BeginStep();
    /// The pair's shapes overlap in this step.
    void RecordOverlap(const btCollisionObject* a, const btCollisionObject* b);
    /// The pair was not tested in this step (both asleep): it keeps the state
    /// it had.
    void RecordUntested(const btCollisionObject* a, const btCollisionObject* b);
    /// Closes the discrete part of the step; swept hits may follow.
    void EndOverlaps();
    /// A sweep found that `mover` passed through `trigger` during the step:
    /// an entry unless the pair overlapped before or overlaps now.
    void RecordSweptHit(const btCollisionObject* trigger, const btCollisionObject* mover);
    /// Makes this step's overlaps the reference of the next step.
    void EndStep();
    void Clear();

    const std::vector<Entry>& Entries() const { return m_entries; }

    /// Orders a pair as (trigger, other) by the documented rule.
    static void Order(const btCollisionObject*& a, const btCollisionObject*& b);

  private:
    static uint64_t Key(const btCollisionObject* trigger, const btCollisionObject* other);
    static bool Contains(const std::vector<uint64_t>& sorted, uint64_t key);

    std::vector<uint64_t> m_previous; // sorted
    std::vector<uint64_t> m_current;  // sorted after EndOverlaps
    std::vector<uint64_t> m_swept;
    std::vector<Entry> m_entries;
};

} // namespace dr::physics
