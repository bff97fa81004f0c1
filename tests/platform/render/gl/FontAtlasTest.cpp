#include "platform/render/gl/FontAtlas.h"

#include "platform/render/gl/SharedFont.h"

#include <gtest/gtest.h>

namespace dr {
namespace {

class FontAtlasTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_font = &test::SharedFont(); }
    void SetUp() override {
        if (!s_font->Loaded()) GTEST_SKIP() << "DejaVu (fonts-dejavu-core) is not installed";
    }
    static Vec2 Min(const std::vector<GlyphQuad>& q) {
        Vec2 lo{1e9f};
        for (const GlyphQuad& g : q) lo = glm::min(lo, g.min);
        return lo;
    }
    static Vec2 Max(const std::vector<GlyphQuad>& q) {
        Vec2 hi{-1e9f};
        for (const GlyphQuad& g : q) hi = glm::max(hi, g.max);
        return hi;
    }
    static FontAtlas* s_font;
};
FontAtlas* FontAtlasTest::s_font = nullptr;

TEST_F(FontAtlasTest, AtlasHoldsDistanceFieldGlyphs) {
    const auto& px = s_font->Pixels();
    ASSERT_EQ(px.size(), static_cast<std::size_t>(s_font->Width() * s_font->Height()));
    std::size_t inside = 0;
    for (std::uint8_t v : px) inside += v > 128;
    EXPECT_GT(inside, px.size() / 50) << "the atlas looks empty";
    EXPECT_LT(inside, px.size() / 2) << "the atlas looks filled";
}

// One quad per visible glyph, its uvs inside the atlas with v growing downwards
// (the glyph's top row has the smaller v).
TEST_F(FontAtlasTest, LayoutGivesOneQuadPerVisibleGlyph) {
    std::vector<GlyphQuad> quads;
    s_font->Layout("1 2\n3", 48, TextAlign::Left, TextVerticalAlign::Top, {0, 0}, {0, 0}, quads);
    ASSERT_EQ(quads.size(), 3u);
    for (const GlyphQuad& q : quads) {
        EXPECT_LT(q.min.x, q.max.x);
        EXPECT_LT(q.min.y, q.max.y);
        EXPECT_LT(q.uvMin.y, q.uvMax.y);
        EXPECT_TRUE(q.uvMin.x >= 0 && q.uvMax.x <= 1 && q.uvMin.y >= 0 && q.uvMax.y <= 1);
    }
    // '3' sits on the second line, below '1'; '2' is to the right of '1'.
    EXPECT_LT(quads[2].max.y, quads[0].min.y + 10);
    EXPECT_GT(quads[1].min.x, quads[0].max.x);
}

// The ink of a text lies where its alignment puts it in the box.
TEST_F(FontAtlasTest, AlignmentPlacesTheTextInTheBox) {
    struct Case {
        TextAlign h;
        TextVerticalAlign v;
        float expectX; // of the ink's left, centre or right per h
        float expectY; // of the ink's top, centre or bottom per v
    };
    const Vec2 lo{100, 200}, hi{500, 400};
    const Case cases[] = {
        {TextAlign::Left, TextVerticalAlign::Top, 100, 400},
        {TextAlign::Center, TextVerticalAlign::Middle, 300, 300},
        {TextAlign::Right, TextVerticalAlign::Bottom, 500, 200},
    };
    for (const Case& c : cases) {
        std::vector<GlyphQuad> q;
        s_font->Layout("123", 60, c.h, c.v, lo, hi, q);
        ASSERT_EQ(q.size(), 3u);
        const Vec2 inkLo = Min(q), inkHi = Max(q);
        const float x = c.h == TextAlign::Left ? inkLo.x : c.h == TextAlign::Right ? inkHi.x : (inkLo.x + inkHi.x) / 2;
        const float y = c.v == TextVerticalAlign::Top      ? inkHi.y
                        : c.v == TextVerticalAlign::Bottom ? inkLo.y
                                                           : (inkLo.y + inkHi.y) / 2;
        // Quads carry the distance-field padding and the font's ascent room.
        EXPECT_NEAR(x, c.expectX, 12) << static_cast<int>(c.h);
        EXPECT_NEAR(y, c.expectY, 24) << static_cast<int>(c.v);
    }
}

TEST_F(FontAtlasTest, MeasureScalesWithSizeAndLines) {
    const Vec2 one = s_font->Measure("123", 50);
    const Vec2 two = s_font->Measure("123", 100);
    EXPECT_GT(one.x, 50);
    EXPECT_NEAR(two.x, one.x * 2, 0.01f);
    EXPECT_NEAR(two.y, one.y * 2, 0.01f);
    EXPECT_GT(s_font->Measure("1\n2", 50).y, one.y * 1.8f);
    EXPECT_GT(s_font->Measure("12345", 50).x, one.x);
}

// Bytes that are not valid UTF-8, and codepoints the atlas lacks, draw as '?'
// instead of being dropped or reading past the string.
TEST_F(FontAtlasTest, UnknownAndMalformedTextFallsBackToQuestionMarks) {
    const float question = s_font->Measure("?", 40).x;
    for (const char* text : {"\xE2\x98", "\xFF", "\xE4\xB8\xAD"}) {
        std::vector<GlyphQuad> q;
        s_font->Layout(text, 40, TextAlign::Left, TextVerticalAlign::Top, {0, 0}, {0, 0}, q);
        EXPECT_FALSE(q.empty()) << text;
        EXPECT_GE(s_font->Measure(text, 40).x, question - 0.01f);
    }
    EXPECT_NEAR(s_font->Measure("\xC3\xA9", 40).x, s_font->Measure("e", 40).x, 40 * 0.3f); // é is in the atlas
}

} // namespace
} // namespace dr
