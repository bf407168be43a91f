#pragma once
// The mail service behind SDKMail: requests to the mail server with the character token,
// the local mail cache kept in step with what the server confirmed, the first
// synchronisation, brief fetching in batches, the 30 s polling and the mail events.
//
// Threads: every operation, answer and event handler runs on the main thread. The polling
// and waiting timers (on the engine clock) only hand their work to the SDK's main-thread
// queue, so the service's fields are touched from that queue's drain alone.
// Gameplay callbacks for new mail and for the end of synchronisation are always queued.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/services/mail/MailData.hpp"

namespace Zel::Chat {
class ChatTimer;
}

namespace Zel {

class SDKMailImplement {
public:
    using MailIdList = std::vector<int64_t>;
    using SDKMailImplementCallBack =
        std::function<void(bool success, const std::string& message, const std::optional<ObjectMap>& data)>;
    using SDKMailDataCallBack =
        std::function<void(bool success, const std::string& message, const std::optional<MailData>& data)>;
    using SDKMailDataListCallBack = std::function<void(bool success, const std::string& message,
                                                       const std::optional<std::vector<MailData>>& data)>;
    using SDKMailSyncBriefCompleteCallBack = std::function<void()>;
    using BoxInfoCallBack = std::function<void(bool success, int errorCode, const std::string& errMsg,
                                               const std::optional<std::vector<BoxInfo>>& data)>;
    using MailIdsFinish = OnZelFinish<std::optional<MailIdList>>;
    using MailListFinish = OnZelFinish<std::optional<std::vector<MailData>>>;

    static constexpr int32_t DEFAULT_LIMIT = 100;
    static constexpr int32_t RETRY_TIMES_LIMIT = 3;
    static constexpr const char* ErrorMessageKey = "error_msg";
    static constexpr const char* ErrorMessageCode = "error_code";
    static constexpr int32_t HeartbeatInterval = 30;
    static constexpr int64_t WaitBriefIntervalMs = 100;
    static constexpr int64_t WaitNewMailIntervalMs = 1000;

    static SDKMailImplement& SharedManager();

    std::string ClientID;
    Zel::ServerName ServerName = Zel::ServerName::Mailserver;
    int32_t MailBriefPullLimit = 0;
    // The batch size: MailBriefPullLimit when 1 or more, else DEFAULT_LIMIT.
    int32_t BatchSize() const { return MailBriefPullLimit >= 1 ? MailBriefPullLimit : DEFAULT_LIMIT; }

    // ---- request functions (headers are always absent here) ----
    void Get(const std::string& path, std::optional<ObjectMap> param, SDKMailImplementCallBack callBack,
             std::optional<ObjectMap> headers = std::nullopt);
    void Post(const std::string& path, std::optional<ObjectMap> param, SDKMailImplementCallBack callBack,
              std::optional<ObjectMap> headers = std::nullopt);
    void Put(const std::string& path, std::optional<ObjectMap> param, SDKMailImplementCallBack callBack,
             std::optional<ObjectMap> headers = std::nullopt);
    void Delete(const std::string& path, std::optional<ObjectMap> param, SDKMailImplementCallBack callBack,
                std::optional<ObjectMap> headers = std::nullopt);
    // Success of the transport, a dictionary, and no "error_msg" key in it.
    static bool Confirmed(bool success, const std::optional<ObjectMap>& data);

    // ---- operations ----
    void ServerInfo(const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack);
    void GetBoxInfo(BoxInfoCallBack callBack);
    void GetMailListNew(int64_t startMailID, int numberOfPage, int boxID, SDKMailDataListCallBack callBack);
    void GetMailContent(int64_t mailId, SDKMailDataCallBack callBack);
    void DeleteMails(const std::optional<std::string>& gidList, const std::optional<MailIdList>& mailIds,
                     const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack,
                     bool deleteRelation, int startIndex = 0, std::optional<ObjectList> result = std::nullopt,
                     bool isInternalCall = false);
    void DeleteMailsDirectly(const std::optional<std::string>& gidList, const MailIdList& mailIDs,
                             const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack,
                             bool deleteRelation);
    void DeleteBoxMail(const std::optional<std::string>& boxID, bool reserveUnreadOrAttachmentUnfetched,
                       const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack);
    void ReadMail(const std::optional<std::string>& mailID, const std::optional<ObjectMap>& param,
                  SDKMailImplementCallBack callBack, bool markRead);
    void ReadMails(const std::optional<MailIdList>& mailIds, const std::optional<ObjectMap>& param,
                   SDKMailImplementCallBack callBack, int startIndex = 0,
                   std::optional<ObjectList> result = std::nullopt, bool skipHasRead = true,
                   bool isInternalCall = false);
    void ReadMailsDirectly(const std::string& mailIdList, const std::optional<ObjectMap>& param,
                           SDKMailImplementCallBack callBack);
    void SendMail(const std::optional<std::string>& payload, const std::optional<ObjectMap>& param,
                  SDKMailImplementCallBack callBack);
    void MoveMail(const std::optional<std::string>& mailIDList, const std::optional<std::string>& boxID,
                  const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack,
                  uint64_t resetExpireTime);
    void CopyMail(const std::optional<std::string>& fromGameId,
                  const std::optional<std::string>& fromActualType,
                  const std::optional<std::string>& fromActualId, int64_t fromTimestamp,
                  const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack);
    void GetShareMails(const std::optional<MailIdList>& mailIds, MailListFinish callback);
    void ShareMails(const std::optional<MailIdList>& mailIds, MailIdsFinish callback);
    void UnShareMails(const std::optional<MailIdList>& mailIds, MailIdsFinish callback);

    // ---- start, stop and synchronisation ----
    void Init(SDKMailDataListCallBack newMailCallback, SDKMailSyncBriefCompleteCallBack mailSyncBriefCallback,
              MailIdsFinish mailDeleteCallback);
    void DeInit();
    void GetMailIDList(int count);
    void SyncMailStatus(const MailIdList& mailIds, int startIndex);
    void SyncMailStatusComplete();
    void GetBriefComplete(bool isFirst);
    void GetMailBrief(const std::optional<MailIdList>& mailIds, SDKMailDataListCallBack callBack,
                      int startIndex, std::optional<std::vector<MailData>> result, bool isFirstSync,
                      bool isInternalCall);
    void GetMailBriefLimit(const std::optional<MailIdList>& mailIds, SDKMailDataListCallBack callBack,
                           int count);
    void StartHeartBeat();
    void StopHeartBeat();
    void PollingOfflineMails();
    void HeartBeat(const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack);
    void NewMail(const MailIdList& mailIds);
    void OnNewMailDeal(const MailIdList& mailIds);
    void DeleteLostMail(const MailIdList& lostMails);
    void GetMailBoxGroupList(const std::optional<ObjectMap>& param, SDKMailImplementCallBack callBack);
    void ChatOnLogin();
    void OnCharacterLogin(const std::string& characterId);
    void OnApplicationPause(bool paused);
    void OnApplicationQuit();

    // Read by tests and the facade.
    bool IsInit() const { return _isInit; }
    bool IsGetBriefComplete() const { return _isGetBriefComplete; }
    bool IsSyncMailStatusComplete() const { return _isSyncMailStatusComplete; }
    bool IsGetNewMailComplete() const { return _isGetNewMailComplete; }
    bool HasHeartbeatTimer() const { return HeartbeatTimer != nullptr; }
    const std::optional<MailGroupList>& GroupList() const { return _groupList; }
    // Back to the state of a new process (stops every timer, drops callbacks, no DeInit).
    static void ResetForTests();

private:
    SDKMailImplement() = default;
    void Request(int method, const std::string& path, std::optional<ObjectMap> param,
                 SDKMailImplementCallBack callBack, std::optional<ObjectMap> headers);
    // Starts a repeating waiting timer that runs `ready` on the main thread at its first tick
    // that finds `condition` true.
    void WaitThen(int64_t intervalMs, std::function<bool()> condition, std::function<void()> ready);
    void OnRefreshMailEvent(const std::any* arg, size_t count);
    void OnMailStatusChangeEvent(const std::any* arg);
    void OnNewMailToGroupEvent(const std::any* arg);
    void OnGroupMemberAddEvent(const std::any* arg);

    std::optional<MailGroupList> _groupList = MailGroupList();
    bool _isInit = false;
    bool _isGetBriefComplete = false;
    bool _isSyncMailStatusComplete = false;
    std::string _characterId;
    bool _isGetNewMailComplete = true;
    // Main thread only (see above), so a plain set serves as the in-flight table.
    std::set<int64_t> _contentIdDictionary;
    SDKMailDataListCallBack _newMailcallBack;
    SDKMailSyncBriefCompleteCallBack _mailSyncBriefCallback;
    MailIdsFinish _mailDeleteCallback;
    std::shared_ptr<Chat::ChatTimer> HeartbeatTimer;
    std::vector<std::shared_ptr<Chat::ChatTimer>> _waitTimers;
};

}  // namespace Zel
