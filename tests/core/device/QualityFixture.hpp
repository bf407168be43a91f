/*
 * Puts the process-wide engine, bridge and quality state into a known condition before each test
 * and clears it afterwards. SetUp works from the bottom up: folders, engine settings, Java fakes,
 * then PlatformUtil with its memory reading, and the quality classes last. Device repeats the
 * final part with other hardware, so a derived fixture or test calls it after SetUp. The memory
 * value reaches PlatformUtil through a shared MemoryReading that Device edits in place.
 */
#pragma once
// Render quality over a fresh state: preferences in the test's own data folder, a plain
// (not PC) Android device through the Java-bridge fakes, the engine's render controls at
// their defaults, and the screen size the test chooses before the quality class starts.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/SystemFakes.hpp"
#include "core/Runtime/Device/GameQuality.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "core/Runtime/Device/QualityChangeListeners.hpp"
#include "engine/Application.hpp"
#include "engine/Prefs.hpp"
#include "engine/RenderSettings.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/UI/Screen.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "support/TestSupport.hpp"

namespace QvnTest {

struct MemoryReading : Qvn::IDeviceReadings {
    // In megabytes, as in Device's memoryMb.
    float memory = 4000;
    float GetMemorySize() override { return memory; }
};

class QualityFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ApplicationSettings app;
        app.persistentDataPath = (m_Dir / "data").string();
        app.streamingAssetsPath = (m_Dir / "package").string();
        app.temporaryCachePath = (m_Dir / "temp").string();
        // A failed Apply ends this SetUp at once, so Prefs::DeleteAll below does not run before
        // the data folder has been switched to the test's own.
        ASSERT_FALSE(Engine::Application::Apply(app).has_value());
        Engine::Prefs::DeleteAll();
        Engine::Prefs::Reload();
        Engine::SystemInfo::Reset();
        Engine::RenderSettings::ResetForTests();
        Engine::Screen::ResetForTests();
        // The bridge is emptied before the fakes are installed; clearing it later would remove
        // them again.
        Engine::JavaBridge::Clear();
        DemoPhone::JavaFakes::InstallPlayer();
        DemoPhone::DeviceFakes::Install({});
        DemoPhone::SystemFakes::Install();
        Qvn::PlatformUtil::ResetForTests();
        // Set after the reset, because ResetForTests drops the provider and the memory size would
        // then read -1.
        Qvn::PlatformUtil::SetDeviceReadings(m_Readings);
        Qvn::GameQuality::ResetForTests();
        Qvn::LOD::QualityRedirect::ResetForTests();
    }

    void TearDown() override {
        // An empty loader and cleared caches keep settings served by one test from reaching the
        // next.
        Qvn::Settings::SerializedUtils::SetSerializedLoader({});
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        Qvn::Settings::ProjectSettings::ClearConfigCache();
        Qvn::GameQuality::ResetForTests();
        Qvn::LOD::QualityRedirect::ResetForTests();
        Qvn::PlatformUtil::ResetForTests();
        Engine::JavaBridge::Clear();
        Engine::SystemInfo::Reset();
        Engine::RenderSettings::ResetForTests();
        Engine::Screen::ResetForTests();
        Engine::Prefs::DeleteAll();
        Engine::Prefs::Reload();
    }

    // A device with these readings; the quality class starts afresh on the screen given.
    void Device(int cores, int mhz, float memoryMb, const std::string& gpu, int gpuMb, int width = 2400,
                int height = 1080) {
        // Starts from a copy of the current facts, so fields not given here, such as the platform,
        // keep their values.
        auto facts = Engine::SystemInfo::Get();
        facts.processorCount = cores;
        facts.processorFrequency = mhz;
        facts.graphicsDeviceName = gpu;
        facts.graphicsMemorySize = gpuMb;
        Engine::SystemInfo::Set(facts);
        m_Readings->memory = memoryMb;
        Engine::Screen::SetSize(width, height);
        Qvn::PlatformUtil::ResetForTests();
        Qvn::PlatformUtil::SetDeviceReadings(m_Readings);
        // Comes last: cores, frequency, graphics, memory and screen size must be in place before
        // the quality class starts again.
        Qvn::GameQuality::ResetForTests();
    }

    TempDir m_Dir{"quality"};
    // Created with the fixture object, so it exists before SetUp hands it to PlatformUtil.
    std::shared_ptr<MemoryReading> m_Readings = std::make_shared<MemoryReading>();
};

}  // namespace QvnTest
