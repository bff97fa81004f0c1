#include "platform/physics/bullet/LargePageArena.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#define DR_ARENA_MMAP 1
#else
#define DR_ARENA_MMAP 0
#endif

#if defined(__SANITIZE_ADDRESS__)
#define DR_ARENA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DR_ARENA_UNDER_ASAN 1
#endif
#endif
#ifndef DR_ARENA_UNDER_ASAN
#define DR_ARENA_UNDER_ASAN 0
#endif

namespace dr::physics {

namespace {

constexpr size_t kChunk = LargePageArena::kChunkBytes;
constexpr size_t kClass = LargePageArena::kClassBytes;
// Each block starts with its size class (small) or nothing (large); the
// caller's bytes start 16 bytes in, which keeps them aligned to 16.
constexpr size_t kHeader = 16;
// Class c holds blocks of c * 16 bytes, header included.
constexpr size_t kClasses = (LargePageArena::kSmallLimit + kHeader + kClass - 1) / kClass + 1;

struct FreeBlock {
    FreeBlock* next;
};

struct State {
    std::mutex mutex;
    // By where they start (on a 2 MB boundary): the bytes of each large
    // block's mapping, 0 for a small chunk.
    std::unordered_map<uintptr_t, size_t> mappings;
    FreeBlock* freeLists[kClasses] = {};
    char* bump = nullptr; // the rest of the current small chunk
    char* bumpEnd = nullptr;
    // Large mappings given back, kept for the next large block: their pages
    // are already in, while a fresh mapping has every 2 MB page cleared by
    // the system on first touch, a fraction of a millisecond each, inside
    // the step whose array grew.
    struct Kept {
        char* start;
        size_t bytes;
    };
    std::vector<Kept> kept;
    size_t keptBytes = 0;
};

constexpr size_t kKeepLimit = size_t(64) << 20;

State& Shared() {
    static State* state = new State; // outlives every static the engine frees at exit
    return *state;
}

uintptr_t BoundaryOf(const void* p) { return reinterpret_cast<uintptr_t>(p) & ~(uintptr_t(kChunk) - 1); }

#if DR_ARENA_MMAP
/// `bytes` (a multiple of 2 MB) starting on a 2 MB boundary, on large pages
/// where the system gives them; null if there is no memory.
void* MapAligned(size_t bytes) {
    const size_t span = bytes + kChunk;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kChunk - 1) & ~(uintptr_t(kChunk) - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + span;
    if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE); // a hint: fine if refused
    return reinterpret_cast<void*>(aligned);
}
#else
void* MapAligned(size_t) { return nullptr; }
#endif

void* AllocateLarge(State& s, size_t size) {
    const size_t bytes = (size + kHeader + kChunk - 1) / kChunk * kChunk;
    {
        // The smallest kept mapping that fits, if it is no more than twice the
        // size; of equal ones the latest kept, whose pages were used last.
        std::lock_guard<std::mutex> lock(s.mutex);
        size_t best = s.kept.size();
        for (size_t i = s.kept.size(); i-- > 0;)
            if (s.kept[i].bytes >= bytes && s.kept[i].bytes <= 2 * bytes &&
                (best == s.kept.size() || s.kept[i].bytes < s.kept[best].bytes))
                best = i;
        if (best < s.kept.size()) {
            const State::Kept k = s.kept[best];
            s.kept.erase(s.kept.begin() + static_cast<std::ptrdiff_t>(best));
            s.keptBytes -= k.bytes;
            s.mappings[reinterpret_cast<uintptr_t>(k.start)] = k.bytes;
            return k.start + kHeader;
        }
    }
    void* base = MapAligned(bytes);
    if (!base) return nullptr;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mappings[reinterpret_cast<uintptr_t>(base)] = bytes;
    return static_cast<char*>(base) + kHeader;
}

void* AllocateSmall(State& s, size_t size) {
    const size_t cls = (size + kHeader + kClass - 1) / kClass;
    const size_t bytes = cls * kClass;
    std::lock_guard<std::mutex> lock(s.mutex);
    char* block;
    if (FreeBlock* f = s.freeLists[cls]) {
        s.freeLists[cls] = f->next;
        block = reinterpret_cast<char*>(f);
    } else {
        if (!s.bump || static_cast<size_t>(s.bumpEnd - s.bump) < bytes) {
            void* chunk = MapAligned(kChunk);
            if (!chunk) return nullptr;
            s.mappings[reinterpret_cast<uintptr_t>(chunk)] = 0;
            s.bump = static_cast<char*>(chunk);
            s.bumpEnd = s.bump + kChunk;
        }
        block = s.bump;
        s.bump += bytes;
    }
    *reinterpret_cast<size_t*>(block) = cls;
    return block + kHeader;
}

[[maybe_unused]] void* AllocHook(size_t size) { return LargePageArena::Allocate(size); }
[[maybe_unused]] void FreeHook(void* block) { LargePageArena::Release(block); }

} // namespace

void LargePageArena::Install() {
#if DR_ARENA_MMAP && !DR_ARENA_UNDER_ASAN
    static std::once_flag once;
    std::call_once(once, [] { btAlignedAllocSetCustom(&AllocHook, &FreeHook); });
#endif
}

void* LargePageArena::Allocate(size_t size) {
    State& s = Shared();
    void* block = nullptr;
    if (size <= kSmallLimit)
        block = AllocateSmall(s, size);
    else if (size >= kLargeFrom)
        block = AllocateLarge(s, size);
    // In between, or when the system would not map: malloc's 16-aligned blocks.
    return block ? block : std::malloc(size);
}

void LargePageArena::Release(void* block) {
    if (!block) return;
    State& s = Shared();
    char* start = static_cast<char*>(block) - kHeader;
    size_t largeBytes = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.mappings.find(BoundaryOf(start));
        if (it == s.mappings.end()) {
            std::free(block);
            return;
        }
        largeBytes = it->second;
        if (largeBytes == 0) { // a small block: back to its class's list
            auto* f = reinterpret_cast<FreeBlock*>(start);
            const size_t cls = *reinterpret_cast<size_t*>(start);
            f->next = s.freeLists[cls];
            s.freeLists[cls] = f;
            return;
        }
        s.mappings.erase(it);
        if (s.keptBytes + largeBytes <= kKeepLimit) {
            s.kept.push_back({start, largeBytes});
            s.keptBytes += largeBytes;
            return;
        }
    }
#if DR_ARENA_MMAP
    munmap(start, largeBytes);
#endif
}

} // namespace dr::physics
