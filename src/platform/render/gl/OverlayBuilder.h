#pragma once
// Builds the vertex data of everything that is not a lit mesh (CPU only): the
// world overlay (line ribbons, particles, world text; one draw, depth-tested) and
// the screen canvas (rects and texts in window pixels, ordered by sorting order).
// One vertex format and one shader serve both; the vertex's mode picks the look.
#include "platform/core/CanvasScaler.h"
#include "platform/core/Math.h"
#include "platform/render/gl/FontAtlas.h"
#include "platform/render/gl/RenderFrame.h"

#include <cstdint>
#include <vector>

namespace dr {

enum class OverlayMode : int { Flat = 0, Text = 1, RoundParticle = 2, Rect = 3, SpriteRect = 4 };

struct OverlayVertex {
    float position[3];
    float uv[2];
    float color[4];
    /// Text: outline colour. Rects: pixel offset from the rect centre in xy.
    float color2[4];
    /// x: OverlayMode. Text: y = outline edge (distance units). Rects: y, z = half
    /// size in pixels, w = corner radius in pixels.
    float extra[4];
};

/// A stretch of indices drawn with one texture: kFontTexture, kNoTexture, or a
/// sprite id.
struct OverlayRun {
    static constexpr int kNoTexture = -1;
    static constexpr int kFontTexture = 0;
    int texture = kNoTexture;
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
};

struct OverlayBatch {
    std::vector<OverlayVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<OverlayRun> runs;
    void Clear() {
        vertices.clear();
        indices.clear();
        runs.clear();
    }
};

class OverlayBuilder {
  public:
    /// Lines, then particles, then world texts, in world coordinates.
    void BuildWorld(const RenderFrame& frame, const FontAtlas& font, OverlayBatch& out);
    /// Rects and texts in window pixels (origin bottom-left). Lower sorting orders
    /// first; at equal orders rects come before texts, each in list order.
    void BuildScreen(const RenderFrame& frame, const FontAtlas& font, const CanvasScaler& canvas, OverlayBatch& out);

  private:
    struct Item {
        int order;
        int kind; // 0 rect, 1 text
        std::uint32_t index;
    };
    std::vector<Item> m_items;
    std::vector<GlyphQuad> m_glyphs;
};

} // namespace dr
