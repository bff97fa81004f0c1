// The built-in sprites: every listed name draws, and the haptics icons show
// the state the settings put them up for.
#include "platform/render/gl/SpriteLibrary.h"

#include <gtest/gtest.h>

namespace dr {
namespace {

struct Image {
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    /// Dark, opaque ink at (x, y) (first row at the top).
    bool Ink(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return rgba[i + 3] > 200 && rgba[i] < 80 && rgba[i + 1] < 80 && rgba[i + 2] < 90;
    }
};

Image Make(const std::string& name) {
    Image image;
    EXPECT_TRUE(SpriteLibrary::Make(name, image.rgba, image.width, image.height)) << name;
    return image;
}

TEST(SpriteLibrary, EveryNameDrawsAndUnknownNamesDoNot) {
    for (const std::string& name : SpriteLibrary::Names()) {
        const Image image = Make(name);
        EXPECT_GT(image.width, 0) << name;
        EXPECT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width * image.height * 4)) << name;
    }
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    EXPECT_FALSE(SpriteLibrary::Make("no such sprite", rgba, w, h));
}

// The settings show "haptic_off" while haptics are on: that one carries the
// vibration marks beside the phone; "haptic_on" (shown while off) has none.
TEST(SpriteLibrary, TheIconShownWhileHapticsAreOnIsTheVibratingPhone) {
    const Image shownWhileOn = Make("haptic_off");
    const Image shownWhileOff = Make("haptic_on");
    const int h = shownWhileOn.height;
    const int markX = static_cast<int>(static_cast<float>(h) * (0.62f + 0.24f)), markY = h / 2;
    EXPECT_TRUE(shownWhileOn.Ink(markX, markY));
    EXPECT_FALSE(shownWhileOff.Ink(markX, markY));
}

} // namespace
} // namespace dr
