/*
 * Drives the shared Haptics object with a recording backend in place of a device and checks the
 * three places a Play call reaches: the backend, the count per type and the observer. Because the
 * object is shared, the test resets the counts before it starts, and at the end drops its
 * observer, resets the counts again and puts the previous backend back.
 */
#include "platform/input/Haptics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace dr {
namespace {

struct RecordingBackend : Haptics::Backend {
    // Not owned: the vector must live for as long as this backend is installed.
    std::vector<std::tuple<HapticType, float, std::uint32_t>>* played;
    explicit RecordingBackend(std::vector<std::tuple<HapticType, float, std::uint32_t>>* out) : played(out) {}
    void Play(HapticType type, float strength, std::uint32_t ms) override { played->emplace_back(type, strength, ms); }
};

TEST(Haptics, EveryImpactIsPlayedCountedAndObserved) {
    Haptics& h = Haptics::Get();
    std::vector<std::tuple<HapticType, float, std::uint32_t>> played;
    auto previous = h.SetBackend(std::make_unique<RecordingBackend>(&played));
    std::vector<std::string> observed;
    h.SetObserver([&](HapticType t) { observed.push_back(Haptics::TypeName(t)); });
    h.ResetCounts();

    for (int i = 0; i < 30; ++i) h.Play(HapticType::Soft); // one per arriving disc, no rate limit
    h.Play(HapticType::Light);
    h.Play(HapticType::Rigid);
    h.Play(HapticType::Rigid);

    EXPECT_EQ(h.CountsJson(), (nlohmann::json{{"soft", 30}, {"light", 1}, {"rigid", 2}}));
    ASSERT_EQ(played.size(), 33u);
    EXPECT_EQ(played[0], std::make_tuple(HapticType::Soft, 0.3f, std::uint32_t{20}));
    // The soft calls fill indices 0 to 29, so 30 is the Light call and 31 the first Rigid.
    EXPECT_EQ(played[30], std::make_tuple(HapticType::Light, 0.5f, std::uint32_t{30}));
    EXPECT_EQ(played[31], std::make_tuple(HapticType::Rigid, 1.0f, std::uint32_t{50}));
    EXPECT_EQ(observed.size(), 33u);
    EXPECT_EQ(observed.back(), "rigid");

    // Without a device: still counted and observed.
    h.SetBackend(nullptr);
    h.Play(HapticType::Light);
    EXPECT_EQ(h.Count(HapticType::Light), 2);
    EXPECT_EQ(observed.size(), 34u);

    // The observer captures a local vector by reference, so it has to go before the test returns.
    h.SetObserver({});
    h.ResetCounts();
    h.SetBackend(std::move(previous));
}

} // namespace
} // namespace dr
