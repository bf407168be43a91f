// The gameplay's sound interface: the up and down notifications, and requests reaching the
// audio manager (read back from the sound engine's journal).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/device/WwiseFixture.hpp"
#include "engine/SceneObject.hpp"
#include "infrastructure/Audio/GameAudio.hpp"

namespace {

using Engine::Audio::SoundEngine;
using Render::GameAudio;

TEST(GameAudioEvents, SubscribersRunOnceInOrder) {
    GameAudio::Initialize();  // nobody listens: nothing happens
    std::vector<std::string> calls;
    const auto a = GameAudio::OnAudioInitialized().Add([&] { calls.push_back("a"); });
    const auto b = GameAudio::OnAudioInitialized().Add([&] { calls.push_back("b"); });
    const auto down = GameAudio::OnAudioUnInitialized().Add([&] { calls.push_back("down"); });
    GameAudio::Initialize();
    GameAudio::UnInitialize();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "down"}));
    GameAudio::OnAudioInitialized().Remove(a);
    GameAudio::OnAudioInitialized().Remove(b);
    GameAudio::OnAudioUnInitialized().Remove(down);
}

class GameAudioTest : public QvnTest::WwiseFixture {
protected:
    void Start() {
        // A start-up earlier in this process left the package's audio settings loaded (a
        // settings object lives for the process): this case reads its own.
        Qvn::Settings::ScriptableObjectSingleton<SDK::Wwise::WwiseSettings>::Reload();
        WriteBank("Init", {});
        WriteBank("SFX", {"Play_Hit"});
        WriteTables({{"Play_Hit", {"SFX", -1.0f}}}, {}, {{"SFX", {}}});
        Qvn::SDKWwiseMgr::Init(false);
        SoundEngine::ClearJournal();
    }
};

TEST_F(GameAudioTest, RequestsReachTheAudioManager) {
    Start();
    GameAudio::PlayEvent("Play_Hit");
    const auto posted = Journal("PostEvent");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].find("PostEvent Play_Hit on WwiseGlobalSet flags=1"), std::string::npos) << posted[0];

    auto hero = Engine::SceneObject::Create("hero");
    SoundEngine::ClearJournal();
    GameAudio::SetRTPCValue("speed", std::numeric_limits<float>::infinity(), hero.get());
    GameAudio::SetRTPCValue("speed", -std::numeric_limits<float>::infinity(), hero.get());
    EXPECT_TRUE(Journal("SetRTPCValue").empty());
    EXPECT_EQ(LogCount("Infinity rtpc value"), 2);
    GameAudio::SetRTPCValue("speed", 3.0f, hero.get());
    ASSERT_EQ(Journal("SetRTPCValue").size(), 1u);
    EXPECT_EQ(Journal("SetRTPCValue")[0].rfind("SetRTPCValue speed 3 on ", 0), 0u)
        << Journal("SetRTPCValue")[0];

    // The volume lines are debug lines, named by the call.
    const bool debug = Qvn::D::IsEnabled();
    Qvn::D::SetEnable(true);
    GameAudio::SetMusicVolume(40);
    GameAudio::SetSoundVolume(30);
    Qvn::D::SetEnable(false);
    GameAudio::SetMusicVolume(41);
    Qvn::D::SetEnable(debug);
    EXPECT_EQ(Qvn::SDKWwiseMgr::GetMusicVolume(), 41);
    EXPECT_EQ(LogCount("[GameAudio] SetMusicVolume: 40"), 1);
    EXPECT_EQ(LogCount("[] [SetMusicVolume] "), 1);
    EXPECT_EQ(LogCount("[GameAudio] SetSoundVolume: 30"), 1);
    EXPECT_EQ(LogCount("[] [SetSoundVolume] "), 1);
    EXPECT_EQ(LogCount("SetMusicVolume: 41"), 0);
}

}  // namespace
