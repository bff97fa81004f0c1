/*
 * Turns queued commands and playing voices into output samples on the audio thread. Mix drains the
 * commands through Apply, then cuts the request into pieces that fit m_work; MixBlock sums the
 * voices there in mono, limits the sum and copies it to each channel. Voice positions and the
 * limiter gain carry over from block to block, which keeps the sound continuous.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace dr {

namespace {
// Frames over which a sudden gain cut is ramped in, and the share of the
// remaining gap to 1 the limiter recovers per block.
constexpr int kAttackFrames = 32;
constexpr float kRelease = 0.04f;
} // namespace

// At least one voice is made, so Start has a slot to take.
Mixer::Mixer(int maxVoices, int blockFrames)
    : m_voices(static_cast<std::size_t>(std::max(1, maxVoices))),
      m_work(static_cast<std::size_t>(std::max(kAttackFrames, blockFrames))) {}

void Mixer::SetRate(float rate) {
    // The lower bound keeps the step in AddVoice above zero, and a NaN, which clamp would let
    // through, becomes 1.
    m_rate.store(std::isfinite(rate) ? std::clamp(rate, 0.25f, 4.0f) : 1.0f, std::memory_order_relaxed);
}

int Mixer::ActiveVoices() const {
    int n = 0;
    for (const Voice& v : m_voices) n += v.active ? 1 : 0;
    return n;
}

void Mixer::Apply(const AudioCommand& c) {
    switch (c.type) {
    case AudioCommand::Type::Start:
        Start(c);
        break;
    case AudioCommand::Type::Boost: {
        Voice* latest = nullptr;
        for (Voice& v : m_voices)
            if (v.active && v.sound == c.sound && (!latest || v.serial - latest->serial < 0x80000000u)) latest = &v;
        if (latest) latest->gain = std::min(latest->gain + c.gain, latest->startGain * 2);
        break;
    }
    case AudioCommand::Type::StopAll:
        for (Voice& v : m_voices) v.active = false;
        break;
    }
}

void Mixer::Start(const AudioCommand& c) {
    // Interpolation reads pairs of samples, hence the minimum of two. The negated test also turns
    // away a NaN pitch.
    if (!c.samples || c.length < 2 || !(c.pitch > 0)) return;
    Voice* slot = nullptr;
    double furthest = -1;
    for (Voice& v : m_voices) {
        if (!v.active) {
            slot = &v;
            break;
        }
        // Compares shares of the clip, not time left: 900 of 1000 (0.9) yields to 4000 of 4100
        // (0.98).
        const double progress = v.position / v.length;
        if (progress > furthest) {
            furthest = progress;
            slot = &v;
        }
    }
    slot->samples = c.samples;
    slot->length = c.length;
    slot->position = 0;
    slot->pitch = c.pitch;
    slot->gain = slot->startGain = c.gain;
    slot->sound = c.sound;
    slot->serial = ++m_serial;
    slot->active = true;
}

void Mixer::AddVoice(Voice& v, float* acc, int frames, float rate) {
    const double step = static_cast<double>(v.pitch) * rate;
    const double last = static_cast<double>(v.length - 1);
    // Frames that can be read before the position passes the last sample.
    const double left = (last - v.position) / step;
    // Keeps s[k + 1] inside the clip. With 5 samples and a step of 1.5, left is 2.67 and n is 3:
    // positions 0, 1.5 and 3 are read, and 4.5 ends the voice.
    const int n = left <= 0 ? 0 : std::min(frames, static_cast<int>(std::ceil(left)));
    const float* s = v.samples;
    const float g = v.gain;
    double pos = v.position;
    for (int i = 0; i < n; ++i) {
        const int k = static_cast<int>(pos);
        const float f = static_cast<float>(pos - k);
        const float a = s[k];
        acc[i] += (a + (s[k + 1] - a) * f) * g;
        pos += step;
    }
    v.position = pos;
    if (n < frames || pos >= last) v.active = false;
}

void Mixer::Mix(float* out, int frames, int channels) {
    if (!out || frames <= 0 || channels <= 0) return;
    AudioCommand c;
    // Takes at most one ring's worth, so a busy producer cannot hold up the callback.
    for (std::size_t i = 0; i < AudioCommandQueue::kCapacity && m_commands.Pop(c); ++i) Apply(c);
    const int block = static_cast<int>(m_work.size());
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        MixBlock(out + static_cast<std::size_t>(done) * static_cast<std::size_t>(channels), n, channels);
    }
}

void Mixer::MixBlock(float* out, int frames, int channels) {
    float* acc = m_work.data();
    std::fill(acc, acc + frames, 0.0f);
    const float rate = m_rate.load(std::memory_order_relaxed);
    for (Voice& v : m_voices)
        if (v.active) AddVoice(v, acc, frames, rate);

    const float master = m_master.load(std::memory_order_relaxed);
    float peak = 0;
    for (int i = 0; i < frames; ++i) peak = std::max(peak, std::abs(acc[i]));
    peak *= master;
    const float wanted = peak > kCeiling ? kCeiling / peak : 1.0f;
    const float from = m_limiter;
    // A cut takes its full value in this block, while recovery closes 4% of the gap to 1: from 0.5
    // the next gains are 0.52 and about 0.539, never above what this block's peak allows.
    const float to = wanted < from ? wanted : std::min(wanted, from + (1.0f - from) * kRelease);
    // A cut ramps in over a few frames; a recovery over the whole block.
    const int ramp = to < from ? std::min(frames, kAttackFrames) : frames;
    for (int i = 0; i < frames; ++i) {
        const float t = i < ramp ? static_cast<float>(i + 1) / static_cast<float>(ramp) : 1.0f;
        // The clamp catches peaks that arrive before the ramp has brought the gain down.
        const float y = std::clamp(acc[i] * master * (from + (to - from) * t), -1.0f, 1.0f);
        float* frame = out + static_cast<std::size_t>(i) * static_cast<std::size_t>(channels);
        for (int ch = 0; ch < channels; ++ch) frame[ch] = y;
    }
    m_limiter = to;
}

} // namespace dr
