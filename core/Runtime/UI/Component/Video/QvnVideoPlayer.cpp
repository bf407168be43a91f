/*
 * Drives an engine video player and audio source through a small state machine polled once per
 * frame. Start finds or creates both components, and until then Ready turns operations away. Play
 * only requests preparation; Update later notices that playback runs, binds the texture, computes
 * the duration and fires OnStart. From then on Update watches for the end, and RaiseFinish closes
 * the cycle for both a natural end and Stop.
 */
#include "core/Runtime/UI/Component/Video/QvnVideoPlayer.hpp"

#include <algorithm>
#include <cmath>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Time.hpp"

namespace Qvn::UI {

void QvnVideoPlayer::Awake() { mRawImage = GetComponent<Engine::RawImage>(); }

void QvnVideoPlayer::Start() {
    Engine::SceneObject* o = GetSceneObject();
    auto* player = GetComponent<Engine::VideoPlayer>();
    if (!player) player = o->AddComponent<Engine::VideoPlayer>();
    auto* audio = GetComponent<Engine::AudioSource>();
    if (!audio) audio = o->AddComponent<Engine::AudioSource>();
    player->playOnAwake = false;
    audio->SetPlayOnAwake(false);
    audio->Pause();
    mVideoPlayer = player;
    mAudioSource = audio;
}

bool QvnVideoPlayer::Ready(const char* member) const {
    if (mVideoPlayer && mAudioSource) return true;
    if (auto* d = D::I()) d->Warning("QvnVideoPlayer has not started yet", member);
    return false;
}

void QvnVideoPlayer::Play(const std::string& url) {
    if (!Ready(__func__)) return;
    mCurTime = 0;
    mDuration = 0;
    // Update consumes this flag on the first playing frame, while mIsInited stays false so that no
    // end check runs against the zeroed duration.
    mIsNeedInited = true;
    mIsInited = false;
    Engine::VideoPlayer* player = mVideoPlayer.Get();
    player->source = Engine::VideoPlayer::VideoSource::Url;
    player->url = url;
    player->audioOutputMode = Engine::VideoPlayer::VideoAudioOutputMode::AudioSource;
    player->SetTargetAudioSource(0, mAudioSource.Get());
    // One more subscription per call, as the player's users have it.
    player->prepareCompleted.Add([](Engine::VideoPlayer* p) {
        QVN_D_LOG("Prepared....");
        p->Play();
    });
    player->Prepare();
}

void QvnVideoPlayer::Update() {
    Engine::VideoPlayer* player = mVideoPlayer.Get();
    if (!player) return;
    if (player->IsPlaying() && mIsNeedInited) {
        mIsNeedInited = false;
        if (auto* raw = mRawImage.Get()) raw->SetTexture(player->Texture());
        // 300 frames at 30 per second give 10 seconds; a rate of zero yields 0 instead of a
        // division by zero.
        mDuration =
            player->FrameRate() > 0 ? static_cast<float>(player->FrameCount()) / player->FrameRate() : 0;
        mIsInited = true;
        QVN_D_LOG("OnStartPlay....");
        if (OnStart) OnStart();
    }
    if (!mIsInited) return;
    const float time = static_cast<float>(player->Time());
    // The tolerance accepts a clock that stays just short of the end: with a 10 second clip, 9.95
    // already counts as finished.
    if (std::fabs(time - mDuration) <= 0.1f || time > mDuration) {
        player->SetFrame(static_cast<std::int64_t>(player->FrameCount()));
        player->Stop();
        RaiseFinish();
    } else if (player->IsPlaying()) {
        mCurTime += Engine::Time::DeltaTime();
    }
}

void QvnVideoPlayer::RaiseFinish() {
    // Cleared before the callback, so Update does not report the same end again and a Play called
    // from OnFinish keeps the state it sets.
    mIsInited = false;
    QVN_D_LOG("OnFinishPlay....");
    if (OnFinish) OnFinish();
}

void QvnVideoPlayer::Pause() {
    if (!Ready(__func__)) return;
    if (!mVideoPlayer->IsPlaying()) return;
    mVideoPlayer->Pause();
    QVN_D_LOG("OnPausePlay....");
    if (OnPause) OnPause();
}

void QvnVideoPlayer::Resume() {
    if (!Ready(__func__)) return;
    if (!mVideoPlayer->IsPaused()) return;
    mVideoPlayer->Play();
    QVN_D_LOG("OnResumePlay....");
    if (OnResume) OnResume();
}

void QvnVideoPlayer::Stop() {
    if (!Ready(__func__)) return;
    if (!mVideoPlayer->IsPlaying()) return;
    mVideoPlayer->Stop();
    RaiseFinish();
}

bool QvnVideoPlayer::Paused() const { return mVideoPlayer && mVideoPlayer->IsPaused(); }

void QvnVideoPlayer::SetAudioValue(float value) {
    if (Ready(__func__)) mAudioSource->SetVolume(value);
}

float QvnVideoPlayer::GetAudioValue() const { return mAudioSource ? mAudioSource->Volume() : 0; }

void QvnVideoPlayer::SetVideoTime(float seconds) {
    if (!Ready(__func__) || !mVideoPlayer->IsPrepared()) return;
    mVideoPlayer->SetTime(seconds);
    mCurTime = static_cast<float>(mVideoPlayer->Time());
}

void QvnVideoPlayer::SetVideoTimeOffset(float offset) {
    if (!Ready(__func__) || !mVideoPlayer->IsPrepared()) return;
    // Clamps at the beginning only: an offset of -5 at 3 seconds seeks to 0. mCurTime is then
    // reread from the player, since Update merely adds frame deltas to it.
    mVideoPlayer->SetTime(std::max(0.0, mVideoPlayer->Time() + offset));
    mCurTime = static_cast<float>(mVideoPlayer->Time());
}

}  // namespace Qvn::UI
