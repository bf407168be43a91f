#pragma once
// The engine's video player, headless: clips are registered by address with a frame count
// and a frame rate (no pixels are decoded; the texture is a blank render target of the
// clip's size). Prepare completes on a later frame (prepareCompleted is raised then); while
// playing, time advances by the frame's game time and the frame follows it; the end stops
// at the last frame. A clip whose frame rate is 0 has length 0. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Audio/AudioSource.hpp"
#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "engine/UI/Camera.hpp"

namespace Engine {

struct VideoClipInfo {
    std::uint64_t frameCount = 0;
    float frameRate = 30;
    int width = 16, height = 16;
};

class VideoPlayer : public Component {
public:
    enum class VideoSource { VideoClip = 0, Url = 1 };
    enum class VideoAudioOutputMode { None = 0, AudioSource = 1, Direct = 2 };

    VideoPlayer() = default;
    VideoPlayer(const VideoPlayer& other) : Component(other), playOnAwake(other.playOnAwake) {}

    static void RegisterClip(const std::string& url, VideoClipInfo info);
    static void ClearClips();

    bool playOnAwake = true;
    VideoSource source = VideoSource::VideoClip;
    std::string url;
    VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::Direct;
    void SetTargetAudioSource(int track, AudioSource* audio) { m_audio = audio; }
    AudioSource* GetTargetAudioSource(int) const { return m_audio.Get(); }

    // Raised (with the player) on the frame the prepare completes.
    Event<VideoPlayer*> prepareCompleted;

    void Prepare();
    bool IsPrepared() const { return m_prepared; }
    void Play();
    void Pause();
    void Stop();
    bool IsPlaying() const { return m_playing; }
    bool IsPaused() const { return m_paused; }
    double Time() const { return m_time; }
    // Ignored before the clip is prepared; clamped to [0, length].
    void SetTime(double t);
    std::int64_t Frame() const;
    void SetFrame(std::int64_t frame);
    std::uint64_t FrameCount() const { return m_info.frameCount; }
    float FrameRate() const { return m_info.frameRate; }
    double Length() const;
    const std::shared_ptr<RenderTexture>& Texture() const { return m_texture; }

protected:
    void Update() override;

private:
    Ref<AudioSource> m_audio;
    VideoClipInfo m_info;
    bool m_preparing = false;
    std::int64_t m_prepareFrame = 0;
    bool m_prepared = false;
    bool m_playing = false;
    bool m_paused = false;
    double m_time = 0;
    std::int64_t m_playFrame = -1;
    std::shared_ptr<RenderTexture> m_texture;
};

}  // namespace Engine
