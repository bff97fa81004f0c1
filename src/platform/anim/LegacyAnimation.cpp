/*
 * Plays one named clip at a time by advancing a clock; it moves no transforms itself. Play copies
 * the clip's name, length and loop flag into the running state, and Advance, driven by Update,
 * works on those copies alone. Later edits to the clips vector thus take effect only at the next
 * Play.
 */
#include "platform/anim/LegacyAnimation.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"

#include <cmath>

namespace dr {

DR_RECORD(LegacyClip) {
    t.Field("name", &LegacyClip::name);
    t.Field("length", &LegacyClip::length);
    t.Field("loop", &LegacyClip::loop);
}

DR_COMPONENT(LegacyAnimation) {
    t.Field("clips", &LegacyAnimation::clips);
    t.Field("clip", &LegacyAnimation::clip);
    t.Field("playAutomatically", &LegacyAnimation::playAutomatically);
    t.Field("speed", &LegacyAnimation::speed);
}

const LegacyClip* LegacyAnimation::Find(const std::string& name) const {
    for (const auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

void LegacyAnimation::AddClip(std::string name, float length, bool loop) {
    clips.push_back(LegacyClip{std::move(name), length, loop});
}

// Playing the clip that already runs restarts it from 0. An unknown name returns before any state
// changes, so the current clip carries on and nothing is counted.
bool LegacyAnimation::Play(const std::string& name) {
    const LegacyClip* c = Find(name);
    if (!c) {
        std::string owner = GetGameObject() ? GetGameObject()->GetName() : std::string();
        Log::EngineError("LegacyAnimation on \"" + owner + "\": no clip \"" + name + "\"");
        return false;
    }
    m_current = c->name;
    m_length = c->length;
    m_loop = c->loop;
    m_time = 0;
    m_playing = true;
    for (auto& [n, count] : m_playCounts)
        if (n == name) {
            ++count;
            return true;
        }
    m_playCounts.emplace_back(name, 1);
    return true;
}

bool LegacyAnimation::Play() {
    if (!clip.empty()) return Play(clip);
    if (clips.empty()) return false;
    return Play(clips.front().name);
}

// The current clip name is kept, so CurrentClip still reports it after a stop.
void LegacyAnimation::Stop() {
    m_playing = false;
    m_time = 0;
}

float LegacyAnimation::GetNormalizedTime() const {
    if (m_current.empty()) return 0;
    // A clip without length counts as finished, which also avoids the division by zero.
    if (m_length <= 0) return 1;
    return m_time / m_length;
}

int LegacyAnimation::PlayCount(const std::string& name) const {
    for (const auto& [n, count] : m_playCounts)
        if (n == name) return count;
    return 0;
}

void LegacyAnimation::Advance(float seconds) {
    // Steps of zero or less are ignored, so a negative speed holds the clip rather than running it
    // backwards.
    if (!m_playing || seconds <= 0) return;
    m_time += seconds;
    if (m_time < m_length) return;
    if (m_loop && m_length > 0) {
        // Keeps the overshoot so loops do not drift: with length 2, a step of 0.3 from 1.9 lands
        // on 0.2. A step spanning several runs wraps correctly too.
        m_time = std::fmod(m_time, m_length);
    } else {
        // Resting exactly on the length holds the normalised time at 1 after the end.
        m_time = m_length;
        m_playing = false;
    }
}

void LegacyAnimation::Start() {
    if (playAutomatically) Play();
}

void LegacyAnimation::Update() { Advance(Time::deltaTime * speed); }

} // namespace dr
