// The mixer's cost for one 10 ms device buffer (480 stereo frames at 48 kHz)
// with every voice busy, the worst case of a volley through a gate. The goal
// is at most 0.1 ms per buffer: `ratio_to_goal` below 1 meets it.
#include "platform/audio/AudioDevice.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/SoundSynth.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace dr;

void BM_MixBuffer(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const int rate = AudioDevice::kSampleRate;
    // Real clips, strung together so no voice ends while it is measured.
    std::vector<float> clip;
    for (int k = 0; k < 8; ++k)
        for (auto make : {SoundSynth::Whoosh, SoundSynth::Clink, SoundSynth::JingleUp, SoundSynth::Drop}) {
            const std::vector<float> part = make(rate);
            clip.insert(clip.end(), part.begin(), part.end());
        }
    Mixer mixer(voices, AudioDevice::kBufferFrames);
    auto fill = [&] {
        for (int v = mixer.ActiveVoices(); v < voices; ++v)
            mixer.Post({AudioCommand::Type::Start, v, clip.data(), static_cast<int>(clip.size()),
                        0.8f + 0.013f * static_cast<float>(v), 0.3f});
    };
    mixer.SetRate(0.85f); // a pitch that is not whole steps: every frame interpolates
    std::vector<float> out(AudioDevice::kBufferFrames * 2);
    fill();
    mixer.Mix(out.data(), AudioDevice::kBufferFrames, 2);
    for (auto _ : state) {
        if (mixer.ActiveVoices() < voices) {
            state.PauseTiming();
            fill();
            state.ResumeTiming();
        }
        mixer.Mix(out.data(), AudioDevice::kBufferFrames, 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double buffers = static_cast<double>(state.iterations());
    state.counters["us_per_buffer"] =
        benchmark::Counter(buffers * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_voice_frame"] =
        benchmark::Counter(buffers * voices * AudioDevice::kBufferFrames * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // 0.1 ms goal: seconds per buffer / 1e-4.
    state.counters["ratio_to_goal"] =
        benchmark::Counter(buffers * 1e-4, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["active_voices"] = mixer.ActiveVoices();
}
BENCHMARK(BM_MixBuffer)->Arg(32)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_SynthesizeAll(benchmark::State& state) {
    const int rate = AudioDevice::kSampleRate;
    for (auto _ : state) {
        for (auto make :
             {SoundSynth::Whoosh, SoundSynth::Blip, SoundSynth::Thud, SoundSynth::Crack, SoundSynth::Clink,
              SoundSynth::Drop, SoundSynth::Shatter, SoundSynth::JingleUp, SoundSynth::JingleDown, SoundSynth::Tick})
            benchmark::DoNotOptimize(make(rate));
    }
}
BENCHMARK(BM_SynthesizeAll)->Unit(benchmark::kMillisecond);

} // namespace
