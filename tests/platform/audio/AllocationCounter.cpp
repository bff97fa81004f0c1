#include "platform/audio/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local long* t_counter = nullptr;

void* Allocate(std::size_t size) {
    if (t_counter) ++*t_counter;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

// The replaceable global forms; the nothrow and array forms of the standard
// library forward to these. Aligned forms are left to the library.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace dr::test {

AllocationCounter::AllocationCounter() : m_previous(t_counter) { t_counter = &m_count; }
AllocationCounter::~AllocationCounter() { t_counter = m_previous; }

} // namespace dr::test
