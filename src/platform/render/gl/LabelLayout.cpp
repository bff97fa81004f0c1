/*
 * Turns world texts into plates with text or icons on the screen canvas, keeping them readable and
 * apart. Place first records the boxes of canvas texts and smaller panels as taken, then projects
 * and sorts the world labels and gives each the first free spot among a few steps around its
 * anchor. Each placed label becomes an obstacle for those after it, so the sort order decides who
 * wins. The chosen step is remembered for the next call, which makes one LabelLayout object
 * stateful across frames. Boxes are in window pixels with y up; canvas output is divided by the
 * scale, and Placed entries are flipped to y down.
 */
#include "platform/render/gl/LabelLayout.h"

#include "platform/core/CanvasScaler.h"
#include "platform/render/gl/ViewProjection.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace dr {
namespace {

/// World labels lie under every other element of the canvas.
constexpr int kLabelOrder = INT_MIN / 2;
/// Free pixels kept between two labels and between a label and the window's edge.
constexpr float kGap = 2.0f;
/// A label smaller than this fraction of the readable size is too far to show
/// (far rows are left out rather than grown into a stack of plates).
constexpr float kFarFraction = 0.3f;
/// Plate size around the text, in line heights.
constexpr float kPlatePadX = 0.22f;
constexpr float kPlateHeight = 0.92f;
constexpr float kContrastGoal = 4.5f;

// Undoes the sRGB encoding, because the weights in Luminance hold for linear light.
float Linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float Luminance(const Color& c) { return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b); }

} // namespace

// The order of the arguments does not matter. White on black gives 1.05 / 0.05 = 21, equal colours
// give 1.
float LabelLayout::Contrast(const Color& a, const Color& b) {
    const float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Color LabelLayout::Over(const Color& top, const Color& bottom) {
    const float a = std::clamp(top.a, 0.0f, 1.0f);
    return Color{top.r * a + bottom.r * (1 - a), top.g * a + bottom.g * (1 - a), top.b * a + bottom.b * (1 - a), 1};
}

// A panel counts only if it holds the whole box. Equal orders qualify because rects are drawn
// before texts, and >= lets the later rect win, as it is drawn on top.
Color LabelLayout::PanelBehind(const RenderFrame& frame, int order, const Box& b, float scale) {
    const CanvasRect* best = nullptr;
    for (const CanvasRect& r : frame.screenRects) {
        if (r.sortingOrder > order || r.color.a <= 0) continue;
        const float x0 = r.rect.x * scale, y0 = r.rect.y * scale;
        const float x1 = x0 + r.rect.width * scale, y1 = y0 + r.rect.height * scale;
        if (b.x0 < x0 || b.x1 > x1 || b.y0 < y0 || b.y1 > y1) continue;
        if (!best || r.sortingOrder >= best->sortingOrder) best = &r;
    }
    if (!best) return Color{0, 0, 0, 0};
    return Over(best->color, Color{1, 1, 1, 1});
}

bool LabelLayout::Free(const Box& b) const {
    // The gap is added on each side and the comparison is strict: next to a box ending at x = 100,
    // one starting at 101 collides and one at 102 is free.
    for (const Box& t : m_taken)
        if (b.x0 < t.x1 + kGap && t.x0 < b.x1 + kGap && b.y0 < t.y1 + kGap && t.y0 < b.y1 + kGap) return false;
    return true;
}

void LabelLayout::Place(RenderFrame& frame, const FontAtlas& font, int width, int height,
                        const SpriteLookup& sprites) {
    m_placed.clear();
    m_taken.clear();
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // With no window area, frame.worldTexts and the remembered spots stay as they are.
    if (w <= 0 || h <= 0) return;
    const CanvasScaler canvas(w, h);
    const float scale = canvas.Scale();
    // Separate from the canvas scale, this serves the readable size limits: a 720 x 1600 window
    // gives min(2, 2.5) = 2, so the smallest capital is 24 pixels high.
    const float unit = std::min(w / 360.0f, h / 640.0f);
    // Capital height per unit of line height; it converts between the two because CapHeight is
    // proportional to size.
    const float capPerLine = font.Loaded() ? font.CapHeight(1.0f) : 0.7f;

    // The canvas first: its texts are labels the player reads, its panels
    // (buttons, bars) places a world label must not cover. Panels as large as
    // a third of the window are backdrops, not places.
    for (const CanvasText& t : frame.screenTexts) {
        if (t.text.empty() || t.color.a <= 0 || !font.Loaded()) continue;
        m_glyphs.clear();
        const Vec2 lo = Vec2{t.rect.x, t.rect.y} * scale;
        const Vec2 hi = Vec2{t.rect.x + t.rect.width, t.rect.y + t.rect.height} * scale;
        const float size = t.fontSize * scale;
        font.Layout(t.text, size, t.align, t.verticalAlign, lo, hi, m_glyphs);
        // Text made of spaces alone yields no quads and so has no box.
        if (m_glyphs.empty()) continue;
        // Glyph quads carry the distance field's padding on every side.
        const float pad = static_cast<float>(FontAtlas::kPadding) * size / FontAtlas::kBakePixels;
        // Starts inverted so that the first glyph sets all four sides.
        Box b{1e9f, 1e9f, -1e9f, -1e9f};
        for (const GlyphQuad& g : m_glyphs) {
            b.x0 = std::min(b.x0, g.min.x + pad);
            b.y0 = std::min(b.y0, g.min.y + pad);
            b.x1 = std::max(b.x1, g.max.x - pad);
            b.y1 = std::max(b.y1, g.max.y - pad);
        }
        m_taken.push_back(b);
        m_placed.push_back(Placed{t.text, {}, b.x0, h - b.y1, b.x1 - b.x0, b.y1 - b.y0, capPerLine * size, t.color,
                                  PanelBehind(frame, t.sortingOrder, b, scale), false});
    }
    for (const CanvasRect& r : frame.screenRects) {
        if (r.color.a < 0.3f || r.rect.width <= 0 || r.rect.height <= 0) continue;
        const float rw = r.rect.width * scale, rh = r.rect.height * scale;
        if (rw * rh > w * h / 3) continue;
        m_taken.push_back(Box{r.rect.x * scale, r.rect.y * scale, r.rect.x * scale + rw, r.rect.y * scale + rh});
    }

    // World labels: anchor and natural size on the screen.
    struct Item {
        Vec2 anchor;
        float natural;
    };
    // Indexed like frame.worldTexts; skipped labels keep an unset entry, which is harmless because
    // m_order lists just the usable ones.
    std::vector<Item> items(frame.worldTexts.size());
    m_order.clear();
    const Vec3 camUp = ViewProjection::Up(frame.camera);
    const float nearClip = frame.camera.nearClip > 0 ? frame.camera.nearClip : 0.01f;
    for (std::size_t i = 0; i < frame.worldTexts.size(); ++i) {
        const WorldText& t = frame.worldTexts[i];
        if ((t.text.empty() && t.icon.empty()) || t.color.a <= 0) continue;
        const Vec3 p = ViewProjection::WorldToWindow(frame.camera, t.position, w, h);
        if (p.z <= nearClip) continue;
        // Projects a second point one text size along the camera's up axis; its screen distance
        // from the anchor is the natural line height in pixels.
        const Vec3 q = ViewProjection::WorldToWindow(frame.camera, t.position + camUp * t.size, w, h);
        items[i] = Item{Vec2{p.x, p.y}, glm::length(Vec2{q.x, q.y} - Vec2{p.x, p.y})};
        m_order.push_back(i);
    }
    // A label shown on the last frame goes before one that was not, and tries
    // its last spot first, so labels keep still while the camera moves.
    auto last = [&](std::size_t i) -> int {
        // The text must match as well as the index, so a changed list or text does not inherit
        // another label's spot.
        return i < m_last.size() && m_last[i].text == frame.worldTexts[i].text ? m_last[i].step : -1;
    };
    // Priority comes first, then labels already shown, then the larger on screen; remaining ties
    // keep frame order.
    std::stable_sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) {
        const int pa = frame.worldTexts[a].priority, pb = frame.worldTexts[b].priority;
        if (pa != pb) return pa > pb;
        const bool sa = last(a) >= 0, sb = last(b) >= 0;
        if (sa != sb) return sa;
        return items[a].natural > items[b].natural;
    });
    // Resets each step to -1, so a label that finds no spot below counts as not shown next time.
    m_next.assign(frame.worldTexts.size(), Memory{});

    // Limits are set in capital heights but sizes are line heights: with unit 1 and capPerLine
    // 0.7, 12 and 22 become about 17.1 and 31.4.
    const float minLine = kMinCapHeight * unit / capPerLine;
    const float maxLine = kMaxCapHeight * unit / capPerLine;
    const Color plateOverWhite = Over(kPlateColor, Color{1, 1, 1, 1});
    for (std::size_t i : m_order) {
        const WorldText& t = frame.worldTexts[i];
        const Item& item = items[i];
        // With a minimum line of 17.1, labels naturally below about 5.1 pixels are dropped.
        if (item.natural < minLine * kFarFraction) continue;
        const float line = std::clamp(item.natural, minLine, maxLine);
        // An anchor up to one line outside the window is still accepted, and the clamp below
        // slides its plate inside.
        if (item.anchor.x < -line || item.anchor.x > w + line || item.anchor.y < -line || item.anchor.y > h + line)
            continue;

        bool placed = false;
        Box box{};
        float used = line;
        // At its own size, then shrunk to the readable minimum.
        const int tries = line > minLine ? 2 : 1;
        for (int attempt = 0; attempt < tries && !placed; ++attempt) {
            const float size = attempt == 0 ? line : minLine;
            const float textWidth = t.icon.empty() ? font.Measure(t.text, size).x : size * 0.9f;
            const float bw = textWidth + 2 * kPlatePadX * size, bh = kPlateHeight * size;
            // Offsets from the anchor in order of preference: none, up, down, right, left, then
            // further up and down. They scale with the plate, so they are rebuilt for each size.
            const Vec2 steps[] = {{0, 0},         {0, 0.75f * bh}, {0, -0.75f * bh}, {0.6f * bw, 0},
                                  {-0.6f * bw, 0}, {0, 1.5f * bh},  {0, -1.5f * bh}};
            constexpr int kSteps = static_cast<int>(std::size(steps));
            const int first = last(i) >= 0 ? last(i) % kSteps : 0;
            for (int k = 0; k < kSteps; ++k) {
                // Tries the remembered step first and then the others in order, without repeats:
                // first = 3 gives 3, 0, 1, 2, 4, 5, 6.
                const int s = k == 0 ? first : (k <= first ? k - 1 : k);
                Vec2 c = item.anchor + steps[s];
                // The inner max keeps the upper bound from falling below the lower, which
                // std::clamp does not allow. A plate wider than the window then fails the bounds
                // check below.
                c.x = std::clamp(c.x, kGap + bw / 2, std::max(kGap + bw / 2, w - kGap - bw / 2));
                c.y = std::clamp(c.y, kGap + bh / 2, std::max(kGap + bh / 2, h - kGap - bh / 2));
                const Box b{c.x - bw / 2, c.y - bh / 2, c.x + bw / 2, c.y + bh / 2};
                if (b.x0 < 0 || b.x1 > w || b.y0 < 0 || b.y1 > h || !Free(b)) continue;
                box = b;
                used = size;
                placed = true;
                // Stores the step rather than the position, so the spot follows the anchor as it
                // moves.
                m_next[i] = Memory{t.text, s};
                break;
            }
        }
        if (!placed) continue;

        Color color{t.color.r, t.color.g, t.color.b, 1};
        // Tested against the plate over white, its lightest appearance: white text scores about 9,
        // while black scores about 2.3 and is replaced by white.
        if (Contrast(color, plateOverWhite) < kContrastGoal) color = Color{1, 1, 1, 1};
        const ScreenRectArea area{box.x0 / scale, box.y0 / scale, (box.x1 - box.x0) / scale,
                                  (box.y1 - box.y0) / scale};
        // The plate must be pushed before its icon, since rects of equal order are drawn in list
        // order.
        frame.screenRects.push_back(CanvasRect{area, kPlateColor, 0.3f * area.height, 0, kLabelOrder});
        if (!t.icon.empty()) {
            const float side = used * 0.78f / scale;
            const ScreenRectArea icon{area.x + (area.width - side) / 2, area.y + (area.height - side) / 2, side, side};
            frame.screenRects.push_back(
                CanvasRect{icon, Color{1, 1, 1, 1}, 0.0f, sprites ? sprites(t.icon) : 0, kLabelOrder});
        } else {
            CanvasText& text = frame.screenTexts.emplace_back();
            text.text = t.text;
            text.rect = area;
            text.fontSize = used / scale;
            text.color = color;
            text.align = TextAlign::Center;
            text.verticalAlign = TextVerticalAlign::Middle;
            text.outline = 0.0f;
            text.sortingOrder = kLabelOrder;
        }
        m_taken.push_back(box);
        m_placed.push_back(Placed{t.text, t.icon, box.x0, h - box.y1, box.x1 - box.x0, box.y1 - box.y0,
                                  t.icon.empty() ? capPerLine * used : used * 0.78f, color, plateOverWhite, true});
    }
    // The labels now live in the canvas lists; leaving them here would let the world overlay draw
    // them a second time.
    frame.worldTexts.clear();
    // m_next receives the old memory, which the next layout overwrites before use.
    m_last.swap(m_next);
}

} // namespace dr
