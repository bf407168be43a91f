#pragma once
// A sound source on a scene object. Headless: nothing is heard; the play, pause and volume
// state is kept for the callers that switch it (scripts pausing an object's sounds, tests).
// Pausing keeps the place in the sound; stopping forgets it.

#include <algorithm>

#include "engine/Component.hpp"

namespace Engine {

class AudioSource : public Component {
public:
    AudioSource() = default;
    AudioSource(const AudioSource& other)
        : Component(other), m_playOnAwake(other.m_playOnAwake), m_volume(other.m_volume) {}

    void Play() {
        m_playing = true;
        m_paused = false;
    }
    void Stop() { m_playing = m_paused = false; }
    // Only a playing source pauses.
    void Pause() {
        if (m_playing) m_paused = true;
    }
    void UnPause() { m_paused = false; }
    bool IsPlaying() const { return m_playing && !m_paused; }
    bool IsPaused() const { return m_playing && m_paused; }
    bool PlayOnAwake() const { return m_playOnAwake; }
    void SetPlayOnAwake(bool v) { m_playOnAwake = v; }
    float Volume() const { return m_volume; }
    // Kept in 0..1.
    void SetVolume(float v) { m_volume = std::clamp(v, 0.0f, 1.0f); }

protected:
    void Awake() override {
        if (m_playOnAwake) Play();
    }

private:
    bool m_playOnAwake = false;
    bool m_playing = false;
    bool m_paused = false;
    float m_volume = 1;
};

}  // namespace Engine
