#pragma once
// The SDK's device readings handed to the client framework's platform utilities (which may
// not call the SDK themselves). The app shell installs one at start:
//   Qvn::PlatformUtil::SetDeviceReadings(std::make_shared<Zel::FoundationDeviceReadings>());

#include "core/Runtime/Device/PlatformUtil.hpp"

namespace Zel {

class FoundationDeviceReadings : public Qvn::IDeviceReadings {
public:
    std::vector<std::string> GetCPUTemperature() override;
    float GetBatteryTemperature() override;
    float GetMemorySize() override;
    float GetCurrentAppUsedMemory() override;
    float GetUnusedMemory() override;
    int32_t GetAndroidStatusBarHeight() override;
};

}  // namespace Zel
