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

constexpr std::streamoff kBufferBytes = AudioDevice::kBufferFrames * 2 * sizeof(float);

class DiskAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        file = dir.File("out.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1); // a buffer per millisecond: faster than real time
        mixer.SetMasterGain(1);
        std::string error;
        const bool opened = device.Open(mixer, error);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        if (!opened) GTEST_SKIP() << "SDL has no disk audio driver here: " << error;
    }
    void TearDown() override { device.Close(); }

    std::streamoff Size() const {
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        return in ? static_cast<std::streamoff>(in.tellg()) : 0;
    }
    /// Waits (up to 2 s) until the file holds `bytes` more than `from`; the size then.
    std::streamoff GrowBy(std::streamoff from, std::streamoff bytes) const {
        for (int i = 0; i < 200 && Size() < from + bytes; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Size();
    }
    std::vector<float> Samples(std::streamoff from, std::streamoff to) const {
        std::ifstream in(file, std::ios::binary);
        in.seekg(from);
        std::vector<float> out(static_cast<std::size_t>((to - from) / static_cast<std::streamoff>(sizeof(float))));
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)));
        return out;
    }

    test::TempDir dir;
    std::string file;
    // The clip and the mixer outlive the device that reads them.
    std::vector<float> clip;
    Mixer mixer;
    AudioDevice device;
};

TEST_F(DiskAudio, PlaysTheMixerInStereoFloatAndClosesCleanly) {
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.DriverName(), "disk");
    clip.assign(48000, 0.25f);
    mixer.Post({AudioCommand::Type::Start, 0, clip.data(), static_cast<int>(clip.size()), 1, 1});
    const std::streamoff size = GrowBy(0, kBufferBytes * 8);
    device.Close();
    EXPECT_FALSE(device.IsOpen());
    const std::vector<float> samples = Samples(0, size);
    EXPECT_GT(std::count(samples.begin(), samples.end(), 0.25f), AudioDevice::kBufferFrames)
        << "the clip's level reached the device";
    device.Close(); // closing twice is harmless
}

TEST_F(DiskAudio, PausedOutputIsSilentAndResumesWhereItStopped) {
    clip.assign(48000 * 20, 0.25f);
    mixer.Post({AudioCommand::Type::Start, 0, clip.data(), static_cast<int>(clip.size()), 1, 1});
    GrowBy(0, kBufferBytes * 4);
    device.SetPaused(true); // focus lost
    EXPECT_TRUE(device.IsPaused());
    // Well after the pause, everything written is silence.
    const std::streamoff paused = GrowBy(Size(), kBufferBytes * 40);
    const std::streamoff later = GrowBy(paused, kBufferBytes * 20);
    ASSERT_GT(later, paused);
    const std::vector<float> silent = Samples(paused, later);
    EXPECT_EQ(std::count(silent.begin(), silent.end(), 0.0f), static_cast<long>(silent.size()));
    device.SetPaused(false); // focus back
    const std::streamoff resumed = GrowBy(later, kBufferBytes * 40);
    const std::vector<float> after = Samples(later, resumed);
    EXPECT_GT(std::count(after.begin(), after.end(), 0.25f), AudioDevice::kBufferFrames) << "the voice plays on";
}

} // namespace
} // namespace dr
