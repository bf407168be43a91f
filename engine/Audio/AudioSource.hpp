#pragma once
// The least audio source the scene helpers need: a component that plays, pauses, resumes
// and stops, with a volume. Headless: nothing is heard; callers and tests read the state.
// Pausing keeps the place in the sound; stopping forgets it.

#include <algorithm>

#include "engine/Component.hpp"

namespace Engine {

class AudioSource : public Component {
public:
    AudioSource() = default;
    AudioSource(const AudioSource& other) : Component(other), m_volume(other.m_volume) {}

    void Play() {
        m_playing = true;
        m_paused = false;
    }
    // Only a playing source pauses.
    void Pause() {
        if (m_playing) m_paused = true;
    }
    void UnPause() { m_paused = false; }
    void Stop() { m_playing = m_paused = false; }
    bool IsPlaying() const { return m_playing && !m_paused; }
    bool IsPaused() const { return m_playing && m_paused; }
    float Volume() const { return m_volume; }
    // Kept in 0..1.
    void SetVolume(float v) { m_volume = std::clamp(v, 0.0f, 1.0f); }

private:
    bool m_playing = false;
    bool m_paused = false;
    float m_volume = 1;
};

}  // namespace Engine
