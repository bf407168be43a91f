// The SDK's readings installed as the platform utilities' provider: the client framework sees
// the device facts and the SDK's failure values.

#include <gtest/gtest.h>

#include "SdkTestSupport.hpp"
#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "sdk/core/Device/FoundationDeviceReadings.hpp"

TEST(DeviceReadings, FoundationFeedsThePlatformUtilities) {
    ZelTest::SdkScope scope;
    Engine::JavaBridge::Clear();
    DemoPhone::JavaFakes::InstallPlayer();
    DemoPhone::DeviceFakes::Device device;
    device.fileRoot = (scope.Root() / "root").string();
    DemoPhone::DeviceFakes::Install(device);
    Qvn::PlatformUtil::ResetForTests();
    Qvn::PlatformUtil::SetDeviceReadings(std::make_shared<Zel::FoundationDeviceReadings>());
    EXPECT_EQ(Qvn::PlatformUtil::GetTotalMemorySize(), 4096);
    EXPECT_EQ(Qvn::PlatformUtil::GetUnusedMemory(), 2048);
    EXPECT_EQ(Qvn::PlatformUtil::GetCurrentAppUsedMemory(), 300);
    EXPECT_EQ(Qvn::PlatformUtil::GetBatteryTemperature(), 25);
    EXPECT_EQ(Qvn::PlatformUtil::GetAndroidStatusBarHeight(), 63);
    EXPECT_EQ(Qvn::PlatformUtil::GetCPUTemperature(), -1);  // no thermal file under the root

    // Without the Java classes every reading is the SDK's failure value.
    Engine::JavaBridge::Clear();
    EXPECT_EQ(Qvn::PlatformUtil::GetTotalMemorySize(), -1);
    EXPECT_EQ(Qvn::PlatformUtil::GetBatteryTemperature(), -1);
    EXPECT_EQ(Qvn::PlatformUtil::GetAndroidStatusBarHeight(), 0);
    Qvn::PlatformUtil::ResetForTests();
}
