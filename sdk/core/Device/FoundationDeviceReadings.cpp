/*
 * Forwards each reading to the static Foundation method of the same name, keeping no state and
 * narrowing numbers to the interface's float where needed.
 */
#include "sdk/core/Device/FoundationDeviceReadings.hpp"

#include "sdk/core/Device/Foundation.hpp"

namespace Zel {

std::vector<std::string> FoundationDeviceReadings::GetCPUTemperature() {
    return Foundation::GetCPUTemperature();
}
float FoundationDeviceReadings::GetBatteryTemperature() {
    return static_cast<float>(Foundation::GetBatteryTemperature());
}
// A float holds whole numbers exactly only up to 16777216, so larger readings are rounded:
// 16777217 becomes 16777216.
float FoundationDeviceReadings::GetMemorySize() { return static_cast<float>(Foundation::GetMemorySize()); }
float FoundationDeviceReadings::GetCurrentAppUsedMemory() {
    return static_cast<float>(Foundation::GetCurrentAppUsedMemory());
}
float FoundationDeviceReadings::GetUnusedMemory() {
    return static_cast<float>(Foundation::GetUnusedMemory());
}
int32_t FoundationDeviceReadings::GetAndroidStatusBarHeight() {
    return Foundation::GetAndroidStatusBarHeight();
}

}  // namespace Zel
