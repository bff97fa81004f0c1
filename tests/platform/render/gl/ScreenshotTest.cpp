#include "platform/render/gl/Screenshot.h"

#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/resource.h>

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
    EXPECT_FALSE(Screenshot::WritePng("/nonexistent-dir/x.png", std::vector<std::uint8_t>(64, 0), 4, 4));
    EXPECT_FALSE(Screenshot::WritePng("/dev/full", std::vector<std::uint8_t>(64, 0), 4, 4));
}

// A disk that fills up while the picture is written (here a file size limit
// far below the picture's): the write fails and leaves no cut picture, and a
// picture stored there before stays as it was.
TEST(ScreenshotTest, APictureThatDoesNotFitLeavesNothingCutBehind) {
    const int w = 256, h = 256;
    std::vector<std::uint8_t> noise(static_cast<std::size_t>(w * h * 4));
    std::uint32_t x = 12345;
    for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24); // does not compress
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "dr-screenshot-full";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "shot.png").string();
    const std::string kept = (dir / "kept.png").string();
    ASSERT_TRUE(Screenshot::WritePng(kept, std::vector<std::uint8_t>(64, 7), 4, 4));
    const auto keptSize = std::filesystem::file_size(kept);

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote = Screenshot::WritePng(path, noise, w, h);
    const bool overwrote = Screenshot::WritePng(kept, noise, w, h);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(wrote);
    EXPECT_FALSE(overwrote);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    EXPECT_EQ(std::filesystem::file_size(kept), keptSize);
    EXPECT_FALSE(std::filesystem::exists(kept + ".part"));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace dr
