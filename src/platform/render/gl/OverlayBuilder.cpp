/*
 * Converts lines, particles, texts and canvas rects into one shared vertex and index format.
 * BuildWorld emits its items by type and covers them with a single run, whereas BuildScreen first
 * sorts rects and texts into paint order and then lets ExtendRun merge neighbours that can share a
 * texture. Both clear the output batch before filling it. The glyph and item lists are members
 * reused as scratch space, so one builder must not run two builds at the same time.
 */
#include "platform/render/gl/OverlayBuilder.h"

#include "platform/render/gl/ViewProjection.h"

#include <algorithm>
#include <cmath>

namespace dr {
namespace {

void SetColor(float* dst, const Color& c) {
    dst[0] = c.r;
    dst[1] = c.g;
    dst[2] = c.b;
    dst[3] = c.a;
}

OverlayVertex MakeVertex(const Vec3& p, const Vec2& uv, const Color& color, OverlayMode mode) {
    // Zero-initialised, so color2 and the remaining extra slots are 0 unless the caller fills
    // them.
    OverlayVertex v{};
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
    v.uv[0] = uv.x;
    v.uv[1] = uv.y;
    SetColor(v.color, color);
    v.extra[0] = static_cast<float>(static_cast<int>(mode));
    return v;
}

// Indices of a quad whose four vertices were just appended in the order
// bottom-left, bottom-right, top-right, top-left.
void AddQuadIndices(OverlayBatch& out) {
    const auto b = static_cast<std::uint32_t>(out.vertices.size() - 4);
    out.indices.insert(out.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

// Appends to the last run if it can share its texture, else opens a new run.
void ExtendRun(OverlayBatch& out, int texture, std::uint32_t firstIndex) {
    const auto count = static_cast<std::uint32_t>(out.indices.size()) - firstIndex;
    // An item that added no indices, such as a text for which no glyph was placed, must not open
    // an empty run.
    if (count == 0) return;
    if (!out.runs.empty()) {
        OverlayRun& last = out.runs.back();
        if (texture == OverlayRun::kNoTexture || last.texture == texture || last.texture == OverlayRun::kNoTexture) {
            if (last.texture == OverlayRun::kNoTexture) last.texture = texture;
            last.indexCount += count;
            return;
        }
    }
    out.runs.push_back({texture, firstIndex, count});
}

float OutlineEdge(float outline) {
    // Fraction of the line height to distance units, kept inside the baked padding.
    const float texels = std::min(outline * FontAtlas::kBakePixels, static_cast<float>(FontAtlas::kPadding) - 0.5f);
    return std::max(texels, 0.0f) * FontAtlas::kDistancePerTexel;
}

void AddGlyphs(const std::vector<GlyphQuad>& glyphs, const Vec3& origin, const Vec3& right, const Vec3& up,
               const Color& color, float outline, const Color& outlineColor, OverlayBatch& out) {
    const float edge = OutlineEdge(outline);
    for (const GlyphQuad& g : glyphs) {
        const Vec3 corners[4] = {origin + right * g.min.x + up * g.min.y, origin + right * g.max.x + up * g.min.y,
                                 origin + right * g.max.x + up * g.max.y, origin + right * g.min.x + up * g.max.y};
        // The bottom corners take uvMax.y because v grows downwards in the atlas while the quad's
        // y grows up.
        const Vec2 uvs[4] = {
            {g.uvMin.x, g.uvMax.y}, {g.uvMax.x, g.uvMax.y}, {g.uvMax.x, g.uvMin.y}, {g.uvMin.x, g.uvMin.y}};
        for (int k = 0; k < 4; ++k) {
            OverlayVertex v = MakeVertex(corners[k], uvs[k], color, OverlayMode::Text);
            SetColor(v.color2, outlineColor);
            v.extra[1] = edge;
            out.vertices.push_back(v);
        }
        AddQuadIndices(out);
    }
}

// Builds a ribbon with two vertices per point, pushed apart sideways so that it faces the camera.
// Three points give 6 vertices and 12 indices. Fewer than two points draw nothing, which also
// keeps the division by n - 1 valid.
void AddLine(const LineStrip& line, const RenderCamera& camera, OverlayBatch& out) {
    const std::size_t n = line.points.size();
    if (n < 2) return;
    const Vec3 forward = ViewProjection::Forward(camera);
    const Vec3 fallback = ViewProjection::Up(camera);
    const float half = line.width * 0.5f;
    const auto base = static_cast<std::uint32_t>(out.vertices.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& p = line.points[i];
        // Inner points use the direction from the previous to the next point, so neighbouring
        // segments share a bent edge without a gap; the two end points use their single segment.
        const Vec3 tangent = math::Normalize(line.points[std::min(i + 1, n - 1)] - line.points[i == 0 ? 0 : i - 1]);
        const Vec3 toCamera = camera.orthographic ? -forward : math::Normalize(camera.position - p);
        Vec3 side = math::Normalize(glm::cross(tangent, toCamera));
        // A line running straight at the camera has no sideways direction, and the ribbon would
        // collapse to zero width without the fallback.
        if (side == Vec3{0, 0, 0}) side = fallback;
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        out.vertices.push_back(MakeVertex(p - side * half, Vec2{t, 0}, line.color, OverlayMode::Flat));
        out.vertices.push_back(MakeVertex(p + side * half, Vec2{t, 1}, line.color, OverlayMode::Flat));
    }
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        const std::uint32_t a = base + i * 2;
        out.indices.insert(out.indices.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
    }
}

} // namespace

void OverlayBuilder::BuildWorld(const RenderFrame& frame, const FontAtlas& font, OverlayBatch& out) {
    out.Clear();
    const RenderCamera& camera = frame.camera;
    const Vec3 camRight = ViewProjection::Right(camera);
    const Vec3 camUp = ViewProjection::Up(camera);

    for (const LineStrip& line : frame.lines) AddLine(line, camera, out);

    for (const ParticleQuad& p : frame.particles) {
        const float angle = p.rotation * math::kDeg2Rad;
        // Half the size is folded into c and s, so right and up reach from the centre to the
        // edges. At 90 degrees right becomes the camera's up and up its negative right, a
        // counterclockwise turn as seen on screen.
        const float c = std::cos(angle) * p.size * 0.5f, s = std::sin(angle) * p.size * 0.5f;
        const Vec3 right = camRight * c + camUp * s;
        const Vec3 up = camUp * c - camRight * s;
        const OverlayMode mode = p.round ? OverlayMode::RoundParticle : OverlayMode::Flat;
        out.vertices.push_back(MakeVertex(p.position - right - up, {0, 0}, p.color, mode));
        out.vertices.push_back(MakeVertex(p.position + right - up, {1, 0}, p.color, mode));
        out.vertices.push_back(MakeVertex(p.position + right + up, {1, 1}, p.color, mode));
        out.vertices.push_back(MakeVertex(p.position - right + up, {0, 1}, p.color, mode));
        AddQuadIndices(out);
    }

    for (const WorldText& text : frame.worldTexts) {
        if (text.text.empty() || !font.Loaded()) continue;
        // Layout appends, so the previous text's glyphs have to go first.
        m_glyphs.clear();
        font.Layout(text.text, text.size, TextAlign::Center, TextVerticalAlign::Middle, Vec2{0, 0}, Vec2{0, 0},
                    m_glyphs);
        const Vec3 right = text.faceCamera ? camRight : math::Rotate(text.rotation, math::kRight);
        const Vec3 up = text.faceCamera ? camUp : math::Rotate(text.rotation, math::kUp);
        AddGlyphs(m_glyphs, text.position, right, up, text.color, text.outline, text.outlineColor, out);
    }
    // One run serves the flat and round shapes as well as the text, since the mode in each vertex
    // tells them apart.
    if (!out.indices.empty())
        out.runs.push_back({OverlayRun::kFontTexture, 0, static_cast<std::uint32_t>(out.indices.size())});
}

void OverlayBuilder::BuildScreen(const RenderFrame& frame, const FontAtlas& font, const CanvasScaler& canvas,
                                 OverlayBatch& out) {
    out.Clear();
    m_items.clear();
    for (std::uint32_t i = 0; i < frame.screenRects.size(); ++i)
        m_items.push_back({frame.screenRects[i].sortingOrder, 0, i});
    for (std::uint32_t i = 0; i < frame.screenTexts.size(); ++i)
        m_items.push_back({frame.screenTexts[i].sortingOrder, 1, i});
    // The kind breaks ties so that rects precede texts, and the stable sort keeps list order
    // within a kind.
    std::stable_sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) {
        return a.order != b.order ? a.order < b.order : a.kind < b.kind;
    });

    const float scale = canvas.Scale();
    for (const Item& item : m_items) {
        // Taken before the item adds anything, so that ExtendRun can work out how many indices
        // belong to it.
        const auto firstIndex = static_cast<std::uint32_t>(out.indices.size());
        if (item.kind == 0) {
            const CanvasRect& r = frame.screenRects[item.index];
            if (r.rect.width <= 0 || r.rect.height <= 0 || r.color.a <= 0) continue;
            const Vec2 lo = Vec2{r.rect.x, r.rect.y} * scale;
            const Vec2 hi = Vec2{r.rect.x + r.rect.width, r.rect.y + r.rect.height} * scale;
            const Vec2 half = (hi - lo) * 0.5f;
            // Limited to half the shorter side: a 40 by 20 pixel rect with a radius of 15 gets 10.
            const float radius = std::clamp(r.cornerRadius * scale, 0.0f, std::min(half.x, half.y));
            // Id 0 cannot be a sprite because it equals kFontTexture in the runs.
            const bool sprite = r.spriteId > 0;
            const Vec2 corners[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
            const Vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            for (int k = 0; k < 4; ++k) {
                OverlayVertex v = MakeVertex(Vec3{corners[k], 0}, uvs[k], r.color,
                                             sprite ? OverlayMode::SpriteRect : OverlayMode::Rect);
                // Offset from the rect's centre, so interpolation gives each fragment its own
                // position relative to the half size and radius stored in extra.
                const Vec2 local = corners[k] - (lo + half);
                v.color2[0] = local.x;
                v.color2[1] = local.y;
                v.extra[1] = half.x;
                v.extra[2] = half.y;
                v.extra[3] = radius;
                out.vertices.push_back(v);
            }
            AddQuadIndices(out);
            ExtendRun(out, sprite ? r.spriteId : OverlayRun::kNoTexture, firstIndex);
        } else {
            const CanvasText& t = frame.screenTexts[item.index];
            if (t.text.empty() || !font.Loaded() || t.color.a <= 0) continue;
            m_glyphs.clear();
            const Vec2 lo = Vec2{t.rect.x, t.rect.y} * scale;
            const Vec2 hi = Vec2{t.rect.x + t.rect.width, t.rect.y + t.rect.height} * scale;
            // Box and font size are both scaled to window pixels before layout, so the glyph quads
            // come out in final coordinates and AddGlyphs can use a zero origin and unit axes.
            font.Layout(t.text, t.fontSize * scale, t.align, t.verticalAlign, lo, hi, m_glyphs);
            AddGlyphs(m_glyphs, Vec3{0, 0, 0}, math::kRight, math::kUp, t.color, t.outline, t.outlineColor, out);
            ExtendRun(out, OverlayRun::kFontTexture, firstIndex);
        }
    }
}

} // namespace dr
