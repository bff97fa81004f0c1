#pragma once
// A fixed ring of commands with one producer (the game thread) and one
// consumer (the audio thread). Neither side locks or allocates; a full ring
// refuses the command (Push returns false) instead of waiting.
#include "platform/audio/AudioCommand.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dr {

class AudioCommandQueue {
  public:
    static constexpr std::size_t kCapacity = 256; // a power of two

    /// Producer side. False when the ring is full.
    bool Push(const AudioCommand& command) {
        const std::uint32_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail - m_head.load(std::memory_order_acquire) >= kCapacity) return false;
        m_items[tail & (kCapacity - 1)] = command;
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    /// Consumer side. False when the ring is empty.
    bool Pop(AudioCommand& command) {
        const std::uint32_t head = m_head.load(std::memory_order_relaxed);
        if (head == m_tail.load(std::memory_order_acquire)) return false;
        command = m_items[head & (kCapacity - 1)];
        m_head.store(head + 1, std::memory_order_release);
        return true;
    }

  private:
    std::array<AudioCommand, kCapacity> m_items{};
    std::atomic<std::uint32_t> m_head{0};
    std::atomic<std::uint32_t> m_tail{0};
};

} // namespace dr
