#pragma once
// Places the frame's world labels on the screen so that they can be read: each
// label is projected to the window, given a size between a readable minimum
// and a ceiling, and put on a dark plate; labels are placed in order of
// priority (then the nearer first), each at its anchor or, when that spot is
// taken, at the nearest free spot a small step away, slid inside the window;
// a label with no free spot, or one so far away that it would have to grow to
// more than about three times its size to be read, is not drawn. Screen texts and panels
// of the canvas (the HUD, buttons) are placed first and never move.
//
// A label shown on the last frame is placed before one that was not and tries
// its last spot first, so that labels hold still while the camera moves.
//
// Place() turns the frame's world texts into canvas rects and texts, drawn
// under the rest of the canvas, and empties frame.worldTexts; Placed() lists
// every label the player sees: the canvas texts and the placed world labels.
// Pure CPU work; no GL.
#include "platform/core/Math.h"
#include "platform/render/gl/FontAtlas.h"
#include "platform/render/gl/RenderFrame.h"

#include <functional>
#include <string>
#include <vector>

namespace dr {

class LabelLayout {
  public:
    /// A label as drawn, in window pixels with the origin at the top-left
    /// corner (x right, y down): the plate of a world label, the text block of
    /// a canvas text.
    struct Placed {
        std::string text;
        /// Sprite drawn in place of the text (world labels only), or empty.
        std::string icon;
        float x = 0, y = 0, width = 0, height = 0;
        /// Height of a capital letter, window pixels (the icon's height for icons).
        float capHeight = 0;
        /// Text colour, and the colour behind the text: the plate of a world
        /// label, the topmost canvas panel holding a canvas text, each laid
        /// over white where it is see-through (the worst case for light text);
        /// alpha 0 when nothing of the canvas lies behind the text.
        Color color{1, 1, 1, 1};
        Color background{0, 0, 0, 0};
        bool world = false;
    };

    /// Sizes at a 360 x 640 window; larger windows scale them by the smaller of
    /// width / 360 and height / 640.
    static constexpr float kMinCapHeight = 12.0f;
    static constexpr float kMaxCapHeight = 22.0f;
    /// Plate colour; light label text on it keeps a contrast ratio above 4.5
    /// over any background.
    static constexpr Color kPlateColor{0.06f, 0.08f, 0.16f, 0.78f};

    /// Resolves icon names to sprite ids for the canvas rects (0: none).
    using SpriteLookup = std::function<int(const std::string&)>;

    void Place(RenderFrame& frame, const FontAtlas& font, int width, int height, const SpriteLookup& sprites);
    const std::vector<Placed>& Labels() const { return m_placed; }

    /// WCAG contrast ratio of two opaque colours (1 to 21).
    static float Contrast(const Color& a, const Color& b);
    /// `top` composited over the opaque `bottom`.
    static Color Over(const Color& top, const Color& bottom);

  private:
    struct Box {
        float x0, y0, x1, y1; // window pixels, y up
    };
    bool Free(const Box& box) const;
    static Color PanelBehind(const RenderFrame& frame, int order, const Box& box, float scale);

    /// Where each world label (by its index in the frame) was placed last.
    struct Memory {
        std::string text;
        int step = -1; // -1: not shown
    };
    std::vector<Memory> m_last, m_next;
    std::vector<Placed> m_placed;
    std::vector<Box> m_taken;
    std::vector<std::size_t> m_order;
    std::vector<GlyphQuad> m_glyphs;
};

} // namespace dr
