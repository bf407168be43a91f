#pragma once
// A keyframed curve: keys of time, value and tangents, evaluated between keys by cubic
// Hermite segments and clamped to the first and last key's value outside them.

#include <vector>

namespace Engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys) { SetKeys(std::move(keys)); }
    // Two keys with flat tangents: slow start, slow end.
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
        return AnimationCurve({{timeStart, valueStart, 0, 0}, {timeEnd, valueEnd, 0, 0}});
    }

    const std::vector<Keyframe>& Keys() const { return m_keys; }
    // Keys are kept sorted by time.
    void SetKeys(std::vector<Keyframe> keys);
    int Length() const { return static_cast<int>(m_keys.size()); }
    // 0 for a curve without keys.
    float Evaluate(float time) const;

private:
    std::vector<Keyframe> m_keys;
};

}  // namespace Engine
