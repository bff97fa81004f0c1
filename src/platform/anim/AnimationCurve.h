#pragma once
// A curve of key frames (time, value, in and out tangents), evaluated as cubic
// Hermite segments between neighbouring keys. A curve holds at most one key per
// time: AddKey refuses a key at a time it already has. Before the first key and
// after the last one the curve holds the end values; an empty curve gives 0.
#include <vector>

namespace dr {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class AnimationCurve {
  public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    /// Adds a key (tangents 0) in time order; returns its index, or -1 when a key
    /// at that time exists already.
    int AddKey(float time, float value);
    int AddKey(const Keyframe& key);
    float Evaluate(float time) const;

    const std::vector<Keyframe>& Keys() const { return m_keys; }
    int Length() const { return static_cast<int>(m_keys.size()); }

  private:
    std::vector<Keyframe> m_keys;
};

} // namespace dr
