#pragma once
// A TrueType font baked once into a signed-distance atlas (one 8-bit channel), and
// the text layout that turns a string into textured quads. Layout is pure CPU work
// and needs no GL; the renderer uploads Pixels() as a texture.
//
// Atlas texels hold 0.5 on the glyph outline, rising inwards; one texel of distance
// is kDistancePerTexel in that unit. Glyphs are baked kBakePixels high, so a glyph
// drawn `size` units high covers kBakePixels / size texels per unit.
#include "platform/core/Math.h"
#include "platform/render/gl/RenderFrame.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dr {

/// One glyph placed by Layout: corners in the caller's units (y up) and atlas uvs
/// (v grows downwards in the atlas; uvMin is the top-left texel corner).
struct GlyphQuad {
    Vec2 min, max;
    Vec2 uvMin, uvMax;
};

class FontAtlas {
  public:
    static constexpr float kBakePixels = 48.0f;
    static constexpr int kPadding = 6;
    static constexpr float kDistancePerTexel = (128.0f / 255.0f) / kPadding;

    /// The system font: DejaVu Sans Bold, else DejaVu Sans, from fonts-dejavu-core.
    static std::string DefaultFontPath();

    /// Reads and bakes the font; false (with a logged reason) when it cannot.
    bool Load(const std::string& ttfPath);
    bool Loaded() const { return !m_pixels.empty(); }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::vector<std::uint8_t>& Pixels() const { return m_pixels; }

    /// Lays out UTF-8 text with line height `size`, aligned in the box from
    /// boxMin to boxMax (y up; a zero-size box is an anchor point). Appends
    /// the glyph quads to out and returns the block's size.
    Vec2 Layout(std::string_view text, float size, TextAlign align, TextVerticalAlign verticalAlign, const Vec2& boxMin,
                const Vec2& boxMax, std::vector<GlyphQuad>& out) const;
    /// Width of the widest line and height of the block, without placing glyphs.
    Vec2 Measure(std::string_view text, float size) const;
    /// Height of a capital letter (the ink of "H") at line height `size`.
    float CapHeight(float size) const;

  private:
    struct Glyph {
        float advance = 0;    // in bake pixels
        float x0 = 0, y0 = 0; // top-left offset from the pen, bake pixels, y down
        float width = 0, height = 0;
        Vec2 uvMin{0, 0}, uvMax{0, 0};
        bool present = false;
    };
    const Glyph& GlyphFor(std::uint32_t codepoint) const;
    float LineWidth(std::string_view line) const;

    std::vector<std::uint8_t> m_pixels;
    int m_width = 0, m_height = 0;
    std::vector<Glyph> m_glyphs;                      // indexed by codepoint below kMaxCodepoint
    float m_ascent = 0, m_descent = 0, m_lineGap = 0; // bake pixels, descent negative
    static constexpr std::uint32_t kMaxCodepoint = 0x180;
};

} // namespace dr
