/*
 * Checks a read-back RGBA buffer, turns its rows upside down in a second buffer and passes that to
 * stb_image_write; both failures are logged and returned as false.
 */
#include "platform/render/gl/Screenshot.h"

#include "platform/core/Log.h"

#include <stb_image_write.h>

#include <algorithm>

namespace dr {

bool Screenshot::WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height) {
    // The product is taken in size_t so that large sizes do not overflow int. A larger buffer
    // passes, and its tail is ignored.
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        Log::EngineError("screenshot: pixel buffer does not match " + std::to_string(width) + "x" +
                         std::to_string(height));
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> flipped(stride * static_cast<std::size_t>(height));
    // With height 3, output rows 0, 1, 2 take source rows 2, 1, 0.
    for (int row = 0; row < height; ++row)
        std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(height - 1 - row)),
                    stride, flipped.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(row)));
    if (!stbi_write_png(path.c_str(), width, height, 4, flipped.data(), static_cast<int>(stride))) {
        Log::EngineError("screenshot: cannot write '" + path + "'");
        return false;
    }
    return true;
}

} // namespace dr
