/*
 * Gathers facts about the device, the app and the screen from the engine's system information and
 * from Android classes called through the Java bridge. Public methods that call Java turn an
 * exception into a fallback such as an empty text, 0 or -1, so callers must check for those
 * values. The advertising and Firebase ids arrive asynchronously: a getter starts a request when
 * no answer is kept and returns what is known at that moment. Their values and waiting callbacks
 * share one mutex, which is released before a callback runs. The quality choice combines
 * processor, memory and graphics readings and leaves a code telling which rules applied.
 */
#include "sdk/core/Device/Foundation.hpp"

#include <atomic>
#include <mutex>
#include <utility>

#include "engine/Application.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/JsonText.hpp"
#include "sdk/core/Device/ZqIso639.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Native/FirebaseAndroidObject.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

using Engine::JavaClass;
using Engine::JavaObject;
using Utils::CommonUtil;
using Utils::LogUtil;

// An id without a value means that no answer is kept yet and a getter should ask; an empty text is
// an answer too and stops further asking. A set waiting callback marks a request in progress, and
// a second request is refused until it is cleared.
struct Ids {
    std::mutex mutex;  // the Firebase answer comes on a Java thread
    std::optional<std::string> googleAdvertisingID;
    std::optional<std::string> fireBaseInstanceID;
    Foundation::GoogleAdvertisingIDResponse sWaitingGoogleAdvertisingIDResponse;
    Foundation::FireBaseInstanceResponse sWaitingFireBaseInstanceResponse;
};

// Allocated once and not deleted, so an answer arriving on another thread while the process exits
// still finds the mutex and fields alive.
Ids& TheIds() {
    static Ids* ids = new Ids();
    return *ids;
}

std::atomic<bool> mOPenGooglePlayServices{true};
std::atomic<uint32_t> g_checkCode{0};

void LogError(const std::string& text) {
    if (auto* log = LogUtil::I()) log->LogError(text);
}

JavaObject Activity() { return CommonUtil::GetAndroidCurrentActivity(); }

// Registering with a null receiver leaves nothing registered: Android just returns the last
// battery broadcast, which it keeps as a sticky intent. There is therefore nothing to unregister.
// Exceptions pass to the caller, and the battery methods catch them.
JavaObject BatteryIntent() {
    JavaObject activity = Activity();
    JavaObject filter =
        JavaObject::New("android.content.IntentFilter", "android.intent.action.BATTERY_CHANGED");
    return activity.Call<JavaObject>("registerReceiver", nullptr, filter);
}

// A field of the memory reading in MB, or -1 with the failure logged after `prefix`. No
// activity is told without the throw the call on it ends in: start-up reads the memory
// twice, and has no activity without the bridge.
int64_t MemoryMegabytes(const char* field, const std::string& prefix) {
    try {
        JavaObject activity = Activity();
        if (activity.IsNull()) {
            LogError(prefix + JavaObject::NullCallFailure("getSystemService"));
            return -1;
        }
        JavaObject manager = activity.Call<JavaObject>("getSystemService", "activity");
        // getMemoryInfo fills the object it is given, so it must be created first and read
        // afterwards.
        JavaObject info = JavaObject::New("android.app.ActivityManager$MemoryInfo");
        manager.Call<Engine::JavaValue>("getMemoryInfo", info);
        // Bytes to whole megabytes, rounded down: 3900000000 bytes give 3719.
        return info.Get<int64_t>(field) / 1048576;
    } catch (const std::exception& e) {
        LogError(prefix + e.what());
        return -1;
    }
}

}  // namespace

// ---- identity ----

void Foundation::Init(bool judgetADID, bool useAndroidID, std::function<void(bool)> callback) {
    ZqOpenUDID::Init(false, useAndroidID, std::move(callback));
}

std::string Foundation::GetUDID() { return ZqOpenUDID::GetUDID(); }
void Foundation::SetUdidExceptionEnable(bool enable) { ZqOpenUDID::SetUdidExceptionEnable(enable); }
std::string Foundation::AndroidID() { return Engine::SystemInfo::Get().deviceUniqueIdentifier; }

// The result has exactly one element, on failure too, so a caller can read the first one without a
// size check; an empty text there means no id. The optional covers a setting that Android reports
// as null.
std::vector<std::string> Foundation::OpenUUIDs() {
    try {
        JavaObject activity = Activity();
        if (activity.IsNull()) return {std::string()};  // what the call on it would end in
        JavaObject resolver = activity.Call<JavaObject>("getContentResolver");
        JavaClass settings("android.provider.Settings$System");
        return {settings.CallStatic<std::optional<std::string>>("getString", resolver, "android_id")
                    .value_or("")};
    } catch (const std::exception&) {
        return {std::string()};
    }
}

// Answers at once, on the calling thread, with a single empty id, and returns true even when there
// is no callback to call.
bool Foundation::RequestOpenUUIDs(const OpenUUIDsResponse& response) {
    if (response) response({std::string()});
    return true;
}

Foundation::OpenUUIDsResponse Foundation::sWaitingOpenUUIDsResponse;

namespace {
std::mutex g_openUuidsMutex;
}  // namespace

void Foundation::OnOpenUUIDsResponse(const char* pointer) {
    OpenUUIDsResponse waiting;
    {
        std::lock_guard lock(g_openUuidsMutex);
        // Taking the callback out under the lock means that each one is answered at most once, and
        // calling it later, unlocked, lets it use this class freely.
        waiting = std::exchange(sWaitingOpenUUIDsResponse, nullptr);
    }
    if (!waiting) return;
    const std::string text = StringFromCString(pointer);
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts are kept: "a,,b" gives "a", "" and "b", and a null or empty text gives one empty
    // part. The loop ends after the part that has no comma behind it.
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    waiting(std::move(parts));
}

// Reads each byte as a Latin-1 character and writes it as UTF-8, so the result is valid UTF-8
// whatever the input. A byte of 0x80 or more becomes two: 0xE9 turns into 0xC3 0xA9. The input
// must end in a zero byte; null gives an empty text.
std::string Foundation::StringFromCString(const char* pointer) {
    std::string out;
    if (!pointer) return out;
    for (const char* p = pointer; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

// ---- platform and app ----

int Foundation::Platform() { return Engine::SystemInfo::Platform(); }

std::string Foundation::PlatformName() {
    switch (Platform()) {
        case 0:
            return "OSXEditor";
        case 2:
            return "Windows";
        case 7:
            return "WindowsEditor";
        case 8:
            return "IOS";
        case 11:
            return "ANDROID";
        default:
            return {};
    }
}

std::string Foundation::BundleIdentifier() { return Engine::Application::Identifier(); }
std::string Foundation::AppVersion() { return Engine::Application::Version(); }

std::string Foundation::OSVersion() {
    try {
        return JavaClass("android.os.Build$VERSION").GetStatic<std::string>("RELEASE");
    } catch (const std::exception&) {
        return {};
    }
}

std::string Foundation::DeviceName() { return Engine::SystemInfo::Get().deviceName; }
std::string Foundation::GetDeviceModel() { return Engine::SystemInfo::Get().deviceModel; }
std::string Foundation::GetOperatingSystem() { return Engine::SystemInfo::Get().operatingSystem; }

std::string Foundation::GetAndroidManufacturer() {
    try {
        return JavaClass("android.os.Build").GetStatic<std::string>("MANUFACTURER");
    } catch (const std::exception&) {
        return {};
    }
}

// Returns the whole data URI of the intent that started the activity, not just its scheme. Without
// an activity or a URI the chain of calls ends in an exception and the result is empty.
std::string Foundation::GetURLScheme() {
    try {
        JavaObject data = Activity().Call<JavaObject>("getIntent").Call<JavaObject>("getData");
        return data.Call<std::string>("toString");
    } catch (const std::exception&) {
        return {};
    }
}

// ---- locale ----

std::string Foundation::LocaleCountryCode() {
    try {
        const int32_t sdk = JavaClass("android.os.Build$VERSION").GetStatic<int32_t>("SDK_INT");
        JavaObject configuration =
            Activity().Call<JavaObject>("getResources").Call<JavaObject>("getConfiguration");
        // Configuration.getLocales exists from API level 24 on, so older systems read the single
        // locale field instead. Entry 0 of the list is the locale the user prefers most.
        JavaObject locale =
            sdk > 23 ? configuration.Call<JavaObject>("getLocales").Call<JavaObject>("get", int32_t{0})
                     : configuration.Get<JavaObject>("locale");
        return locale.Call<std::string>("getCountry");
    } catch (const std::exception&) {
        return {};
    }
}

std::string Foundation::LocaleLanguageCode() {
    try {
        const auto& table = ZqIso639::MapLanuage();
        auto it = table.find(Engine::SystemInfo::Get().systemLanguage);
        // A system language that the table lacks reads as "en", the same answer as a failure, so
        // callers get a usable code either way.
        return it == table.end() ? std::string("en") : it->second;
    } catch (const std::exception& e) {
        if (auto* log = LogUtil::I())
            log->Log(std::string("Exception get local language code.e=") + e.what());
        return "en";
    }
}

// ---- advertising and Firebase ids ----

std::string Foundation::GoogleAdvertisingID() {
    bool ask = false;
    {
        std::lock_guard lock(TheIds().mutex);
        ask = !TheIds().googleAdvertisingID.has_value();
    }
    // The lock is released before this call because the request takes the same non-recursive
    // mutex. The callback does nothing but has to be there, since an empty one is refused.
    if (ask) RequestGoogleAdvertisingIDAsync([](std::string) {});
    std::lock_guard lock(TheIds().mutex);
    return TheIds().googleAdvertisingID.value_or("");
}

// False means that the callback is empty or another request is still waiting, and then the
// callback is not called. Otherwise the result is true, also when the engine refuses the request:
// the callback then gets an empty id.
bool Foundation::RequestGoogleAdvertisingIDAsync(GoogleAdvertisingIDResponse response) {
    {
        std::lock_guard lock(TheIds().mutex);
        if (!response || TheIds().sWaitingGoogleAdvertisingIDResponse) return false;
        // Copied rather than moved, because the refusal path below still calls the parameter
        // itself.
        TheIds().sWaitingGoogleAdvertisingIDResponse = response;
    }
    const bool accepted =
        Engine::SystemInfo::RequestAdvertisingIdentifierAsync([](std::string id, bool, std::string) {
            GoogleAdvertisingIDResponse waiting;
            {
                std::lock_guard lock(TheIds().mutex);
                waiting = std::move(TheIds().sWaitingGoogleAdvertisingIDResponse);
                TheIds().sWaitingGoogleAdvertisingIDResponse = nullptr;
                // No waiting callback means the request was already settled or reset, so a late
                // answer must not overwrite the kept id.
                if (!waiting) return;
                TheIds().googleAdvertisingID = id;
            }
            waiting(id);
        });
    if (accepted) return true;
    {
        std::lock_guard lock(TheIds().mutex);
        // Keeps the refusal as an empty id, so GoogleAdvertisingID does not ask the engine again
        // on each call.
        TheIds().googleAdvertisingID = std::string();
        TheIds().sWaitingGoogleAdvertisingIDResponse = nullptr;
    }
    response("");
    return true;
}

// Works like GoogleAdvertisingID, with one difference: a request that throws leaves the id without
// a value, so the next call asks again.
std::string Foundation::FireBaseInstanceID() {
    bool ask = false;
    {
        std::lock_guard lock(TheIds().mutex);
        ask = !TheIds().fireBaseInstanceID.has_value();
    }
    if (ask) RequestFireBaseInstanceIDAsync([](std::string) {});
    std::lock_guard lock(TheIds().mutex);
    return TheIds().fireBaseInstanceID.value_or("");
}

// The callback can run even though the result is false: when the Java side throws, it gets an
// empty id first and then false is returned. An empty callback or a request still waiting also
// gives false, but without a call.
bool Foundation::RequestFireBaseInstanceIDAsync(FireBaseInstanceResponse response) {
    {
        std::lock_guard lock(TheIds().mutex);
        if (!response || TheIds().sWaitingFireBaseInstanceResponse) return false;
        TheIds().sWaitingFireBaseInstanceResponse = response;
    }
    try {
        FirebaseAndroidObject::Instance().RequestInstanceId(
            [](bool requestSucceed, int code, const std::string& errMsg, std::string data) {
                if (auto* log = LogUtil::I()) {
                    log->Log(Engine::Format(
                        "Finish request firebase instance id.data={0} requestSucceed={1} code={2} "
                        "errMsg={3}",
                        data, requestSucceed, code, errMsg));
                }
                // A blank answer is kept as an empty text, which counts as answered and so stops
                // FireBaseInstanceID from asking again.
                const std::string id = IsBlank(data) ? std::string() : data;
                FireBaseInstanceResponse waiting;
                {
                    std::lock_guard lock(TheIds().mutex);
                    // Stored whether or not a callback is still waiting, and before the callback
                    // runs, so the callback can already read the id through FireBaseInstanceID.
                    TheIds().fireBaseInstanceID = id;
                    waiting = std::move(TheIds().sWaitingFireBaseInstanceResponse);
                    TheIds().sWaitingFireBaseInstanceResponse = nullptr;
                }
                if (waiting) waiting(id);
            });
        return true;
    } catch (const std::exception&) {
        if (auto* log = LogUtil::I()) log->Log("Not installed google service framework?");
        {
            std::lock_guard lock(TheIds().mutex);
            // Clearing the slot is what allows another attempt; left set, it would make every
            // later request return false.
            TheIds().sWaitingFireBaseInstanceResponse = nullptr;
        }
        response("");
        return false;
    }
}

// The stored flag has the opposite sense: passing true makes IsPlayServicesAvailable return false
// without touching Java.
void Foundation::ProhibitGooglePlay(bool flag) { mOPenGooglePlayServices = !flag; }

bool Foundation::IsPlayServicesAvailable() {
    if (!mOPenGooglePlayServices) return false;
    const char* const apiClass = "com.google.android.gms.common.GoogleApiAvailability";
    // Checks for the class first, so a build or device without Play services is answered here and
    // does not go through an exception.
    if (!JavaClass::WhyMissing(apiClass).empty()) return false;
    try {
        JavaObject api = JavaClass(apiClass).CallStatic<JavaObject>("getInstance");
        // 0 is the SUCCESS value of ConnectionResult; other codes, such as an outdated or disabled
        // service, count as not available.
        return api.Call<int32_t>("isGooglePlayServicesAvailable", Activity()) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Waiting callbacks are dropped without being called. The quality check code is left as it is.
void Foundation::ResetIdsForTests() {
    std::lock_guard lock(TheIds().mutex);
    TheIds().googleAdvertisingID.reset();
    TheIds().fireBaseInstanceID.reset();
    TheIds().sWaitingGoogleAdvertisingIDResponse = nullptr;
    TheIds().sWaitingFireBaseInstanceResponse = nullptr;
    mOPenGooglePlayServices = true;
}

// ---- network ----

int Foundation::CurrentNetworkReachability() { return Engine::SystemInfo::Get().reachability; }

std::string Foundation::CurrentNetworkName() {
    switch (CurrentNetworkReachability()) {
        case 1:
            return "wwan";
        case 2:
            return "wifi";
        default:
            return {};
    }
}

// For a connection that is neither Wi-Fi nor absent, the text is Android's number for the network
// type, for example "13" for LTE. A failed query gives "-1".
std::string Foundation::GetNetworkState() {
    const int reachability = CurrentNetworkReachability();
    if (reachability == 2) return "WIFI";
    if (reachability == 0) return "NoNetwork";
    try {
        JavaObject phone = Activity().Call<JavaObject>("getSystemService", "phone");
        return std::to_string(phone.Call<int32_t>("getNetworkType"));
    } catch (const std::exception&) {
        return "-1";
    }
}

// ---- processor, graphics, memory, power ----

std::string Foundation::GetProcessorCount() {
    return std::to_string(Engine::SystemInfo::Get().processorCount);
}
std::string Foundation::GetProcessorFrequency() {
    return std::to_string(Engine::SystemInfo::Get().processorFrequency);
}
std::string Foundation::GetProcessorType() { return Engine::SystemInfo::Get().processorType; }
std::string Foundation::GetGPUName() { return Engine::SystemInfo::Get().graphicsDeviceName; }
std::string Foundation::GetGPUType() { return Engine::SystemInfo::Get().graphicsDeviceType; }
std::string Foundation::GetGPUMemorySize() {
    return std::to_string(Engine::SystemInfo::Get().graphicsMemorySize);
}
std::string Foundation::GraphicsDeviceVersion() { return Engine::SystemInfo::Get().graphicsDeviceVersion; }

int64_t Foundation::GetMemorySize() { return MemoryMegabytes("totalMem", ""); }

int64_t Foundation::GetUnusedMemory() {
    return MemoryMegabytes("availMem", "ZqFoundation error : GetUnusedMemory error -> ");
}

int32_t Foundation::GetCurrentAppUsedMemory() {
    try {
        JavaObject manager = Activity().Call<JavaObject>("getSystemService", "activity");
        const int32_t pid = JavaClass("android.os.Process").CallStatic<int32_t>("myPid");
        std::vector<JavaObject> infos =
            manager.Call<std::vector<JavaObject>>("getProcessMemoryInfo", std::vector<int32_t>{pid});
        // Thrown inside the try so that an empty answer is logged and returned as -1 like the
        // other failures, instead of reading past the end of the vector.
        if (infos.empty()) throw std::runtime_error("no memory information");
        // Android reports this figure in kilobytes, so 307200 becomes 300 MB.
        return infos[0].Call<int32_t>("getTotalPrivateDirty") / 1024;
    } catch (const std::exception& e) {
        LogError(std::string("ZqFoundation error : GetCurrentAppUsedMemory error -> ") + e.what());
        return -1;
    }
}

// The charge as a fraction of the scale, not as a percentage: level 45 of 100 gives 0.45. A
// missing scale reads as the default 0 and so ends in -1.
double Foundation::GetBattery() {
    try {
        JavaObject intent = BatteryIntent();
        const int32_t level = intent.Call<int32_t>("getIntExtra", "level", int32_t{0});
        const int32_t scale = intent.Call<int32_t>("getIntExtra", "scale", int32_t{0});
        // A scale of 0 or less has no fraction: the reading fails like any other.
        if (scale <= 0) throw std::domain_error("battery scale " + std::to_string(scale));
        return static_cast<double>(level) / scale;
    } catch (const std::exception& e) {
        LogError(std::string("ZqFoundation error : GetBattery error -> ") + e.what());
        return -1;
    }
}

// Returns Android's status number unchanged. 0 means that the broadcast carried no status, while
// -1 means that the reading failed.
int32_t Foundation::GetBatteryStatus() {
    try {
        return BatteryIntent().Call<int32_t>("getIntExtra", "status", int32_t{0});
    } catch (const std::exception& e) {
        LogError(std::string("ZqFoundation error : GetBatteryStatus error -> ") + e.what());
        return -1;
    }
}

double Foundation::GetBatteryTemperature() {
    try {
        // Android gives tenths of a degree Celsius, so 285 becomes 28.5; dividing by 10.0 keeps
        // the fraction.
        return BatteryIntent().Call<int32_t>("getIntExtra", "temperature", int32_t{0}) / 10.0;
    } catch (const std::exception& e) {
        LogError(std::string("ZqFoundation error : GetBatteryTemperature error -> ") + e.what());
        return -1;
    }
}

const std::vector<std::string>& Foundation::ThermalPaths() {
    static const std::vector<std::string> paths = {
        "/sys/devices/system/cpu/cpu0/cpufreq/cpu_temp",
        "/sys/devices/system/cpu/cpu0/cpufreq/FakeShmoo_cpu_temp",
        "/sys/class/thermal/thermal_zone1/temp",
        "/sys/class/i2c-adapter/i2c-4/4-004c/temperature",
        "/sys/devices/platform/tegra-i2c.3/i2c-4/4-004c/temperature",
        "/sys/devices/platform/omap/omap_temp_sensor.0/temperature",
        "/sys/devices/platform/tegra_tmon/temp1_input",
        "/sys/kernel/debug/tegra_thermal/temp_tj",
        "/sys/devices/platform/s5p-tmu/temperature",
        "/sys/class/thermal/thermal_zone0/temp",
        "/sys/devices/virtual/thermal/thermal_zone0/temp",
        "/sys/class/hwmon/hwmon0/device/temp1_input",
        "/sys/devices/virtual/thermal/thermal_zone1/temp",
        "/sys/devices/platform/s5p-tmu/curr_temp",
    };
    return paths;
}

// Returns the raw first line of each readable file, in the order of ThermalPaths. Skipped files
// leave no gap, so a position in the result does not tell which path it came from, and the unit
// depends on the device's driver.
std::vector<std::string> Foundation::GetCPUTemperature() {
    std::vector<std::string> out;
    for (const std::string& path : ThermalPaths()) {
        try {
            JavaObject file = JavaObject::New("java.io.RandomAccessFile", path, "r");
            auto line = file.Call<std::optional<std::string>>("readLine");
            if (line && !line->empty()) out.push_back(*line);
        } catch (const std::exception&) {
            // a missing or unreadable file is skipped
        }
    }
    return out;
}

// ---- quality and description ----

const std::map<std::string, int32_t>& Foundation::LowGpuDict() {
    // Maps a graphics chip to the number of quality steps it costs: 1 for the first list, 2 for
    // the second. The lookup needs the exact name the driver reports, and a chip that is not
    // listed costs nothing. Built once, at the first call.
    static const std::map<std::string, int32_t> table = [] {
        std::map<std::string, int32_t> t;
        for (const char* name :
             {"Adreno (TM) 418", "Adreno (TM) 420", "Adreno (TM) 430",      "Adreno (TM) 508",
              "Adreno (TM) 509", "Adreno (TM) 510", "Adreno (TM) 512",      "Adreno (TM) 610",
              "Adreno (TM) 612", "Adreno (TM) 615", "PowerVR Rogue GM9446", "Mali-G51",
              "Mali-G52 MC2",    "Mali-G52 MP1",    "Mali-G71 MP8",         "Mali-G72 MP3",
              "Mali-T760 MP8",   "Mali-T830 MP3",   "Mali-T860 MP4",        "Mali-T880 MP12"}) {
            t[name] = 1;
        }
        for (const char* name :
             {"Adreno (TM) 306",     "Adreno (TM) 308", "Adreno (TM) 405",     "Adreno (TM) 504",
              "Adreno (TM) 505",     "Adreno (TM) 506", "Mali-450 MP4",        "Mali-G71 MP1",
              "Mali-G71 MP2",        "Mali-T604 MP4",   "Mali-T628 MP4",       "Mali-T628 MP6",
              "Mali-T720 MP1",       "Mali-T720 MP2",   "Mali-T760 MP2",       "Mali-T760 MP4",
              "Mali-T760 MP6",       "Mali-T830 MP1",   "Mali-T830 MP2",       "Mali-T860 MP2",
              "Mali-T880 MP2",       "Mali-T880 MP4",   "PowerVR Rogue G6200", "PowerVR Rogue GE8100",
              "PowerVR Rogue GE8320"}) {
            t[name] = 2;
        }
        return t;
    }();
    return table;
}

uint32_t Foundation::DefaultQualityCheckCode() { return g_checkCode.load(); }
void Foundation::SetDefaultQualityCheckCode(uint32_t code) { g_checkCode = code; }

// Starts from a level q given by the processor speed, lowers it for weak graphics, and records the
// reasons in the check code. For example 8 cores at 2000, 3000 MB of memory, a Mali-G51 and 512 MB
// of graphics memory: q starts at 1 with code 3, the chip takes q to 0 and adds 0x10000, and the
// memory rule adds 0x100000, so the code ends as 0x110003.
RenderQuality Foundation::GetDefaultQualityEnum() {
    uint32_t code = 0;
    const Engine::SystemFacts facts = Engine::SystemInfo::Get();
    // Every return goes through here so that the check code matches the quality just returned. It
    // captures the code by reference and stores whatever has been collected by then.
    auto finish = [&](RenderQuality quality) {
        g_checkCode = code;
        return quality;
    };
    if (facts.processorCount < 4) {
        code = 1;
        return finish(RenderQuality::LowQuality);
    }
    int q = 0;
    bool slow = false;
    if (facts.processorFrequency <= 1800) {
        code = 2;
        q = 0;
        slow = true;
    } else if (facts.processorFrequency <= 2200) {
        code = 3;
        q = 1;
    } else {
        code = 4;
        q = 2;
    }
    const int64_t memory = GetMemorySize();
    // An unknown amount of memory, such as -1 from a failed reading, is marked in the code but
    // does not lower the quality.
    if (memory <= 0) {
        code |= 0x100;
    } else if (memory <= 1000) {
        code |= 0x200;
        return finish(RenderQuality::LowQuality);
    }
    // Decided only after the memory check so that the code carries its bits too: a slow processor
    // with unreadable memory gives 0x102.
    if (slow) return finish(RenderQuality::LowQuality);
    const auto& gpus = LowGpuDict();
    if (auto it = gpus.find(facts.graphicsDeviceName); it != gpus.end()) {
        q -= it->second;
        // The step count sits above the low 16 bits, apart from the processor and memory marks, so
        // each part can be read back on its own.
        code += static_cast<uint32_t>(it->second) << 16;
    }
    if (facts.graphicsMemorySize <= 512) {
        // A ceiling, not a deduction: a q already below 0 stays there, while higher values come
        // down to 0.
        q = std::min(q, 0);
        code |= 0x100000;
    } else if (facts.graphicsMemorySize <= 1024) {
        q = std::min(q, 1);
        code |= 0x200000;
    }
    // Handled before the cast, which must only see 0 to 2; a two-step chip on a q of 1 gives -1
    // here.
    if (q < 0) return finish(RenderQuality::LowQuality);
    return finish(static_cast<RenderQuality>(std::min(q, 2)));
}

// Falls back to the highest quality when the choice throws; the check code then keeps its earlier
// value.
RenderQuality Foundation::GetDefaultQuality() {
    try {
        return GetDefaultQualityEnum();
    } catch (const std::exception&) {
        return RenderQuality::HighQuality;
    }
}

const char* Foundation::RenderQualityName(RenderQuality quality) {
    switch (quality) {
        case RenderQuality::LowQuality:
            return "LowQuality";
        case RenderQuality::MediumQuality:
            return "MediumQuality";
        case RenderQuality::HighQuality:
            return "HighQuality";
    }
    // Reached when the value is none of the enumerators, which a cast from a number can produce.
    return "HighQuality";
}

// Values are written as JSON texts, numbers included, so a failed memory reading appears as "-1".
// Calling this also runs the quality choice and thereby renews the check code.
std::string Foundation::DeviceInfo() {
    // An object of texts in this order: the bytes of a document's dump, written directly.
    std::string info = "{";
    auto member = [&info](const char* key, const std::string& value) {
        // Only the opening brace has length 1, so the first member gets no comma and each later
        // one does.
        if (info.size() > 1) info += ',';
        Engine::JsonText::AppendString(info, key);
        info += ':';
        Engine::JsonText::AppendString(info, value);
    };
    member("model", GetDeviceModel());
    member("memory", std::to_string(GetMemorySize()));
    member("os", GetOperatingSystem());
    member("CPUCou", GetProcessorCount());
    member("CPUFre", GetProcessorFrequency());
    member("CPUTyp", GetProcessorType());
    member("GPUNam", GetGPUName());
    member("GPUMem", GetGPUMemorySize());
    member("GPUTyp", GetGPUType());
    member("GPUVersion", GraphicsDeviceVersion());
    member("GameDefaultQuality", RenderQualityName(GetDefaultQuality()));
    member("network", GetNetworkState());
    return info + '}';
}

// ---- screen ----

SafeArea Foundation::ScreenSafeArea() {
    // One copy serves all four values, so the position and size come from the same reading.
    const auto facts = Engine::SystemInfo::Get();
    return {facts.safeX, facts.safeY, facts.safeWidth, facts.safeHeight};
}
int32_t Foundation::ScreenWidth() { return Engine::SystemInfo::Get().screenWidth; }
int32_t Foundation::ScreenHeight() { return Engine::SystemInfo::Get().screenHeight; }
int Foundation::CurrentScreenOrientation() { return Engine::SystemInfo::Get().orientation; }

int32_t Foundation::GetAndroidStatusBarHeight() {
    try {
        JavaObject resources = Activity().Call<JavaObject>("getResources");
        const int32_t id = resources.Call<int32_t>("getIdentifier", "status_bar_height", "dimen", "android");
        // getIdentifier returns 0 when the resource does not exist, and asking for the size of
        // that id would throw.
        return id > 0 ? resources.Call<int32_t>("getDimensionPixelSize", id) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

AndroidScreenAngle Foundation::GetAndroidScreenAngle() {
    try {
        JavaObject window = Activity().Call<JavaObject>("getSystemService", "window");
        const int32_t rotation = window.Call<JavaObject>("getDefaultDisplay").Call<int32_t>("getRotation");
        // The cast below takes Android's rotation number as it stands, where 1 is a quarter turn,
        // so anything outside 0 to 3 is answered as unrotated first.
        if (rotation < 0 || rotation > 3) return AndroidScreenAngle::Angle_0;
        return static_cast<AndroidScreenAngle>(rotation);
    } catch (const std::exception&) {
        return AndroidScreenAngle::Angle_0;
    }
}

}  // namespace Zel
