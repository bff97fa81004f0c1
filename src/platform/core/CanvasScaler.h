#pragma once
// Maps the screen canvas's reference pixels to window pixels.
//
// The reference canvas is 1080 x 1920 (portrait), origin bottom-left, y up. The
// scale is the largest that keeps the whole reference box inside the window
// (min of width / 1080 and height / 1920), and the canvas extends from the window's
// bottom-left corner: on a window wider than 9:16 the canvas is wider than 1080
// reference pixels, on a taller one it is taller than 1920. Whoever places anchored
// elements resolves anchors against CanvasSize(), so right- and top-anchored
// elements stay at the window's edges.
#include "platform/core/Math.h"

namespace dr {

class CanvasScaler {
  public:
    static constexpr float kReferenceWidth = 1080.0f;
    static constexpr float kReferenceHeight = 1920.0f;

    CanvasScaler() = default;
    CanvasScaler(float windowWidth, float windowHeight);

    /// Window pixels per reference pixel.
    float Scale() const { return m_scale; }
    /// Size of the whole window in reference pixels.
    Vec2 CanvasSize() const { return m_canvas; }
    Vec2 ToWindow(const Vec2& reference) const { return reference * m_scale; }
    Vec2 ToReference(const Vec2& window) const { return window / m_scale; }

  private:
    float m_scale = 0.5f;
    Vec2 m_canvas{kReferenceWidth, kReferenceHeight};
};

} // namespace dr
