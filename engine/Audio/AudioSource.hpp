#pragma once
// A sound source on a scene object. Headless: no sound is made; the play and pause state is
// kept for the callers that switch it (scripts pausing an object's sounds, tests).

#include "engine/Component.hpp"

namespace Engine {

class AudioSource : public Component {
public:
    AudioSource() = default;
    AudioSource(const AudioSource& other) : Component(other), m_playOnAwake(other.m_playOnAwake) {}

    void Play() {
        m_playing = true;
        m_paused = false;
    }
    void Stop() {
        m_playing = false;
        m_paused = false;
    }
    // Pausing keeps the place; a source that is not playing stays as it is.
    void Pause() {
        if (m_playing) m_paused = true;
    }
    void UnPause() { m_paused = false; }
    bool IsPlaying() const { return m_playing && !m_paused; }
    bool IsPaused() const { return m_paused; }
    float Volume() const { return m_volume; }
    void SetVolume(float v) { m_volume = v < 0 ? 0 : (v > 1 ? 1 : v); }
    bool PlayOnAwake() const { return m_playOnAwake; }
    void SetPlayOnAwake(bool v) { m_playOnAwake = v; }

protected:
    void Awake() override {
        if (m_playOnAwake) Play();
    }

private:
    bool m_playOnAwake = false;
    float m_volume = 1;
    bool m_playing = false;
    bool m_paused = false;
};

}  // namespace Engine
