#pragma once
// The WebSocket transport's parts on its JSON path: the private session list and the
// local private history with their server exchanges (kinds 8, 16, 17, 18, 20), and the
// queries (history, reply chains, sticky notices, stranger switch, blacklist). Each request
// files its answer handler under the envelope's msg_id before it is sent. With
// "enable_chat_json" off the queries and exchanges take the base's XML-text forms.
//
// Main thread. Work queued for later reaches the parts installed at that moment, never a
// replaced object.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/chat/PrivateChatHistory.hpp"
#include "sdk/chat/SessionList.hpp"
#include "sdk/chat/WebSocket/WsChatParts.hpp"

namespace Zel::Chat {

class WsChatJsonParts : public WsChatParts {
public:
    static constexpr const char* UnknownError = "unknown error.";
    static constexpr const char* BlackListSet = "设置黑名单成功";
    static constexpr const char* BlackListSetFailed = "设置黑名单失败";

    WsChatJsonParts();
    // The parts the transport uses now, when they are these.
    static WsChatJsonParts* Current();

    // ---- session list ----
    bool HasSessionList() override { return sessions.HasList(); }
    void InitSessionList(const std::string& userName) override;
    void RequestPrivateSessionList() override { GetPrivateSessionListFromServer(); }
    void UpdateSessionList(const ChatMessage& message) override;
    bool HasSession(const std::string& sessionId) override { return sessions.HasSession(sessionId); }
    void DeleteSession(const std::vector<std::string>& sessionIDs) override;
    SessionMap GetSessionList(std::optional<MsgType> type) override;
    void SetSessionCacheEnable(bool enable) override { sessions.SetSessionCacheEnable(enable); }

    void GetPrivateSessionListFromServer();
    void UploadLocalPrivateSessions();
    void DeleteSessionListFormServer(const std::vector<std::string>& keys);
    // The XML-text forms taken while "enable_chat_json" is off (here: logged as unavailable).
    virtual void GetPrivateSessionListFromServerOld();
    virtual void UploadLocalPrivateSessionsOld();
    virtual void DeleteSessionListFormServerOld(const std::vector<std::string>& keys);
    virtual void SyncChatHistoryFormServerOld();
    virtual void DeleteDatabaseFileOld();
    std::vector<std::string> SessionListQueryLastMessage();

    // ---- local private history ----
    void RemoveExpiredHistory() override { history.DeleteExpiredMessagesAsync(); }
    void SyncPrivateHistory() override { SyncChatHistoryFormServer(); }
    void RecordPrivateMessage(const ChatMessage& message, const std::optional<std::string>& body,
                              const std::optional<std::string>& referMessage) override {
        history.RecordPrivateMessage(message, body, referMessage);
    }
    void DeleteDatabaseFile(const std::string& text) override;
    void SyncChatHistoryFormServer();
    // A received page: stored whole, then the next page or the end of the synchronisation.
    void StoreSyncPage(std::vector<PrivateChatHistory::Row> rows, bool finished);

    // ---- queries ----
    void GetHistoryMessage(const std::string& with, const Engine::DateTime& timeStamp, bool afterTimeStamp,
                           int count) override;
    void GetReferenceMessage(const std::string& ownId, const std::string& with, const std::string& dbid,
                             int offset, int count) override;
    void GetStickyAnnouncementMessage(const std::string& with) override;
    void OnStickyAnnouncementChanged(const std::string& text) override;
    void GetStrangerSwitch() override;
    void SetStrangerSwitch(bool isOn) override;
    void GetBlackList() override;
    void AddBlacklist(const std::string& clientID, const std::vector<std::string>& characterIDList) override;

    // "gateway2|<client id>|<character id>@<chat domain>", and back (absent: another form).
    static std::string FullChatAddress(const std::string& clientID, const std::string& characterId);
    static std::optional<std::string> CharacterIdOf(const std::string& address);

    SessionList sessions;
    PrivateChatHistory history;
    bool mSessionListUploaded = false;

    // Waits for the background file and database work (tests).
    void Flush();
};

}  // namespace Zel::Chat
