#include "coinmachine/CoinTableFormat.h"
#include "platform/core/FloatChars.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace dr {
namespace {

// The stored coin table, written through the portable code (as the browser
// build does) and through the standard library: the same text, and each
// build reads the other's table back to the same floats.
TEST(CoinTableFormat, TextIsTheSameWithPortableFloatText) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-12.0f, 12.0f), angle(-180.0f, 180.0f), tiny(-1e-6f, 1e-6f);
    std::vector<Gtransform> table;
    for (int i = 0; i < 1000; ++i) {
        Gtransform g;
        g.position = {pos(rng), i % 7 == 0 ? tiny(rng) : pos(rng) * 0.01f, pos(rng)};
        g.rotation = {angle(rng), i % 5 == 0 ? 90.0f : angle(rng), angle(rng)};
        g.scale = {1.0f, i % 3 == 0 ? 1.25f : 1.0f, 1e-3f * static_cast<float>(i + 1)};
        g.coinType = i % 4;
        table.push_back(g);
    }
    const std::string native = CoinTableFormat::Write(table);
    FloatChars::UsePortable(true);
    const std::string portable = CoinTableFormat::Write(table);
    std::string error;
    const auto readPortably = CoinTableFormat::Read(native, error);
    FloatChars::UsePortable(false);
    ASSERT_EQ(portable, native);
    ASSERT_TRUE(readPortably) << error;
    ASSERT_EQ(readPortably->size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ((*readPortably)[i].position, table[i].position) << i;
        EXPECT_EQ((*readPortably)[i].rotation, table[i].rotation) << i;
        EXPECT_EQ((*readPortably)[i].scale, table[i].scale) << i;
    }
}

} // namespace
} // namespace dr
