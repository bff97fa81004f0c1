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

std::vector<Gtransform> Table(size_t n) {
    std::vector<Gtransform> table(n);
    for (size_t i = 0; i < n; ++i) {
        table[i].position = {0.5f * static_cast<float>(i), -0.25f, 1e-5f * static_cast<float>(i)};
        table[i].rotation = {0.0f, static_cast<float>(i % 360), 90.0f};
        table[i].coinType = static_cast<int>(i % 3);
    }
    return table;
}

// A table written a run of records at a time, in any cut, is the text
// written at once, the empty table included. Each cut: the table's size,
// then where each run ends.
TEST(CoinTableFormat, AppendInRunsGivesTheWholeText) {
    const std::vector<std::vector<size_t>> cuts = {
        {0}, {1, 1}, {7, 7}, {7, 1, 2, 7}, {7, 3, 3, 5, 7}, {7, 6, 7}, {1000, 400, 800, 1000}};
    for (const auto& cut : cuts) {
        const std::vector<Gtransform> table = Table(cut.front());
        std::string text;
        size_t from = 0;
        for (size_t i = 1; i < cut.size(); ++i) {
            CoinTableFormat::Append(text, table, from, cut[i]);
            from = cut[i];
        }
        if (cut.size() == 1) CoinTableFormat::Append(text, table, 0, 0);
        EXPECT_EQ(text, CoinTableFormat::Write(table)) << table.size() << " records";
    }
}

// The reader taken a few records at a time reads what Read reads, and a
// text with a fault anywhere is refused once the reading reaches it, in
// Read's words and with no records kept, however far it had got.
TEST(CoinTableFormat, ReaderInStepsReadsAndRefusesAsRead) {
    const std::string good = CoinTableFormat::Write(Table(1000));
    std::string late = good;
    late.replace(late.rfind("\"coinType\":0"), 12, "\"coinType\":x");
    const std::string texts[] = {good, "[]", " [ ] ", late, good + ",", "{}", "", good.substr(0, good.size() - 1)};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        std::string error;
        const auto whole = CoinTableFormat::Read(text, error);
        for (size_t step : {size_t{1}, size_t{333}, size_t{1000}}) {
            CoinTableFormat::Reader reader(text);
            int calls = 0;
            while (reader.Read(step) == CoinTableFormat::Reader::Status::Reading) ++calls;
            if (whole) {
                ASSERT_EQ(reader.GetStatus(), CoinTableFormat::Reader::Status::Done);
                ASSERT_EQ(reader.Records().size(), whole->size());
                for (size_t i = 0; i < whole->size(); ++i)
                    ASSERT_EQ(reader.Records()[i].position, (*whole)[i].position) << i;
                EXPECT_TRUE(reader.Error().empty());
            } else {
                ASSERT_EQ(reader.GetStatus(), CoinTableFormat::Reader::Status::Refused);
                EXPECT_EQ(reader.Error(), error);
                EXPECT_TRUE(reader.Records().empty());
            }
            // Done or refused, it stays so.
            EXPECT_EQ(reader.Read(step), reader.GetStatus());
            if (text == good) {
                EXPECT_EQ(calls, static_cast<int>((1000 + step - 1) / step) - 1) << step;
            }
        }
    }
}

} // namespace
} // namespace dr
