/*
 * Answers questions about the device and restarts or quits the app. Android system calls go
 * through the Java bridge, platform and network facts come from the engine's system info, and
 * temperatures and memory figures come from an installed readings object or a fallback. One state
 * object holds that readings object and the answers cached after the first query: processor
 * hardware and the two PC checks.
 */
#include "core/Runtime/Device/PlatformUtil.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Permission.hpp"
#include "engine/SystemInfo.hpp"

namespace Qvn {

std::string PlatformUtil::s_CpuInfoPath = "/proc/cpuinfo";

namespace {

struct State {
    std::shared_ptr<IDeviceReadings> readings;
    // An empty optional means not asked yet, so a cached false or empty string is not queried
    // again.
    std::optional<std::string> cpuHardware;
    std::optional<bool> isGooglePC, isGooglePCSimulator;
};

State& S() {
    static State state;
    return state;
}

// The fallback gives the base class's own answers, so the getters below need no null check.
IDeviceReadings& Readings() {
    static IDeviceReadings failing;
    return S().readings ? *S().readings : failing;
}

std::string Trim(std::string_view s) {
    // The unsigned char parameter matters: isspace is undefined for negative char values, which
    // bytes above 127 can be.
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

bool StartsWithIgnoreCase(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

constexpr const char* kHpeFeature = "com.google.android.play.feature.HPE_EXPERIENCE";
constexpr const char* kArcFeature = "org.chromium.arc";

bool OnAndroid() { return Engine::SystemInfo::Platform() == 11; }

Engine::JavaObject CurrentActivity() {
    Engine::JavaClass player(Engine::JavaBridge::PlayerClassName);
    return player.GetStatic<Engine::JavaObject>(Engine::JavaBridge::CurrentActivityField);
}

Engine::JavaObject PackageManager() {
    return CurrentActivity().Call<Engine::JavaObject>("getPackageManager");
}

int32_t MyPid() {
    Engine::JavaClass process("android.os.Process");
    return process.CallStatic<int32_t>("myPid");
}

constexpr int32_t kFlagActivitySingleTop = 0x20000000;
constexpr int32_t kFlagUpdateCurrent = 0x8000000;
constexpr int32_t kAlarmRtc = 1;

}  // namespace

bool PlatformUtil::IsGooglePCSimulator() {
    if (!OnAndroid()) return false;
    auto& s = S();
    if (!s.isGooglePCSimulator) {
        s.isGooglePCSimulator = PackageManager().Call<bool>("hasSystemFeature", std::string(kHpeFeature));
    }
    return *s.isGooglePCSimulator;
}

// True for either feature, while IsGooglePCSimulator looks at the first alone, so a device
// reporting only the second is true here and false there.
bool PlatformUtil::IsGooglePC() {
    if (!OnAndroid()) return false;
    auto& s = S();
    if (!s.isGooglePC) {
        auto pm = PackageManager();
        // Both features are asked, as the platform check does.
        bool hpe = pm.Call<bool>("hasSystemFeature", std::string(kHpeFeature));
        bool arc = pm.Call<bool>("hasSystemFeature", std::string(kArcFeature));
        s.isGooglePC = hpe || arc;
    }
    return *s.isGooglePC;
}

// Has the system start the app again from outside: the launch intent is wrapped in a pending
// intent and handed to the alarm service, to fire about a second after this process is killed. The
// alarm must be set before the kill, as nothing after the kill runs.
void PlatformUtil::RestartApp() {
    if (!OnAndroid()) {
        Engine::Log::Warning("[PlatformUtil] RestartApp is not available on this platform");
        return;
    }
    auto activity = CurrentActivity();
    auto packageManager = activity.Call<Engine::JavaObject>("getPackageManager");
    auto intent = packageManager.Call<Engine::JavaObject>("getLaunchIntentForPackage",
                                                          activity.Call<std::string>("getPackageName"));
    intent.Call<Engine::JavaObject>("addFlags", kFlagActivitySingleTop);
    Engine::JavaClass pendingIntentClass("android.app.PendingIntent");
    auto pendingIntent = pendingIntentClass.CallStatic<Engine::JavaObject>(
        "getActivity", activity, int32_t{0}, intent, kFlagUpdateCurrent);
    auto alarm = activity.Call<Engine::JavaObject>("getSystemService", std::string("alarm"));
    Engine::JavaClass system("java.lang.System");
    const int64_t now =
        Engine::JavaDetail::FromJava<int64_t>("currentTimeMillis", system.Invoke("currentTimeMillis", {}));
    alarm.Call("set", kAlarmRtc, now + 1000, pendingIntent);
    D::Error("alarm_manager set time " + std::to_string(now) + "1000");
    activity.Call("finish");
    Engine::JavaClass process("android.os.Process");
    process.CallStatic("killProcess", MyPid());
}

// Unlike RestartApp, starts the new task directly with no alarm: an intent for the activity's own
// class supplies the component, and the restart intent made from it clears the existing task. The
// start request must precede the exit.
void PlatformUtil::RestartGame() {
    if (!OnAndroid()) {
        Engine::Log::Warning("[PlatformUtil] RestartGame is not available on this platform");
        return;
    }
    auto activity = CurrentActivity();
    auto activityClass = activity.Call<Engine::JavaValue>("getClass");
    auto intent = Engine::JavaObject::New("android.content.Intent", activity, activityClass);
    auto component = intent.Call<Engine::JavaObject>("getComponent");
    Engine::JavaClass intentClass("android.content.Intent");
    auto restart = intentClass.CallStatic<Engine::JavaObject>("makeRestartActivityTask", component);
    activity.Call("startActivity", restart);
    Engine::JavaClass system("java.lang.System");
    system.CallStatic("exit", int32_t{0});
}

void PlatformUtil::QuitGame() {
    if (!OnAndroid()) {
        if (auto* loop = Engine::Loop::Current()) loop->Quit();
        return;
    }
    Engine::JavaClass process("android.os.Process");
    process.CallStatic("killProcess", MyPid());
}

// The permission is taken by value because the coroutine reads it again after each suspension,
// when a caller's string may be gone. The routine ends once the permission is held, without a
// yield if it already is.
Engine::Routine PlatformUtil::RequestPermission(std::string permission) {
    Engine::Permission::RequestUserPermission(permission);
    while (!Engine::Permission::HasUserAuthorizedPermission(permission)) co_yield Engine::WaitForEndOfFrame{};
}

void PlatformUtil::SetDeviceReadings(std::shared_ptr<IDeviceReadings> readings) {
    S().readings = std::move(readings);
}

std::string PlatformUtil::GetNetworkType() {
    switch (Engine::SystemInfo::Get().reachability) {
        case 2:
            return "wifi";
        case 1:
            return "wwan";
        default:
            return "";
    }
}

std::string PlatformUtil::GetPlatformName() {
    switch (Engine::SystemInfo::Platform()) {
        case 11:
            return "ANDROID";
        case 8:
            return "IOS";
        case 0:
        case 7:
            return "EDITOR";
        default:
            return "";
    }
}

int PlatformUtil::GetPublishChannelCode() {
    switch (Engine::SystemInfo::Platform()) {
        case 8:
            return 1;
        case 11:
            return 2;
        default:
            return 0;
    }
}

// Uses the first reading only and brings it to one scale by its size: 0.042 is multiplied up to
// 42, 42000 is scaled down to 42, and values from 1 to 100 pass unchanged. With no reading the
// result is -1.
float PlatformUtil::GetCPUTemperature() {
    auto readings = Readings().GetCPUTemperature();
    if (readings.empty()) return -1;
    const std::string text = Trim(readings.front());
    double x = 0;
    // from_chars ignores the locale, and the end check below refuses trailing text, so "42C" gives
    // -1 and not 42.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    // A reading that is not a number is a failed reading.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return -1;
    if (x < 1) return static_cast<float>(x * 1000);
    if (x > 100) return static_cast<float>(x * 0.001);
    return static_cast<float>(x);
}

float PlatformUtil::GetBatteryTemperature() { return Readings().GetBatteryTemperature(); }
float PlatformUtil::GetTotalMemorySize() { return Readings().GetMemorySize(); }
float PlatformUtil::GetCurrentAppUsedMemory() { return Readings().GetCurrentAppUsedMemory(); }
float PlatformUtil::GetUnusedMemory() { return Readings().GetUnusedMemory(); }
int32_t PlatformUtil::GetAndroidStatusBarHeight() { return Readings().GetAndroidStatusBarHeight(); }

std::string PlatformUtil::GetCpuHardware() {
    auto& s = S();
    // The first answer is kept, fallback included, so s_CpuInfoPath must be set before the first
    // call and a failed read is not retried.
    if (s.cpuHardware) return *s.cpuHardware;
    std::ifstream in(s_CpuInfoPath);
    std::optional<std::string> hardware;
    if (!in) {
        if (auto* d = D::I())
            d->Warning("[PlatformUtil] Read '/proc/cpuinfo' failed, e = cannot open " + s_CpuInfoPath,
                       "GetCpuHardware");
    } else {
        for (std::string line; std::getline(in, line);) {
            // The loop runs on after a match, so the last matching line wins.
            if (StartsWithIgnoreCase(line, "Hardware")) hardware = line;
        }
    }
    if (hardware) {
        // Everything after the last colon is kept: "Hardware : ABC 12" gives "ABC 12", and a line
        // without a colon is kept whole.
        auto colon = hardware->rfind(':');
        s.cpuHardware = Trim(colon == std::string::npos ? std::string_view(*hardware)
                                                        : std::string_view(*hardware).substr(colon + 1));
    } else {
        s.cpuHardware = Engine::SystemInfo::Get().processorType;
    }
    return *s.cpuHardware;
}

void PlatformUtil::ResetForTests() {
    // Drops the installed readings along with the caches; the path lives outside the state and is
    // restored separately.
    S() = State{};
    s_CpuInfoPath = "/proc/cpuinfo";
}

}  // namespace Qvn
