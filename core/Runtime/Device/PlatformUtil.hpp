#pragma once
// Small platform services: device readings passed on from the game-service SDK's device
// facts (through a provider, since core does not call the SDK), the network type, the
// platform name and channel code, and the processor name. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Routine.hpp"

namespace Qvn {

// The SDK's device readings with their failure values (-1, no thermal readings). The app
// shell installs the SDK's; until then every reading fails.
class IDeviceReadings {
public:
    virtual ~IDeviceReadings() = default;
    // The first line of each thermal file that could be read.
    virtual std::vector<std::string> GetCPUTemperature() { return {}; }
    virtual float GetBatteryTemperature() { return -1; }
    virtual float GetMemorySize() { return -1; }
    virtual float GetCurrentAppUsedMemory() { return -1; }
    virtual float GetUnusedMemory() { return -1; }
    // Pixels; 0 when unknown.
    virtual int32_t GetAndroidStatusBarHeight() { return 0; }
};

class PlatformUtil {
public:
    static void SetDeviceReadings(std::shared_ptr<IDeviceReadings> readings);

    // On Android the package manager's features, asked once and kept; false elsewhere. A Java
    // failure reaches the caller (Engine::JavaException) and nothing is kept.
    static bool IsGooglePCSimulator();
    static bool IsGooglePC();
    static bool IsPC() { return IsGooglePC(); }

    // Android: an alarm relaunches the app in a second, then the activity finishes and the
    // process is killed. A Java failure reaches the caller (Engine::JavaException).
    // Elsewhere a relaunch is not available: a warning, nothing else.
    static void RestartApp();
    // Android: the activity is started again as a fresh task, then the process exits.
    static void RestartGame();
    // Android: the own process is killed; elsewhere the engine loop is asked to quit.
    static void QuitGame();
    // Asks for the permission, then waits frame by frame (at the end of each) until it is
    // granted; it runs on while refused, until its owner stops it.
    static Engine::Routine RequestPermission(std::string permission);

    static std::string GetIDFA() { return ""; }
    static std::string GetIDFV() { return ""; }
    // "wifi", "wwan" or "".
    static std::string GetNetworkType();
    // "ANDROID", "IOS", "EDITOR" in the desktop editors, else "".
    static std::string GetPlatformName();
    // 1 iPhone, 2 Android, else 0.
    static int GetPublishChannelCode();
    static int GetDeviceState() { return 0; }
    static bool IsSimulator() { return false; }

    // Degrees Celsius from the first thermal reading (milli-degrees and fractions of a
    // thousand scaled); -1 when there is none or it is not a number.
    static float GetCPUTemperature();
    static float GetBatteryTemperature();
    static float GetTotalMemorySize();
    static float GetCurrentAppUsedMemory();
    static float GetUnusedMemory();
    // The SDK's status-bar height in pixels (0 when unknown), for the safe area.
    static int32_t GetAndroidStatusBarHeight();

    // The last "Hardware" line of the processor file (case ignored), the text after its last
    // ':' trimmed; else the engine's processor type. Cached for the process.
    static std::string GetCpuHardware();
    // The processor file read by GetCpuHardware, "/proc/cpuinfo" by default.
    static std::string s_CpuInfoPath;

    // Forgets the cache and the provider (tests).
    static void ResetForTests();
};

}  // namespace Qvn
