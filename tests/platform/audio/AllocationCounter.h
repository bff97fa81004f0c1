#pragma once
// Counts the calls of the global operator new made on the current thread
// while an AllocationCounter lives (the test binary replaces operator new in
// AllocationCounter.cpp; other threads and other times are not counted).
namespace dr::test {

class AllocationCounter {
  public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    long Count() const { return m_count; }

  private:
    long m_count = 0;
    long* m_previous = nullptr;
};

} // namespace dr::test
