#pragma once
// Placement of a screen element on the canvas (1080 x 1920 reference pixels,
// origin bottom-left, y up; wider or taller windows widen the canvas, see
// CanvasScaler). The parent rectangle is the nearest ancestor's ScreenRect, or the
// whole canvas. Anchors are fractions of the parent rectangle; with both anchors
// equal, sizeDelta is the size; otherwise it is added to the anchored span.
// anchoredPosition moves the pivot from its anchored place.
#include "platform/core/Math.h"
#include "platform/core/Rect.h"
#include "platform/scene/Component.h"

namespace dr {

class ScreenRect : public Component {
  public:
    ~ScreenRect() override;

    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    Vec2 pivot{0.5f, 0.5f};

    /// The rectangle in reference pixels.
    Rect WorldRect() const;
    /// The parent's rectangle (the canvas at the top).
    Rect ParentRect() const;
    /// The ScreenRect of the nearest ancestor, or null.
    ScreenRect* ParentScreenRect() const;
    /// The canvas in reference pixels for the current Screen size.
    static Rect CanvasRect();
    /// Screen pixels (bottom-left origin) to reference pixels.
    static Vec2 ScreenToReference(Vec2 screenPixels);
};

} // namespace dr
