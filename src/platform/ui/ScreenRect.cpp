/*
 * Resolves a screen element's anchors, pivot and size into a rectangle in reference pixels.
 * WorldRect asks ParentRect for the enclosing rectangle, which calls WorldRect on the nearest
 * ancestor that has a ScreenRect, so the calls climb the hierarchy until the canvas ends them.
 * Nothing is cached: each call works from the current fields and the current Screen size.
 */
#include "platform/ui/ScreenRect.h"

#include "platform/core/CanvasScaler.h"
#include "platform/core/Screen.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace dr {

DR_COMPONENT(ScreenRect) {
    t.Field("anchorMin", &ScreenRect::anchorMin);
    t.Field("anchorMax", &ScreenRect::anchorMax);
    t.Field("anchoredPosition", &ScreenRect::anchoredPosition);
    t.Field("sizeDelta", &ScreenRect::sizeDelta);
    t.Field("pivot", &ScreenRect::pivot);
}

// Out of line so that code using the type links this file and its registration.
ScreenRect::~ScreenRect() = default;

Rect ScreenRect::CanvasRect() {
    CanvasScaler scaler(static_cast<float>(Screen::width), static_cast<float>(Screen::height));
    Vec2 size = scaler.CanvasSize();
    return Rect{0, 0, size.x, size.y};
}

Vec2 ScreenRect::ScreenToReference(Vec2 screenPixels) {
    CanvasScaler scaler(static_cast<float>(Screen::width), static_cast<float>(Screen::height));
    return scaler.ToReference(screenPixels);
}

ScreenRect* ScreenRect::ParentScreenRect() const {
    const Transform* t = GetTransform();
    for (Transform* p = t ? t->GetParent() : nullptr; p; p = p->GetParent())
        if (ScreenRect* r = p->GetComponent<ScreenRect>()) return r;
    return nullptr;
}

Rect ScreenRect::ParentRect() const {
    if (const ScreenRect* p = ParentScreenRect()) return p->WorldRect();
    return CanvasRect();
}

Rect ScreenRect::WorldRect() const {
    const Rect parent = ParentRect();
    const Vec2 pmin = parent.Min(), psize = parent.Size();
    const Vec2 a0 = pmin + anchorMin * psize;
    const Vec2 a1 = pmin + anchorMax * psize;
    const Vec2 size = (a1 - a0) + sizeDelta;
    // The pivot is a fraction of the anchored span here and of the element's own size below. With
    // a parent 1000 wide, both anchors and the pivot at 0.5 and sizeDelta 100, the pivot lands at
    // 500 and min at 450.
    const Vec2 pivotPos = a0 + (a1 - a0) * pivot + anchoredPosition;
    const Vec2 min = pivotPos - pivot * size;
    return Rect{min.x, min.y, size.x, size.y};
}

} // namespace dr
