/*
 * Holds the portable float writer and reader to the results of std::to_chars and std::from_chars.
 * Written text is compared string by string over edge values, powers of two, random bit patterns
 * and a grid of hundredths. Reading is checked by a bit-exact round trip through the writer, then
 * by a table of odd inputs given to both readers. The random seeds are fixed, so a failure repeats
 * on the next run. The standard library used must itself support floating-point to_chars and
 * from_chars.
 */
#include "platform/core/FloatChars.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace dr {
namespace {

// The writer adds no terminating zero, so the string is cut at the returned pointer. The check on
// `ec` also tests that kMaxChars is enough for each value passed in.
std::string Portable(float v) {
    char buf[FloatChars::kMaxChars];
    const auto r = FloatChars::WritePortable(buf, buf + sizeof buf, v);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

std::string Standard(float v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Takes the float with exactly these bits, for example 0x3F800000 gives 1. Some patterns are NaN,
// which callers must filter out.
float Bits(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// The text must match the standard library's shortest form exactly: stored
// coin tables written by one build are read and rewritten by the other.
TEST(FloatChars, WritesWhatStdToCharsWrites) {
    // Among these are the largest float, the smallest normal and the smallest subnormal. 16777217
    // has no float of its own and becomes 16777216.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 -1.0f,
                                 0.1f,
                                 0.3f,
                                 100.0f,
                                 1e7f,
                                 1.5e-7f,
                                 123456789.0f,
                                 3.4028235e38f,
                                 1.17549435e-38f,
                                 1.4e-45f,
                                 0.00024414062f,
                                 16777216.0f,
                                 16777217.0f,
                                 1e10f,
                                 9.999999e-5f,
                                 0.0001f,
                                 1e16f,
                                 2.5f,
                                 -8.0f,
                                 0.10000001f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
    for (int e = -149; e <= 127; ++e) { // powers of two: the lopsided intervals
        // Just below a normal power of two, floats lie half as far apart as just above it, so the
        // range of decimals that read back as p is uneven. The neighbours on both sides are tested
        // as well.
        const float p = std::ldexp(1.0f, e);
        values.insert(values.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, 1e38f)});
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) {
        // Random bits spread the values evenly over all exponents; random values from a plain
        // numeric range would hardly ever be tiny.
        const float f = Bits(rng());
        if (!std::isnan(f)) values.push_back(f);
    }
    for (int i = -20000; i <= 20000; ++i) values.push_back(static_cast<float>(i) * 0.01f); // table positions
    int mismatches = 0;
    for (float v : values) {
        // Counts every mismatch but prints only the first five, so a broad failure stays readable.
        if (Portable(v) != Standard(v) && ++mismatches <= 5)
            ADD_FAILURE() << std::hexfloat << v << ": " << Portable(v) << " vs " << Standard(v);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(Portable(std::nanf("")), "nan");
}

TEST(FloatChars, ReadsBackEveryWrittenValueAndRefusesWhatFromCharsRefuses) {
    std::mt19937 rng(11);
    for (int i = 0; i < 50000; ++i) {
        const float f = Bits(rng());
        if (std::isnan(f)) continue;
        const std::string text = Portable(f);
        float back = 0;
        const auto r = FloatChars::ReadPortable(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(r.ec, std::errc()) << text;
        ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
        // Compares bits because == would accept 0 for -0.
        ASSERT_EQ(std::memcmp(&back, &f, sizeof f), 0) << text;
    }
    struct Case {
        const char* text;
        std::errc ec;
        size_t used; // characters taken
    };
    // An exponent counts only if it has digits, so "1e+" reads as 1 and takes one character.
    // "0x10" stops at the x. A value out of range still takes its whole text, as "1e39" takes
    // four, while "0e999" is plain zero and no error.
    const Case cases[] = {
        {"1.5", std::errc(), 3},
        {"-2e3x", std::errc(), 4},
        {"7.", std::errc(), 2},
        {".5", std::errc(), 2},
        {"1e", std::errc(), 1},
        {"1e+", std::errc(), 1},
        {"0x10", std::errc(), 1},
        {"+1", std::errc::invalid_argument, 0},
        {" 1", std::errc::invalid_argument, 0},
        {"", std::errc::invalid_argument, 0},
        {".", std::errc::invalid_argument, 0},
        {"-", std::errc::invalid_argument, 0},
        {"1e39", std::errc::result_out_of_range, 4},
        {"1e-50", std::errc::result_out_of_range, 5},
        {"InFinity", std::errc(), 8},
        {"nan", std::errc(), 3},
        {"0e999", std::errc(), 5},
    };
    for (const Case& c : cases) {
        const char* end = c.text + std::strlen(c.text);
        // 42 is not the value of any case, so finding it afterwards shows that a failed read left
        // the output alone.
        float ours = 42, theirs = 42;
        const auto a = FloatChars::ReadPortable(c.text, end, ours);
        const auto b = std::from_chars(c.text, end, theirs);
        EXPECT_EQ(a.ec, c.ec) << c.text;
        EXPECT_EQ(static_cast<size_t>(a.ptr - c.text), c.used) << c.text;
        EXPECT_EQ(b.ec, c.ec) << c.text << " (std::from_chars)";
        EXPECT_EQ(a.ptr, b.ptr) << c.text;
        if (a.ec == std::errc() && !std::isnan(ours)) {
            EXPECT_EQ(ours, theirs) << c.text;
        }
        if (a.ec != std::errc()) {
            EXPECT_EQ(ours, 42.0f) << c.text << ": untouched on failure";
        }
    }
}

// "0.125" needs five characters and only three fit. As with std::to_chars, the returned pointer is
// then the end of the buffer.
TEST(FloatChars, TooSmallBufferIsReported) {
    char buf[3];
    const auto r = FloatChars::WritePortable(buf, buf + sizeof buf, 0.125f);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    EXPECT_EQ(r.ptr, buf + sizeof buf);
}

} // namespace
} // namespace dr
