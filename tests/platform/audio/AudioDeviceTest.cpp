// The SDL device, on SDL's disk driver (it writes what it plays to a file).
#include "platform/audio/AudioDevice.h"
#include "platform/audio/Mixer.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace dr {
namespace {

TEST(AudioDevice, PlaysTheMixerThroughSdlAndClosesCleanly) {
    test::TempDir dir;
    const std::string file = dir.File("out.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    const std::vector<float> level(48000, 0.25f);
    Mixer mixer;
    mixer.SetMasterGain(1);
    AudioDevice device;
    std::string error;
    const bool opened = device.Open(mixer, error);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    if (!opened) GTEST_SKIP() << "SDL has no disk audio driver here: " << error;
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.DriverName(), "disk");
    mixer.Post({AudioCommand::Type::Start, 0, level.data(), static_cast<int>(level.size()), 1, 1});
    std::vector<float> samples;
    for (int tries = 0; tries < 200; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        if (in && in.tellg() >= static_cast<std::streamoff>(AudioDevice::kBufferFrames * 2 * sizeof(float) * 4)) break;
    }
    device.Close();
    EXPECT_FALSE(device.IsOpen());
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    float v = 0;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
    ASSERT_GE(samples.size(), static_cast<std::size_t>(AudioDevice::kBufferFrames * 2));
    const auto played = std::count(samples.begin(), samples.end(), 0.25f);
    EXPECT_GT(played, AudioDevice::kBufferFrames) << "the clip's level reached the device in float stereo";
    device.Close(); // closing twice is harmless
}

} // namespace
} // namespace dr
