/*
 * Keeps the slots in a growing vector and the free ones in a stack, both created on first use.
 * Acquire reuses the most recently freed slot before it grows the table.
 */
#include "platform/core/Object.h"

namespace dr {

std::vector<SlotTable::Slot>& SlotTable::Slots() {
    // Slot 0 is reserved here; LiveCount subtracts it.
    static std::vector<Slot> slots(1);
    return slots;
}
std::vector<uint32_t>& SlotTable::FreeList() {
    static std::vector<uint32_t> list;
    return list;
}

Handle SlotTable::Acquire(Object* object) {
    auto& slots = Slots();
    auto& freeList = FreeList();
    uint32_t index;
    if (!freeList.empty()) {
        index = freeList.back();
        freeList.pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.push_back({});
    }
    slots[index].object = object;
    return Handle{index, slots[index].generation};
}

void SlotTable::Release(Handle handle) {
    if (!handle) return;
    auto& slots = Slots();
    if (handle.index >= slots.size()) return;
    Slot& slot = slots[handle.index];
    // A second Release of the same handle stops here, so its index isn't queued for reuse twice.
    if (slot.generation != handle.generation) return;
    slot.object = nullptr;
    ++slot.generation;
    if (slot.generation == 0) slot.generation = 1; // zero stays "empty"
    FreeList().push_back(handle.index);
}

size_t SlotTable::LiveCount() { return Slots().size() - 1 - FreeList().size(); }

} // namespace dr
