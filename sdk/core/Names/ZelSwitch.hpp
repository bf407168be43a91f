#pragma once
// The server switches fetched at SDK start. GetSwitch answers a switch as a flag (its
// text form, lower-cased, equal to "true") and keeps the first answer read from the server
// per key for the process. Storing a switch object also applies the log configuration.

#include <map>
#include <mutex>
#include <string>

#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

class ZelSwitch {
public:
    static constexpr const char* Tag = "ZelSwitch";
    static constexpr const char* Key_SdkStats = "enable_sdkstats";
    static constexpr const char* Key_TranslationErrror = "enable_translation_error";
    static constexpr const char* Key_HotUpdate = "enable_hotupdate";
    static constexpr const char* Key_ChatSessionDisableWrite = "disable_write_sessionList";
    static constexpr const char* Key_PrivateChatHistorySync = "enable_sync_private_history";
    static constexpr const char* Key_UploadSessionList = "enable_upload_sessionList";
    static constexpr const char* Key_ChatUseJson = "enable_chat_json";
    static constexpr const char* Key_DisableUploadFailLog = "disable_upload_fail_log";
    static constexpr const char* Key_UseUUIDInAppPurchase = "enable_use_uuid_in_app_purchase";
    static constexpr const char* Key_SwitchGameIdToK5 = "enable_switch_gameid_to_k5";
    static constexpr const char* Key_SwitchGameIdToK5CN = "enable_switch_gameid_to_k5cn";
    static constexpr const char* Key_ClearSwitchGameId = "enable_clear_switch_gameid";
    static constexpr const char* Key_UploadCharacterHeartbeatError =
        "enable_upload_character_heartbeat_error";

    static bool GetSwitch(const std::string& key, bool defaultValue);
    static void UpdateSwitchFromServer(const ObjectMap* dict);
    static void InitLogConfig(const ObjectMap& dict);
    // A new process (for tests).
    static void ResetForTests();
};

}  // namespace Zel
