/*
 * Checks the static VibrationManager against a fake Android side, and the Vibration component
 * against a device that records its vibrations. The first test reads the journal of the system
 * fakes, where a vibration shows as milliseconds; the second reads the times at which the device
 * vibrated. There time moves by hand: m_Loop takes m_Now as its real clock, and a frame moves
 * both. The manager, the bridge and the recorded vibrations are shared state, so the fixture
 * resets them before and after a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/SystemFakes.hpp"
#include "core/Runtime/Device/VibrationManager.hpp"
#include "engine/Device.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"

using Vibration::Device::VibrationManager;
using Lines = std::vector<std::string>;

namespace {

class VibrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::JavaBridge::Clear();
        DemoPhone::JavaFakes::InstallPlayer();
        DemoPhone::DeviceFakes::Install({});
        DemoPhone::SystemFakes::Install();
        Engine::Device::ClearVibrations();
        VibrationManager::ResetForTests();
    }
    void TearDown() override {
        VibrationManager::ResetForTests();
        Engine::JavaBridge::Clear();
        Engine::Device::ClearVibrations();
    }

    // Declared before m_Loop, whose clock reads it: members are initialised in this order, so the
    // loop finds a clock at 0.
    double m_Now = 0;
    Engine::Loop m_Loop{[this] {
        Engine::Loop::Options o;
        o.realClock = [this] { return m_Now; };
        return o;
    }()};
};

}  // namespace

TEST_F(VibrationTest, AndroidVibratesForTheWholeMilliseconds) {
    Engine::LogCapture log;
    // Two of these three calls warn, and none reaches the fake system.
    VibrationManager::Play(0.25f, 1, 1);  // before Init
    VibrationManager::Stop();
    VibrationManager::ShowLog(true);
    EXPECT_EQ(log.Count(Engine::LogType::Warning), 2u);
    EXPECT_TRUE(DemoPhone::SystemFakes::Journal().empty());

    VibrationManager::Init(false);
    auto* obj = Engine::SceneObject::Find("Vibration");
    ASSERT_NE(obj, nullptr);
    VibrationManager::Play(0.25f, 0.5f, 0.75f);
    // Fractions of a millisecond are cut, not rounded: 1.2349 s is 1234.9 ms and gives 1234. The
    // NaN, negative and infinite lengths below leave no journal line.
    VibrationManager::Play(1.2349f, 0, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {nan, -1.0f, std::numeric_limits<float>::infinity()}) VibrationManager::Play(bad, 0, 0);
    VibrationManager::Play(std::numeric_limits<float>::max(), 0, 0);  // saturates
    VibrationManager::Stop();
    EXPECT_EQ(DemoPhone::SystemFakes::Journal(),
              (Lines{"vibrate 250", "vibrate 1234",
                     "vibrate " + std::to_string(std::numeric_limits<int64_t>::max()), "cancel"}));
    EXPECT_FALSE(log.Contains("vibrate seconds:"));
    VibrationManager::ShowLog(true);
    VibrationManager::Play(0.5f, 0.25f, 1);
    EXPECT_TRUE(log.Contains("vibrate seconds:0.5 intensity:0.25 sharpness:1"));
}

TEST_F(VibrationTest, GenericFormRepeatsTheShortVibrationOnRealTime) {
    auto obj = Engine::SceneObject::Create("generic");
    auto* vibration = obj->AddComponent<Vibration::Device::Vibration>();
    auto frame = [&] {
        m_Now += 0.1;
        m_Loop.Step(0.1);
    };
    vibration->Play(1.0f, 1, 1);
    EXPECT_EQ(Engine::Device::Vibrations(), (std::vector<double>{0.0}));
    // Twelve frames are 1.2 s, past the 1 s playback: one vibration at 0, one near 0.5, none at
    // 1.0. The tolerance of 0.11 leaves room for a repeat that comes one frame of 0.1 s late.
    for (int i = 0; i < 12; ++i) frame();
    auto at = Engine::Device::Vibrations();
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(at[1], 0.5, 0.11);

    // Zero plays nothing; a new Play or Stop ends a playback.
    Engine::Device::ClearVibrations();
    vibration->Play(0, 1, 1);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(Engine::Device::Vibrations().empty());
    vibration->Play(10, 1, 1);
    // Had the 10 s playback survived this call, it would have repeated within the ten frames and
    // raised the count above 2.
    vibration->Play(0.2f, 1, 1);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(Engine::Device::Vibrations().size(), 2u);  // one per Play, the first ended
    vibration->Play(10, 1, 1);
    vibration->Stop();
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(Engine::Device::Vibrations().size(), 3u);
    vibration->Play(std::numeric_limits<float>::quiet_NaN(), 1, 1);
    EXPECT_EQ(Engine::Device::Vibrations().size(), 3u);
}
