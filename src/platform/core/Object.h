#pragma once
// Base of everything in a scene that can be destroyed (objects and components),
// and the generational slot table that weak references resolve through.
//
// A handle is an index plus a generation. Zero means empty. When an object is
// destroyed its slot's generation moves on, so every handle to it reads empty
// from then on, even after the slot is reused by a new object.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dr {

struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return generation != 0; }
    bool operator==(const Handle&) const = default;
};

class Object;

/// Process-wide table of live objects. Index 0 is never used.
class SlotTable {
  public:
    static Handle Acquire(Object* object);
    /// The handle reads empty from now on.
    static void Release(Handle handle);
    static Object* Resolve(Handle handle) {
        auto& s = Slots();
        if (handle.index >= s.size()) return nullptr;
        const Slot& slot = s[handle.index];
        return slot.generation == handle.generation ? slot.object : nullptr;
    }
    static size_t LiveCount();

  private:
    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    static std::vector<Slot>& Slots();
    static std::vector<uint32_t>& FreeList();
};

class Object {
  public:
    Object() : m_handle(SlotTable::Acquire(this)) {}
    virtual ~Object() { SlotTable::Release(m_handle); }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Handle GetHandle() const { return m_handle; }
    /// True once Destroy was carried out on it (references already read empty).
    bool IsDestroyed() const { return !m_handle; }

  protected:
    /// Makes every reference to this object read empty; the memory stays until
    /// the scene frees it at the end of the frame.
    void ReleaseHandle() {
        SlotTable::Release(m_handle);
        m_handle = Handle{};
    }

  private:
    Handle m_handle;
};

} // namespace dr
