/*
 * Derives the scale and canvas size once, from the window size.
 */
#include "platform/core/CanvasScaler.h"

#include <algorithm>

namespace dr {

CanvasScaler::CanvasScaler(float windowWidth, float windowHeight) {
    // Keeps the scale above zero, since the code below and ToReference divide by it.
    windowWidth = std::max(windowWidth, 1.0f);
    windowHeight = std::max(windowHeight, 1.0f);
    m_scale = std::min(windowWidth / kReferenceWidth, windowHeight / kReferenceHeight);
    m_canvas = Vec2{windowWidth, windowHeight} / m_scale;
}

} // namespace dr
