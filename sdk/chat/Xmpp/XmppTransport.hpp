#pragma once
// The XMPP chat transport (the facade's ChatImplement): client set-up, login and
// connection, presence, multi-user rooms, sending, and the receiving side that turns every
// presence, message and iq into handler callbacks, SDK events, session-list updates and
// answers of the stanza-callback table.
//
// Threads: the facade and the supervision call in on the main thread (Connect and the
// ping also from the supervision's lock: they only queue work). The connection runs on
// the XMPP loop thread (XmppClient); received stanzas enter the locked inbound queue
// (ChatMsgMgr) and are handled on the main thread when the facade's Update drains it;
// login outcomes and send outcomes are posted to the main thread (ThreadManager). The
// tables below are main-thread only.
//
// The history, reply, sticky-notice, stranger-switch, blacklist, contact and server-side
// session and history exchanges live in XmppParts: XmppArchive by default; the plain base
// answers every query with its failure callback.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Event.hpp"
#include "sdk/chat/ChatImplement.hpp"
#include "sdk/chat/PrivateChatHistory.hpp"
#include "sdk/chat/SessionList.hpp"
#include "sdk/chat/Xmpp/XmppClient.hpp"
#include "sdk/chat/Xmpp/XmppElement.hpp"
#include "sdk/chat/Xmpp/XmppExtensions.hpp"
#include "sdk/chat/Xmpp/XmppRoom.hpp"
#include "sdk/chat/Xmpp/XmppStanza.hpp"

namespace Zel::Chat {

enum class CallbackName : int {
    Default = 0,
    OnEnterMucRoom = 1,
    OnGetHistoryMessage = 2,
    OnLeaveMucRoom = 3,
    OnGetMucRoomMember = 4,
    OnChangeMucRoomTitle = 5,
    OnGetReferenceMessage = 6,
    OnGetStickyAnnouncementMessage = 7,
    OnGetStrangerSwitch = 8,
    OnSetStrangerSwitch = 9,
    OnGetPrivateHistoryMessage = 10,
};
const char* CallbackNameText(CallbackName name);

// The argument list given to a stanza callback, by its name: (room, success, error text)
// for the room entries and exits, else one entry (`element`, null for an "empty entry").
struct StanzaCallbackArgs {
    std::string roomId;
    bool success = false;
    std::string errorText;
    Xmpp::XmppElementPtr element;
};
using StanzaAction = std::function<void(const StanzaCallbackArgs&)>;
using StanzaCallbackMap = std::map<std::string, std::pair<CallbackName, StanzaAction>>;

class XmppTransport;

// The transport's other parts. Defaults: the archive tests look for their result child;
// each query answers its failure callback with NotAvailable; server-side session and
// history exchanges only log.
class XmppParts {
public:
    static constexpr const char* NotAvailable = "xmpp chat: this operation is not available";
    virtual ~XmppParts() = default;

    // ---- receiving ----
    virtual bool IsHistoryMessage(const Xmpp::Message& message);
    virtual bool IsReplyMessageList(const Xmpp::Message& message);
    virtual bool IsStickyAnnouncementMsg(const Xmpp::Message& message);
    virtual bool IsPrivateHistoryMessage(const Xmpp::Message& message);
    // Fill `chatMessage` and the validity flag (false: nothing reaches the session list).
    virtual void OnReceiveHistoryMessage(const Xmpp::Message& message, ChatMessage& chatMessage, bool& valid);
    virtual void OnReceiveReplyMessageList(const Xmpp::Message& message, ChatMessage& chatMessage,
                                           bool& valid);
    virtual void OnReceiveStickyAnnouncementMessage(const Xmpp::Message& message) {}
    virtual void OnGetStickyAnnouncementOver(const std::string& from) {}

    // ---- after each connect ----
    virtual void GetBlackListAsync() {}
    virtual void UploadLocalPrivateSessions();
    virtual void GetPrivateSessionListFromServer();
    virtual void SyncChatHistoryFormServer();
    // Asks the server to forget these sessions (the local entries are gone already).
    virtual void DeleteSessionFromServer(const std::vector<std::string>& sessionIDs) {}

    // ---- queries ----
    virtual void GetHistoryMessage(const std::string& with, const Engine::DateTime& timeStamp,
                                   bool afterTimeStamp, int count);
    virtual void GetReferenceMessage(const std::string& ownId, const std::string& with,
                                     const std::string& dbid, int offset, int count);
    virtual void GetStickyAnnouncementMessage(const std::string& with);
    virtual void GetStrangerSwitch();
    virtual void SetStrangerSwitch(bool isOn);
    virtual void GetBlackListItem();
    virtual void AddBlacklist(const std::string& clientID, const std::vector<std::string>& characterIDList);
    virtual Engine::Task<Reply<UserIds>> GetBlackedUsersAsync();
    virtual Engine::Task<Reply<UserIds>> AddBlackUsersAsync(UserIds users);
    virtual Engine::Task<Reply<UserIds>> DeleteBlackUsersAsync(UserIds users);
    virtual Engine::Task<Reply<std::optional<std::string>>> CleanBlackUsersAsync();
    virtual Engine::Task<Reply<UserIds>> GetFriendsAsync();
    virtual Engine::Task<Reply<UserIds>> AddFriendsAsync(UserIds users);
    virtual Engine::Task<Reply<UserIds>> DeleteFriendsAsync(UserIds users);
    virtual Engine::Task<Reply<std::optional<std::string>>> CleanFriendsAsync();
    virtual Engine::Task<Reply<ChatSessions>> GetSessionsListAsync();
    virtual Engine::Task<Reply<UserIds>> DeleteSessionAsync(UserIds users);
};

// Sends iqs on the transport's current client and completes on the main thread with the
// answering iq (nullptr when none comes in time or the stream ends); fails without a client.
class LiveIqSender final : public Xmpp::IqSender {
public:
    explicit LiveIqSender(XmppTransport& transport) : m_transport(transport) {}
    Engine::Task<std::shared_ptr<Xmpp::Iq>> SendIq(std::shared_ptr<Xmpp::Iq> iq) override;

private:
    XmppTransport& m_transport;
};

class XmppTransport final : public IChatImplement, public std::enable_shared_from_this<XmppTransport> {
public:
    static constexpr const char* LoginFailed = "连接至聊天服失败!!!";
    static constexpr const char* ReLoginFailed = "重新连接至聊天服失败!!!";
    static constexpr const char* NotLoggedIn = "聊天客没有登录";
    static constexpr const char* NetWorkOffLine = "NetWorkOffLine";
    static constexpr const char* PresenceShow = "chat";
    static constexpr const char* PresenceStatus = "free for chat";

    static std::shared_ptr<XmppTransport> Instance();

    // ---- IChatImplement ----
    void Init(std::shared_ptr<IChatClientHandler> handler, const std::string& savePath, int heartbeat,
              int longterm, bool autoReconnect) override;
    void Login(const std::string& userID, const std::string& password, const std::string& serverUrl,
               int serverPort, int logintime) override;
    void Connect(ReconnectType type, bool autoReconnect) override;
    void Disconnect() override;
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
    void LeaveRoom(const std::string& roomId) override;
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

    // ---- further operations of the transport ----
    void SetChatClientHandler(std::shared_ptr<IChatClientHandler> handler);
    // Builds the client only (no connect); false on bad arguments.
    bool DoInitXmppClient(const std::string& userID, const std::string& password,
                          const std::string& serverUrl, int serverPort, int logintime);
    void Update();
    void OnApplicationPause(bool paused);
    std::string NextQueryID();
    void clearEnv();
    void GetMucRoomMember(const std::string& roomID);
    void ChangeMucRoomTitle(const std::string& roomID, const std::string& title);
    void ChangeRoleOfMucRoomMember(const std::string& roomID, const std::string& memberNickName,
                                   MucRole role);
    std::string GetSelfNickNameInMucRoom() const;
    std::string GetChatAccount() const;
    // XEP-0030 requests; the answers are not used. `timeout` -1: the client's default.
    void DiscverInfomation(const std::optional<std::string>& entity, const std::optional<std::string>& node,
                           int timeout);
    void DiscoverItem(const std::optional<std::string>& entity, const std::optional<std::string>& node,
                      int timeout);

    static ChatMessage CreateChatMessage(const std::string& id, const std::string& from,
                                         const std::string& to, const std::shared_ptr<Payload>& payload,
                                         MsgType messageType, int64_t timeStamp,
                                         const std::optional<std::string>& historyId,
                                         const std::optional<std::string>& tid,
                                         const std::shared_ptr<Payload>& referPayload,
                                         const std::optional<std::string>& messageSubType);
    // "chat" for PeerToPeer, "groupchat" for every other type.
    static std::string ToInternalMessageType(MsgType type);
    static MsgBodyType ToInternalMsgBodyType(int type);
    // The "playerID" of the referenced payload's meta JSON object, else "".
    static std::string GetCharacterId(const std::optional<ChatMessage>& referMsg);
    // The message stanza of a send, without sending it.
    std::shared_ptr<Xmpp::Message> BuildMessageStanza(const std::string& messageId, const std::string& to,
                                                      MsgType messageType,
                                                      const std::shared_ptr<Payload>& payload,
                                                      const std::optional<ChatMessage>& referMsg,
                                                      const std::optional<std::string>& msgSubType) const;
    // Queues the outcome of a send for the main thread: complete when the text was handed
    // over and the connection is online, else failed with NetWorkOffLine.
    static void QueueSendOutcome(const ChatMessage& local, bool handed);
    // A send that could not be built: logged and reported failed with the reason.
    static void ReportSendError(const std::string& messageId, const std::string& to, MsgType messageType,
                                const std::string& error);
    static std::shared_ptr<Xmpp::Message> BuildMessageStanzaFrom(
        const std::string& from, const std::string& messageId, const std::string& to, MsgType messageType,
        const std::shared_ptr<Payload>& payload, const std::optional<ChatMessage>& referMsg,
        const std::optional<std::string>& msgSubType);

    // ---- receiving (main thread) ----
    // One received stanza as XML text: parsed (bounded) and dispatched.
    void OnReceiveStanzaText(const std::string& xml);
    void OnReceiveStanza(const Xmpp::XmppElementPtr& element);
    // The reading and the dispatch by kind shared with the WebSocket transport's XML-text
    // mode: nullptr (logged) for a text that is not one readable stanza; each kind goes to
    // its handler, then every stanza to the stanza callbacks.
    struct StanzaHandlers {
        std::function<void(const std::shared_ptr<Xmpp::Presence>&)> presence;
        std::function<void(const std::shared_ptr<Xmpp::Message>&)> message;
        std::function<void(const std::shared_ptr<Xmpp::Iq>&)> iq;
        std::function<void(const Xmpp::XmppElementPtr&)> callbacks;
    };
    static Xmpp::XmppElementPtr ReadStanzaText(const std::string& xml);
    static void DispatchStanza(const Xmpp::XmppElementPtr& element, const StanzaHandlers& handlers);
    static std::string GetBareID(const std::string& address);
    static MsgType ConvertMessageType(const std::optional<std::string>& stanzaType);
    static int64_t GetMessagePublishTime(const Xmpp::Message& message);
    // Reads a live chat message (mail and chat notifications become SDK events, an error
    // message reaches the failure callbacks, a received one OnReceiveMessage); a private
    // one is handed to `recordPrivate` with its body and reference texts first.
    using PrivateRecorder = std::function<void(const ChatMessage&, const std::optional<std::string>&,
                                               const std::optional<std::string>&)>;
    static void ReadNewMessage(const Xmpp::Message& message, ChatMessage& chatMessage, bool& messageIsValid,
                               const PrivateRecorder& recordPrivate);
    // Runs and removes the pending entry of the stanza's id, unless the stanza is not of the
    // kind the entry waits for (it then stays pending); `unmatched` gets an id without entry.
    static void RunStanzaCallbacks(StanzaCallbackMap& callbacks, const Xmpp::XmppElementPtr& element,
                                   const std::function<void(const std::string& id)>& unmatched);

    // ---- for the other parts ----
    // Registers (name, action) under a stanza id before its stanza is sent.
    void AddStanzaCallback(const std::string& stanzaId, CallbackName name, StanzaAction action);
    bool HasStanzaCallback(const std::string& stanzaId) const { return stanzaCallbacks.contains(stanzaId); }
    size_t StanzaCallbackCount() const { return stanzaCallbacks.size(); }
    // Sends a stanza on the current client (dropped with a log line when there is none).
    void Send(const Xmpp::XmppElement& stanza, std::function<void(bool handed)> done = {});
    // The current client, or nullptr before the first login (any thread).
    std::shared_ptr<XmppClient> Client() const;
    std::string UserName() const;
    std::string XmppDomain() const;
    const std::string& SavePath() const { return savePath; }
    SessionList& Sessions() { return *sessionList; }
    PrivateChatHistory& History() { return m_history; }
    bool SessionListUploaded() const { return mSessionListUploaded; }
    void SetSessionListUploaded(bool uploaded) { mSessionListUploaded = uploaded; }
    std::map<std::string, std::vector<ChatMessage>>& AllHistoryMessage() { return allHistoryMessage; }
    std::map<std::string, std::vector<ChatMessage>>& AllReferenceMessage() { return allReferenceMessage; }
    std::vector<StickyAnnounceMsg>& AllStickyAnnouncementMessage() { return allStickyAnnouncementMessage; }
    const std::map<std::string, std::string>& RoomPasswords() const { return roomPasswords; }
    const std::map<std::string, std::string>& RoomTitles() const { return roomTitles; }
    const std::vector<std::string>& LeaveRoomList() const { return mLeaveRoomList; }

    // Reports a member-list answer (also the WebSocket transport's XML-text mode).
    static void OnGetMucRoomMember(const Xmpp::XmppElementPtr& element);

    // The awaited iq exchanges over the live connection (the extensions' senders take it).
    Xmpp::IqSender& IqSender() { return m_iqSender; }

    // Nothing given: XmppArchive.
    void SetParts(std::shared_ptr<XmppParts> parts);
    XmppParts& Parts() { return *m_parts; }
    // A new process (tests): the client dropped, every table emptied.
    void ResetForTests();

private:
    XmppTransport();
    bool InitXmppClient(const std::optional<std::string>& userID, const std::optional<std::string>& password,
                        const std::optional<std::string>& serverUrl, int serverPort, int conntimeout);
    void RegisterObservers();
    void OnConnected(std::shared_ptr<XmppClient> client, ReconnectType type, bool autoReconnect);
    void OnLoginSuccess(bool autoReconnect, ReconnectType type);
    void OnLoginFail(bool autoReconnect, ReconnectType type);
    std::shared_ptr<Xmpp::Presence> AvailablePresence() const;

    void OnReceivePresence(const std::shared_ptr<Xmpp::Presence>& presence);
    void CheckIfNeedResendPresence(const std::shared_ptr<Xmpp::Presence>& presence);
    void OnReceiveMessage(const std::shared_ptr<Xmpp::Message>& message);
    bool CheckAndHandleCommandMessage(const Xmpp::Message& message);
    void OnReceiveNewMessage(const Xmpp::Message& message, ChatMessage& chatMessage, bool& messageIsValid);
    void OnReceiveIq(const std::shared_ptr<Xmpp::Iq>& iq);
    void InvokeStanzaCallbacks(const Xmpp::XmppElementPtr& element);
    void OnUpdateRoomTitle(const std::string& roomId, const std::string& title);
    // The argument list of a pending stanza callback for this stanza; false when the stanza
    // is not of the kind the entry waits for.
    static bool StanzaCallbackArgsFor(CallbackName name, const Xmpp::XmppElementPtr& element,
                                      StanzaCallbackArgs& args);

    std::shared_ptr<XmppClient> xmppClient;
    StanzaCallbackMap stanzaCallbacks;
    std::map<std::string, std::string> roomPasswords;
    std::map<std::string, std::string> roomTitles;
    std::vector<std::string> mLeaveRoomList;
    std::map<std::string, std::vector<ChatMessage>> allHistoryMessage, allReferenceMessage;
    std::vector<StickyAnnounceMsg> allStickyAnnouncementMessage;
    int32_t queryIDCounter = -1;
    std::string queryIDPrefix = "queryID";
    std::string savePath;
    std::atomic<bool> mSessionListUploaded{false};  // also read by the supervision's thread
    std::unique_ptr<SessionList> sessionList;
    PrivateChatHistory m_history;
    std::shared_ptr<XmppParts> m_parts;
    LiveIqSender m_iqSender{*this};
    std::optional<Engine::EventHandle> m_quitting;
};

}  // namespace Zel::Chat
