/*
 * Decides which sounds start, keeps their counts and sends the matching commands to the mixer.
 * Register fills the bank, and an id is simply an index into it; entries are never removed, so ids
 * stay valid. Play either starts a sound or, inside the rate limit, asks the mixer to boost the
 * voice already playing.
 */
#include "platform/audio/Audio.h"

#include "platform/core/Time.h"

namespace dr {

Audio& Audio::Get() {
    static Audio instance;
    return instance;
}

Audio::SoundId Audio::Register(const std::string& name, std::vector<float> samples, float gain) {
    if (SoundId known = Find(name); known >= 0) return known;
    Sound s;
    s.name = name;
    s.samples = std::make_unique<const std::vector<float>>(std::move(samples));
    s.gain = gain;
    m_sounds.push_back(std::move(s));
    return static_cast<SoundId>(m_sounds.size() - 1);
}

Audio::SoundId Audio::Find(const std::string& name) const {
    for (std::size_t i = 0; i < m_sounds.size(); ++i)
        if (m_sounds[i].name == name) return static_cast<SoundId>(i);
    return -1;
}

// The reference points into the bank, so it holds only until a Register call moves the entries.
const std::string& Audio::Name(SoundId id) const {
    static const std::string none;
    return id >= 0 && id < SoundCount() ? m_sounds[static_cast<std::size_t>(id)].name : none;
}

bool Audio::Play(SoundId id, float pitch) { return Play(id, pitch, Time::unscaledTime); }

bool Audio::Play(SoundId id, float pitch, double now) {
    if (id < 0 || id >= SoundCount()) return false;
    Sound& s = m_sounds[static_cast<std::size_t>(id)];
    // A clock that went back (a new run) forgets the last start.
    if (s.started && now >= s.lastStart && now - s.lastStart < kMinInterval - 1e-9) {
        // A merged call leaves lastStart alone, so steady calls still start the sound: at 0, 0.02
        // and 0.04 s the first and third start and the second boosts. With gain 1 the voice goes
        // 1, 1.35, 1.7 and then stops at the mixer's cap of 2.
        if (m_device.IsOpen()) m_mixer.Post({AudioCommand::Type::Boost, id, nullptr, 0, 1.0f, s.gain * 0.35f});
        return false;
    }
    s.started = true;
    s.lastStart = now;
    ++s.count;
    if (m_device.IsOpen())
        m_mixer.Post(
            {AudioCommand::Type::Start, id, s.samples->data(), static_cast<int>(s.samples->size()), pitch, s.gain});
    if (m_observer) m_observer(s.name, pitch);
    return true;
}

void Audio::StopAll() {
    if (m_device.IsOpen()) m_mixer.Post({AudioCommand::Type::StopAll});
}

int Audio::Count(const std::string& name) const {
    const SoundId id = Find(name);
    return id >= 0 ? m_sounds[static_cast<std::size_t>(id)].count : 0;
}

nlohmann::json Audio::CountsJson() const {
    nlohmann::json out = nlohmann::json::object();
    for (const Sound& s : m_sounds) out[s.name] = s.count;
    return out;
}

void Audio::ResetCounts() {
    for (Sound& s : m_sounds) {
        s.count = 0;
        // With this off, the old lastStart is not looked at and the next Play starts at once.
        s.started = false;
    }
}

} // namespace dr
