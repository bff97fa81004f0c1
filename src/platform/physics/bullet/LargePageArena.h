#pragma once
// The memory the physics engine allocates, on large pages where the system
// has them.
//
// A coin table's step reads bodies, tree nodes, pairs and contact manifolds
// scattered over tens of megabytes (the manifold and algorithm pools alone
// are that large). On 4 KB pages that is thousands of pages per step, more
// than the processor's address cache holds, and every miss walks the page
// tables (twice over in a virtual machine). On 2 MB pages the same memory is
// a few dozen pages.
//
// - Small blocks (up to kSmallLimit bytes, the bodies, proxies, tree nodes and
//   shapes) come from 2 MB chunks, in size classes of 16 bytes with a free
//   list each. A freed block goes back to its class's list, never back to the
//   system: the memory stays with the engine for the next bodies.
// - Large blocks (from kLargeFrom bytes: the pools, big arrays) get a mapping
//   of their own. On release up to 64 MB of them are kept for the next large
//   blocks (their pages are in already); beyond that they go back to the system.
// - Everything in between comes from malloc.
//
// Install() routes all of the engine's allocations here; it may run after the
// engine allocated (a block this arena did not make is handed to free()). It
// does nothing under AddressSanitizer, which must see every block, or where
// there is no mmap.
#include <cstddef>

namespace dr::physics {

class LargePageArena {
  public:
    static constexpr size_t kChunkBytes = size_t(2) << 20;
    static constexpr size_t kClassBytes = 16;
    static constexpr size_t kSmallLimit = 1024;
    static constexpr size_t kLargeFrom = 256 * 1024;

    /// Makes the engine allocate through Allocate / Release (once per process;
    /// later calls do nothing).
    static void Install();

    /// A block of at least `size` bytes, aligned to 16; null if the system
    /// has no memory left.
    static void* Allocate(size_t size);
    /// Gives back a block from Allocate, or one from malloc; null is ignored.
    static void Release(void* block);
};

} // namespace dr::physics
