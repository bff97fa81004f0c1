#include "platform/render/gl/Screenshot.h"

#include "platform/core/Log.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace dr {

bool Screenshot::WritePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height) {
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        Log::EngineError("screenshot: pixel buffer does not match " + std::to_string(width) + "x" +
                         std::to_string(height));
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> flipped(stride * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row)
        std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(height - 1 - row)),
                    stride, flipped.begin() + static_cast<std::ptrdiff_t>(stride * static_cast<std::size_t>(row)));
    // The picture is encoded in memory and written beside its place under a
    // passing name, then renamed over it: a full disk or any failed write leaves
    // no cut picture behind, and the caller hears of it.
    std::vector<std::uint8_t> png;
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(append, &png, width, height, 4, flipped.data(), static_cast<int>(stride)))
        return false;
    // Something other than a file (a device, a pipe) is written in place;
    // a file goes through a passing name and a rename.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    const bool inPlace = std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    const std::string part = inPlace ? path : path + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (inPlace) return ok;
    ok = ok && std::rename(part.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(part.c_str());
    return ok;
}

} // namespace dr
