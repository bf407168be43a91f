#pragma once
// Plays a video from a URL into the raw image on its own object, the sound through an audio
// source on the same object, and tells the gameplay when playback really starts, pauses,
// resumes and finishes. Operations before the component has started are ignored with a
// warning (there is no player yet).

#include <functional>
#include <string>

#include "engine/Audio/AudioSource.hpp"
#include "engine/Component.hpp"
#include "engine/UI/Image.hpp"
#include "engine/Video/VideoPlayer.hpp"

namespace Qvn::UI {

class QvnVideoPlayer : public Engine::Component {
public:
    QvnVideoPlayer() = default;
    QvnVideoPlayer(const QvnVideoPlayer& other) : Component(other) {}

    Engine::Ref<Engine::VideoPlayer> mVideoPlayer;
    Engine::Ref<Engine::AudioSource> mAudioSource;
    Engine::Ref<Engine::RawImage> mRawImage;
    float mCurTime = 0;
    float mDuration = 0;
    bool mIsNeedInited = false;
    bool mIsInited = false;
    float mAudioValue = 0;
    std::function<void()> OnStart, OnPause, OnResume, OnFinish;

    void Play(const std::string& url);
    void Pause();
    void Resume();
    void Stop();
    bool Paused() const;
    void SetAudioValue(float value);
    float GetAudioValue() const;
    void SetVideoTime(float seconds);
    void SetVideoTimeOffset(float offset);
    float GetVideoTime() const { return mCurTime; }
    float GetVideoDuration() const { return mDuration; }
    void SetOnStartListener(std::function<void()> cb) { OnStart = std::move(cb); }
    void SetOnPauseListener(std::function<void()> cb) { OnPause = std::move(cb); }
    void SetOnFinishListener(std::function<void()> cb) { OnFinish = std::move(cb); }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    bool Ready(const char* member) const;
    void RaiseFinish();
};

}  // namespace Qvn::UI
