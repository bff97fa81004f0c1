#pragma once
// Weak reference to a scene object or component. Reads empty (nullptr) once
// the target is destroyed. Copyable, comparable, cheap (two integers).
#include "platform/core/Object.h"

#include <type_traits>

namespace dr {

template <class T> class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : m_handle(target ? static_cast<const Object*>(target)->GetHandle() : Handle{}) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>> Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const { return static_cast<T*>(SlotTable::Resolve(m_handle)); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return m_handle == o.m_handle; }
    bool operator==(const T* p) const { return Get() == p; }
    Handle GetHandle() const { return m_handle; }

  private:
    Handle m_handle;
};

} // namespace dr
