/*
 * Plays a clip as a position on a clock. Prepare copies the clip's figures from a process-wide
 * table, a later Update marks the player prepared and raises the event, and further Updates
 * advance m_time while playing. The frame number is computed from m_time, the one stored position.
 * Play on an unprepared player only starts the prepare, so it has to be called again afterwards.
 */
#include "engine/Video/VideoPlayer.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/Log.hpp"
#include "engine/Time.hpp"

namespace Engine {

namespace {
std::map<std::string, VideoClipInfo>& Clips() {
    static std::map<std::string, VideoClipInfo> clips;
    return clips;
}
}  // namespace

void VideoPlayer::RegisterClip(const std::string& address, VideoClipInfo info) { Clips()[address] = info; }
void VideoPlayer::ClearClips() { Clips().clear(); }

double VideoPlayer::Length() const {
    // 90 frames at a rate of 30 give 3.0 seconds.
    return m_info.frameRate > 0 ? static_cast<double>(m_info.frameCount) / m_info.frameRate : 0.0;
}

void VideoPlayer::Prepare() {
    auto it = Clips().find(url);
    // A failed lookup returns before any state changes, so a clip prepared earlier stays usable.
    if (source != VideoSource::Url || it == Clips().end()) {
        Log::Error("VideoPlayer: cannot read " + url);
        return;
    }
    m_info = it->second;
    m_prepared = false;
    m_playing = false;
    m_paused = false;
    m_time = 0;
    m_preparing = true;
    m_prepareFrame = Time::FrameCount();
}

void VideoPlayer::Play() {
    if (!m_prepared) {
        // A repeated Play must not restart a pending prepare, which would move m_prepareFrame
        // forward.
        if (!m_preparing) Prepare();
        return;
    }
    m_playing = true;
    m_paused = false;
    m_playFrame = Time::FrameCount();
}

void VideoPlayer::Pause() {
    if (!m_playing) return;
    m_playing = false;
    m_paused = true;
}

void VideoPlayer::Stop() {
    m_playing = false;
    m_paused = false;
    m_time = 0;
}

void VideoPlayer::SetTime(double t) {
    if (!m_prepared) return;
    m_time = std::clamp(t, 0.0, Length());
}

std::int64_t VideoPlayer::Frame() const {
    return static_cast<std::int64_t>(std::floor(m_time * static_cast<double>(m_info.frameRate)));
}

void VideoPlayer::SetFrame(std::int64_t frame) {
    if (m_info.frameRate > 0) SetTime(static_cast<double>(frame) / m_info.frameRate);
}

void VideoPlayer::Update() {
    if (m_preparing && Time::FrameCount() > m_prepareFrame) {
        m_preparing = false;
        m_prepared = true;
        m_texture = std::make_shared<RenderTexture>(m_info.width, m_info.height, "VideoTexture");
        // The state is complete before the event, so a handler may call Play; the test below then
        // keeps time still for this frame.
        prepareCompleted.RaiseGuarded(this);
    }
    // Time runs from the frame after Play: a clip is seen playing for at least one frame.
    if (!m_playing || Time::FrameCount() == m_playFrame) return;
    m_time += Time::DeltaTime();
    if (m_time >= Length()) {
        m_time = Length();
        m_playing = false;
    }
}

}  // namespace Engine
