/*
 * Connects the chat API to an XMPP client: it logs in, builds and sends stanzas, and turns
 * received stanzas into handler calls and session-list updates. Received xml goes from the
 * client's sink through ChatMsgMgr to OnReceiveStanzaText, then to a handler for its stanza kind
 * and last to the callback registered under its id. Requests that wait for an answer register that
 * callback before they send. Login creates the client, empties the tables and attaches the
 * receiver before it connects. A mutex guards the client pointer, while the tables have no lock
 * and rely on main-thread use. History, block list and friend requests are forwarded to m_parts.
 */
#include "sdk/chat/Xmpp/XmppTransport.hpp"

#include <algorithm>
#include <mutex>

#include "engine/Application.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "sdk/chat/ChatIds.hpp"
#include "sdk/chat/ChatJson.hpp"
#include "sdk/chat/ChatMsgMgr.hpp"
#include "sdk/chat/ChatTransportShared.hpp"
#include "sdk/chat/ConnectionMgr.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/Xmpp/XmppArchive.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::Chat {

using Xmpp::Iq;
using Xmpp::IqType;
using Xmpp::Message;
using Xmpp::Presence;
using Xmpp::XmppElement;
using Xmpp::XmppElementPtr;
using LogUtil = Zel::Utils::LogUtil;
using ZelThreadMgr = Zel::Chat::Utils::ZelThreadMgr;

namespace {

constexpr const char* RosterNamespace = "jabber:iq:roster";
constexpr const char* DiscoInfoNamespace = "http://jabber.org/protocol/disco#info";
constexpr const char* DiscoItemsNamespace = "http://jabber.org/protocol/disco#items";

// The logger may be absent, in which case the line is dropped and the caller goes on.
void Log(const std::string& message) {
    if (auto* log = LogUtil::I()) log->Log(message);
}
void LogError(const std::string& message) {
    if (auto* log = LogUtil::I()) log->LogError(message);
}
// Gives a reference, so GlobalValues must have a handler to offer by the time an outcome is
// reported.
IChatClientHandler& Handler() { return *GlobalValues::chatClientHandler(); }
// Absent, empty and whitespace-only text all count as blank, because find_first_not_of gives npos
// for "" just as it does for "  ".
bool IsBlank(const std::optional<std::string>& text) {
    return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}
int64_t NowMillis() { return Zel::Utils::CommonUtil::Instance().CurrentTimeMillis(); }

// The client behind the transport; the transport may be called from any thread.
std::mutex g_clientMutex;

// The text of the stanza-error `text` child (RFC 6120), "" without one.
std::string ErrorText(const XmppElementPtr& error, std::string_view ns) {
    // Callers pass the result of a child lookup directly, so a null error has to be accepted and
    // reads as no text.
    if (!error) return {};
    auto text = error->FirstChild(ns, "text");
    return text && text->Namespace() == ns ? text->Text() : std::string();
}

// The error element must not be null, since its attributes are read at once. An error with code
// 405 and the children not-allowed and text, both in the stanza-error namespace, gives code "405",
// condition "not-allowed" and the content of text.
XmppStanzaError ToStanzaError(const XmppElementPtr& error) {
    XmppStanzaError out;
    out.type = error->AttributeOrEmpty("type");
    out.code = error->AttributeOrEmpty("code");
    out.text = ErrorText(error, Xmpp::StanzaErrorNamespace);
    for (const auto& child : error->Children()) {
        // The text child shares the namespace of the condition, so it is skipped by name;
        // otherwise an error that lists text first would report "text" as its condition.
        if (child->Namespace() == Xmpp::StanzaErrorNamespace && child->Name() != "text") {
            out.condition = child->Name();
            break;
        }
    }
    return out;
}

}  // namespace

// RunStanzaCallbacks uses this for its log line. The switch has no default label, so a compiler
// can warn when a new enumerator is left out; the last return covers values outside the
// enumeration.
const char* CallbackNameText(CallbackName name) {
    switch (name) {
        case CallbackName::Default:
            return "Default";
        case CallbackName::OnEnterMucRoom:
            return "OnEnterMucRoom";
        case CallbackName::OnGetHistoryMessage:
            return "OnGetHistoryMessage";
        case CallbackName::OnLeaveMucRoom:
            return "OnLeaveMucRoom";
        case CallbackName::OnGetMucRoomMember:
            return "OnGetMucRoomMember";
        case CallbackName::OnChangeMucRoomTitle:
            return "OnChangeMucRoomTitle";
        case CallbackName::OnGetReferenceMessage:
            return "OnGetReferenceMessage";
        case CallbackName::OnGetStickyAnnouncementMessage:
            return "OnGetStickyAnnouncementMessage";
        case CallbackName::OnGetStrangerSwitch:
            return "OnGetStrangerSwitch";
        case CallbackName::OnSetStrangerSwitch:
            return "OnSetStrangerSwitch";
        case CallbackName::OnGetPrivateHistoryMessage:
            return "OnGetPrivateHistoryMessage";
    }
    return "Default";
}

// ---- set-up ----

std::shared_ptr<IChatImplement> DefaultXmppTransport() { return XmppTransport::Instance(); }

// The static is set up once, on the first call, even with several threads. A shared_ptr has to own
// the object from the start, because RegisterObservers and Connect call weak_from_this, which
// gives an empty pointer for an object without such an owner.
std::shared_ptr<XmppTransport> XmppTransport::Instance() {
    static std::shared_ptr<XmppTransport> instance(new XmppTransport());
    return instance;
}

XmppTransport::XmppTransport()
    : sessionList(std::make_unique<SessionList>()), m_parts(std::make_shared<XmppArchive>(*this)) {}

void XmppTransport::SetChatClientHandler(std::shared_ptr<IChatClientHandler> handler) {
    GlobalValues::externalChatHandler = std::move(handler);
}

// Prepares handler, tables, reconnect settings and save path but creates no client, so Login still
// has to follow before anything can be sent.
void XmppTransport::Init(std::shared_ptr<IChatClientHandler> handler, const std::string& path, int heartbeat,
                         int longterm, bool autoReconnect) {
    SetChatClientHandler(std::move(handler));
    allHistoryMessage.clear();
    allReferenceMessage.clear();
    allStickyAnnouncementMessage.clear();
    stanzaCallbacks.clear();
    ConnectionMgr::Instance().Init(autoReconnect, heartbeat, longterm);
    savePath = path;
    sessionList->SetSavePath(path);
    // The subscription of an earlier Init is removed first; without that, a second Init would make
    // quitting call Disconnect twice.
    if (m_quitting) Engine::Application::Quitting().Remove(*m_quitting);
    m_quitting = Engine::Application::Quitting().Add([this] { Disconnect(); });
}

// Drops the results and pending callbacks of the earlier login, so a late answer to an old id
// finds no entry. Room passwords, room titles and the list of rooms being left are kept across
// logins.
void XmppTransport::clearEnv() {
    allHistoryMessage.clear();
    allReferenceMessage.clear();
    allStickyAnnouncementMessage.clear();
    stanzaCallbacks.clear();
}

// The counter is raised before it is used: from -1, the value ResetForTests sets, the next id is
// the prefix followed by 0.
std::string XmppTransport::NextQueryID() { return queryIDPrefix + std::to_string(++queryIDCounter); }

// The order of the steps matters: the old client is closed, the tables are emptied, the new client
// is stored, the observers are attached to it, and then the connection starts, so the receiver is
// in place before the first stanza. The outcome arrives later through OnLoginSuccess or
// OnLoginFail; an exception caught here is logged and reports no outcome.
void XmppTransport::Login(const std::string& userID, const std::string& password,
                          const std::string& serverUrl, int serverPort, int logintime) {
    Log("login start");
    // When this check trips, the call ends before the current client is touched, and no outcome is
    // reported.
    if (Zel::Utils::CommonUtil::Instance().IsApiInvokedTooQuick("CHAT_Login", 200)) return;
    try {
        if (auto old = Client()) old->Disconnect(0);
        clearEnv();
        // Bad arguments are logged by InitXmppClient; the login ends without an outcome.
        if (!InitXmppClient(userID, password, serverUrl, serverPort, logintime)) return;
        RegisterObservers();
        Log("login start, do Connect");
        ConnectionMgr::Instance().SetReconnectCount(0);
        Connect(ReconnectType::Login, false);
    } catch (const std::exception& e) {
        LogError(std::string("login failed: ") + e.what());
    }
}

// The plain strings become optionals that hold a value, so the three presence checks in
// InitXmppClient pass and an empty userID is turned down by the '@' check instead.
bool XmppTransport::DoInitXmppClient(const std::string& userID, const std::string& password,
                                     const std::string& serverUrl, int serverPort, int logintime) {
    return InitXmppClient(userID, password, serverUrl, serverPort, logintime);
}

// Checks the arguments, then creates the client, swaps it in, sets the traffic hook and loads the
// session list. The checks come before any change, so after a refusal the previous client is still
// the current one. Connecting is left to Connect.
bool XmppTransport::InitXmppClient(const std::optional<std::string>& userID,
                                   const std::optional<std::string>& password,
                                   const std::optional<std::string>& serverUrl, int serverPort,
                                   int conntimeout) {
    if (!userID) {
        LogError("参数不能为空! userID");
        return false;
    }
    if (!password) {
        LogError("参数不能为空! password");
        return false;
    }
    if (!serverUrl) {
        LogError("参数不能为空! serverUrl");
        return false;
    }
    // Exactly one '@' is accepted: "u1@d1" splits into user "u1" and domain "d1", while "u1" and
    // "u1@d1@d2" are refused.
    const size_t at = userID->find('@');
    if (at == std::string::npos || userID->find('@', at + 1) != std::string::npos) {
        LogError("userID格式错误! userID必须为'username@domain'格式");
        return false;
    }
    // Read before the swap below, because UserName takes its answer from the current client and
    // would give the new name afterwards.
    const std::string previousUser = UserName();
    XmppClient::Settings settings;
    settings.userName = userID->substr(0, at);
    settings.domain = userID->substr(at + 1);
    settings.password = *password;
    settings.host = *serverUrl;
    settings.port = serverPort;
    settings.timeoutSeconds = conntimeout;
    settings.caFile = SdkSettings::Current().caFile;
    auto client = XmppClient::Create(settings);
    {
        // Held for the swap alone. Client and UserName lock the same mutex, which is not
        // recursive, so neither may be called inside this block.
        std::lock_guard lock(g_clientMutex);
        xmppClient = client;  // the previous one closes and goes away on the loop thread
    }
    // The traffic log hides the password and the SASL exchange.
    const auto handler = std::make_shared<ConnectionHandler>(settings.password);
    // The lambda shares ownership of the handler, which therefore lives as long as the hook does.
    // Direction is compared as a string_view because == on two char pointers would compare
    // addresses and not characters. Text with a direction other than "SEND" is logged as received.
    XmppClient::SetTrafficHook([handler](const char* direction, const std::string& text) {
        if (std::string_view(direction) == "SEND")
            handler->WriteAsync(text);
        else
            handler->ChannelRead(text);
    });
    // A repeated login by the same user keeps the session list already in memory; another user
    // name, or no list yet, loads it.
    if (previousUser != settings.userName || !sessionList->HasList())
        sessionList->InitSessionList(settings.userName);
    return true;
}

// Needs the client that InitXmppClient stored and does nothing without one. Stanzas cross over as
// text: the sink gives the xml to ChatMsgMgr, and the receiver set below parses it again in
// OnReceiveStanzaText.
void XmppTransport::RegisterObservers() {
    auto client = Client();
    if (!client) return;
    client->SetStanzaSink([](const std::string& name, const std::string& xml) {
        // Other elements the client reports stop here, so DispatchStanza is fed just the three
        // stanza kinds it can tell apart.
        if (name == "presence" || name == "message" || name == "iq") ChatMsgMgr::AddMsg(xml);
    });
    // ChatMsgMgr keeps the receiver, so a strong pointer there would hold the transport alive for
    // as long as the receiver is set.
    std::weak_ptr<XmppTransport> weak = weak_from_this();
    ChatMsgMgr::SetReceiver([weak](const ChatStanza& xml) {
        if (auto self = weak.lock()) self->OnReceiveStanzaText(xml);
    });
}

// No type is set here, and in XMPP a presence without a type announces that the account is
// available. Connect sends it on login, and CheckIfNeedResendPresence sends it again when the
// account is reported unavailable.
std::shared_ptr<Presence> XmppTransport::AvailablePresence() const {
    auto presence = std::make_shared<Presence>();
    presence->SetChildText("show", std::string(PresenceShow));
    presence->SetChildText("status", std::string(PresenceStatus));
    return presence;
}

// Runs as a chain of callbacks: connect, roster request, presence, then OnConnected on the main
// thread. type and autoReconnect are carried along unchanged so that the outcome can be reported
// with them.
void XmppTransport::Connect(ReconnectType type, bool autoReconnect) {
    Log(std::string("Connect start! sessionListUpload=") + (mSessionListUploaded ? "True" : "False"));
    auto client = Client();
    // Without a client the failure is reported directly on the calling thread, unlike the later
    // failures, which are posted to the main thread.
    if (!client) {
        Log("fail to connect to chat server! error msg : no chat client, log in first");
        OnLoginFail(autoReconnect, type);
        return;
    }
    std::weak_ptr<XmppTransport> weak = weak_from_this();
    // Turned into text before the connection starts, so the callbacks on the loop thread need not
    // reach into the transport for it.
    const auto presence = AvailablePresence()->ToXml();
    // Loop thread from here on; the transport's state is touched on the main thread only.
    client->Connect([weak, client, type, autoReconnect, presence](bool ok, const std::string& error) {
        // Captures by value because the roster callback keeps a copy and may run after this lambda
        // has returned. It logs at once but posts the outcome, since OnLoginFail belongs on the
        // main thread.
        auto fail = [weak, client, type, autoReconnect](const std::string& why) {
            Log("fail to connect to chat server! error msg : " + why);
            ThreadManager::RunInMainThread([weak, client, type, autoReconnect] {
                auto self = weak.lock();
                // An older login's client reports nothing.
                if (self && self->Client() == client) self->OnLoginFail(autoReconnect, type);
            });
        };
        if (!ok) {
            fail(error);
            return;
        }
        const std::string rosterId = ChatIds::NewStanzaId();
        Iq roster(IqType::Get, rosterId);
        roster.AddChild(RosterNamespace, "query");
        client->SendIq(roster.ToXml(), rosterId,
                       [weak, client, type, autoReconnect, presence, fail](const std::string& reply) {
                           // The roster itself is not used: only a connection lost while
                           // waiting for it fails the login.
                           if (reply.empty() && !client->IsConnected()) {
                               fail("the connection closed before the roster answer");
                               return;
                           }
                           // Presence follows the roster request, the order RFC 6121 recommends,
                           // and is left out on an automatic reconnect. An empty roster reply over
                           // a connection that is still up also gets this far and counts as
                           // success.
                           if (!autoReconnect) client->Send(presence);
                           ThreadManager::RunInMainThread([weak, client, type, autoReconnect] {
                               if (auto self = weak.lock()) self->OnConnected(client, type, autoReconnect);
                           });
                       });
    });
}

// The last step of Connect, on the main thread. The work after the success report is extra: an
// exception there is logged and does not turn the login into a failure.
void XmppTransport::OnConnected(std::shared_ptr<XmppClient> client, ReconnectType type, bool autoReconnect) {
    if (client != Client()) return;  // an older login's client
    bool reported = false;
    try {
        // Stands before the success report, so an exception thrown by this call makes the login
        // fail.
        m_parts->GetBlackListAsync();
        OnLoginSuccess(autoReconnect, type);
        reported = true;
        // The upload is requested before the server's list is fetched. While mSessionListUploaded
        // is set, later reconnects skip it.
        if (!mSessionListUploaded) m_parts->UploadLocalPrivateSessions();
        m_parts->GetPrivateSessionListFromServer();
        m_history.DeleteExpiredMessagesAsync();
        std::weak_ptr<XmppTransport> weak = weak_from_this();
        // Posted through ZelThreadMgr, whereas the other main-thread posts here use ThreadManager.
        // The weak pointer is checked when the task runs, as the transport may be gone by then.
        ZelThreadMgr::RunInMainThread([weak] {
            if (auto self = weak.lock()) self->m_parts->SyncChatHistoryFormServer();
        });
    } catch (const std::exception& e) {
        Log(std::string("fail to connect to chat server! error msg : ") + e.what());
        // One outcome per connect: a failure after the success was reported is only logged.
        if (!reported) OnLoginFail(autoReconnect, type);
    }
}

// ConnectionMgr is told before the outcome is posted, so its state already reflects this login
// when the outcome goes out. OnLoginFail keeps the same order.
void XmppTransport::OnLoginSuccess(bool autoReconnect, ReconnectType type) {
    ConnectionMgr::Instance().OnLoginSuccess(type);
    PostLoginOutcome(true, autoReconnect);
}

void XmppTransport::OnLoginFail(bool autoReconnect, ReconnectType type) {
    ConnectionMgr::Instance().OnLoginFail(type);
    PostLoginOutcome(false, autoReconnect);
}

// Called directly and by the quit subscription made in Init. The client is closed but stays
// stored, so Client still returns it and UserName and XmppDomain keep answering afterwards.
void XmppTransport::Disconnect() {
    auto client = Client();
    if (!client) return;
    try {
        client->Disconnect(2000);
    } catch (const std::exception& e) {
        LogError(std::string("Disconnect failed! ") + e.what());
    }
}

// Addressed to the server's domain, not to a user. No stanza callback is registered: the answer
// carries the same id, and OnReceiveIq looks that id up among those HeartBeat has fired.
void XmppTransport::SendPing(const std::string& stanzaId) {
    auto client = Client();
    if (!client) return;
    Iq ping(IqType::Get, stanzaId);
    ping.SetTo(client->GetSettings().domain);
    ping.AddChild(PingNamespace, "ping");
    client->Send(ping.ToXml());
}

void XmppTransport::Update() { ChatMsgMgr::FixedUpdate(); }

void XmppTransport::OnApplicationPause(bool paused) { ChatMsgMgr::OnApplicationPause(paused); }

// The stanza is turned into text during the call, so the caller's object may go away as soon as it
// returns. Without a client, done gets false immediately on the calling thread; otherwise it is
// handed to the client together with the text.
void XmppTransport::Send(const XmppElement& stanza, std::function<void(bool)> done) {
    auto client = Client();
    if (!client) {
        Log("no chat client: the stanza is dropped");
        if (done) done(false);
        return;
    }
    client->Send(stanza.ToXml(), std::move(done));
}

// Returns a copy of the pointer made under the lock, which keeps the client alive for the caller
// even if a login swaps it meanwhile. A method should take it once and work with that copy,
// because two calls can return different clients.
std::shared_ptr<XmppClient> XmppTransport::Client() const {
    std::lock_guard lock(g_clientMutex);
    return xmppClient;
}

// Empty until a client exists; XmppDomain and GetChatAccount follow the same rule.
std::string XmppTransport::UserName() const {
    auto client = Client();
    return client ? client->GetSettings().userName : std::string();
}

std::string XmppTransport::XmppDomain() const {
    auto client = Client();
    return client ? client->GetSettings().domain : std::string();
}

std::string XmppTransport::GetChatAccount() const {
    auto client = Client();
    return client ? client->BareAddress() : std::string();
}

// The nickname in a room is the user name, the same value EnterMucRoom and LeaveMucRoom pass on.
std::string XmppTransport::GetSelfNickNameInMucRoom() const { return UserName(); }

// ---- sending ----

ChatMessage XmppTransport::CreateChatMessage(const std::string& id, const std::string& from,
                                             const std::string& to, const std::shared_ptr<Payload>& payload,
                                             MsgType messageType, int64_t timeStamp,
                                             const std::optional<std::string>& historyId,
                                             const std::optional<std::string>& tid,
                                             const std::shared_ptr<Payload>& referPayload,
                                             const std::optional<std::string>& messageSubType) {
    return MakeChatMessage(id, from, to, payload, messageType, timeStamp, historyId, tid, referPayload,
                           messageSubType);
}

// Not the inverse of ConvertMessageType: PeerToPeer gives "chat", and the other values, Error and
// Invalid among them, give "groupchat".
std::string XmppTransport::ToInternalMessageType(MsgType type) {
    return type == MsgType::PeerToPeer ? "chat" : "groupchat";
}

// The range is checked before the cast, so the enum does not take on a number from outside: 0 to 3
// are cast, while -1 and 4 give Invalid.
MsgBodyType XmppTransport::ToInternalMsgBodyType(int type) {
    return type >= 0 && type <= 3 ? static_cast<MsgBodyType>(type) : MsgBodyType::Invalid;
}

// Reads playerID from the JSON in the referenced message's meta. A missing message, payload, meta
// or key, a null value, and text that does not parse all give "", so the caller needs no error
// handling.
std::string XmppTransport::GetCharacterId(const std::optional<ChatMessage>& referMsg) {
    if (!referMsg || !referMsg->payload || IsBlank(referMsg->payload->meta)) return {};
    try {
        const auto meta = ChatJson::Parse(*referMsg->payload->meta);
        if (!meta.is_object()) return {};
        auto it = meta.find("playerID");
        if (it == meta.end() || it->is_null()) return {};
        // A value that is not a string is returned as its JSON text, so the number 42 gives "42".
        // Calling get<std::string> on it would throw and end in the empty result below.
        return it->is_string() ? it->get<std::string>() : it->dump();
    } catch (const std::exception&) {
        return {};
    }
}

// Adds this account's address as the sender; the rest happens in BuildMessageStanzaFrom, which
// takes its input from its arguments and reads no member.
std::shared_ptr<Message> XmppTransport::BuildMessageStanza(
    const std::string& messageId, const std::string& to, MsgType messageType,
    const std::shared_ptr<Payload>& payload, const std::optional<ChatMessage>& referMsg,
    const std::optional<std::string>& msgSubType) const {
    return BuildMessageStanzaFrom(UserName() + "@" + XmppDomain(), messageId, to, messageType, payload,
                                  referMsg, msgSubType);
}

// Builds the stanza field by field. The reference text has three forms: "" when nothing is
// referenced, "null" when the referenced message has no payload, and otherwise that payload as
// JSON.
std::shared_ptr<Message> XmppTransport::BuildMessageStanzaFrom(const std::string& from,
                                                               const std::string& messageId,
                                                               const std::string& to, MsgType messageType,
                                                               const std::shared_ptr<Payload>& payload,
                                                               const std::optional<ChatMessage>& referMsg,
                                                               const std::optional<std::string>& msgSubType) {
    auto message = std::make_shared<Message>();
    message->SetTypeText(ToInternalMessageType(messageType));
    message->SetBundleId(Zel::Utils::CommonUtil::GetBundleId());
    message->SetTo(to);
    message->SetMessageSubType(msgSubType);
    message->SetFrom(from);
    message->SetDbid(std::string());
    if (referMsg) {
        // The tid groups replies under one message. A reference with its own tid passes it on, so
        // tid "50" with dbid "77" gives "50"; with a blank tid or "0" the referenced message is
        // the start, and its dbid "77" is used.
        const bool useDbid = IsBlank(referMsg->tid) || referMsg->tid == "0";
        message->SetTid(useDbid ? referMsg->dbid : referMsg->tid);
    }
    // A null payload still writes a body, the text "null". Without a body,
    // CheckAndHandleCommandMessage on the receiving side could take the message for a command.
    message->SetBody(payload ? payload->ToJson() : std::string("null"));
    std::string refer;
    if (referMsg) refer = referMsg->payload ? referMsg->payload->ToJson() : std::string("null");
    message->SetReferMessage(refer);
    message->SetReferCharacterId(GetCharacterId(referMsg));
    message->SetId(messageId);
    return message;
}

// Returns the new message id at once; the result comes later through the handler, with a message
// that has the same id. The session list is updated and the stanza sent inside one try block, so a
// failure while building it ends in ReportSendError.
std::string XmppTransport::SendMessage(const std::string& to, MsgType messageType,
                                       const std::shared_ptr<PayloadValueBase>& payloadValue,
                                       const std::optional<std::string>& meta,
                                       const std::optional<ChatMessage>& referMsg,
                                       const std::optional<std::string>& msgSubType) {
    Log("SendMessage");
    const std::string messageId = ChatIds::NewStanzaId();
    // A null payload value still yields an id, but nothing is sent and the handler is not called.
    if (!payloadValue) return messageId;
    try {
        const auto payload = PayloadHelper::CreatePayload(payloadValue, meta);
        const auto stanza = BuildMessageStanza(messageId, to, messageType, payload, referMsg, msgSubType);
        std::optional<std::string> localTid;
        if (referMsg) localTid = IsBlank(referMsg->tid.value_or("")) ? referMsg->dbid : referMsg->tid;
        // The local copy takes the current time in ticks, as there is no server time yet, and has
        // no history id.
        const ChatMessage local =
            CreateChatMessage(messageId, GetChatAccount(), to, payload, messageType, UtcNowTicks(),
                              std::nullopt, localTid, referMsg ? referMsg->payload : nullptr, std::nullopt);
        Log("UpdateSessionList...SendMessage invoked");
        // Done before the send, so the conversation is in the list even if the send then fails.
        sessionList->UpdateSessionList(local, GetChatAccount());
        // The callback holds its own copy of the message because it may run after this method has
        // returned, and QueueSendOutcome moves the report to the main thread.
        Send(*stanza, [local](bool handed) { QueueSendOutcome(local, handed); });
    } catch (const std::exception& e) {
        ReportSendError(messageId, to, messageType, e.what());
    }
    return messageId;
}

// handed tells that the client took the stanza, not that the server accepted it. Success also
// requires ConnectionMgr to be online when the posted task runs, which may be later than the send.
// A refusal by the server comes back as an error stanza and is reported by ReadNewMessage.
void XmppTransport::QueueSendOutcome(const ChatMessage& local, bool handed) {
    ThreadManager::RunInMainThread([local, handed] {
        if (handed && ConnectionMgr::Instance().IsOnline()) {
            Handler().OnSendMessageComplete(local);
        } else {
            Handler().OnSendMessageFailed(local, NetWorkOffLine);
        }
    });
}

// Calls the handler directly, without a post. The failure may have come before a payload existed,
// so the reported message holds just the id, the recipient and the type.
void XmppTransport::ReportSendError(const std::string& messageId, const std::string& to, MsgType messageType,
                                    const std::string& error) {
    LogError("SendMessage failed: " + error);
    ChatMessage failed;
    failed.id = messageId;
    failed.to = to;
    failed.messageType = messageType;
    Handler().OnSendMessageFailed(failed, error);
}

// ---- rooms ----

void XmppTransport::EnterMucRoom(const std::string& roomID, const std::optional<std::string>& password,
                                 bool autoReEnter) {
    const std::string id = ChatIds::NewStanzaId();
    // Registered before the request goes out, so the answer cannot arrive ahead of its entry. The
    // entry sits in this object's own table and therefore does not outlive the captured this.
    AddStanzaCallback(id, CallbackName::OnEnterMucRoom, [this, autoReEnter](const StanzaCallbackArgs& args) {
        // Removes the mark LeaveRoom set, so that CheckAndHandleCommandMessage may put the room
        // back in the session list.
        std::erase(mLeaveRoomList, args.roomId);
        if (autoReEnter) {
            Handler().OnReEnterMucRoom(args.roomId, args.success, args.errorText);
        } else {
            Handler().OnEnterMucRoom(args.roomId, args.success, args.errorText);
        }
    });
    // Remembered for CheckIfNeedResendPresence, which looks rooms up by bare address; an absent
    // password is stored as "", and an entry already there is kept. A re-entry is left out because
    // it passes the full address from the presence, which would add a key that lookup does not
    // use.
    if (!autoReEnter && !roomPasswords.contains(roomID)) roomPasswords[roomID] = password.value_or("");
    auto client = Client();
    if (!client) {
        Log("no chat client: the room entry is dropped");
        return;
    }
    MucExtensions::EnterMucRoom(*client, id, roomID, UserName(), password, true);
}

void XmppTransport::LeaveMucRoom(const std::string& roomID) {
    const std::string id = ChatIds::NewStanzaId();
    AddStanzaCallback(id, CallbackName::OnLeaveMucRoom, [](const StanzaCallbackArgs& args) {
        Handler().OnLeaveMucRoom(args.roomId, true, "");
    });
    auto client = Client();
    if (!client) {
        Log("no chat client: the room exit is dropped");
        return;
    }
    MucExtensions::LeaveMucRoom(*client, id, roomID, UserName());
}

// Needs both a client and a completed login. Otherwise the call is logged and dropped, and the
// handler hears nothing.
void XmppTransport::EnterRoom(const std::string& roomId, const std::optional<std::string>& password) {
    if (!Client() || !InternalChatHandler::isLogin) {
        Log(NotLoggedIn);
        return;
    }
    EnterMucRoom(roomId, password, false);
}

void XmppTransport::LeaveRoom(const std::string& roomId) {
    if (!Client() || !InternalChatHandler::isLogin) {
        Log(NotLoggedIn);
        return;
    }
    // The room is marked before its session is deleted and before the exit is sent. A room message
    // without a body that still arrives in between would otherwise make
    // CheckAndHandleCommandMessage add the session again.
    if (sessionList->HasSession(roomId)) {
        mLeaveRoomList.push_back(roomId);
        DeleteSession({roomId});
    }
    LeaveMucRoom(roomId);
}

void XmppTransport::GetMucRoomMember(const std::string& roomID) {
    const std::string id = ChatIds::NewStanzaId();
    AddStanzaCallback(id, CallbackName::OnGetMucRoomMember,
                      [](const StanzaCallbackArgs& args) { OnGetMucRoomMember(args.element); });
    if (Client()) MucExtensions::GetMucRoomMember(IqSender(), roomID, id);
}

// The sender of the answer is the room. An error answer reports its condition, such as
// "forbidden", or "" without an error element; an answer without the admin query reports success
// with an empty member list.
void XmppTransport::OnGetMucRoomMember(const XmppElementPtr& element) {
    auto iq = Xmpp::As<Iq>(element);
    if (!iq) return;
    const std::string from = iq->From().value_or("");
    if (iq->TypeText() == "error") {
        std::string condition;
        if (auto error = iq->StanzaErrorElement()) condition = ToStanzaError(error).condition;
        Handler().OnGetMucRoomMember(from, {}, false, condition);
        return;
    }
    std::vector<MucRoomMemberInfo> members;
    if (auto query = iq->FirstChild(MucAdminNamespace, "query")) {
        for (const auto& item : query->Children()) {
            if (item->Name() != "item") continue;
            // Gives the handler one spelling to compare, so "Owner" becomes "owner". The
            // characters pass through unsigned char because tolower is undefined for negative
            // values, which a plain char can hold beyond ASCII.
            auto lower = [](std::string text) {
                std::transform(text.begin(), text.end(), text.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                return text;
            };
            members.push_back({item->AttributeOrEmpty("jid"), item->AttributeOrEmpty("nick"),
                               lower(item->AttributeOrEmpty("affiliation")),
                               lower(item->AttributeOrEmpty("role"))});
        }
    }
    Handler().OnGetMucRoomMember(from, members, true, "");
}

void XmppTransport::ChangeMucRoomTitle(const std::string& roomID, const std::string& title) {
    const std::string id = ChatIds::NewStanzaId();
    // The empty action has a use: with an entry under this id, RunStanzaCallbacks consumes the
    // answer instead of passing it to the unmatched handler.
    AddStanzaCallback(id, CallbackName::OnChangeMucRoomTitle, [](const StanzaCallbackArgs&) {});
    if (auto client = Client()) MucExtensions::ChangeMucRoomTitle(*client, roomID, id, title);
}

void XmppTransport::ChangeRoleOfMucRoomMember(const std::string& roomID, const std::string& memberNickName,
                                              MucRole role) {
    if (Client()) MucExtensions::ChangeRoleOfMucRoomMember(IqSender(), roomID, memberNickName, role);
}

// Registers no callback, so the answer passes through OnReceiveIq and goes no further. Without an
// entity the request carries no recipient, whereas DiscoverItem falls back to the server's domain.
void XmppTransport::DiscverInfomation(const std::optional<std::string>& entity,
                                      const std::optional<std::string>& node, int timeout) {
    Iq iq(IqType::Get, ChatIds::NewStanzaId());
    if (entity) iq.SetTo(*entity);
    auto query = iq.AddChild(DiscoInfoNamespace, "query");
    if (node) query->SetAttribute("node", *node);
    (void)timeout;  // the answer is not used
    Send(iq);
}

void XmppTransport::DiscoverItem(const std::optional<std::string>& entity,
                                 const std::optional<std::string>& node, int timeout) {
    Iq iq(IqType::Get, ChatIds::NewStanzaId());
    iq.SetTo(entity.value_or(XmppDomain()));
    auto query = iq.AddChild(DiscoItemsNamespace, "query");
    if (node) query->SetAttribute("node", *node);
    (void)timeout;
    Send(iq);
}

// ---- sessions and queries: the session list here, the rest in the parts ----

void XmppTransport::SetSessionCacheEnable(bool enable) { sessionList->SetSessionCacheEnable(enable); }

// No type means the whole list. A type that has no list gives an empty map, so callers cannot tell
// the two apart and need not check.
SessionMap XmppTransport::GetSessionList(std::optional<MsgType> type) {
    if (!type) return sessionList->GetSessionList();
    return sessionList->GetSessionList(*type).value_or(SessionMap{});
}

// The local list changes first and is not restored here if the server request fails.
void XmppTransport::DeleteSession(const std::vector<std::string>& sessionIDs) {
    sessionList->RemoveSessions(sessionIDs);
    m_parts->DeleteSessionFromServer(sessionIDs);
}

// This method and the forwards after it have no logic of their own, so SetParts can exchange their
// behaviour as a whole.
void XmppTransport::GetHistoryMessage(const std::string& with, const Engine::DateTime& timeStamp,
                                      bool afterTimeStamp, int count) {
    m_parts->GetHistoryMessage(with, timeStamp, afterTimeStamp, count);
}
void XmppTransport::GetReferenceMessage(const std::string& ownId, const std::string& with,
                                        const std::string& dbid, int offset, int count) {
    m_parts->GetReferenceMessage(ownId, with, dbid, offset, count);
}
void XmppTransport::GetStickyAnnouncementMessage(const std::string& with) {
    m_parts->GetStickyAnnouncementMessage(with);
}
void XmppTransport::GetStrangerSwitch() { m_parts->GetStrangerSwitch(); }
void XmppTransport::SetStrangerSwitch(bool isOn) { m_parts->SetStrangerSwitch(isOn); }
void XmppTransport::GetBlackListItem() { m_parts->GetBlackListItem(); }
void XmppTransport::AddBlacklist(const std::string& clientID,
                                 const std::vector<std::string>& characterIDList) {
    m_parts->AddBlacklist(clientID, characterIDList);
}
Engine::Task<Reply<UserIds>> XmppTransport::GetBlackedUsersAsync() { return m_parts->GetBlackedUsersAsync(); }
Engine::Task<Reply<UserIds>> XmppTransport::AddBlackUsersAsync(UserIds users) {
    return m_parts->AddBlackUsersAsync(std::move(users));
}
Engine::Task<Reply<UserIds>> XmppTransport::DeleteBlackUsersAsync(UserIds users) {
    return m_parts->DeleteBlackUsersAsync(std::move(users));
}
Engine::Task<Reply<std::optional<std::string>>> XmppTransport::CleanBlackUsersAsync() {
    return m_parts->CleanBlackUsersAsync();
}
Engine::Task<Reply<UserIds>> XmppTransport::GetFriendsAsync() { return m_parts->GetFriendsAsync(); }
Engine::Task<Reply<UserIds>> XmppTransport::AddFriendsAsync(UserIds users) {
    return m_parts->AddFriendsAsync(std::move(users));
}
Engine::Task<Reply<UserIds>> XmppTransport::DeleteFriendsAsync(UserIds users) {
    return m_parts->DeleteFriendsAsync(std::move(users));
}
Engine::Task<Reply<std::optional<std::string>>> XmppTransport::CleanFriendsAsync() {
    return m_parts->CleanFriendsAsync();
}
Engine::Task<Reply<ChatSessions>> XmppTransport::GetSessionsListAsync() {
    return m_parts->GetSessionsListAsync();
}
Engine::Task<Reply<UserIds>> XmppTransport::DeleteSessionAsync(UserIds users) {
    return m_parts->DeleteSessionAsync(std::move(users));
}

// ---- receiving ----

void XmppTransport::AddStanzaCallback(const std::string& stanzaId, CallbackName name, StanzaAction action) {
    // An entry with the same id is replaced, so each request needs a fresh one. An entry whose
    // answer does not come stays until the table is emptied, as Login does.
    stanzaCallbacks[stanzaId] = {name, std::move(action)};
}

// Cuts the resource off an address: "r1@d1/u1" gives "r1@d1". Without a slash, find gives npos and
// substr returns the whole text.
std::string XmppTransport::GetBareID(const std::string& address) {
    if (IsBlank(address)) return address;
    return address.substr(0, address.find('/'));
}

// "normal", "headline" and unknown types are logged and give Invalid, so a message without a type
// ends up there too.
MsgType XmppTransport::ConvertMessageType(const std::optional<std::string>& stanzaType) {
    // A message without type is "normal" (RFC 6121).
    const std::string type = stanzaType.value_or("normal");
    if (type == "error") return MsgType::Error;
    if (type == "chat") return MsgType::PeerToPeer;
    if (type == "groupchat") return MsgType::PeerToGroup;
    LogError("未定义此消息类型的转换类型!" + type);
    return MsgType::Invalid;
}

// Turns the publish time, given as text in milliseconds, into ticks. Text that is empty, not
// purely digits or too large gives the receive time instead, so the caller gets a usable time in
// each case.
int64_t XmppTransport::GetMessagePublishTime(const Message& message) {
    const std::string text = message.MessagePublishTime();
    // Checked before parsing, so a sign, a blank or a decimal point, as in "-5" or "1.5", leads to
    // the receive time.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
        if (auto millis = Engine::ParseStrictInt64(text)) {
            // Beyond the range of ticks the receive time is the only sound answer.
            constexpr int64_t kMaxMillis = (INT64_MAX - 621355968000000000LL) / 10000;
            // The bound comes from solving millis * 10000 + 621355968000000000 <= INT64_MAX, which
            // gives 860201606885477 as the largest accepted value. One more would overflow a
            // signed 64-bit sum.
            if (*millis <= kMaxMillis) return UnixMillisToTicks(*millis);
        }
    }
    return UtcNowTicks();
}

XmppElementPtr XmppTransport::ReadStanzaText(const std::string& xml) {
    auto element = XmppElement::FromXml(xml);
    if (!element) {
        LogError("=>OnReceiveStanza a received stanza could not be read");
        return nullptr;
    }
    Log("=>OnReceiveStanza data:" + xml);
    return element;
}

// Picks one handler by stanza kind and then runs the callback step, whatever the kind was. It
// works on its arguments alone; OnReceiveStanza supplies the handlers that are bound to the
// transport.
void XmppTransport::DispatchStanza(const XmppElementPtr& element, const StanzaHandlers& handlers) {
    if (!element) return;
    if (auto presence = Xmpp::As<Presence>(element)) {
        Log("=>OnReceiveStanza...Presence");
        handlers.presence(presence);
    } else if (auto message = Xmpp::As<Message>(element)) {
        Log("=>OnReceiveStanza...Message");
        handlers.message(message);
    } else if (auto iq = Xmpp::As<Iq>(element)) {
        Log("=>OnReceiveStanza...Iq");
        handlers.iq(iq);
    }
    // Has to come after the kind handler. CheckIfNeedResendPresence asks whether the id is still
    // in the callback table, and this step erases it; in the other order, the answer to our own
    // room exit would look like an unexpected removal.
    handlers.callbacks(element);
    Log("<=OnReceiveStanza");
}

void XmppTransport::OnReceiveStanzaText(const std::string& xml) {
    if (auto element = ReadStanzaText(xml)) OnReceiveStanza(element);
}

void XmppTransport::OnReceiveStanza(const XmppElementPtr& element) {
    DispatchStanza(element, {[this](const auto& presence) { OnReceivePresence(presence); },
                             [this](const auto& message) { OnReceiveMessage(message); },
                             [this](const auto& iq) { OnReceiveIq(iq); },
                             [this](const auto& stanza) { InvokeStanzaCallbacks(stanza); }});
}

void XmppTransport::OnReceivePresence(const std::shared_ptr<Presence>& presence) {
    // The presence, message and iq handlers all record the receive time first, so a stanza counts
    // for the heartbeat even if it is ignored right afterwards.
    HeartBeat::Instance().SetReceiveStanzaUtcTime(NowMillis());
    CheckIfNeedResendPresence(presence);
}

// Reacts to an unavailable presence that answers no request of ours: for the own account it
// announces availability again, and for a room still in the session list it enters the room again.
void XmppTransport::CheckIfNeedResendPresence(const std::shared_ptr<Presence>& presence) {
    const auto id = presence->Id();
    // An id still in the table marks the answer to a request, such as a room exit, which must not
    // lead back into the room.
    if (!IsBlank(id) && stanzaCallbacks.contains(*id)) return;
    if (presence->TypeText() != "unavailable") return;
    const std::string from = presence->From().value_or("");
    if (IsBlank(from)) return;
    const std::string bare = GetBareID(from);
    if (bare == GetChatAccount()) {
        Send(*AvailablePresence());
        return;
    }
    // LeaveRoom deletes the session, so a room the user left on purpose stops here and is not
    // entered again.
    if (!sessionList->HasSession(bare)) return;
    const auto stored = roomPasswords.find(bare);
    // A room without a stored password is entered with "". The last argument makes the result go
    // to OnReEnterMucRoom and leaves the password table alone.
    EnterMucRoom(from, stored == roomPasswords.end() ? std::string() : stored->second, true);
}

// Sorts a message by a fixed series of tests: command, private history, sticky announcement,
// history, reply list. Whatever none of them claims is treated as a new message, so a new kind
// needs its test ahead of that last branch.
void XmppTransport::OnReceiveMessage(const std::shared_ptr<Message>& message) {
    HeartBeat::Instance().SetReceiveStanzaUtcTime(NowMillis());
    // CheckAndHandleCommandMessage must stay the left operand: it also updates the room title and
    // the session list, and || would skip that work if the other test came first and was true.
    if (CheckAndHandleCommandMessage(*message) || m_parts->IsPrivateHistoryMessage(*message)) return;
    if (m_parts->IsStickyAnnouncementMsg(*message)) {
        // Emptied for each sticky announcement, so entries from earlier ones do not remain beside
        // the new one.
        allStickyAnnouncementMessage.clear();
        m_parts->OnReceiveStickyAnnouncementMessage(*message);
        return;
    }
    ChatMessage chatMessage;
    bool messageIsValid = false;
    if (m_parts->IsHistoryMessage(*message)) {
        m_parts->OnReceiveHistoryMessage(*message, chatMessage, messageIsValid);
    } else if (m_parts->IsReplyMessageList(*message)) {
        m_parts->OnReceiveReplyMessageList(*message, chatMessage, messageIsValid);
    } else {
        OnReceiveNewMessage(*message, chatMessage, messageIsValid);
    }
    Log(std::string("UpdateSessionList...OnReceiveMessage messageIsValid:") +
        (messageIsValid ? "True" : "False"));
    // The flag starts as false, so just messages a handler marked as valid touch the session list;
    // mail and notification payloads create no session.
    if (messageIsValid) sessionList->UpdateSessionList(chatMessage, GetChatAccount());
}

// Returns true when the message has no body and is not history, a reply list or a sticky
// announcement, kinds that OnReceiveMessage must still process even without a body. The title and
// session updates below happen whichever way the result goes.
bool XmppTransport::CheckAndHandleCommandMessage(const Message& message) {
    Log("chat=>CheckAndHandleCommandMessage");
    const bool noBody = !message.Body().has_value();
    const bool result = noBody && !m_parts->IsHistoryMessage(message) &&
                        !m_parts->IsReplyMessageList(message) && !m_parts->IsStickyAnnouncementMsg(message);
    const std::string from = message.From().value_or("");
    const std::string bare = GetBareID(from);
    // A subject is the room's title and is stored under the bare room address, whether or not the
    // message also has a body.
    if (const auto subject = message.Subject(); !IsBlank(subject)) OnUpdateRoomTitle(bare, *subject);
    // A room message without a body still shows that the room is active, so its session is
    // updated, except for senders whose address contains "mailgroup".
    if (noBody && message.TypeText() == "groupchat" && from.find("mailgroup") == std::string::npos) {
        // A room on this list is being left, and updating its session would undo the deletion made
        // in LeaveRoom.
        if (std::find(mLeaveRoomList.begin(), mLeaveRoomList.end(), bare) != mLeaveRoomList.end()) {
            Log("chat=>CheckAndHandleCommandMessage...mLeaveRoomList.Contains, not update session list");
        } else {
            Log("chat=>CheckAndHandleCommandMessage...UpdateSessionList");
            sessionList->UpdateSessionList(bare);
        }
    }
    Log("chat<=CheckAndHandleCommandMessage");
    return result;
}

void XmppTransport::OnUpdateRoomTitle(const std::string& roomId, const std::string& title) {
    roomTitles[roomId] = title;
}

// Hands ReadNewMessage the storage of private messages as a function, so the reading code does not
// name m_history itself.
void XmppTransport::OnReceiveNewMessage(const Message& message, ChatMessage& chatMessage,
                                        bool& messageIsValid) {
    ReadNewMessage(
        message, chatMessage, messageIsValid,
        [this](const ChatMessage& m, const std::optional<std::string>& body,
               const std::optional<std::string>& refer) { m_history.RecordPrivateMessage(m, body, refer); });
}

// Ends in one of three ways. An unreadable, mail or notification payload marks the message
// invalid; an error stanza is reported as a failed send and stays valid; anything else goes to the
// handler as a received message.
void XmppTransport::ReadNewMessage(const Message& message, ChatMessage& chatMessage, bool& messageIsValid,
                                   const PrivateRecorder& recordPrivate) {
    Log("OnReceiveNewMessage");
    // An address or attribute the stanza does not carry stays absent.
    const auto bare = [](const std::optional<std::string>& address) -> std::optional<std::string> {
        if (!address) return std::nullopt;
        return GetBareID(*address);
    };
    chatMessage.from = bare(message.From());
    chatMessage.to = bare(message.To());
    // The two ids go through the same cut as the addresses; text without a slash comes out
    // unchanged.
    chatMessage.dbid = bare(message.Dbid());
    chatMessage.tid = bare(message.Tid());
    chatMessage.id = message.Id();
    chatMessage.messageSubType = message.MessageSubType();
    // Resets what depends on the payload but keeps the addresses and ids filled in above. The
    // false flag is what keeps the message out of the session list.
    const auto markInvalid = [&] {
        chatMessage.payload = nullptr;
        chatMessage.referPayload = nullptr;
        chatMessage.messageType = MsgType::Invalid;
        chatMessage.timeStamp = -1;
        chatMessage.historyId = std::nullopt;
        messageIsValid = false;
    };
    const auto body = message.Body();
    const auto refer = message.ReferMessage();
    std::shared_ptr<Payload> payload, referPayload;
    try {
        payload = Payload::FromJson(body.value_or(""));
        // An empty reference (every message that answers none) reads as no payload.
        if (!IsBlank(refer)) referPayload = Payload::FromJson(*refer);
    } catch (const std::exception&) {
        // The reference is parsed after the body, so the body's payload may already be set when a
        // bad reference throws. Clearing it makes the whole message count as unreadable.
        payload = nullptr;
    }
    if (!payload) {
        markInvalid();
        return;
    }
    chatMessage.payload = payload;
    chatMessage.referPayload = referPayload;
    // Mail is consumed here as an event: it does not reach OnReceiveMessage of the handler or the
    // session list.
    if (payload->payloadTypeInEnum == PayloadType::MailType) {
        FireMailEvent(payload);
        markInvalid();
        return;
    }
    if (payload->payloadTypeInEnum == PayloadType::ChatType) {
        // The event receives the body as raw JSON text, not the parsed payload.
        V3SDKManager::Instance().FireEvent(std::string("Zel.ChatUI.Notification"), {*body});
        markInvalid();
        return;
    }
    chatMessage.messageType = ConvertMessageType(message.TypeText());
    chatMessage.timeStamp = GetMessagePublishTime(message);
    chatMessage.historyId = std::nullopt;
    if (message.TypeText() == "error") {
        const auto error = message.StanzaErrorElement();
        std::optional<XmppStanzaError> stanzaError;
        if (error) stanzaError = ToStanzaError(error);
        if (error) {
            // A code that does not parse as a number skips the mute report. With code 405 the
            // handler gets three calls in order: the mute report, the failure with error details
            // and the plain failure; other errors give the last two.
            if (auto code = Engine::ParseStrictInt64(error->AttributeOrEmpty("code")); code && *code == 405)
                Handler().OnSendMessageFailedWithMute(chatMessage, ErrorText(error, error->Namespace()),
                                                      stanzaError);
        }
        Handler().OnSendMessageFailedWithError(chatMessage, stanzaError);
        Handler().OnSendMessageFailed(chatMessage, stanzaError ? stanzaError->text : std::string());
        // A failed message still counts as valid, so OnReceiveMessage updates its session.
        messageIsValid = true;
        return;
    }
    // Private messages are recorded together with the raw body and reference text, while group
    // messages go straight to the handler.
    if (chatMessage.messageType == MsgType::PeerToPeer) recordPrivate(chatMessage, body, refer);
    Handler().OnReceiveMessage(chatMessage);
    messageIsValid = true;
}

void XmppTransport::OnReceiveIq(const std::shared_ptr<Iq>& iq) {
    HeartBeat::Instance().SetReceiveStanzaUtcTime(NowMillis());
    const auto id = iq->Id();
    if (IsBlank(id)) return;
    // A received iq with the id of a fired heartbeat answers it, so the id is taken off
    // HeartBeat's list.
    if (HeartBeat::Instance().HasFiredId(*id)) HeartBeat::Instance().RemoveHeartBeatFiredId(*id);
    // A server request known by its fixed id. The deletion is called before the acknowledgement,
    // so if it throws, no acknowledgement goes out.
    if (*id == "clear_private_chat_notify") {
        m_history.DeleteDatabase();
        Send(*Xmpp::MamExtensions::CreateClearPrivateChatAck());
    }
}

// Fills the arguments and tells whether the stanza is of the kind the callback waits for. On false
// the entry stays in the table: an iq that shares its id with a pending private history request
// does not use up the callback, which goes on waiting for the message.
bool XmppTransport::StanzaCallbackArgsFor(CallbackName name, const XmppElementPtr& element,
                                          StanzaCallbackArgs& args) {
    const bool isIq = Xmpp::As<Iq>(element) != nullptr;
    const bool isMessage = Xmpp::As<Message>(element) != nullptr;
    const std::string room = GetBareID(element->AttributeOrEmpty("from"));
    bool run = true;
    switch (name) {
        case CallbackName::OnEnterMucRoom: {
            args.roomId = room;
            // The comparison is with an optional, so an answer without a type, the usual form of a
            // successful entry, counts as success.
            args.success = element->GetAttribute("type") != "error";
            if (!args.success)
                args.errorText = ErrorText(element->FirstChild("error"), Xmpp::StanzaErrorNamespace);
            break;
        }
        case CallbackName::OnLeaveMucRoom:
            args.roomId = room;
            args.success = true;
            break;
        case CallbackName::OnGetHistoryMessage:
        case CallbackName::OnGetMucRoomMember:
            // The callback runs for other stanza kinds as well, but then with a null element, so
            // its action has to cope with that.
            if (isIq) args.element = element;
            break;
        case CallbackName::OnChangeMucRoomTitle:
            if (isMessage) args.element = element;
            break;
        case CallbackName::OnGetStickyAnnouncementMessage:
        case CallbackName::OnGetPrivateHistoryMessage:
            run = isMessage;
            args.element = element;
            break;
        case CallbackName::OnGetReferenceMessage:
        case CallbackName::OnGetStrangerSwitch:
        case CallbackName::OnSetStrangerSwitch:
        case CallbackName::Default:
            run = isIq;
            args.element = element;
            break;
    }
    return run;
}

// Runs the entry for the stanza's id at most once. A stanza without an id is ignored, and
// unmatched is called when the id has no entry, not when an entry exists but turns the stanza
// down.
void XmppTransport::RunStanzaCallbacks(StanzaCallbackMap& callbacks, const XmppElementPtr& element,
                                       const std::function<void(const std::string& id)>& unmatched) {
    Log("=>InvokeStanzaCallbacks");
    const auto id = element->GetAttribute("id");
    if (!id) {
        Log("<=InvokeStanzaCallbacks");
        return;
    }
    Log("=>InvokeStanzaCallbacks...if id:" + *id);
    auto it = callbacks.find(*id);
    if (it != callbacks.end()) {
        const CallbackName name = it->second.first;
        Log(std::string("=>InvokeStanzaCallbacks...") + CallbackNameText(name));
        StanzaCallbackArgs args;
        if (StanzaCallbackArgsFor(name, element, args)) {
            // Removed first: the action may register new entries.
            auto action = std::move(it->second.second);
            callbacks.erase(it);
            if (action) action(args);
        }
    } else if (unmatched) {
        unmatched(*id);
    }
    Log("<=InvokeStanzaCallbacks");
}

void XmppTransport::InvokeStanzaCallbacks(const XmppElementPtr& element) {
    RunStanzaCallbacks(stanzaCallbacks, element, [this, &element](const std::string& id) {
        // This notice answers no request, so it has no entry in the table and is recognised by its
        // fixed id; it has to be a message to count.
        if (id == "topping_notice_changed" && Xmpp::As<Message>(element))
            m_parts->OnGetStickyAnnouncementOver(element->AttributeOrEmpty("from"));
    });
}

// ---- awaited iqs ----

Engine::Task<std::shared_ptr<Iq>> LiveIqSender::SendIq(std::shared_ptr<Iq> iq) {
    // Callers must expect two kinds of failure: without a client or an iq the task holds an
    // exception, while an empty reply, or one that is not an iq, completes it with null.
    Engine::TaskCompletionSource<std::shared_ptr<Iq>> source;
    auto client = m_transport.Client();
    if (!client || !iq) {
        source.TrySetException(std::make_exception_ptr(std::runtime_error("xmpp chat: no client")));
        return source.Task();
    }
    // The id is handed over beside the xml, so the iq should have one set before it gets here; a
    // missing id is passed as "".
    client->SendIq(iq->ToXml(), iq->Id().value_or(""), [source](const std::string& reply) mutable {
        // Parsed on the main thread, where every chat table lives.
        ThreadManager::RunInMainThread([source, reply]() mutable {
            source.TrySetResult(reply.empty() ? nullptr : Xmpp::As<Iq>(XmppElement::FromXml(reply)));
        });
    });
    return source.Task();
}

// ---- parts and tests ----

void XmppTransport::SetParts(std::shared_ptr<XmppParts> parts) {
    // A null argument puts the default archive back, so m_parts stays usable for the forwards that
    // do not check it.
    m_parts = parts ? std::move(parts) : std::make_shared<XmppArchive>(*this);
}

// Instance keeps one object for the life of the process, so state left by one test would reach the
// next. The lock ends before the rest runs, since it guards the client pointer alone.
void XmppTransport::ResetForTests() {
    {
        std::lock_guard lock(g_clientMutex);
        xmppClient.reset();
    }
    XmppClient::SetTrafficHook(nullptr);
    stanzaCallbacks.clear();
    roomPasswords.clear();
    roomTitles.clear();
    mLeaveRoomList.clear();
    clearEnv();
    // NextQueryID counts up before use, so the first id after a reset ends in 0.
    queryIDCounter = -1;
    savePath.clear();
    mSessionListUploaded = false;
    sessionList = std::make_unique<SessionList>();
    m_parts = std::make_shared<XmppArchive>(*this);
    // The subscription calls Disconnect on this object, so it is removed, and clearing the stored
    // value keeps the next Init from removing it a second time.
    if (m_quitting) Engine::Application::Quitting().Remove(*m_quitting);
    m_quitting.reset();
}

}  // namespace Zel::Chat
