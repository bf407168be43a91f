#pragma once
// The device's UDID: the Android id + "@" + the advertising id, or + "$" + a random
// 32-digit GUID when no advertising id is known; built once and kept in the preferences.
// Init runs the identity start-up, whose callback is called exactly once: with the
// answer, or false when none came within 3000 ms (a later answer is still stored).

#include <functional>
#include <string>

namespace Zel {

enum class UdidStatus : int { Undo = 0, Doing = 1, Finish = 2 };

class ZqOpenUDID {
public:
    static constexpr const char* KEY_ANDROID_ID = "player_android_id";
    static constexpr const char* KEY_GUID = "player_guid";
    static constexpr const char* KEY_DUID = "device_id";
    static constexpr const char* KEY_ADID = "player_adid";
    static constexpr const char* KEY_GAID = "google_aid";
    static constexpr const char* KVO_UDID = "kvo_udid_new";
    static constexpr int kAdvertisingTimeoutMs = 3000;

    static void Init(bool judgetADID, bool useAndroidID, std::function<void(bool)> callback);
    // Throws std::runtime_error "getUdid Exception: udid init not finish, please try again
    // later" when exceptions are enabled, none is stored and the start-up has not finished.
    static std::string GetUDID();
    static void SetUdidExceptionEnable(bool enable);
    static std::string GetADID();
    static std::string GetGAID();
    static std::string GetAndroidID();
    static std::string GetGUID();
    static std::string VerifyAndroidID();
    static std::string VerifyGUID();
    static void VerifyGoogleAidAsync();
    static void VerifyAdvertisingID(std::function<void(bool)> callback);
    static std::string ReadUDID();
    static void SaveUDID(const std::string& udid);
    static std::string GetUDidPath();
    static std::string GetDeviceUniqueIdentifier();
    // Desktop builds: the "en0" interface's physical address, else the first non-empty one
    // (upper-case hex digits, no separators); what was found so far when listing fails.
    static std::string GetWindowsMacAddress();

    static UdidStatus Status();
    // A new 32-digit lower-case GUID from the system's secure random source.
    static std::string NewGuid();
    // Back to the start values (a new process, for tests).
    static void ResetForTests();
};

}  // namespace Zel
