#pragma once
// A read-back frame for picture checks: pixels counted or located by a predicate.
#include "platform/core/Math.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace dr::test {

struct TestImage {
    using Match = std::function<bool(const std::uint8_t*)>;
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    /// x from the left, y from the bottom (GL order).
    const std::uint8_t* At(int x, int y) const { return &rgba[static_cast<std::size_t>((y * width + x) * 4)]; }
    /// Matching pixels in [x0, x1) × [y0, y1).
    int Count(int x0, int y0, int x1, int y1, const Match& match) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) n += match(At(x, y));
        return n;
    }
    int Count(const Match& match) const { return Count(0, 0, width, height, match); }
    /// Mean position of matching pixels; (-1, -1) when none match.
    Vec2 Centroid(const Match& match) const {
        Vec2 sum{0};
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (match(At(x, y))) {
                    sum += Vec2{x, y};
                    ++n;
                }
        return n ? sum / static_cast<float>(n) : Vec2{-1, -1};
    }
};

} // namespace dr::test
