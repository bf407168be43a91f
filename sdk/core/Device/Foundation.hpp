#pragma once
// Facts about the device and the app, each with a fixed default when its reading fails:
// identity, platform, locale, the advertising and Firebase ids, memory, battery and
// thermal readings, processor and graphics facts, the default render quality, network,
// screen, a one-line JSON description of the device, and emoji tagging of texts.
// Android readings go through the Java bridge; engine readings through SystemInfo.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Zel {

enum class RenderQuality : int { LowQuality = 0, MediumQuality = 1, HighQuality = 2 };
enum class AndroidScreenAngle : int { Angle_0 = 0, Angle_90 = 1, Angle_180 = 2, Angle_270 = 3 };

struct EmojiCodePoint {
    int32_t FirstPoint = -1;
    int32_t FirstPointIndex = -1;
    int32_t LastPoint = -1;
    int32_t LastPointIndex = -1;
    int32_t EmojiPoint = -1;
    int32_t Length = -1;
    bool operator==(const EmojiCodePoint&) const = default;
};

struct SafeArea {
    float x = 0, y = 0, width = 0, height = 0;
};

class Foundation {
public:
    using GoogleAdvertisingIDResponse = std::function<void(std::string)>;
    using FireBaseInstanceResponse = std::function<void(std::string)>;
    using OpenUUIDsResponse = std::function<void(std::vector<std::string>)>;

    static constexpr const char* DllName = "zqfoundation";

    // ---- identity ----
    // Settable by the host; the SDK never sets or reads it.
    inline static std::optional<std::string> uUdId;
    static void Init(bool judgetADID, bool useAndroidID, std::function<void(bool)> callback);
    static std::string GetUDID();
    static void SetUdidExceptionEnable(bool enable);
    static std::string AndroidID();
    static std::vector<std::string> OpenUUIDs();
    static bool RequestOpenUUIDs(const OpenUUIDsResponse& response);
    // The caller waiting for the iOS library's identifier list; only that library answers it.
    static OpenUUIDsResponse sWaitingOpenUUIDsResponse;
    // The iOS library's callback: the C text split at ",", handed to the waiting caller,
    // which is then forgotten; nothing when no one waits. Any thread the library calls on.
    static void OnOpenUUIDsResponse(const char* pointer);
    // Bytes up to the first zero, each byte the character of the same value (U+0000..U+00FF,
    // written as UTF-8; no UTF-8 decoding of the input); "" for null.
    static std::string StringFromCString(const char* pointer);

    // ---- platform and app ----
    static int Platform();
    static std::string PlatformName();
    static std::string BundleIdentifier();
    static std::string AppVersion();
    static std::string OSVersion();
    static std::string OSVerison() { return OSVersion(); }
    static std::string DeviceName();
    static std::string GetDeviceModel();
    static std::string GetOperatingSystem();
    static std::string GetAndroidManufacturer();
    static std::string GetURLScheme();
    static int32_t DeviceRootState() { return -1; }
    static int32_t SimulatorState() { return -1; }
    static std::string IOSAdvertisingID() { return {}; }
    static std::string IOSVendorID() { return {}; }
    static std::string MobileSerialNumber() { return {}; }
    static std::string MACAddress() { return {}; }
    static float Latitude() { return 9999; }
    static float Longitude() { return 9999; }
    static float Altitude() { return 9999; }

    // ---- locale ----
    static std::string LocaleCountryCode();
    static std::string LocaleLanguageCode();

    // ---- advertising and Firebase ids ----
    static std::string GoogleAdvertisingID();
    static bool RequestGoogleAdvertisingIDAsync(GoogleAdvertisingIDResponse response);
    static std::string FireBaseInstanceID();
    static bool RequestFireBaseInstanceIDAsync(FireBaseInstanceResponse response);
    static void ProhibitGooglePlay(bool flag);
    static bool IsPlayServicesAvailable();
    // Forgets both ids and waiting responses (a new process, for tests).
    static void ResetIdsForTests();

    // ---- network ----
    static int CurrentNetworkReachability();
    static std::string CurrentNetworkName();
    static std::string GetNetworkState();

    // ---- processor, graphics, memory, power ----
    static std::string GetProcessorCount();
    static std::string GetProcessorFrequency();
    static std::string GetProcessorType();
    static std::string GetGPUName();
    static std::string GetGPUType();
    static std::string GetGPUMemorySize();
    static std::string GraphicsDeviceVersion();
    static int64_t GetMemorySize();
    static int64_t GetUnusedMemory();
    static int32_t GetCurrentAppUsedMemory();
    // level / scale; -1 on failure or a scale of 0 or less.
    static double GetBattery();
    static int32_t GetBatteryStatus();
    static double GetBatteryTemperature();
    static std::vector<std::string> GetCPUTemperature();
    static const std::vector<std::string>& ThermalPaths();

    // ---- quality and description ----
    static RenderQuality GetDefaultQualityEnum();
    static RenderQuality GetDefaultQuality();
    static uint32_t DefaultQualityCheckCode();
    static void SetDefaultQualityCheckCode(uint32_t code);
    static const std::map<std::string, int32_t>& LowGpuDict();
    static const char* RenderQualityName(RenderQuality quality);
    static std::string DeviceInfo();

    // ---- screen ----
    static SafeArea ScreenSafeArea();
    static float ScreenSafeAreaMinX() { return ScreenSafeArea().x; }
    static float ScreenSafeAreaMinY() { return ScreenSafeArea().y; }
    static float ScreenSafeAreaMaxX() { return ScreenSafeArea().x + ScreenSafeArea().width; }
    static float ScreenSafeAreaMaxY() { return ScreenSafeArea().y + ScreenSafeArea().height; }
    static int32_t ScreenWidth();
    static int32_t ScreenHeight();
    static int CurrentScreenOrientation();
    static int32_t GetAndroidStatusBarHeight();
    static AndroidScreenAngle GetAndroidScreenAngle();

    // ---- emoji tagging (UTF-16 positions) ----
    static std::u16string ReplaceEmojiInStringWithTagEx(const std::u16string& originString,
                                                        std::vector<EmojiCodePoint>* emojiCodePointList,
                                                        const std::u16string& startTag,
                                                        const std::u16string& endTag, bool keepEmojiCode);
    static std::u16string ReplaceEmojiInStringWithTag(const std::u16string& originString,
                                                      const std::u16string& startTag,
                                                      const std::u16string& endTag, bool keepEmojiCode);
    // UTF-8 forms of the same.
    static std::string ReplaceEmojiInStringWithTag(const std::string& originString,
                                                   const std::string& startTag, const std::string& endTag,
                                                   bool keepEmojiCode);
    static EmojiCodePoint DealWithEmoCodePoint(int32_t firstChar, int32_t firstIndex, int32_t lastChar,
                                               int32_t lastIndex);
    static EmojiCodePoint EmptyCodePoint() { return {}; }
};

}  // namespace Zel
