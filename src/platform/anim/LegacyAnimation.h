#pragma once
// Legacy clip playback: named clips with a length, one playing at a time.
// Normalised time is seconds / length; a looping clip wraps, a one-shot clip
// stops at 1 and IsPlaying() turns false.
#include "platform/scene/Component.h"

#include <string>
#include <vector>

namespace dr {

struct LegacyClip {
    std::string name;
    float length = 1;
    bool loop = false;
};

class LegacyAnimation : public Component {
  public:
    std::vector<LegacyClip> clips;
    /// Clip played at Start when playAutomatically is set (empty: the first clip).
    std::string clip;
    bool playAutomatically = false;
    float speed = 1;

    /// False (and one engine error line) for an unknown clip.
    bool Play(const std::string& name);
    /// Plays `clip` (or the first clip).
    bool Play();
    void Stop();
    bool IsPlaying() const { return m_playing; }
    bool IsPlaying(const std::string& name) const { return m_playing && m_current == name; }
    const std::string& CurrentClip() const { return m_current; }
    float GetNormalizedTime() const;
    int PlayCount(const std::string& name) const;
    void AddClip(std::string name, float length, bool loop = false);

    void Advance(float seconds);
    void Start() override;
    void Update() override;

  private:
    const LegacyClip* Find(const std::string& name) const;
    std::string m_current;
    float m_time = 0;
    float m_length = 0;
    bool m_loop = false;
    bool m_playing = false;
    std::vector<std::pair<std::string, int>> m_playCounts;
};

} // namespace dr
