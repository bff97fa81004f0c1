/*
 * Writes a tiny hand-made RGBA frame to a PNG, loads it back with stb_image to see which row ends
 * up on top, then checks that unusable input makes the writer return false.
 */
#include "platform/render/gl/Screenshot.h"

#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace dr {
namespace {

// GL reads rows bottom first; the PNG must show the bottom row at the bottom.
TEST(ScreenshotTest, PngIsWrittenTopRowFirst) {
    const int w = 3, h = 2;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = static_cast<std::uint8_t>(y == 0 ? 200 : 10); // GL row 0 = bottom
            p[1] = static_cast<std::uint8_t>(x * 50);
            p[2] = 0;
            p[3] = 255;
        }
    const std::string path = (std::filesystem::temp_directory_path() / "dr-screenshot-test.png").string();
    ASSERT_TRUE(Screenshot::WritePng(path, rgba, w, h));
    int rw = 0, rh = 0, n = 0;
    unsigned char* back = stbi_load(path.c_str(), &rw, &rh, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(back[0], 10) << "top row of the PNG is the last GL row";
    // Offset 12 is one row of 3 pixels at 4 bytes each, so this reads the first pixel of the
    // second row, which was GL row 0.
    EXPECT_EQ(back[(w * 4) * 1], 200);
    // Byte 5 is the green value of pixel 1, so the columns are not mirrored.
    EXPECT_EQ(back[4 + 1], 50);
    stbi_image_free(back);
    std::filesystem::remove(path);
}

TEST(ScreenshotTest, RejectsShortBuffersAndBadPaths) {
    EXPECT_FALSE(Screenshot::WritePng("/tmp/dr-never.png", std::vector<std::uint8_t>(10), 4, 4));
    // 64 bytes is exactly 4 * 4 * 4, which leaves the path as the only reason to fail.
    EXPECT_FALSE(Screenshot::WritePng("/nonexistent-dir/x.png", std::vector<std::uint8_t>(64, 0), 4, 4));
}

} // namespace
} // namespace dr
