#pragma once
// The device identifier the client reports, built once and cached: an identifier set from
// outside when one is stored, else the SDK's device id + the stored suffix + "@0077". It is
// only handed out once the boot pipeline marked the identity service ready. Main thread.

#include <string>

#include "common/Runtime/Collection/Singleton.hpp"

namespace Qvn {

class PlatformInfo : public Utility::Singleton<PlatformInfo> {
public:
    static constexpr const char* UdidSuffixKey = "udid_suffix_key";
    static constexpr const char* UniversalUdidKey = "universal_udid_key";
    // Preference of the preferred game server; read elsewhere.
    static constexpr const char* ServerIdKey = "preferred_server_id";
    static constexpr const char* UdidTail = "@0077";

    bool UDIDAvailable = false;

    void MarkUDIDAvailable(bool available);
    void SetUniversalUdid(const std::string& udid);
    static std::string GetUdidSuffix();
    static void SaveUDIDSuffix(const std::string& suffix);
    void CreateNewUDIDSuffix(const std::string& suffix);
    void ClearUDID();
    static std::string GetUniversalUDID();
    // "" (and an error logged) while the service is not available.
    std::string GetUDID();
    bool TryGetUDID(std::string& udid);

    std::string GetAndroidID();
    std::string GetGUID();
    std::string GetADID();
    std::string GetGoogleAID();

private:
    std::string m_Udid;
};

}  // namespace Qvn
