#pragma once
// What the WebSocket chat transport hands to its other parts: the private session list,
// the local private history, the queries (history, replies, sticky notices, stranger
// switch, blacklist) and the XML-text mode used while "enable_chat_json" is off. Those
// parts install themselves with WsChatManager::SetParts. This base is what runs until
// they do: the session list and the history do nothing, and every query or XML-text
// operation logs an error and answers its failure callback with NotAvailable.

#include <optional>
#include <string>
#include <vector>

#include "engine/Text/DateTime.hpp"
#include "sdk/chat/ChatImplement.hpp"
#include "sdk/chat/ChatMessage.hpp"

namespace Zel::Chat {

class WsChatParts {
public:
    static constexpr const char* NotAvailable = "websocket chat: this operation is not available";
    virtual ~WsChatParts() = default;

    // ---- session list ----
    virtual bool HasSessionList() { return false; }
    virtual void InitSessionList(const std::string& userName) {}
    virtual void RequestPrivateSessionList() {}
    virtual void UpdateSessionList(const ChatMessage& message) {}
    virtual bool HasSession(const std::string& sessionId) { return false; }
    virtual void DeleteSession(const std::vector<std::string>& sessionIDs) {}
    virtual SessionMap GetSessionList(std::optional<MsgType> type) { return {}; }
    virtual void SetSessionCacheEnable(bool enable) {}

    // ---- local private history ----
    virtual void RemoveExpiredHistory() {}
    virtual void SyncPrivateHistory() {}
    // A live private message with the body and reference texts as received.
    virtual void RecordPrivateMessage(const ChatMessage& message, const std::optional<std::string>& body,
                                      const std::optional<std::string>& referMessage) {}
    // The back end's order to delete the local history (the received text).
    virtual void DeleteDatabaseFile(const std::string& text) {}

    // ---- queries ----
    virtual void GetHistoryMessage(const std::string& with, const Engine::DateTime& timeStamp,
                                   bool afterTimeStamp, int count);
    virtual void GetReferenceMessage(const std::string& ownId, const std::string& with,
                                     const std::string& dbid, int offset, int count);
    virtual void GetStickyAnnouncementMessage(const std::string& with);
    virtual void OnStickyAnnouncementChanged(const std::string& text) {}
    virtual void GetStrangerSwitch();
    virtual void SetStrangerSwitch(bool isOn);
    virtual void GetBlackList();
    virtual void AddBlacklist(const std::string& clientID, const std::vector<std::string>& characterIDList);

    // ---- XML-text mode ----
    virtual void SendMessageOld(const std::string& messageId, const std::string& to, MsgType messageType,
                                const std::shared_ptr<PayloadValueBase>& payloadValue,
                                const std::optional<std::string>& meta,
                                const std::optional<ChatMessage>& referMsg,
                                const std::optional<std::string>& msgSubType);
    virtual void EnterMucRoomOld(const std::string& roomID, const std::optional<std::string>& password,
                                 bool autoReEnter);
    virtual void LeaveMucRoomOld(const std::string& roomID);
    virtual void GetMucRoomMember(const std::string& roomID);
    // Answers to XML-text requests of an earlier login are no longer handled.
    virtual void ClearStanzaCallbacks() {}
    // One received text while the switch is off (an XMPP stanza as XML).
    virtual void OnReceiveXml(const std::string& text);

protected:
    static void LogNotAvailable(const char* operation);
};

}  // namespace Zel::Chat
