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

// Every replaceable unaligned form, so that each block is allocated and freed
// by the same pair (a sanitizer's own forms would otherwise meet these).
// Aligned forms are left to the library; they pair among themselves.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (t_counter) ++*t_counter;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace dr::test {

AllocationCounter::AllocationCounter() : m_previous(t_counter) { t_counter = &m_count; }
AllocationCounter::~AllocationCounter() { t_counter = m_previous; }

} // namespace dr::test
