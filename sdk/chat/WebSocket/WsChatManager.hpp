#pragma once
// The WebSocket chat transport, behind the same interface as the XMPP one (IChatImplement).
// It owns no socket: the Android chat library ("com.kvo.chat.ChatManager", reached through
// the Java bridge) connects, logs in, sends the texts it is handed and passes every received
// text to the listener registered here.
// With "enable_chat_json" on every text is a JSON envelope (WsChatMessage); with it off
// the XML-text forms of the parts (WsChatParts) serve.
//
// Main thread: every library call but "getInstance" and "isOnline" is queued through
// ThreadManager; received texts and login outcomes are queued through ZelThreadMgr; answer
// handlers, game callbacks and SDK events run there, one text at a time in arrival order.
// The password (the character token) is never logged.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Event.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "sdk/chat/ChatImplement.hpp"
#include "sdk/chat/IChatClientHandler.hpp"
#include "sdk/chat/WebSocket/WsChatMessage.hpp"
#include "sdk/chat/WebSocket/WsChatParts.hpp"

namespace Zel::Chat {

class WsChatManager final : public IChatImplement {
public:
    static constexpr const char* ChatManagerClass = "com.kvo.chat.ChatManager";
    static constexpr const char* ListenerInterface = "com.kvo.chat.IChatWebSocketListener";
    static constexpr const char* LoginFailed = "连接至聊天服失败!!!";
    static constexpr const char* ReLoginFailed = "重新连接至聊天服失败!!!";
    static constexpr const char* NotLoggedIn = "聊天客没有登录";

    static WsChatManager& Instance();

    // ---- IChatImplement ----
    void Init(std::shared_ptr<IChatClientHandler> handler, const std::string& savePath, int heartbeat,
              int longterm, bool autoReconnect) override;
    // With the app's client id.
    void Login(const std::string& userID, const std::string& password, const std::string& serverUrl,
               int serverPort, int logintime) override;
    // A connect of the same user (queued, as below).
    void Connect(ReconnectType type, bool autoReconnect) override;
    void Disconnect() override;
    // The heartbeat's ping: the XMPP ping iq as text in the XML-text mode, a ping envelope
    // with "enable_chat_json" on.
    void SendPing(const std::string& stanzaId) override;
    std::string SendMessage(const std::string& to, MsgType messageType,
                            const std::shared_ptr<PayloadValueBase>& payloadValue,
                            const std::optional<std::string>& meta,
                            const std::optional<ChatMessage>& referMsg,
                            const std::optional<std::string>& msgSubType) override;
    void EnterMucRoom(const std::string& roomID, const std::optional<std::string>& password,
                      bool autoReEnter) override;
    void LeaveMucRoom(const std::string& roomID) override;
    void EnterRoom(const std::string& roomId, const std::optional<std::string>& password) override;
    // Any thread: queues the leave for the main thread.
    void LeaveRoom(const std::string& roomId) override;
    // The session list, the history, the queries and the black list are the parts' (Parts()).
    void GetHistoryMessage(const std::string& with, const Engine::DateTime& timeStamp, bool afterTimeStamp,
                           int count) override;
    void GetReferenceMessage(const std::string& ownId, const std::string& with, const std::string& dbid,
                             int offset, int count) override;
    void GetStickyAnnouncementMessage(const std::string& with) override;
    void GetStrangerSwitch() override;
    void SetStrangerSwitch(bool isOn) override;
    void SetSessionCacheEnable(bool enable) override;
    SessionMap GetSessionList(std::optional<MsgType> type) override;
    void DeleteSession(const std::vector<std::string>& sessionIDs) override;
    void GetBlackListItem() override;
    void AddBlacklist(const std::string& clientID, const std::vector<std::string>& characterIDList) override;
    // The awaitable list operations are XMPP's only: each answers CODE_FAIL with
    // ChatClient::NotSupported.
    Engine::Task<Reply<UserIds>> GetBlackedUsersAsync() override;
    Engine::Task<Reply<UserIds>> AddBlackUsersAsync(UserIds users) override;
    Engine::Task<Reply<UserIds>> DeleteBlackUsersAsync(UserIds users) override;
    Engine::Task<Reply<std::optional<std::string>>> CleanBlackUsersAsync() override;
    Engine::Task<Reply<UserIds>> GetFriendsAsync() override;
    Engine::Task<Reply<UserIds>> AddFriendsAsync(UserIds users) override;
    Engine::Task<Reply<UserIds>> DeleteFriendsAsync(UserIds users) override;
    Engine::Task<Reply<std::optional<std::string>>> CleanFriendsAsync() override;
    Engine::Task<Reply<ChatSessions>> GetSessionsListAsync() override;
    Engine::Task<Reply<UserIds>> DeleteSessionAsync(UserIds users) override;

    void Login(const std::string& clientID, const std::string& userID, const std::string& password,
               const std::string& serverUrl, int serverPort, int loginTimeout);
    // Any thread: queues the attempt for the main thread.
    void Connect(ReconnectType type, bool autoReconnect, bool isSameUserConnect);

    template <class T>
    void SendMessage(const WsChatMessage<T>& envelope) {
        SendMessage(envelope.ToJson());
    }
    // Any thread.
    void SendMessage(const std::string& text);
    void SendIq(const std::string& iqXml);
    void GetMucRoomMember(const std::string& roomID);

    static ChatMessage CreateChatMessage(const std::string& messageID, const std::string& from,
                                         const std::string& to, const std::shared_ptr<Payload>& payload,
                                         MsgType messageType, int64_t timeStamp,
                                         const std::optional<std::string>& historyId,
                                         const std::optional<std::string>& tid,
                                         const std::shared_ptr<Payload>& referPayload,
                                         const std::optional<std::string>& messageSubType);

    // The XMPP ping iq (XEP-0199) as XML text.
    static std::string PingIqText(const std::string& id, const std::string& domain);

    // Dispatch of one received JSON text (main thread).
    void OnReceiveStanza(const std::string& text);

    // ---- state read by the other parts ----
    std::string XmppDomain() const;
    const std::string& UserID() const { return _userID; }
    const std::string& UserName() const { return _userName; }
    const std::string& ClientID() const { return _clientID; }
    const std::string& SavePath() const { return savePath; }
    const std::vector<std::string>& LeaveRoomList() const { return mLeaveRoomList; }
    const std::map<std::string, std::string>& RoomPasswords() const { return roomPasswords; }
    std::map<std::string, std::string>& RoomTitles() { return roomTitles; }
    // The XML-text mode's tables (main thread).
    std::map<std::string, std::string>& MutableRoomPasswords() { return roomPasswords; }
    std::vector<std::string>& MutableLeaveRoomList() { return mLeaveRoomList; }
    // Files an answer handler for a JSON request id (main thread).
    void AddCallback(const std::string& msgId, std::function<void(const std::string& text)> handler);
    size_t CallbackCount() const { return newStanzaCallbacks.size(); }

    // Nothing given: the JSON parts with the XML-text mode.
    void SetParts(std::shared_ptr<WsChatParts> parts);
    WsChatParts& Parts();
    // A new process (tests).
    void ResetForTests();

private:
    WsChatManager();
    void DoConnect(ReconnectType type, bool autoReconnect, bool isSameUserConnect);
    void DoLeaveRoom(const std::string& roomId);
    void OnLoginSuccess(bool autoReconnect, ReconnectType type, bool isSameUser);
    void OnLoginFail(bool autoReconnect, ReconnectType type);
    void OnApplicationQuit();
    void OnReceiveNewMessage(const std::string& text);
    void OnReceivePing(const std::string& text);
    // False when the handling failed (the common steps then do not run).
    bool OnReceiveNotify(const std::string& text);
    void InvokeStanzaCallbacks(const std::string& msgId, const std::string& text);
    void OnReceiveText(const std::string& text);
    // The library's object, looked up on first need; a null handle when unavailable.
    std::shared_ptr<Engine::JavaObject> ChatManagerObject();
    void CallLibrary(const char* method, std::vector<Engine::JavaValue> args);
    std::shared_ptr<Engine::JavaProxy> NewListener(ReconnectType type);

    std::mutex m_objectMutex;  // _chatManagerObject, XmppDomain (read from any thread)
    std::shared_ptr<Engine::JavaObject> _chatManagerObject;
    std::string _clientID, _userID, _userName, _xmppDomain, _password, _serverUrl;
    int _serverPort = 0;
    int _loginTimeout = 0;
    std::map<std::string, std::function<void(const std::string&)>> newStanzaCallbacks;
    std::map<std::string, std::vector<ChatMessage>> allHistoryMessage, allReferenceMessage;
    std::vector<StickyAnnounceMsg> allStickyAnnouncementMessage;
    std::map<std::string, std::string> roomPasswords;
    std::map<std::string, std::string> roomTitles;
    std::vector<std::string> mLeaveRoomList;
    std::string savePath;
    std::shared_ptr<WsChatParts> m_parts;  // the JSON parts unless a test set others
    std::optional<Engine::EventHandle> m_quitting;
};

}  // namespace Zel::Chat
