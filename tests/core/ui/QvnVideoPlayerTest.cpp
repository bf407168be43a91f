// The video player's states on registered clips and a driven clock: start, duration,
// finish near the end, pause and resume, stop, seeks, and calls before it has started.
#include <gtest/gtest.h>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/UI/Component/Video/QvnVideoPlayer.hpp"
#include "engine/Time.hpp"
#include "tests/core/ui/UiTestScene.hpp"

namespace {

using namespace Engine;
using Qvn::UI::QvnVideoPlayer;
using V = std::vector<std::string>;

struct VideoFixture : ::testing::Test {
    QvnTest::UiTestScene scene;
    V events;
    QvnVideoPlayer* video = nullptr;
    VideoFixture() {
        scene.step = 0.1;
        VideoPlayer::RegisterClip("movie://ten", {300, 30, 8, 8});
        VideoPlayer::RegisterClip("movie://still", {10, 0, 8, 8});
        auto o = SceneObject::Create("video", scene.canvas.get());
        o->AddComponent<RectTransform>();
        o->AddComponent<RawImage>();
        video = o->AddComponent<QvnVideoPlayer>();
        video->SetOnStartListener([this] { events.push_back("start"); });
        video->SetOnPauseListener([this] { events.push_back("pause"); });
        video->OnResume = [this] { events.push_back("resume"); };
        video->SetOnFinishListener(
            [this] { events.push_back("finish:" + std::to_string(video->GetVideoTime())); });
    }
    ~VideoFixture() override { VideoPlayer::ClearClips(); }
};

TEST_F(VideoFixture, StateTable) {
    // Before the start: ignored with a warning.
    Qvn::D::SetEnable(true);
    LogCapture log;
    video->Play("movie://ten");
    Qvn::D::SetEnable(false);
    EXPECT_TRUE(log.Contains("QvnVideoPlayer has not started yet"));
    scene.Frames(1);
    ASSERT_NE(video->mVideoPlayer.Get(), nullptr);
    ASSERT_NE(video->mAudioSource.Get(), nullptr);
    EXPECT_FALSE(video->mVideoPlayer->playOnAwake);

    video->Pause();
    video->Resume();
    EXPECT_TRUE(events.empty()) << "nothing to pause or resume yet";

    video->Play("movie://ten");
    scene.Frames(3);  // prepared, playing, started
    EXPECT_EQ(events, V{"start"});
    EXPECT_FLOAT_EQ(video->GetVideoDuration(), 10.0f);
    EXPECT_EQ(video->GetComponent<RawImage>()->Texture(), video->mVideoPlayer->Texture());
    EXPECT_GT(video->GetVideoTime(), 0.0f);

    // Seek to 3 s, then 5 s back: 0.
    video->SetVideoTime(3);
    EXPECT_FLOAT_EQ(video->GetVideoTime(), 3.0f);
    video->SetVideoTimeOffset(-5);
    EXPECT_FLOAT_EQ(video->GetVideoTime(), 0.0f);

    video->Pause();
    EXPECT_TRUE(video->Paused());
    video->Stop();  // paused: not playing, no finish
    video->Resume();
    EXPECT_EQ(events, (V{"start", "pause", "resume"}));

    // Runs to the end: finish once, as soon as the player is within 0.1 s of it.
    events.clear();
    scene.Frames(120);
    ASSERT_EQ(events.size(), 1u);
    const double at = std::stod(events[0].substr(7));
    EXPECT_GE(at, 9.8) << "tracked time at the finish";
    EXPECT_LE(at, 10.0);
    EXPECT_FALSE(video->mVideoPlayer->IsPlaying());

    // Stop while playing finishes at once; a clip at 0 frames a second has length 0.
    events.clear();
    video->Play("movie://ten");
    scene.Frames(3);
    video->Stop();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "start");
    EXPECT_TRUE(events[1].starts_with("finish"));
    EXPECT_EQ(video->mVideoPlayer->prepareCompleted.Count(), 2u) << "one more prepared handler per Play";
    events.clear();
    video->Play("movie://still");
    scene.Frames(4);
    EXPECT_FLOAT_EQ(video->GetVideoDuration(), 0.0f);
    EXPECT_EQ(events.size(), 2u);

    video->SetAudioValue(0.4f);
    EXPECT_FLOAT_EQ(video->GetAudioValue(), 0.4f);
}

}  // namespace
