#pragma once
// Runs the sequences of the engine. One scheduler for the process; the frame
// loop calls the Resume* steps at the points of the frame order.
#include "platform/core/Object.h"
#include "platform/scene/Sequence.h"

#include <vector>

namespace dr {

class Component;

class SequenceScheduler {
  public:
    static SequenceScheduler& Get();

    /// owner may be null for a detached sequence.
    SequenceHandle Start(Sequence sequence, Component* owner);
    void Stop(SequenceHandle handle);
    void StopAllOwnedBy(const Component* owner);
    bool IsRunning(SequenceHandle handle) const;
    /// Ends every sequence (engine shutdown, tests).
    void Clear();
    size_t RunningCount() const { return m_live; }

    /// Frame step 6: timed waits, next-frame waits and waits on other sequences.
    void ResumeFrame(double time, double unscaledTime, int frame);
    void ResumeFixedStep();
    void ResumeEndOfFrame();

    void Suspend(uint32_t record, WaitKind kind, double amount, SequenceHandle other);

  private:
    struct Record {
        std::coroutine_handle<Sequence::promise_type> coroutine;
        uint32_t generation = 1;
        bool used = false;
        bool running = false;
        bool killed = false;
        bool detached = false;
        Handle owner;
        Component* ownerRaw = nullptr;
        WaitKind kind = WaitKind::None;
        int frame = 0;
        double wake = 0;
        SequenceHandle waitOn;
    };
    struct Entry {
        uint32_t index;
        uint32_t generation;
    };

    bool OwnerAlive(const Record& r) const;
    void Resume(Entry e);
    void Free(uint32_t index);
    void ResumeList(std::vector<Entry>& list, std::vector<Entry>& scratch, double time, int frame, bool timed);

    std::vector<Record> m_records{1};
    std::vector<uint32_t> m_free;
    size_t m_live = 0;
    std::vector<Entry> m_timed, m_unscaled, m_nextFrame, m_endOfFrame, m_fixed, m_waitSeq, m_scratch;
    int m_frame = 0;
    double m_time = 0, m_unscaledTime = 0;
};

} // namespace dr
