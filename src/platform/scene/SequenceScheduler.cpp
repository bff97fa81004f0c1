/*
 * Runs coroutines across frames. Each started sequence occupies a slot in m_records, named by
 * index and generation, and freed slots are reused. When a body waits, Suspend queues an entry in
 * the list for that kind of wait; the frame loop's resume calls hand due entries to Resume, which
 * checks the owner and runs the body to its next wait. Freeing a slot changes its generation, so
 * entries left in the lists turn stale and need no search. The passes share m_scratch, so one must
 * not begin inside another.
 */
#include "platform/scene/SequenceScheduler.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"

#include <string>

namespace dr {

Sequence& Sequence::operator=(Sequence&& other) noexcept {
    if (this != &other) {
        // The coroutine held so far must be destroyed before its handle is overwritten, or its
        // frame would leak.
        if (m_coroutine) m_coroutine.destroy();
        m_coroutine = other.m_coroutine;
        other.m_coroutine = {};
    }
    return *this;
}
Sequence::~Sequence() {
    // Does nothing after Release, since the scheduler then owns the frame and destroys it in Free.
    if (m_coroutine) m_coroutine.destroy();
}

namespace detail {
void SuspendOn(uint32_t record, WaitKind kind, double amount, SequenceHandle other) {
    SequenceScheduler::Get().Suspend(record, kind, amount, other);
}
} // namespace detail

SequenceScheduler& SequenceScheduler::Get() {
    static SequenceScheduler scheduler;
    return scheduler;
}

SequenceHandle SequenceScheduler::Start(Sequence sequence, Component* owner) {
    auto coroutine = sequence.Release();
    if (!coroutine) return {};
    uint32_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = static_cast<uint32_t>(m_records.size());
        m_records.emplace_back();
    }
    Record& r = m_records[index];
    r.coroutine = coroutine;
    r.used = true;
    r.running = false;
    r.killed = false;
    r.detached = owner == nullptr;
    r.owner = owner ? owner->GetHandle() : Handle{};
    r.ownerRaw = owner;
    r.kind = WaitKind::None;
    coroutine.promise().record = index;
    // The count lets components without sequences skip the scan in StopAllOwnedBy.
    if (owner) ++owner->m_sequenceCount;
    ++m_live;
    // Built before Resume, because the body may start other sequences and grow m_records, which
    // leaves r dangling.
    SequenceHandle handle{index, r.generation};
    // Runs the body up to its first wait, so the returned handle may already be stale. With an
    // inactive owner the slot is freed and the body never runs.
    Resume({index, r.generation});
    return handle;
}

bool SequenceScheduler::OwnerAlive(const Record& r) const {
    if (r.detached) return true;
    Object* o = SlotTable::Resolve(r.owner);
    if (!o) return false;
    auto* c = static_cast<Component*>(o);
    // Looks at the object's active state only; a component's own enabled flag plays no part here.
    return c->GetGameObject() && c->GetGameObject()->IsActiveInHierarchy();
}

void SequenceScheduler::Free(uint32_t index) {
    Record& r = m_records[index];
    if (!r.used) return;
    if (r.coroutine) r.coroutine.destroy();
    r.coroutine = {};
    if (!r.detached) {
        // An owner whose handle is already released no longer resolves, so its count is left
        // alone.
        if (Object* o = SlotTable::Resolve(r.owner)) --static_cast<Component*>(o)->m_sequenceCount;
    }
    r.used = false;
    r.kind = WaitKind::None;
    ++r.generation;
    // Zero marks an empty SequenceHandle, so a counter that wraps round skips it.
    if (r.generation == 0) r.generation = 1;
    m_free.push_back(index);
    --m_live;
}

void SequenceScheduler::Resume(Entry e) {
    if (e.index >= m_records.size()) return;
    Record& r = m_records[e.index];
    // Rejects entries from an earlier use of the slot, and a body that would resume itself while
    // it runs.
    if (!r.used || r.generation != e.generation || r.running) return;
    if (r.killed || !OwnerAlive(r)) {
        Free(e.index);
        return;
    }
    r.kind = WaitKind::None;
    r.running = true;
    // Copied out, as r cannot be relied on once the body has run.
    auto coroutine = r.coroutine;
    coroutine.resume();
    // m_records may have grown during the resume: index again.
    Record& after = m_records[e.index];
    after.running = false;
    if (coroutine.done()) {
        // The promise keeps the exception, and the final suspend keeps the frame alive to read it.
        // Rethrowing is how the message is obtained.
        if (auto err = coroutine.promise().error) {
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& ex) {
                Log::EngineError(std::string("A sequence ended with an error: ") + ex.what());
            } catch (...) {
                Log::EngineError("A sequence ended with an unknown error");
            }
        }
        Free(e.index);
    } else if (after.killed) {
        Free(e.index);
    }
}

void SequenceScheduler::Suspend(uint32_t record, WaitKind kind, double amount, SequenceHandle other) {
    Record& r = m_records[record];
    r.kind = kind;
    // The frame passes compare this with the current frame, so a wait of zero seconds begun in
    // frame 10 resumes in frame 11 at the earliest.
    r.frame = Time::frameCount;
    Entry e{record, r.generation};
    switch (kind) {
    case WaitKind::Seconds:
        // Wait(0.5f) begun at time 3.0 wakes at 3.5.
        r.wake = Time::time + amount;
        m_timed.push_back(e);
        break;
    case WaitKind::UnscaledSeconds:
        r.wake = Time::unscaledTime + amount;
        m_unscaled.push_back(e);
        break;
    case WaitKind::NextFrame:
        m_nextFrame.push_back(e);
        break;
    case WaitKind::EndOfFrame:
        m_endOfFrame.push_back(e);
        break;
    case WaitKind::FixedStep:
        m_fixed.push_back(e);
        break;
    case WaitKind::Sequence:
        r.waitOn = other;
        m_waitSeq.push_back(e);
        break;
    case WaitKind::None:
        break;
    }
}

void SequenceScheduler::Stop(SequenceHandle handle) {
    if (handle.index == 0 || handle.index >= m_records.size()) return;
    Record& r = m_records[handle.index];
    if (!r.used || r.generation != handle.generation) return;
    if (r.running) {
        // A body that is executing cannot have its frame destroyed under it, so it is only marked
        // and Resume frees it afterwards.
        r.killed = true;
        return;
    }
    Free(handle.index);
}

void SequenceScheduler::StopAllOwnedBy(const Component* owner) {
    for (uint32_t i = 1; i < m_records.size(); ++i) {
        Record& r = m_records[i];
        // The handle check guards against a new component placed at an old one's address. The
        // owner's handle must still be live, so callers stop sequences before releasing it.
        if (r.used && !r.detached && r.ownerRaw == owner && r.owner == owner->GetHandle()) {
            if (r.running)
                r.killed = true;
            else
                Free(i);
        }
    }
}

bool SequenceScheduler::IsRunning(SequenceHandle handle) const {
    if (handle.index == 0 || handle.index >= m_records.size()) return false;
    const Record& r = m_records[handle.index];
    // A sequence marked for stopping already counts as ended, which lets those waiting on it go
    // on.
    return r.used && r.generation == handle.generation && !r.killed;
}

void SequenceScheduler::Clear() {
    for (uint32_t i = 1; i < m_records.size(); ++i)
        if (m_records[i].used && !m_records[i].running) Free(i);
    m_timed.clear();
    m_unscaled.clear();
    m_nextFrame.clear();
    m_endOfFrame.clear();
    m_fixed.clear();
    m_waitSeq.clear();
}

// Resumes the due entries of `list` in the order they started waiting. Entries
// added while resuming (new waits) stay for later. Times get a small tolerance so
// that a wait of 0.25 s at 1/60 s frames takes exactly 15 frames.
void SequenceScheduler::ResumeList(std::vector<Entry>& list, std::vector<Entry>& scratch, double time, int frame,
                                   bool timed) {
    if (list.empty()) return;
    scratch.clear();
    scratch.swap(list); // list now collects new waits
    size_t keepFrom = 0;
    for (size_t i = 0; i < scratch.size(); ++i) {
        Entry e = scratch[i];
        Record& r = m_records[e.index];
        // Entries of freed sequences are dropped here, neither resumed nor kept.
        if (!r.used || r.generation != e.generation) continue;
        bool due = r.frame < frame && (!timed || time + 1e-6 >= r.wake);
        if (due) {
            Resume(e);
        } else {
            // Packs the kept entries to the front in place; keepFrom never passes i, so no unread
            // entry is overwritten.
            scratch[keepFrom++] = e;
        }
    }
    // Not-yet-due entries go first, in their original order, then the new ones.
    scratch.resize(keepFrom);
    scratch.insert(scratch.end(), list.begin(), list.end());
    list.swap(scratch);
    scratch.clear();
}

void SequenceScheduler::ResumeFrame(double time, double unscaledTime, int frame) {
    m_frame = frame;
    m_time = time;
    m_unscaledTime = unscaledTime;
    ResumeList(m_timed, m_scratch, time, frame, true);
    ResumeList(m_unscaled, m_scratch, unscaledTime, frame, true);
    ResumeList(m_nextFrame, m_scratch, 0, frame, false);
    // Handled last, so a sequence that ended in one of the passes above releases its waiters in
    // the same frame. A waiter that comes before the one it waits on in this list goes a frame
    // later.
    if (!m_waitSeq.empty()) {
        m_scratch.clear();
        m_scratch.swap(m_waitSeq);
        size_t keep = 0;
        for (size_t i = 0; i < m_scratch.size(); ++i) {
            Entry e = m_scratch[i];
            Record& r = m_records[e.index];
            if (!r.used || r.generation != e.generation) continue;
            if (!IsRunning(r.waitOn) && r.frame < frame)
                Resume(e);
            else
                m_scratch[keep++] = e;
        }
        m_scratch.resize(keep);
        m_scratch.insert(m_scratch.end(), m_waitSeq.begin(), m_waitSeq.end());
        m_waitSeq.swap(m_scratch);
        m_scratch.clear();
    }
}

void SequenceScheduler::ResumeFixedStep() {
    if (m_fixed.empty()) return;
    m_scratch.clear();
    // A body that waits for the next fixed step again lands in the emptied list and resumes on the
    // following step, which may fall in the same frame.
    m_scratch.swap(m_fixed);
    for (Entry e : m_scratch) Resume(e);
    m_scratch.clear();
}

void SequenceScheduler::ResumeEndOfFrame() {
    if (m_endOfFrame.empty()) return;
    m_scratch.clear();
    // Entries added during the pass wait for the next call, so a body looping on EndOfFrame runs
    // once per frame.
    m_scratch.swap(m_endOfFrame);
    for (Entry e : m_scratch) Resume(e);
    m_scratch.clear();
}

} // namespace dr
