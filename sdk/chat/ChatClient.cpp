/*
 * Forwards the game's chat calls to whichever transport the WebSocket flag selects, and reports
 * refusals back to the game. A typical operation checks that the chat service is open, fetches the
 * transport through Transport(), which initialises it on first use, and then calls the matching
 * transport method. When either step fails, most operations answer through the game's handler with
 * false or an empty result and a reason, while the awaitable ones put the reason in their Reply.
 * ChatClient keeps its setup in namespace-level variables, not in the object, so all instances
 * share it and constructing another one replaces it. A client has to be constructed while the
 * service is open before Transport() has values to initialise anything with.
 */
#include "sdk/chat/ChatClient.hpp"

#include <mutex>

#include "engine/Text/StrictNumber.hpp"
#include "sdk/chat/ChatMsgMgr.hpp"
#include "sdk/chat/ConnectionMgr.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::Chat {

// ---- the XMPP transport's seam ----

namespace {

// Guards the two variables below it only. The construction values and ready flags further down
// have no lock and rely on main-thread use.
std::mutex g_xmppMutex;
std::shared_ptr<IChatImplement> g_xmpp;
// Kept apart from the pointer because null is a valid installed value: after Install(nullptr),
// Get() returns null and does not fall back to the default transport.
bool g_xmppInstalled = false;

}  // namespace

void ChatImplement::Install(std::shared_ptr<IChatImplement> transport) {
    std::lock_guard lock(g_xmppMutex);
    g_xmpp = std::move(transport);
    g_xmppInstalled = true;
}

// The default transport is created on the first lookup, and only if nothing was installed before.
// It is created with the mutex held, so DefaultXmppTransport() must not call Install() or Get():
// std::mutex is not recursive.
std::shared_ptr<IChatImplement> ChatImplement::Get() {
    std::lock_guard lock(g_xmppMutex);
    if (!g_xmppInstalled) {
        g_xmpp = DefaultXmppTransport();
        g_xmppInstalled = true;
    }
    return g_xmpp;
}

// Reads the flag on each call, so flipping it redirects the next operation. Can return null only
// on the XMPP side.
std::shared_ptr<IChatImplement> ChatImplement::Current() {
    if (!Zel::Utils::GlobalUtil::sIsWebsocketChat.load()) return Get();
    // The WebSocket transport is a process-wide object: a handle that never deletes it.
    static const std::shared_ptr<IChatImplement> ws(&WsChatManager::Instance(), [](IChatImplement*) {});
    return ws;
}

// ---- facade ----

namespace {

// The constructor's arguments, kept because a transport may be initialised long after the
// constructor has returned.
struct Construction {
    std::shared_ptr<IChatClientHandler> handler;
    std::string savePath;
    bool autoReconnect = false;
    int heartbeat = 0;
    int longterm = 0;
};

// Set by a constructor that found the service open; each transport is initialised with
// these values on the first call that uses it, so a transport flag that changes after
// construction never reaches an uninitialised transport.
std::optional<Construction> g_construction;
// One flag for each transport, since both can come into use in one run. The constructor clears
// them so that new values reach both transports.
bool g_wsReady = false;
bool g_xmppReady = false;

// Like Log() below, drops the message when there is no log object.
void Warn(const char* message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->LogWarning(message);
}
void Log(const std::string& message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(message);
}

// Asked anew on each operation and never cached, so a service that opens or closes later is
// noticed at the next call.
bool Opened() { return V3SDKManager::Instance().ServiceStatus()->ChatServiceOpened; }
bool UseWs() { return Zel::Utils::GlobalUtil::sIsWebsocketChat.load(); }
IChatClientHandler& Handler() { return *GlobalValues::chatClientHandler(); }

// The transport for this call, initialised on its first use; nullptr (logged) when the
// flag picks XMPP and none is installed.
std::shared_ptr<IChatImplement> Transport() {
    auto transport = ChatImplement::Current();
    if (!transport) {
        if (auto* log = Zel::Utils::LogUtil::I()) log->LogError(ChatImplement::NotAvailable);
        return nullptr;
    }
    // The transport is recognised by address and the flag is bound by reference, so setting ready
    // updates the right global. For example, a client built with the WebSocket flag set leaves
    // g_wsReady true and g_xmppReady false; once the flag is cleared, the next call gets the XMPP
    // transport and initialises it with the same stored values.
    bool& ready = transport.get() == &WsChatManager::Instance() ? g_wsReady : g_xmppReady;
    if (!ready && g_construction) {
        // Set before Init() so that a call coming back into Transport() while Init() runs does not
        // start a second one. Without stored construction values this block is skipped, the flag
        // stays false and the transport is returned as it is.
        ready = true;
        transport->Init(g_construction->handler, g_construction->savePath, g_construction->heartbeat,
                        g_construction->longterm, g_construction->autoReconnect);
    }
    return transport;
}

// A finished task that carries the failure, so awaiting callers get a Reply in this case too and
// need no separate null check.
template <class T>
Engine::Task<Reply<T>> UnavailableReply() {
    return Engine::FromResult(Reply<T>(false, Codes::CODE_FAIL, ChatImplement::NotAvailable));
}

}  // namespace

ChatClient::ChatClient(std::shared_ptr<IChatClientHandler> handler, const std::string& savePath,
                       bool enableChatInternalLog, bool autoReconnect, int heartbeat, int longterm) {
    // With the service closed nothing is stored: the handler passed in is dropped, and values from
    // an earlier construction stay in force.
    if (!Opened()) {
        Warn(ServiceClosed);
        return;
    }
    // The handler is moved from here, so code below must read it from g_construction.
    g_construction = Construction{std::move(handler), savePath, autoReconnect, heartbeat, longterm};
    g_wsReady = false;
    g_xmppReady = false;
    // Tested with Current() first because Transport() would log an error when there is none, which
    // is an accepted state during construction.
    if (ChatImplement::Current()) {
        Transport();
    } else {
        // No transport to set up yet: the game's handler is stored all the same.
        GlobalValues::externalChatHandler = g_construction->handler;
        // autoReconnect comes first here but last in the transport's Init(); keep the two argument
        // orders apart when editing.
        ConnectionMgr::Instance().Init(autoReconnect, heartbeat, longterm);
    }
}

// Credentials and endpoint are passed on unchecked; only the service and the transport are tested
// here. Both refusals arrive as OnLogin(false, reason).
void ChatClient::Login(const std::string& userID, const std::string& password, const std::string& serverUrl,
                       int serverPort, int logintime) {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnLogin(false, ServiceClosed);
        return;
    }
    if (auto transport = Transport()) {
        transport->Login(userID, password, serverUrl, serverPort, logintime);
    } else {
        Handler().OnLogin(false, ChatImplement::NotAvailable);
    }
}

// Checks run in a fixed order: service, endpoint, game id, character id, token, transport. The
// first one that fails is the only one reported, through OnLogin, and the login stops there. The
// transport comes last, so a login refused earlier does not initialise it.
void ChatClient::Login(int loginTime) {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnLogin(false, ServiceClosed);
        return;
    }
    // The flag also picks the transport's endpoint and, for XMPP, whether an online session
    // is ended before the new login.
    const bool ws = UseWs();
    const auto server = Names::SharedInstance().GetChatServer(ws);
    std::string host;
    // Doubles as the success mark for the endpoint: it stays empty when there is no server entry,
    // when either key is missing, or when the port text is rejected, and all of these end in
    // "serverurl error".
    std::optional<int32_t> port;
    if (server) {
        auto h = server->find("host");
        auto p = server->find("https_port");
        if (h != server->end() && p != server->end()) {
            host = TextForm(h->second).value_or("");
            // A port that is not a 32-bit integer is no usable endpoint either.
            if (auto n = Engine::ParseStrictInt64(TextForm(p->second).value_or(""));
                n && *n >= INT32_MIN && *n <= INT32_MAX) {
                // Parsing to 64 bits and checking the range first keeps this cast from wrapping:
                // 4294967739 would otherwise turn into 443. The limits are those of int32_t, so
                // 2147483647 is accepted and 2147483648 is not.
                port = static_cast<int32_t>(*n);
            }
        }
    }
    if (!port) {
        Handler().OnLogin(false, "serverurl error");
        return;
    }
    const auto& info = V3SDKManager::Instance().appInfo();
    if (info.GameId.empty()) {
        Handler().OnLogin(false, "gameid error");
        return;
    }
    const std::string characterId = V3SDKManager::Instance().CharacterInfo()->CharacterId;
    if (characterId.empty()) {
        Handler().OnLogin(false, "characterId error");
        return;
    }
    // The account name is built from fixed parts. With game id "1001", character id "77" and
    // domain "d" it reads "gateway2|1001|77@d". The empty checks above keep a name with a blank
    // game or character part from being sent.
    const std::string user = "gateway2|" + info.GameId + "|" + characterId + "@" + ChatDomain();
    // Takes the place of the password in the transport's Login(), which is why an empty token is
    // reported as "password error".
    const std::string token = Zel::Utils::GlobalUtil::sCharacterJwtToken.Get();
    if (token.empty()) {
        Handler().OnLogin(false, "password error");
        return;
    }
    Log(ws ? "websocket login" : "xmpp login");
    auto transport = Transport();
    if (!transport) {
        Handler().OnLogin(false, ChatImplement::NotAvailable);
        return;
    }
    // Both conditions are needed: a login must be recorded and the connection must be up. With
    // WebSocket the new login goes straight to the transport without a disconnect from here.
    if (!ws && InternalChatHandler::isLogin && IsOnline()) transport->Disconnect();
    transport->Login(user, token, host, *port, loginTime);
}

// Refusals go to OnReLogin, not OnLogin, so the game can tell a failed reconnect from a failed
// login.
void ChatClient::ReConnect() {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnReLogin(false, ServiceClosed);
        return;
    }
    if (auto transport = Transport()) {
        transport->Connect(ReconnectType::None, true);
    } else {
        Handler().OnReLogin(false, ChatImplement::NotAvailable);
    }
}

// Asks the shared connection state and not the transport, so polling it never initialises
// anything.
bool ChatClient::IsOnline() const { return ConnectionMgr::Instance().IsOnline(); }

// Needs neither an open service nor a transport; the work is done by ChatMsgMgr.
void ChatClient::Update() { ChatMsgMgr::FixedUpdate(); }

void ChatClient::OnApplicationPause(bool focus) { ChatMsgMgr::OnApplicationPause(focus); }

// Has no service check and no failure callback: without a transport the setting is not kept for
// later, and only the log shows it.
void ChatClient::SetSessionCacheEnable(bool enable) {
    if (auto transport = Transport()) transport->SetSessionCacheEnable(enable);
}

void ChatClient::Disconnect() {
    if (auto transport = Transport()) transport->Disconnect();
}

// The reconnect and heartbeat stops run even when there is no transport to disconnect. Stopping
// reconnection after the disconnect also covers an attempt that the disconnect itself might set
// off.
void ChatClient::QuitChat() {
    Disconnect();
    ConnectionMgr::Instance().StopReconnect();
    HeartBeat::Instance().StopHeartBeat();
}

// Returns the transport's string, or "" when the message was refused here. In that case
// OnSendMessageFailed gets a default-constructed ChatMessage, so the game cannot identify the
// message from it and has to go by the empty return value.
std::string ChatClient::SendMessage(const std::string& to, MsgType messageType,
                                    const std::shared_ptr<PayloadValueBase>& payloadValue,
                                    const std::optional<std::string>& meta,
                                    const std::optional<ChatMessage>& referMsg,
                                    const std::optional<std::string>& msgSubType) {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnSendMessageFailed(ChatMessage(), ServiceClosed);
        return "";
    }
    if (auto transport = Transport())
        return transport->SendMessage(to, messageType, payloadValue, meta, referMsg, msgSubType);
    Handler().OnSendMessageFailed(ChatMessage(), ChatImplement::NotAvailable);
    return "";
}

// Shares its failure callback, OnEnterMucRoom, with EnterRoom() below, but the two call different
// transport methods.
void ChatClient::EnterMucRoom(const std::string& roomID, const std::optional<std::string>& password) {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnEnterMucRoom(roomID, false, ServiceClosed);
        return;
    }
    if (auto transport = Transport()) {
        transport->EnterMucRoom(roomID, password, false);
    } else {
        Handler().OnEnterMucRoom(roomID, false, ChatImplement::NotAvailable);
    }
}

void ChatClient::LeaveMucRoom(const std::string& roomID) {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnLeaveMucRoom(roomID, false, ServiceClosed);
        return;
    }
    if (auto transport = Transport()) {
        transport->LeaveMucRoom(roomID);
    } else {
        Handler().OnLeaveMucRoom(roomID, false, ChatImplement::NotAvailable);
    }
}

// A refusal echoes the conversation in "with" next to an empty list, so the game can match it to
// its request. The two queries that follow do the same with their own callbacks.
void ChatClient::GetHistoryMessageByTimeStamp(const std::string& with, const Engine::DateTime& timeStamp,
                                              bool afterTimeStamp, int count) {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnHistoryMessage(with, {}, false, ServiceClosed);
        return;
    }
    if (auto transport = Transport()) {
        transport->GetHistoryMessage(with, timeStamp, afterTimeStamp, count);
    } else {
        Handler().OnHistoryMessage(with, {}, false, ChatImplement::NotAvailable);
    }
}

void ChatClient::GetReferenceMessage(const std::string& ownId, const std::string& with,
                                     const std::string& dbid, int offset, int count) {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnReferenceMessage(with, {}, false, ServiceClosed);
        return;
    }
    if (auto transport = Transport()) {
        transport->GetReferenceMessage(ownId, with, dbid, offset, count);
    } else {
        Handler().OnReferenceMessage(with, {}, false, ChatImplement::NotAvailable);
    }
}

void ChatClient::GetStickyAnnouncementMessage(const std::string& with) {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnStickyAnnouncementMessage(with, {}, false, ServiceClosed);
        return;
    }
    if (auto transport = Transport()) {
        transport->GetStickyAnnouncementMessage(with);
    } else {
        Handler().OnStickyAnnouncementMessage(with, {}, false, ChatImplement::NotAvailable);
    }
}

// The switch calls have no service check, and without a transport they end with a log entry and no
// callback, so a caller must not wait for an answer in that case.
void ChatClient::GetStrangerSwitch() {
    if (auto transport = Transport()) transport->GetStrangerSwitch();
}

void ChatClient::SetStrangerSwitch(bool isOn) {
    if (auto transport = Transport()) transport->SetStrangerSwitch(isOn);
}

// The three list getters differ only in the type passed: nullopt asks for no particular type, the
// others for one. They return at once with the result, and an empty map can mean either no
// sessions or no transport.
SessionMap ChatClient::GetSessionList() {
    if (auto transport = Transport()) return transport->GetSessionList(std::nullopt);
    return {};
}

SessionMap ChatClient::GetPrivateSessionList() {
    if (auto transport = Transport()) return transport->GetSessionList(MsgType::PeerToPeer);
    return {};
}

SessionMap ChatClient::GetGroupSessionList() {
    if (auto transport = Transport()) return transport->GetSessionList(MsgType::PeerToGroup);
    return {};
}

void ChatClient::DeleteSession(const std::optional<std::vector<std::string>>& sessionIDs) {
    // Returns before Transport(), so an absent list does not even initialise a transport. A list
    // that is present but empty is still handed on.
    if (!sessionIDs) return;
    if (auto transport = Transport()) transport->DeleteSession(*sessionIDs);
}

void ChatClient::GetBlackList() {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnGetBlackListCallBack(false, {}, std::string(ServiceClosed));
        return;
    }
    if (auto transport = Transport()) {
        transport->GetBlackListItem();
    } else {
        Handler().OnGetBlackListCallBack(false, {}, std::string(ChatImplement::NotAvailable));
    }
}

// Maps to the transport's AddBlacklist(). On refusal the callback gets an empty list, not the ids
// that were passed in.
void ChatClient::SetBlackList(const std::string& clientID, const std::vector<std::string>& characterIDList) {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnSetBlackListCallBack(false, std::vector<std::string>(), ServiceClosed);
        return;
    }
    if (auto transport = Transport()) {
        transport->AddBlacklist(clientID, characterIDList);
    } else {
        Handler().OnSetBlackListCallBack(false, std::vector<std::string>(), ChatImplement::NotAvailable);
    }
}

// Can be static because the transport and its setup live outside the object; no ChatClient
// instance is touched.
void ChatClient::EnterRoom(const std::string& roomId, const std::optional<std::string>& password) {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnEnterMucRoom(roomId, false, ServiceClosed);
        return;
    }
    if (auto transport = Transport()) {
        transport->EnterRoom(roomId, password);
    } else {
        Handler().OnEnterMucRoom(roomId, false, ChatImplement::NotAvailable);
    }
}

// Reports refusals through OnLeaveMucRoom, the same callback LeaveMucRoom() uses.
void ChatClient::LeaveRoom(const std::string& roomId) {
    if (!Opened()) {
        Warn(ServiceClosed);
        Handler().OnLeaveMucRoom(roomId, false, ServiceClosed);
        return;
    }
    if (auto transport = Transport()) {
        transport->LeaveRoom(roomId);
    } else {
        Handler().OnLeaveMucRoom(roomId, false, ChatImplement::NotAvailable);
    }
}

// ---- awaitable list operations ----

#define QVN_CHAT_LIST_OP(NAME, TYPE, CALL)                        \
    Engine::Task<Reply<TYPE>> ChatClient::NAME {                  \
        if (auto transport = Transport()) return transport->CALL; \
        return UnavailableReply<TYPE>();                          \
    }

// Each line expands to one member that forwards CALL to the transport. These have no service check
// and report a missing transport in the Reply, not through the handler. The id lists are taken by
// value and moved on, which avoids a second copy. TYPE must not contain a bare comma, since the
// preprocessor would split it into two arguments; use an alias for such a type.
QVN_CHAT_LIST_OP(GetBlackedUsersAsync(), UserIds, GetBlackedUsersAsync())
QVN_CHAT_LIST_OP(AddBlackUsersAsync(UserIds users), UserIds, AddBlackUsersAsync(std::move(users)))
QVN_CHAT_LIST_OP(DeleteBlackUsersAsync(UserIds users), UserIds, DeleteBlackUsersAsync(std::move(users)))
QVN_CHAT_LIST_OP(CleanBlackUsersAsync(), std::optional<std::string>, CleanBlackUsersAsync())
QVN_CHAT_LIST_OP(GetFriendsAsync(), UserIds, GetFriendsAsync())
QVN_CHAT_LIST_OP(AddFriendsAsync(UserIds users), UserIds, AddFriendsAsync(std::move(users)))
QVN_CHAT_LIST_OP(DeleteFriendsAsync(UserIds users), UserIds, DeleteFriendsAsync(std::move(users)))
QVN_CHAT_LIST_OP(CleanFriendsAsync(), std::optional<std::string>, CleanFriendsAsync())
QVN_CHAT_LIST_OP(GetSessionsListAsync(), ChatSessions, GetSessionsListAsync())
QVN_CHAT_LIST_OP(DeleteSessionAsync(UserIds users), UserIds, DeleteSessionAsync(std::move(users)))

#undef QVN_CHAT_LIST_OP

// ---- factories ----

ChatMessage ChatClient::CreateChatMessage(const std::string& messageID, const std::string& from,
                                          const std::string& to, const std::shared_ptr<Payload>& payload,
                                          MsgType messageType, int64_t timeStamp,
                                          const std::optional<std::string>& historyId,
                                          const std::optional<std::string>& tid,
                                          const std::shared_ptr<Payload>& referPayload) {
    // Uses the WebSocket manager's static builder whatever the transport flag says, so messages
    // are built the same way for both transports. The last argument has no counterpart in this
    // signature and is left absent.
    return WsChatManager::CreateChatMessage(messageID, from, to, payload, messageType, timeStamp, historyId,
                                            tid, referPayload, std::nullopt);
}

// This and the value factories below only forward to PayloadHelper. They touch no transport or
// handler, so they can be used before any client is constructed.
std::shared_ptr<Payload> ChatClient::CreatePayload(const std::shared_ptr<PayloadValueBase>& payloadValue,
                                                   const std::optional<std::string>& meta) {
    return PayloadHelper::CreatePayload(payloadValue, meta);
}
std::shared_ptr<TextPayloadVal> ChatClient::CreateTextPayloadValue(
    const std::optional<std::string>& content, const std::optional<TextMap>& contentTranslated) {
    return PayloadHelper::CreateTextPayloadValue(content, contentTranslated);
}
// The source language sits between content and translations, so code moving from the shorter
// overload must insert it there and not append it.
std::shared_ptr<TextPayloadVal> ChatClient::CreateTextPayloadValue(
    const std::optional<std::string>& content, const std::optional<std::string>& sourceLanguage,
    const std::optional<TextMap>& contentTranslated) {
    return PayloadHelper::CreateTextPayloadValue(content, sourceLanguage, contentTranslated);
}
std::shared_ptr<ImagePayloadVal> ChatClient::CreateImagePayloadValue(
    const std::optional<std::string>& mediaUrl, const std::optional<std::string>& title,
    const std::optional<TextMap>& titleTranslated) {
    return PayloadHelper::CreateImagePayloadValue(mediaUrl, title, titleTranslated);
}
std::shared_ptr<AudioPayloadVal> ChatClient::CreateAudioPayloadValue(
    const std::optional<std::string>& mediaUrl, const std::optional<TextMap>& mediaUrlTranslated,
    const std::optional<std::string>& content, const std::optional<TextMap>& contentTranslated) {
    return PayloadHelper::CreateAudioPayloadValue(mediaUrl, mediaUrlTranslated, content, contentTranslated);
}
std::shared_ptr<VideoPayloadVal> ChatClient::CreateVideoPayloadValue(
    const std::optional<std::string>& mediaUrl) {
    return PayloadHelper::CreateVideoPayloadValue(mediaUrl);
}
std::shared_ptr<UserDefinedPayloadVal> ChatClient::CreateUserDefinedPayloadValue(
    const std::optional<std::string>& data, const std::shared_ptr<NeedFilterContent>& needFilterContent) {
    return PayloadHelper::CreateUserDefinedPayloadValue(data, needFilterContent);
}

// Read from the current settings on each call, so a changed setting affects the next login name.
std::string ChatClient::ChatDomain() { return SdkSettings::Current().chatDomain; }

// Leaves an installed XMPP transport and the connection manager as they are; a test that needs
// another transport must call Install() itself. Until the next construction, Transport() returns
// transports without initialising them.
void ChatClient::ResetForTests() {
    g_construction.reset();
    g_wsReady = false;
    g_xmppReady = false;
    GlobalValues::externalChatHandler.reset();
    // Cleared so that the next XMPP login does not try to end a session left over from an earlier
    // test.
    InternalChatHandler::isLogin = false;
}

}  // namespace Zel::Chat
