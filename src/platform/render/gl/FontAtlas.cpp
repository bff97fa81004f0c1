/*
 * Bakes a TrueType font into one signed-distance texture and uses the same metrics to measure and
 * place text on the CPU. Load must succeed first: it fills the glyph table, then the pixels, whose
 * presence is what Loaded reports. Text then goes through SplitLines and NextCodepoint to
 * GlyphFor, which supplies advances to LineWidth and quads to Layout. Metrics stay in bake pixels,
 * and the size / kBakePixels factor converts them to the caller's units.
 */
#include "platform/render/gl/FontAtlas.h"

#include "platform/core/Log.h"

#include <stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace dr {
namespace {

// Decodes one UTF-8 sequence at text[i], advancing i; malformed bytes read as '?'.
std::uint32_t NextCodepoint(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i++);
    if (lead < 0x80) return lead;
    // The lead byte gives the count of continuation bytes; a stray continuation byte (0x80 to
    // 0xBF) gives -1 and is consumed alone, so callers still advance.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0) return '?';
    // The mask keeps the lead's payload bits: 0xC3 0xA9 has extra = 1, so 0xC3 & 0x1F = 3, then (3
    // << 6) | 0x29 = 0xE9.
    std::uint32_t cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so it starts the next sequence and valid text after
        // a truncated one survives.
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return '?';
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    return cp;
}

// The result has at least one entry, even for empty text, which Measure needs for lines.size() -
// 1; "a\n" gives "a" and "". The views point into text and must not outlive it.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

std::string FontAtlas::DefaultFontPath() {
    for (const char* path :
         {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        if (std::ifstream(path).good()) return path;
    }
    return {};
}

// Both failure paths return before any member is written, so a font loaded earlier stays usable.
bool FontAtlas::Load(const std::string& ttfPath) {
    std::ifstream file(ttfPath, std::ios::binary);
    if (!file) {
        Log::EngineError("font: cannot read '" + ttfPath + "'");
        return false;
    }
    const std::vector<unsigned char> ttf{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // stb_truetype keeps a pointer into ttf rather than a copy, so ttf must live as long as font
    // is used.
    stbtt_fontinfo font;
    if (ttf.empty() || !stbtt_InitFont(&font, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        Log::EngineError("font: '" + ttfPath + "' is not a TrueType font");
        return false;
    }
    const float scale = stbtt_ScaleForPixelHeight(&font, kBakePixels);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);
    m_ascent = static_cast<float>(ascent) * scale;
    m_descent = static_cast<float>(descent) * scale;
    m_lineGap = static_cast<float>(lineGap) * scale;

    struct Baked {
        std::uint32_t codepoint;
        unsigned char* bitmap;
        int w, h, xoff, yoff;
    };
    std::vector<Baked> baked;
    m_glyphs.assign(kMaxCodepoint, Glyph{});
    for (std::uint32_t cp = 32; cp < kMaxCodepoint; ++cp) {
        // Skips DEL and the C1 control codes, which have no printable shape.
        if (cp >= 0x7F && cp < 0xA0) continue;
        // Glyph index 0 means the font lacks the character. Space is exempt so that it gets its
        // advance.
        if (cp != 32 && stbtt_FindGlyphIndex(&font, static_cast<int>(cp)) == 0) continue;
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, static_cast<int>(cp), &advance, &bearing);
        Glyph& g = m_glyphs[cp];
        g.present = true;
        g.advance = static_cast<float>(advance) * scale;
        Baked b{cp, nullptr, 0, 0, 0, 0};
        // 128 marks the outline, and each texel of distance changes the value by 128 / 6, about
        // 21.3: three texels outside gives 64, six gives 0. kDistancePerTexel is the same slope on
        // a 0 to 1 scale, so the two must change together.
        b.bitmap = stbtt_GetCodepointSDF(&font, scale, static_cast<int>(cp), kPadding, 128,
                                         128.0f / static_cast<float>(kPadding), &b.w, &b.h, &b.xoff, &b.yoff);
        // Glyphs without a bitmap, such as space, stay present with zero width.
        if (b.bitmap) baked.push_back(b);
    }

    // Shelf packing, tallest first, into a 1024-wide atlas.
    std::sort(baked.begin(), baked.end(), [](const Baked& a, const Baked& b) { return a.h > b.h; });
    m_width = 1024;
    std::vector<std::pair<int, int>> spots(baked.size());
    int x = 1, y = 1, shelf = 0;
    for (std::size_t i = 0; i < baked.size(); ++i) {
        // Starts a new shelf when the glyph and its one-texel gap do not fit: x = 1000 and w = 30
        // need 1031 of 1024 texels.
        if (x + baked[i].w + 1 > m_width) {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        spots[i] = {x, y};
        x += baked[i].w + 1;
        shelf = std::max(shelf, baked[i].h);
    }
    // Rounds up to a power of two: y = 200 with a shelf of 40 needs 241 rows and gets 256.
    m_height = 1;
    while (m_height < y + shelf + 1) m_height *= 2;
    // Zero reads as far outside, so the gaps between glyphs stay blank when the texture is
    // filtered.
    m_pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), 0);
    for (std::size_t i = 0; i < baked.size(); ++i) {
        const Baked& b = baked[i];
        const auto [px, py] = spots[i];
        for (int row = 0; row < b.h; ++row)
            std::copy_n(b.bitmap + row * b.w, b.w,
                        m_pixels.begin() + static_cast<std::ptrdiff_t>((py + row) * m_width + px));
        Glyph& g = m_glyphs[b.codepoint];
        g.x0 = static_cast<float>(b.xoff);
        g.y0 = static_cast<float>(b.yoff);
        g.width = static_cast<float>(b.w);
        g.height = static_cast<float>(b.h);
        g.uvMin = Vec2{static_cast<float>(px) / static_cast<float>(m_width),
                       static_cast<float>(py) / static_cast<float>(m_height)};
        g.uvMax = Vec2{static_cast<float>(px + b.w) / static_cast<float>(m_width),
                       static_cast<float>(py + b.h) / static_cast<float>(m_height)};
        stbtt_FreeSDF(b.bitmap, nullptr);
    }
    return true;
}

// Needs a loaded font, since it indexes m_glyphs unchecked. If the font has no '?', the fallback
// is an empty glyph with no advance.
const FontAtlas::Glyph& FontAtlas::GlyphFor(std::uint32_t codepoint) const {
    if (codepoint < kMaxCodepoint && m_glyphs[codepoint].present) return m_glyphs[codepoint];
    return m_glyphs['?'];
}

float FontAtlas::LineWidth(std::string_view line) const {
    float width = 0;
    for (std::size_t i = 0; i < line.size();) width += GlyphFor(NextCodepoint(line, i)).advance;
    return width;
}

// The line gap counts between lines but not after the last. The bake scale makes ascent minus
// descent 48, so one line at size 24 is 24 high.
Vec2 FontAtlas::Measure(std::string_view text, float size) const {
    if (!Loaded()) return Vec2{0, 0};
    const float unit = size / kBakePixels;
    float widest = 0;
    const auto lines = SplitLines(text);
    for (std::string_view line : lines) widest = std::max(widest, LineWidth(line));
    const float lineHeight = m_ascent - m_descent + m_lineGap;
    const float height = (m_ascent - m_descent) + lineHeight * static_cast<float>(lines.size() - 1);
    return Vec2{widest, height} * unit;
}

float FontAtlas::CapHeight(float size) const {
    if (!Loaded()) return 0;
    const Glyph& g = GlyphFor('H');
    // Removes the distance padding above and below the ink: an H bitmap 47 high has 35 of ink, or
    // 17.5 at size 24.
    return std::max(g.height - 2.0f * static_cast<float>(kPadding), 0.0f) * size / kBakePixels;
}

Vec2 FontAtlas::Layout(std::string_view text, float size, TextAlign align, TextVerticalAlign verticalAlign,
                       const Vec2& boxMin, const Vec2& boxMax, std::vector<GlyphQuad>& out) const {
    if (!Loaded() || text.empty()) return Vec2{0, 0};
    const float unit = size / kBakePixels;
    const Vec2 block = Measure(text, size);
    const float lineHeight = (m_ascent - m_descent + m_lineGap) * unit;

    float top = boxMax.y; // Top
    // Centres the block on the box: an anchor at y = 100 with a block 20 high puts the top at 110.
    if (verticalAlign == TextVerticalAlign::Middle) top = (boxMin.y + boxMax.y + block.y) * 0.5f;
    if (verticalAlign == TextVerticalAlign::Bottom) top = boxMin.y + block.y;
    float baseline = top - m_ascent * unit;

    for (std::string_view line : SplitLines(text)) {
        // Each line is aligned by its own width, not by the block's.
        const float width = LineWidth(line) * unit;
        float pen = boxMin.x;
        if (align == TextAlign::Center) pen = (boxMin.x + boxMax.x - width) * 0.5f;
        if (align == TextAlign::Right) pen = boxMax.x - width;
        for (std::size_t i = 0; i < line.size();) {
            const Glyph& g = GlyphFor(NextCodepoint(line, i));
            if (g.width > 0) {
                // y0 counts downwards from the baseline, hence the subtraction: y0 = -40 at unit
                // 0.5 puts the top 20 above it.
                const Vec2 topLeft{pen + g.x0 * unit, baseline - g.y0 * unit};
                out.push_back(GlyphQuad{Vec2{topLeft.x, topLeft.y - g.height * unit},
                                        Vec2{topLeft.x + g.width * unit, topLeft.y}, g.uvMin, g.uvMax});
            }
            pen += g.advance * unit;
        }
        baseline -= lineHeight;
    }
    return block;
}

} // namespace dr
