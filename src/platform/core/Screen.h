#pragma once
// Size of the drawable in pixels. The runner (or the window) sets it; tests may
// set it too. Screen positions are pixels from the bottom-left corner, y up.
namespace dr {

struct Screen {
    static inline int width = 540;
    static inline int height = 960;
    static float Aspect() { return height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f; }
};

} // namespace dr
