#pragma once
// The haptics library: plays a short impact of a named type.
//
// Play makes one call to the backend and returns at once. The default backend
// rumbles the first game controller that can rumble, else the first haptic
// device, through SDL; it looks for a device once, on the first impact, and
// plays nothing when there is none. Strength (0..1) and length per type:
//   soft 0.3 for 20 ms, light 0.5 for 30 ms, rigid 1.0 for 50 ms.
// Every impact is counted and reported to the observer (the runner's trace)
// whether a device exists or not. One process-wide instance, main thread only.
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace dr {

enum class HapticType { Soft, Light, Rigid };

class Haptics {
  public:
    /// Plays impacts on a device. Replace it in tests with a recording fake.
    class Backend {
      public:
        virtual ~Backend() = default;
        virtual void Play(HapticType type, float strength, std::uint32_t milliseconds) = 0;
    };

    struct Pattern {
        float strength;
        std::uint32_t milliseconds;
    };

    using Observer = std::function<void(HapticType)>;

    static Haptics& Get();

    void Play(HapticType type);

    /// Replaces the backend; null plays on no device (counting goes on).
    /// Returns the previous one, so a test can put it back.
    std::unique_ptr<Backend> SetBackend(std::unique_ptr<Backend> backend);
    void SetObserver(Observer observer) { m_observer = std::move(observer); }

    int Count(HapticType type) const { return m_counts[static_cast<size_t>(type)]; }
    /// {"soft": n, "light": n, "rigid": n}, for the runner's dump.
    nlohmann::json CountsJson() const;
    void ResetCounts() { m_counts = {}; }

    static Pattern PatternOf(HapticType type);
    /// "soft", "light", "rigid": the names the trace uses.
    static const char* TypeName(HapticType type);

  private:
    Haptics();
    ~Haptics();

    std::unique_ptr<Backend> m_backend;
    Observer m_observer;
    std::array<int, 3> m_counts{};
};

} // namespace dr
