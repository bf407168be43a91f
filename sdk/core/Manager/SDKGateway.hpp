#pragma once
// The client of the gateway service (characters, their authorisation, device information,
// the character heartbeat, entrance and client configuration) and of the collector's log
// uploads. Gateway calls go through the request layer with the account or character
// token; entrance and client configuration through the HTTP wrapper. Results reach the
// caller on the main thread.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

class SDKCharacterInfo;

class SDKGateway {
public:
    using GatewayCallback =
        std::function<void(bool success, const std::string& message, const std::string& content)>;
    enum class SubmitCharacterType : int { RoleLogin = 1, CreateRole = 2, RoleLevel = 3 };

    static void CharacterCreate(const std::string& accountID, const std::string& serverID,
                                GatewayCallback callBack, const std::string& metaInfo = {});
    static void CharacterList(const std::string& accountID, GatewayCallback callBack,
                              const std::string& accountName = {});
    // Every entry but "client_id" (the request layer adds its own).
    static void CharacterQueryOrCreate(GatewayCallback callback, const std::optional<ObjectMap>& clientInfo);
    static void BindCharacterList(const std::string& accountID, const std::string& accesstoken,
                                  GatewayCallback callBack, const std::string& accountName = {});
    // Starts the heartbeat (once per process) whatever the answer; extra info after a success.
    static void CharacterAuthorize(const std::string& characterID, const std::string& scope,
                                   GatewayCallback callBack, bool needCharacterIDs,
                                   const std::optional<std::string>& deviceID = std::nullopt);
    static void SwitchCharacter(const std::string& serverId, const std::string& characterId,
                                GatewayCallback callBack);
    // To the channel library (sdk/manager/SDKGatewayChannel.cpp).
    static void SubmitCharacterInfo(SubmitCharacterType type, const SDKCharacterInfo& characterInfo);
    static void UploadLogExtraInfo(OnZelFinish<std::string> callback = {});
    static std::string GetLogExtraInfo();
    // The character heartbeat; any thread (the request layer moves it to the main thread).
    static void SendHeartBeatLog(const std::string& countryCode);
    static void GetEntrance(GatewayCallback callBack, const std::string& udid);
    static void GetClientConfig(const std::string& udid, GatewayCallback callback);

    // The collector: one record, and a batch (success only for {"success": true}).
    static void UploadLogInfo(const std::string& action, const std::string& code, const std::string& msg,
                              const std::string& platform, const std::string& commonParam,
                              GatewayCallback callback);
    using BatchRecord = std::vector<std::pair<std::string, std::string>>;
    static void UploadBatchLog(const std::vector<BatchRecord>& paramDictList, GatewayCallback callback);

    // Answer readers (text from the server; anything at all reads without an exception).
    // The "success" member as a flag (a flag, a non-zero number or the text "true").
    static bool SuccessFlag(const std::string& content);
    struct HeartBeatAnswer {
        bool success = false;       // the server's flag
        std::string serverTimeNow;  // "server_time_now_unix" when it is a text
    };
    static HeartBeatAnswer ReadHeartBeatAnswer(const std::string& content);

    // A new process (tests): the heartbeat error may be uploaded again.
    static void ResetForTests();
};

}  // namespace Zel
