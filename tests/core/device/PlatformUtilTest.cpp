/*
 * Checks what PlatformUtil and AndroidDeviceInfo report about the device when their sources are
 * replaced. Sensor values come from a Readings object, CPU details from a text file in a temporary
 * folder, platform facts from Engine::SystemInfo, and Android answers from fake Java classes on
 * Engine::JavaBridge. Some answers are kept after the first call, so tests call ResetForTests
 * before they change such a source. The fixture resets PlatformUtil and SystemInfo, while tests
 * that use the bridge clear it themselves.
 */
#include <gtest/gtest.h>

#include <set>

#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Device/AndroidDeviceInfo.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/SystemInfo.hpp"
#include "support/PlatformScope.hpp"
#include "support/TestSupport.hpp"

using Qvn::PlatformUtil;

namespace {

// The test keeps a pointer to this object and changes cpu between calls. The battery reading is
// not overridden, so the interface's own default answers for it.
struct Readings : Qvn::IDeviceReadings {
    std::vector<std::string> cpu;
    std::vector<std::string> GetCPUTemperature() override { return cpu; }
    float GetMemorySize() override { return 3800; }
};

class PlatformUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformUtil::ResetForTests();
        Engine::SystemInfo::Reset();
    }
    void TearDown() override {
        PlatformUtil::ResetForTests();
        Engine::SystemInfo::Reset();
    }
    QvnTest::TempDir m_Dir{"platformutil"};
};

}  // namespace

// The first reading is brought to degrees by its size: "45000" is divided by 1000, "0.045" is
// multiplied by 1000, and "45" and "100" stay as they are. A trailing newline is accepted and the
// second reading, 99, is ignored. No reading, a word or a decimal comma gives -1 instead of a
// partly parsed number.
TEST_F(PlatformUtilTest, CpuTemperatureScalesItsFirstReading) {
    EXPECT_EQ(PlatformUtil::GetCPUTemperature(), -1);  // no provider: the SDK's failure value
    EXPECT_EQ(PlatformUtil::GetTotalMemorySize(), -1);
    auto readings = std::make_shared<Readings>();
    PlatformUtil::SetDeviceReadings(readings);
    EXPECT_EQ(PlatformUtil::GetTotalMemorySize(), 3800);
    EXPECT_EQ(PlatformUtil::GetBatteryTemperature(), -1);
    const std::pair<std::vector<std::string>, float> cases[] = {
        {{"45000"}, 45.0f}, {{"0.045"}, 45.0f}, {{"45"}, 45.0f},   {{"45\n", "99"}, 45.0f},
        {{"100"}, 100.0f},  {{}, -1.0f},        {{"warm"}, -1.0f}, {{"45,5"}, -1.0f},
    };
    for (const auto& [cpu, want] : cases) {
        // The provider is not set again, so each case also shows that the temperature is read anew
        // on every call and not kept.
        readings->cpu = cpu;
        EXPECT_FLOAT_EQ(PlatformUtil::GetCPUTemperature(), want) << (cpu.empty() ? "(none)" : cpu[0]);
    }
}

TEST_F(PlatformUtilTest, CpuHardwareTakesTheLastHardwareLineAndIsCached) {
    const auto file = m_Dir / "cpuinfo";
    // Two lines match, since the key is compared without regard to case. The last one wins, and
    // its value is what follows the last colon, trimmed: "vendor: Kryo 385  " becomes "Kryo 385".
    QvnTest::WriteFile(file, "processor\t: 0\nHardware\t: Qualcomm SDM845\nhardware : vendor: Kryo 385  \n");
    PlatformUtil::s_CpuInfoPath = file.string();
    EXPECT_EQ(PlatformUtil::GetCpuHardware(), "Kryo 385");
    // The file now holds another name, but the first answer is still returned: it is read once
    // until ResetForTests.
    QvnTest::WriteFile(file, "Hardware : Other\n");
    EXPECT_EQ(PlatformUtil::GetCpuHardware(), "Kryo 385");

    for (const char* content : std::initializer_list<const char*>{"processor : 0\n", nullptr}) {
        // Without this reset the kept "Kryo 385" would be returned and the fallback to
        // SystemInfo's processorType would not be reached.
        PlatformUtil::ResetForTests();
        PlatformUtil::s_CpuInfoPath = (m_Dir / "none").string();
        if (content) {
            QvnTest::WriteFile(m_Dir / "none", content);
        }
        EXPECT_EQ(PlatformUtil::GetCpuHardware(), Engine::SystemInfo::Get().processorType);
    }

    // An unreadable file is warned about only while logging is on.
    for (bool logging : {false, true}) {
        SCOPED_TRACE(logging);
        PlatformUtil::ResetForTests();
        PlatformUtil::s_CpuInfoPath = (m_Dir / "missing").string();
        Qvn::D::SetEnable(logging);
        // Created inside the loop, so each round counts just its own messages. The expected text
        // names /proc/cpuinfo although another path is read: the message does not follow
        // s_CpuInfoPath.
        Engine::LogCapture log;
        EXPECT_EQ(PlatformUtil::GetCpuHardware(), Engine::SystemInfo::Get().processorType);
        EXPECT_EQ(log.Count(Engine::LogType::Warning), logging ? 1u : 0u);
        EXPECT_EQ(log.Contains("[PlatformUtil] Read '/proc/cpuinfo' failed, e = "), logging);
    }
    // The fixture's TearDown does not restore the logging switch, so the test turns it off for
    // those that follow.
    Qvn::D::SetEnable(false);
}

TEST_F(PlatformUtilTest, NetworkTypePlatformNameAndChannel) {
    // This is a copy, so a changed field takes effect only through Set. No reset is needed between
    // rounds, because these three answers follow the current facts.
    auto facts = Engine::SystemInfo::Get();
    for (auto [reach, want] : {std::pair{0, ""}, {1, "wwan"}, {2, "wifi"}}) {
        facts.reachability = reach;
        Engine::SystemInfo::Set(facts);
        EXPECT_EQ(PlatformUtil::GetNetworkType(), want);
    }
    // An unlisted platform such as 2 has an empty name and shares channel 0 with the editor values
    // 7 and 0.
    const std::tuple<int, const char*, int> platforms[] = {
        {11, "ANDROID", 2}, {8, "IOS", 1}, {7, "EDITOR", 0}, {0, "EDITOR", 0}, {2, "", 0}};
    for (auto [platform, name, channel] : platforms) {
        facts.platform = platform;
        Engine::SystemInfo::Set(facts);
        EXPECT_EQ(PlatformUtil::GetPlatformName(), name);
        EXPECT_EQ(PlatformUtil::GetPublishChannelCode(), channel);
    }
}

TEST_F(PlatformUtilTest, PcChecksAskThePackageManagerOnce) {
    Engine::JavaBridge::Clear();
    DemoPhone::JavaFakes::InstallPlayer();
    auto pmClass = Engine::JavaBridge::Register("android.content.pm.PackageManager");
    std::set<std::string> features{"org.chromium.arc"};
    // The lambda holds features by reference, so editing the set later changes what the fake
    // answers without installing it again.
    pmClass->SetInstanceMethod(
        "hasSystemFeature", [&](const Engine::JavaRef&, const std::vector<Engine::JavaValue>& a) {
            return Engine::JavaValue(features.contains(std::get<std::string>(a.at(0))));
        });
    Engine::JavaBridge::Find(DemoPhone::JavaFakes::ActivityClass)
        ->SetInstanceMethod(
            "getPackageManager", [](const Engine::JavaRef&, const std::vector<Engine::JavaValue>&) {
                return Engine::JavaValue(Engine::JavaBridge::NewRef("android.content.pm.PackageManager"));
            });
    // A Chromebook.
    EXPECT_TRUE(PlatformUtil::IsGooglePC());
    EXPECT_TRUE(PlatformUtil::IsPC());
    EXPECT_FALSE(PlatformUtil::IsGooglePCSimulator());
    // The three checks together cost three queries. The count stays at 3 after the set is emptied,
    // so the second IsPC is answered from kept results.
    EXPECT_EQ(pmClass->CallCount("hasSystemFeature"), 3u);
    features.clear();
    EXPECT_TRUE(PlatformUtil::IsPC());  // kept
    EXPECT_EQ(pmClass->CallCount("hasSystemFeature"), 3u);
    // The fake hands out a new reference for the package manager, so zero live handles means the
    // checks released what they received.
    EXPECT_EQ(Engine::JavaBridge::LiveHandles(), 0);

    // A failing call reaches the caller, releases its handles and keeps nothing.
    PlatformUtil::ResetForTests();
    pmClass->SetInstanceFailure("hasSystemFeature", "java.lang.SecurityException", "denied");
    EXPECT_THROW(PlatformUtil::IsGooglePC(), Engine::JavaException);
    EXPECT_EQ(Engine::JavaBridge::LiveHandles(), 0);
    // There is no ResetForTests before the next check: the true result shows that the failed call
    // left no kept answer behind.
    features = {"com.google.android.play.feature.HPE_EXPERIENCE"};
    pmClass->SetInstanceMethod(
        "hasSystemFeature", [&](const Engine::JavaRef&, const std::vector<Engine::JavaValue>& a) {
            return Engine::JavaValue(features.contains(std::get<std::string>(a.at(0))));
        });
    EXPECT_TRUE(PlatformUtil::IsGooglePCSimulator());

    // Off Android nothing is asked.
    PlatformUtil::ResetForTests();
    auto facts = Engine::SystemInfo::Get();
    facts.platform = 8;
    Engine::SystemInfo::Set(facts);
    // Clears the count of the earlier calls, so the zero below covers just the check made with
    // platform 8. The fake is still installed and would have counted a query.
    pmClass->ClearCalls();
    EXPECT_FALSE(PlatformUtil::IsGooglePC());
    EXPECT_EQ(pmClass->CallCount("hasSystemFeature"), 0u);
    // The fake method refers to the local features set, so it must be gone before this function
    // returns; the fixture does not clear the bridge.
    Engine::JavaBridge::Clear();
}

TEST_F(PlatformUtilTest, AndroidDeviceInfoReadsTheRealSizeOnlyOnApi26And27) {
    Engine::JavaBridge::Clear();
    DemoPhone::JavaFakes::InstallPlayer();
    auto install = [](int32_t sdk) {
        DemoPhone::DeviceFakes::Device device;
        device.sdkInt = sdk;
        DemoPhone::DeviceFakes::Install(device);
        Engine::JavaBridge::Find(DemoPhone::JavaFakes::ActivityClass)
            ->SetInstanceMethod(
                "getWindowManager", [](const Engine::JavaRef&, const std::vector<Engine::JavaValue>&) {
                    return Engine::JavaValue(Engine::JavaBridge::NewRef("android.view.WindowManager"));
                });
        auto point = Engine::JavaBridge::Register("android.graphics.Point");
        Engine::JavaBridge::Find("android.view.Display")
            ->SetInstanceMethod("getRealSize",
                                [point](const Engine::JavaRef&, const std::vector<Engine::JavaValue>& a) {
                                    const auto& p = std::get<Engine::JavaRef>(a.at(0));
                                    point->SetField(p, "x", int32_t{1080});
                                    point->SetField(p, "y", int32_t{2400});
                                    return Engine::JavaValue{};
                                });
    };
    // The fake display offers 1080 x 2400 for every version, so the zeros at 25 and 33 come from
    // the version check and not from a missing method. 25 is the version just below the range.
    for (auto [sdk, x, y] : {std::tuple{33, 0, 0}, {26, 1080, 2400}, {27, 1080, 2400}, {25, 0, 0}}) {
        install(sdk);
        Qvn::AndroidDeviceInfo::ResetForTests();
        EXPECT_EQ(Qvn::AndroidDeviceInfo::SDK_INT(), sdk);
        EXPECT_EQ(Qvn::AndroidDeviceInfo::RealScreenX(), x) << sdk;
        EXPECT_EQ(Qvn::AndroidDeviceInfo::RealScreenY(), y) << sdk;
    }
    EXPECT_EQ(Engine::JavaBridge::LiveHandles(), 0);
    // Without the bridge's class: 0, and the failure in the error log.
    Engine::JavaBridge::Clear();
    Qvn::AndroidDeviceInfo::ResetForTests();
    EXPECT_EQ(Qvn::AndroidDeviceInfo::SDK_INT(), 0);
    // Drops the state left by the failed lookup, since the fixture does not reset
    // AndroidDeviceInfo.
    Qvn::AndroidDeviceInfo::ResetForTests();
}
