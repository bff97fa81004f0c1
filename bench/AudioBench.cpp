// The mixer's cost for one 10 ms device buffer (480 stereo frames at 48 kHz)
// with every effect voice busy and the music playing, the worst case of a
// volley through a gate: one voice on the bed (the volley's swell), the rest
// effects, some of them ducking. The goal is at most 0.1 ms per buffer:
// `ratio_to_goal` below 1 meets it.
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
    const std::vector<float> music = SoundSynth::MusicThrow(rate);
    // The effect voices, and one more for the music.
    Mixer mixer(voices + 1, AudioDevice::kBufferFrames);
    AudioCommand loop{AudioCommand::Type::Start, 1000, music.data(), static_cast<int>(music.size()), 1.0f, 0.1f};
    loop.bus = AudioBus::Music;
    loop.loop = true;
    mixer.Post(loop);
    std::vector<float> out(AudioDevice::kBufferFrames * 2);
    mixer.Mix(out.data(), AudioDevice::kBufferFrames, 2); // the music is on
    auto fill = [&] {
        for (int v = mixer.ActiveVoices() - 1; v < voices; ++v) {
            AudioCommand c{AudioCommand::Type::Start,
                           v,
                           clip.data(),
                           static_cast<int>(clip.size()),
                           0.8f + 0.013f * static_cast<float>(v),
                           0.3f};
            c.bus = v == 0 ? AudioBus::Bed : AudioBus::Effect;
            c.ducks = v % 8 == 1;
            mixer.Post(c);
        }
    };
    mixer.SetRate(0.85f); // a pitch that is not whole steps: every frame interpolates
    fill();
    mixer.Mix(out.data(), AudioDevice::kBufferFrames, 2);
    for (auto _ : state) {
        if (mixer.ActiveVoices() < voices + 1) {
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
    state.counters["active_voices"] = mixer.ActiveVoices(); // the effects and the music
}
BENCHMARK(BM_MixBuffer)->Arg(32)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_SynthesizeAll(benchmark::State& state) {
    const int rate = AudioDevice::kSampleRate;
    for (auto _ : state) {
        for (auto make : {SoundSynth::Whoosh,   SoundSynth::Swell,      SoundSynth::Blip,       SoundSynth::Thud,
                          SoundSynth::Crack,    SoundSynth::Clink,      SoundSynth::Drop,       SoundSynth::Shatter,
                          SoundSynth::JingleUp, SoundSynth::JingleDown, SoundSynth::Tick,       SoundSynth::Pop,
                          SoundSynth::Shot,     SoundSynth::Bonk,       SoundSynth::Chime,      SoundSynth::Buzz,
                          SoundSynth::Ratchet,  SoundSynth::Clunk,      SoundSynth::Cascade,    SoundSynth::Tap,
                          SoundSynth::Step,     SoundSynth::MusicThrow, SoundSynth::MusicRunner})
            benchmark::DoNotOptimize(make(rate));
    }
}
BENCHMARK(BM_SynthesizeAll)->Unit(benchmark::kMillisecond);

} // namespace
