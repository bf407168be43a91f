#pragma once
// The records of the current login, held by V3SDKManager: the account login
// (SDKAuthResultInfo), the gateway's character authorisation (SDKGateWayResultInfo), the
// chosen character (SDKCharacterInfo) and the open services (SDKServiceStatus).
//
// Tokens live in memory only (the refresh token goes to the manager's protected store);
// the text forms show only whether a token is set. The parsers never throw: failures are
// logged and the fields keep what was read before.

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Types/AntiAddictionInfo.hpp"
#include "sdk/core/Types/LoginTypes.hpp"

namespace Zel {

class SDKAuthResultInfo {
public:
    std::string jwt;
    std::string account_id_str;
    int64_t account_id = 0;
    std::string account_name;
    std::optional<ObjectList> allowed_scopes = ObjectList{};
    std::optional<ObjectList> opened_services = ObjectList{};
    int64_t expire_at = 0;
    std::string ext_info;
    bool IsBindPhone = false;
    bool is_cn_player = false;
    std::string anti_session_id;
    int32_t anti_status = -1;
    bool anti_is_adult = false;
    int64_t anti_play_left_seconds = 0;
    int64_t anti_play_end_at = 0;
    int32_t anti_fail_count = 0;
    bool anti_is_holiday = false;
    int32_t anti_status_latest = -1;
    bool isPlayAllowTime = false;

    void SetAuth2Info(Login::Platform platform, const std::string& content);
    // Ends with the authorised hook, given the platform, once the answer was read.
    void SetAuth2Info(Login::Platform platform, const ObjectMap* dict);
    // What follows an authorisation above the records: the login layer's adapter registry
    // sets it (it stores the adapter's channel user in the local user table); none until the
    // registry holds an adapter, when no adapter could answer anyway.
    using AuthorisedHook = void (*)(Login::Platform platform);
    static void SetAuthorisedHook(AuthorisedHook hook);
    bool SetRealNameInfo(const std::string& content);
    AntiAddictionInfo GetAntiAddictionInfo() const;
    std::optional<std::string> GetAccountPhoneNumber() const;
    std::string ToString() const;

private:
    // The eight members of the real-name record, in order; throws on a missing one.
    void ReadAntiAddiction(const ObjectMap& info);
};

class SDKGateWayResultInfo {
public:
    std::string character_jwt_token;
    std::string character_id_token;
    std::string account_id;
    std::string data;
    int64_t expire_at = 0;
    int64_t device_token_duration = -1;

    void SetGateway2Info(const std::string& content);
    void SetGateway2Info(const ObjectMap* dict);
    std::string ToString() const;
};

class SDKCharacterInfo {
public:
    std::string CharacterId, ServerId, AllianceId, AllianceName, JWTToken, NickName, IconUrl, IconFrame,
        ZoneName;
    int64_t CharacterLevel = 1;
    int64_t CharacterCreateTime = 0;
    std::string ToString() const;
};

class SDKServiceStatus {
public:
    bool AuthServiceOpened = true;
    bool PayServiceOpened = true;
    bool MessageServiceOpened = true;
    bool ChatServiceOpened = true;
    bool MailServiceOpened = true;
    bool TranslateServiceOpened = true;
    bool FileServerServiceOpened = true;
    // Closes every service whose word the list's JSON text does not contain.
    void SetSDKServiceStatus(const ObjectList& openedServices);
};

}  // namespace Zel
