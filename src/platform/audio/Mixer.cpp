#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace dr {

namespace {
// Frames over which a sudden gain cut is ramped in.
constexpr int kAttackFrames = 32;
// Time constants (seconds) of the way back: the limiter, the bed, the music.
constexpr float kLimiterRelease = 0.15f;
constexpr float kDuckRelease = 0.25f;
// How strongly the effects' block peak presses the music down.
constexpr float kMusicDuckDepth = 4.0f;
constexpr float kOneDecibelDown = 0.891f;
// Seconds over which a stopped sound fades out.
constexpr float kStopFade = 0.03f;

float Peak(const float* x, int frames) {
    float peak = 0;
    for (int i = 0; i < frames; ++i) peak = std::max(peak, std::abs(x[i]));
    return peak;
}

/// A gain that moves from `from` to `to`: a cut at once, a recovery by `share` of the gap.
float Follow(float from, float to, float share) { return to < from ? to : from + (to - from) * share; }
} // namespace

Mixer::Mixer(int maxVoices, int blockFrames, int sampleRate)
    : m_voices(static_cast<std::size_t>(std::max(1, maxVoices))),
      m_effects(static_cast<std::size_t>(std::max(kAttackFrames, blockFrames))), m_bed(m_effects.size()),
      m_music(m_effects.size()), m_sampleRate(std::max(1, sampleRate)) {}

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

void Mixer::Reset() {
    AudioCommand c;
    while (m_commands.Pop(c)) {
    }
    for (Voice& v : m_voices) v = Voice{};
    m_limiter = m_bedGain = m_musicGain = m_mixLowest = 1;
    m_serial = 0;
    m_stats = Stats{};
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
    case AudioCommand::Type::Stop:
        // Faded out over kStopFade rather than cut, so a stopped loop does not click.
        for (Voice& v : m_voices)
            if (v.active && v.sound == c.sound && v.fade == 0)
                v.fade = std::max(1e-6f, v.gain / (kStopFade * static_cast<float>(m_sampleRate)));
        break;
    }
}

void Mixer::Start(const AudioCommand& c) {
    if (!c.samples || c.length < 2 || !(c.pitch > 0)) return;
    Voice* slot = nullptr;
    if (c.budget > 0) {
        // The sound's own budget: past it, its oldest voice starts again.
        int playing = 0;
        for (Voice& v : m_voices) {
            if (!v.active || v.sound != c.sound) continue;
            ++playing;
            if (!slot || slot->serial - v.serial < 0x80000000u) slot = &v;
        }
        if (playing < c.budget) slot = nullptr;
    }
    if (!slot) {
        double furthest = -1;
        for (Voice& v : m_voices) {
            if (!v.active) {
                slot = &v;
                break;
            }
            if (v.loop) continue; // music keeps its voice
            const double progress = v.position / v.length;
            if (progress > furthest) {
                furthest = progress;
                slot = &v;
            }
        }
    }
    if (!slot) return;
    slot->samples = c.samples;
    slot->length = c.length;
    slot->position = 0;
    slot->pitch = c.pitch;
    slot->gain = slot->startGain = c.gain;
    slot->sound = c.sound;
    slot->serial = ++m_serial;
    slot->bus = c.bus;
    slot->loop = c.loop;
    slot->ducks = c.ducks;
    slot->fade = 0;
    slot->active = true;
}

void Mixer::AddVoice(Voice& v, float* acc, int frames, float rate) {
    const double step = static_cast<double>(v.pitch) * rate;
    const double last = static_cast<double>(v.length - 1);
    const float* s = v.samples;
    // A fading voice loses `fade` of gain a frame and ends when it reaches 0.
    const float g0 = v.gain;
    const float g1 = v.fade > 0 ? std::max(0.0f, g0 - v.fade * static_cast<float>(frames)) : g0;
    const float dg = (g1 - g0) / static_cast<float>(frames);
    float g = g0;
    double pos = v.position;
    int done = 0;
    while (done < frames) {
        // Frames that can be read before the position passes the last sample.
        const double left = (last - pos) / step;
        const int n = left <= 0 ? 0 : std::min(frames - done, static_cast<int>(std::ceil(left)));
        float* a = acc + done;
        for (int i = 0; i < n; ++i) {
            const int k = static_cast<int>(pos);
            const float f = static_cast<float>(pos - k);
            const float x = s[k];
            a[i] += (x + (s[k + 1] - x) * f) * g;
            g += dg;
            pos += step;
        }
        done += n;
        if (pos < last) break;
        if (!v.loop) {
            v.active = false;
            break;
        }
        pos -= last; // the last sample is the first again
    }
    v.position = pos;
    v.gain = g1;
    if (v.fade > 0 && g1 <= 0) v.active = false;
}

float Mixer::Recovery(int frames, float seconds) const {
    return 1.0f - std::exp(-static_cast<float>(frames) / (seconds * static_cast<float>(m_sampleRate)));
}

void Mixer::Mix(float* out, int frames, int channels) {
    if (!out || frames <= 0 || channels <= 0) return;
    AudioCommand c;
    for (std::size_t i = 0; i < AudioCommandQueue::kCapacity && m_commands.Pop(c); ++i) Apply(c);
    const int block = static_cast<int>(m_effects.size());
    m_mixLowest = 1;
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        MixBlock(out + static_cast<std::size_t>(done) * static_cast<std::size_t>(channels), n, channels);
    }
    ++m_stats.mixes;
    if (m_mixLowest < kOneDecibelDown) ++m_stats.limitedOver1dB;
    m_stats.lowestGain = std::min(m_stats.lowestGain, m_mixLowest);
}

void Mixer::MixBlock(float* out, int frames, int channels) {
    float* fx = m_effects.data();
    float* bed = m_bed.data();
    float* music = m_music.data();
    std::fill(fx, fx + frames, 0.0f);
    std::fill(bed, bed + frames, 0.0f);
    std::fill(music, music + frames, 0.0f);
    const float rate = m_rate.load(std::memory_order_relaxed);
    bool ducking = false;
    bool anyBed = false, anyMusic = false;
    for (Voice& v : m_voices) {
        if (!v.active) continue;
        ducking = ducking || v.ducks;
        switch (v.bus) {
        case AudioBus::Effect:
            AddVoice(v, fx, frames, rate);
            break;
        case AudioBus::Bed:
            anyBed = true;
            AddVoice(v, bed, frames, rate);
            break;
        case AudioBus::Music:
            anyMusic = true;
            AddVoice(v, music, frames, 1.0f); // the music keeps its tempo in slow motion
            break;
        }
    }

    // The bed steps aside for ducking effects; the music for anything louder than a whisper.
    const float duckShare = Recovery(frames, kDuckRelease);
    const float bedFrom = m_bedGain;
    const float bedTo = Follow(bedFrom, ducking ? kBedDuck : 1.0f, duckShare);
    float level = Peak(fx, frames);
    if (anyBed) level = std::max(level, Peak(bed, frames) * bedTo);
    const float musicFrom = m_musicGain;
    const float musicTo = Follow(musicFrom, std::max(kMusicFloor, 1.0f / (1.0f + kMusicDuckDepth * level)), duckShare);

    const float master = m_master.load(std::memory_order_relaxed);
    const float inv = 1.0f / static_cast<float>(frames);
    float peak = 0;
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i + 1) * inv;
        float x = fx[i];
        if (anyBed) x += bed[i] * (bedFrom + (bedTo - bedFrom) * t);
        if (anyMusic) x += music[i] * (musicFrom + (musicTo - musicFrom) * t);
        fx[i] = x * master;
        peak = std::max(peak, std::abs(fx[i]));
    }
    m_bedGain = bedTo;
    m_musicGain = musicTo;

    // Soft knee: a peak p above the knee comes out at knee + room × (1 - e^(-(p - knee) / room)).
    const float room = kCeiling - kKnee;
    const float wanted = peak > kKnee ? (kKnee + room * (1.0f - std::exp(-(peak - kKnee) / room))) / peak : 1.0f;
    const float from = m_limiter;
    const float to = Follow(from, wanted, Recovery(frames, kLimiterRelease));
    // A cut ramps in over a few frames; a recovery over the whole block.
    const int ramp = to < from ? std::min(frames, kAttackFrames) : frames;
    const float invRamp = 1.0f / static_cast<float>(ramp);
    for (int i = 0; i < frames; ++i) {
        const float t = i < ramp ? static_cast<float>(i + 1) * invRamp : 1.0f;
        const float y = std::clamp(fx[i] * (from + (to - from) * t), -kCeiling, kCeiling);
        float* frame = out + static_cast<std::size_t>(i) * static_cast<std::size_t>(channels);
        for (int ch = 0; ch < channels; ++ch) frame[ch] = y;
    }
    m_limiter = to;
    m_mixLowest = std::min(m_mixLowest, to);
}

} // namespace dr
