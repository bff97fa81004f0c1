/*
 * Turns sound requests into mixer commands and drives the offline render. Registering puts a clip,
 * or a function that makes one, into a bank whose index is the sound's id. Play passes a request
 * through the rate limit, then the count, then the choice of voicing, and posts at most one
 * command, which the mixer acts on when it next mixes. Rate limit, voice gap and count live in the
 * sound's bank entry. A render must go through BeginRender, Render and EndRender in that order.
 */
#include "platform/audio/Audio.h"

#include "platform/core/Time.h"

#include <cmath>

namespace dr {

namespace {
// The gain a merged start adds to the playing voice, as a share of the sound's
// gain: within the rate limit, and within a sound's voice gap.
constexpr float kMergeBoost = 0.35f;
constexpr float kGapBoost = 0.2f;
} // namespace

Audio& Audio::Get() {
    static Audio instance;
    return instance;
}

Audio::SoundId Audio::Register(const std::string& name, std::vector<float> samples, float gain) {
    return Register(name, std::move(samples), gain, Style{});
}

Audio::SoundId Audio::Register(const std::string& name, std::vector<float> samples, float gain, const Style& style) {
    if (SoundId known = Find(name); known >= 0) return known;
    Sound s;
    s.name = name;
    s.samples = std::make_unique<const std::vector<float>>(std::move(samples));
    s.gain = gain;
    s.style = style;
    m_sounds.push_back(std::move(s));
    return static_cast<SoundId>(m_sounds.size() - 1);
}

Audio::SoundId Audio::Register(const std::string& name, std::function<std::vector<float>()> make, float gain,
                               const Style& style) {
    const SoundId id = Register(name, std::vector<float>{}, gain, style);
    Sound& s = m_sounds[static_cast<std::size_t>(id)];
    // A name registered earlier without samples or a maker picks up this maker; one that already
    // has either keeps it.
    if (s.samples->empty() && !s.make) s.make = std::move(make);
    return id;
}

// The maker runs once and is then cleared, so later calls return the same vector, whose data
// pointer the mixer may already hold.
const std::vector<float>& Audio::Clip(Sound& s) {
    if (s.make) {
        s.samples = std::make_unique<const std::vector<float>>(s.make());
        s.make = nullptr;
    }
    return *s.samples;
}

Audio::SoundId Audio::Find(const std::string& name) const {
    for (std::size_t i = 0; i < m_sounds.size(); ++i)
        if (m_sounds[i].name == name) return static_cast<SoundId>(i);
    return -1;
}

// The reference points into the bank, so a later Register can invalidate it.
const std::string& Audio::Name(SoundId id) const {
    static const std::string none;
    return id >= 0 && id < SoundCount() ? m_sounds[static_cast<std::size_t>(id)].name : none;
}

bool Audio::Play(SoundId id, float pitch) { return Play(id, Cue{pitch}, Time::unscaledTime); }

bool Audio::Play(SoundId id, float pitch, double now) { return Play(id, Cue{pitch}, now); }

bool Audio::Play(SoundId id, const Cue& cue, double now) {
    if (id < 0 || id >= SoundCount()) return false;
    Sound& s = m_sounds[static_cast<std::size_t>(id)];
    // A clock that went back (a new run) forgets the last start.
    const bool wentBack = s.started && now < s.lastStart;
    // A merged start leaves lastStart alone, so the limit runs from the last real start: after one
    // at 1.00 s, a call at 1.02 only boosts and one at 1.03 starts. The 1e-9 lets a call exactly
    // one interval later through despite rounding.
    if (s.started && !wentBack && now - s.lastStart < kMinInterval - 1e-9) {
        if (Audible()) m_mixer.Post({AudioCommand::Type::Boost, id, nullptr, 0, 1.0f, s.gain * kMergeBoost});
        return false;
    }
    // A first start must skip the gap test below, because lastVoice may be left from before a
    // reset or lie ahead of a clock that went back.
    const bool first = !s.started || wentBack;
    s.started = true;
    s.lastStart = now;
    if (s.style.traced) ++s.count;
    if (Audible()) {
        if (cue.foldInto >= 0 && cue.foldInto < SoundCount()) {
            const Sound& into = m_sounds[static_cast<std::size_t>(cue.foldInto)];
            m_mixer.Post({AudioCommand::Type::Boost, cue.foldInto, nullptr, 0, 1.0f, into.gain * cue.gain});
        } else if (!first && s.style.voiceGap > 0 && now - s.lastVoice < s.style.voiceGap - 1e-9) {
            // lastVoice stays put here, so boosts don't extend the gap: with a gap of 0.1 and a
            // voice at 1.00, starts at 1.04 and 1.08 boost and one at 1.12 gets its own voice.
            m_mixer.Post({AudioCommand::Type::Boost, id, nullptr, 0, 1.0f, s.gain * kGapBoost});
        } else {
            s.lastVoice = now;
            const std::vector<float>& clip = Clip(s);
            AudioCommand c{AudioCommand::Type::Start,     id,        clip.data(),
                           static_cast<int>(clip.size()), cue.pitch, s.gain * cue.gain};
            c.bus = s.style.bus;
            c.budget = s.style.budget;
            c.loop = s.style.loop;
            c.ducks = s.style.ducks;
            m_mixer.Post(c);
        }
    }
    if (m_observer && s.style.traced) m_observer(s.name, cue.pitch);
    return true;
}

void Audio::Stop(SoundId id) {
    if (Audible() && id >= 0 && id < SoundCount()) m_mixer.Post({AudioCommand::Type::Stop, id});
}

void Audio::StopAll() {
    if (Audible()) m_mixer.Post({AudioCommand::Type::StopAll});
}

bool Audio::OpenDevice(std::string& error) {
    if (m_render.IsOpen()) {
        error = "the sound is being rendered to a file";
        return false;
    }
    return m_device.Open(m_mixer, error);
}

bool Audio::BeginRender(const std::string& path, std::string& error) {
    if (m_device.IsOpen()) {
        error = "an audio device is open";
        return false;
    }
    // The file is opened first, so a failure leaves the mixer as it was.
    if (!m_render.Open(path, kSampleRate, 2, error)) return false;
    m_mixer.Reset();
    m_renderOwed = 0;
    m_renderBuffer.assign(static_cast<std::size_t>(AudioDevice::kBufferFrames) * 2, 0.0f);
    return true;
}

void Audio::Render(double seconds) {
    // Written as a negation so that NaN is turned away too.
    if (!m_render.IsOpen() || !(seconds > 0)) return;
    m_renderOwed += seconds * kSampleRate;
    // Whole frames are taken and the rest stays owed: at 48 kHz, steps of 1/144 s (333.33 frames)
    // give 333, 333, then 334. The 1e-9 keeps a sum just short of a whole number from losing a
    // frame to the next call.
    auto frames = static_cast<long>(std::floor(m_renderOwed + 1e-9));
    m_renderOwed -= static_cast<double>(frames);
    while (frames > 0) {
        const int n = static_cast<int>(std::min<long>(frames, AudioDevice::kBufferFrames));
        m_mixer.Mix(m_renderBuffer.data(), n, 2);
        m_render.Write(m_renderBuffer.data(), n);
        frames -= n;
    }
}

bool Audio::EndRender(std::string& error) { return m_render.Close(error); }

nlohmann::json Audio::RenderJson() const {
    const Mixer::Stats& st = m_mixer.GetStats();
    return {{"frames", m_render.FramesWritten()},
            {"buffers", st.mixes},
            {"limitedOver1dB", st.limitedOver1dB},
            {"lowestLimiterGain", std::round(static_cast<double>(st.lowestGain) * 1000) / 1000}};
}

int Audio::Count(const std::string& name) const {
    const SoundId id = Find(name);
    return id >= 0 ? m_sounds[static_cast<std::size_t>(id)].count : 0;
}

nlohmann::json Audio::CountsJson() const {
    // Starts as an object so that an empty bank yields {} rather than null.
    nlohmann::json out = nlohmann::json::object();
    for (const Sound& s : m_sounds)
        if (s.style.traced) out[s.name] = s.count;
    return out;
}

void Audio::ResetCounts() {
    for (Sound& s : m_sounds) {
        s.count = 0;
        // Clearing this flag is enough, since Play ignores both stored times while it is false.
        s.started = false;
    }
}

} // namespace dr
