/*
 * Runs the chat connection over a Java library object reached through JNI, and turns the texts it
 * delivers into handler calls and SDK events. A login splits the user id, then connects on the
 * main thread; the listener set on the library brings texts and login results back there. Requests
 * go out as JSON envelopes or, with the JSON switch off, through m_parts in XML form. In JSON mode
 * an answer finds its request again by message id in newStanzaCallbacks. Session list, private
 * history and queries are delegated to m_parts, which must never be null.
 */
#include "sdk/chat/WebSocket/WsChatManager.hpp"

#include <iostream>

#include "engine/Application.hpp"
#include "engine/Text/MarkupEscape.hpp"
#include "sdk/chat/ChatClient.hpp"
#include "sdk/chat/ChatIds.hpp"
#include "sdk/chat/ChatTransportShared.hpp"
#include "sdk/chat/ConnectionMgr.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/WebSocket/WsChatXmlParts.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::Chat {
namespace {

using Engine::JavaValue;
using LogUtil = Zel::Utils::LogUtil;
using ZelThreadMgr = Zel::Chat::Utils::ZelThreadMgr;

// Does nothing while LogUtil has no instance, so it can be called at any point of start-up or
// shutdown.
void Log(const std::string& message) {
    if (auto* log = LogUtil::I()) log->Log(message);
}
void LogError(const std::string& message) {
    if (auto* log = LogUtil::I()) log->LogError(message);
}

// Read anew at each call, so a change of the switch affects the next request or received text.
// When the switch has no value the default is false, which selects the XML forms.
bool UseJson() { return ZelSwitch::GetSwitch(ZelSwitch::Key_ChatUseJson, false); }

// Dereferences the global handler without a check, so one has to be in place before any answer or
// message is delivered.
IChatClientHandler& Handler() { return *GlobalValues::chatClientHandler(); }

// An empty text counts as blank too, because the search then finds no character and returns npos.
bool IsBlankText(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// The numeric value of a dbid or tid text; 0 when it is not a number.
int64_t NumberOf(const std::string& text) {
    // The used count rejects trailing characters: "57" gives 57, while "57x" stops after two of
    // three characters and gives 0. Empty or non-numeric text and values beyond the 64-bit range
    // make stoll throw, which also ends in 0.
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used);
        return used == text.size() ? v : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// A null activity becomes the empty JavaValue, so callers can put the result straight into an
// argument list without testing it.
JavaValue ActivityValue() {
    Engine::JavaObject activity = Zel::Utils::CommonUtil::GetAndroidCurrentActivity();
    if (activity.IsNull()) return std::monostate{};
    return activity.Ref();
}

}  // namespace

// Starts with the XML parts so that m_parts is usable from the first call; SetParts and
// ResetForTests keep it non-null afterwards.
WsChatManager::WsChatManager() : m_parts(std::make_shared<WsChatXmlParts>()) {}

// The instance is created on first use and never destroyed. Queued work, listeners and event
// registrations capture a bare this pointer, and they rely on that lifetime.
WsChatManager& WsChatManager::Instance() {
    static WsChatManager* instance = new WsChatManager();
    return *instance;
}

// ---- set-up and login ----

void WsChatManager::Init(std::shared_ptr<IChatClientHandler> handler, const std::string& path, int heartbeat,
                         int longterm, bool autoReconnect) {
    // A repeated call starts over: the collected messages and the pending answer handlers are
    // dropped, here and in the parts, so nothing filed earlier can fire into the new handler.
    GlobalValues::externalChatHandler = std::move(handler);
    allHistoryMessage.clear();
    allReferenceMessage.clear();
    allStickyAnnouncementMessage.clear();
    newStanzaCallbacks.clear();
    m_parts->ClearStanzaCallbacks();
    ConnectionMgr::Instance().Init(autoReconnect, heartbeat, longterm);
    savePath = path;
    // The earlier registration is removed first; otherwise each further Init would add one more
    // Disconnect at quit.
    if (m_quitting) Engine::Application::Quitting().Remove(*m_quitting);
    m_quitting = Engine::Application::Quitting().Add([this] { Disconnect(); });
}

void WsChatManager::Login(const std::string& clientID, const std::string& userID, const std::string& password,
                          const std::string& serverUrl, int serverPort, int loginTimeout) {
    // Has to be worked out before _userID is overwritten below, since it decides whether a live
    // connection and its session list may be kept.
    const bool sameUser = userID == _userID;
    // Exactly one '@' is accepted: "u1@chat" gives the name "u1" and the domain "chat", while "u1"
    // and "u1@a@b" are refused. The refusal comes before any field is written, so the previous
    // login data stays intact.
    const size_t at = userID.find('@');
    if (at == std::string::npos || userID.find('@', at + 1) != std::string::npos) {
        OnLoginFail(false, ReconnectType::Login);
        LogError("userID格式错误! userID必须为'username@domain'格式");
        return;
    }
    _clientID = clientID;
    _userName = userID.substr(0, at);
    _userID = userID;
    _password = password;
    _serverUrl = serverUrl;
    {
        // The domain is the one login field guarded by the mutex, matching the locked read in
        // XmppDomain. The block ends the lock early because ChatManagerObject takes the same mutex
        // later.
        std::lock_guard lock(m_objectMutex);
        _xmppDomain = userID.substr(at + 1);
    }
    _serverPort = serverPort;
    _loginTimeout = loginTimeout;
    // Clears results and answer handlers left from the previous login, even when the same user
    // logs in again. Answers to requests sent before this point no longer find their handler.
    allHistoryMessage.clear();
    allReferenceMessage.clear();
    allStickyAnnouncementMessage.clear();
    newStanzaCallbacks.clear();
    m_parts->ClearStanzaCallbacks();
    // The last argument is the owner key under which ResetForTests unregisters this event again.
    V3SDKManager::Instance().RegisterEvent(
        std::string("OnApplicationQuit"), [this](const EventArgs&) { OnApplicationQuit(); }, this);
    Log("WsChatManager Login, clientID:" + clientID + ", userID:" + userID + ", serverUrl:" + serverUrl +
        ", serverPort:" + std::to_string(serverPort) + ", loginTimeout:" + std::to_string(loginTimeout));
    // With sameUser true and the library still online, DoConnect reports success without a second
    // login. A different user goes through the full login.
    Connect(ReconnectType::Login, false, sameUser);
}

void WsChatManager::Login(const std::string& userID, const std::string& password,
                          const std::string& serverUrl, int serverPort, int logintime) {
    Login(V3SDKManager::Instance().appInfo().ClientId(), userID, password, serverUrl, serverPort, logintime);
}

// The short form counts as a connect for the same user, so an online library is left as it is.
void WsChatManager::Connect(ReconnectType type, bool autoReconnect) { Connect(type, autoReconnect, true); }

void WsChatManager::Connect(ReconnectType type, bool autoReconnect, bool isSameUserConnect) {
    Log("WsChatManager Connect.");
    // The arguments are captured by value because the job may run after the caller has returned.
    // The login fields, in contrast, are read when DoConnect runs, so the latest Login wins.
    ThreadManager::RunInMainThread([this, type, autoReconnect, isSameUserConnect] {
        DoConnect(type, autoReconnect, isSameUserConnect);
    });
}

void WsChatManager::DoConnect(ReconnectType type, bool autoReconnect, bool isSameUserConnect) {
    Log("WsChatManager DoConnect.");
    try {
        auto object = ChatManagerObject();
        if (!object) return;
        const bool online = object->Call<bool>("isOnline");
        // An online connection is reused for a reconnect or for the same user. Success is then
        // reported with ReconnectType::None, which tells ConnectionMgr that no login took place.
        if ((autoReconnect || isSameUserConnect) && online) {
            OnLoginSuccess(autoReconnect, ReconnectType::None, isSameUserConnect);
            return;
        }
        // The mode is read once here and handed to the library with the login, so the text format
        // on the wire is agreed for this connection.
        const bool json = UseJson();
        // The listener is set before the login call, otherwise a quick login result or first
        // message could arrive with nobody listening.
        object->CallWithArgs("setChatWebSocketListener", {NewListener(type)});
        object->CallWithArgs("login",
                             {ActivityValue(), _clientID, _userID, _password, _serverUrl,
                              static_cast<int32_t>(_serverPort), static_cast<int32_t>(_loginTimeout), json});
    } catch (const std::exception& e) {
        // Any exception from the calls into Java is turned into an ordinary failed login, so
        // ConnectionMgr and the waiting code still get an outcome.
        LogError(std::string("WsChatManager Connect Error:") + e.what());
        OnLoginFail(autoReconnect, type);
    }
}

// Builds the Java callback object for one login attempt. Each callback copies its arguments into
// C++ values and queues the real work on the main thread, because the state it touches has no
// lock. A missing argument or one of another type is read as an empty text or as false, so a
// malformed login result counts as a failure.
std::shared_ptr<Engine::JavaProxy> WsChatManager::NewListener(ReconnectType type) {
    auto listener = std::make_shared<Engine::JavaProxy>(ListenerInterface);
    listener->On("onMessage", [this](const std::vector<JavaValue>& args) -> JavaValue {
        std::string text;
        if (!args.empty()) {
            if (auto* s = std::get_if<std::string>(&args[0])) text = *s;
        }
        Log("Android WsChatWebSocketListener onMessage message: " + text);
        ZelThreadMgr::RunInMainThread([this, text] { OnReceiveText(text); });
        return std::monostate{};
    });
    listener->On("onLoginSuccess", [this, type](const std::vector<JavaValue>& args) -> JavaValue {
        bool success = false;
        std::string message;
        if (!args.empty()) {
            if (auto* b = std::get_if<bool>(&args[0])) success = *b;
        }
        if (args.size() > 1) {
            if (auto* s = std::get_if<std::string>(&args[1])) message = *s;
        }
        Log("Android WsChatWebSocketListener onLoginSuccess message: " + message);
        // A refused handshake is a failed login, never a success.
        ZelThreadMgr::RunInMainThread([this, success, type] {
            if (success) {
                OnLoginSuccess(false, ReconnectType::Login, false);
            } else {
                OnLoginFail(false, type);
            }
        });
        return std::monostate{};
    });
    return listener;
}

// Common end of a successful connect, reached from the listener or directly from DoConnect when
// the library was already online. The list is loaded before the server's sessions are requested,
// so that their answer has a list to go into.
void WsChatManager::OnLoginSuccess(bool autoReconnect, ReconnectType type, bool isSameUser) {
    // The list is rebuilt for another user or when none exists yet. A result from the listener
    // passes false and therefore reloads it; a reused connection of the same user keeps the list
    // in memory.
    if (!isSameUser || !m_parts->HasSessionList()) m_parts->InitSessionList(_userName);
    m_parts->RequestPrivateSessionList();
    m_parts->RemoveExpiredHistory();
    // The synchronisation is queued rather than run inside the login handling. The captured shared
    // pointer keeps these parts alive until the job has run, even if SetParts installs others in
    // between.
    ThreadManager::RunInMainThread([parts = m_parts] { parts->SyncPrivateHistory(); });
    ConnectionMgr::Instance().OnLoginSuccess(type);
    PostLoginOutcome(true, autoReconnect);
}

// ConnectionMgr hears of the failure first, then the outcome is posted. Both the rejected user id
// in Login and the exceptions in DoConnect end here.
void WsChatManager::OnLoginFail(bool autoReconnect, ReconnectType type) {
    ConnectionMgr::Instance().OnLoginFail(type);
    PostLoginOutcome(false, autoReconnect);
}

void WsChatManager::Disconnect() {
    Log("WsChatManager Disconnect");
    ThreadManager::RunInMainThread([this] { CallLibrary("disconnect", {}); });
}

void WsChatManager::OnApplicationQuit() {
    try {
        // The activity is looked up inside the queued job, so it is the one current when the job
        // runs and not when the event fired.
        ThreadManager::RunInMainThread([this] { CallLibrary("onDestroy", {ActivityValue()}); });
    } catch (const std::exception& e) {
        LogError(std::string("WsChatManager OnDestroy Error:") + e.what());
    }
}

// Fetches the library's singleton on first use and caches it. A null object or an exception is not
// cached, so the next call tries again. The mutex is not recursive: code that already holds it
// must not call this method or XmppDomain.
std::shared_ptr<Engine::JavaObject> WsChatManager::ChatManagerObject() {
    std::lock_guard lock(m_objectMutex);
    if (_chatManagerObject) return _chatManagerObject;
    try {
        Engine::JavaClass cls(ChatManagerClass);
        auto object = std::make_shared<Engine::JavaObject>(cls.CallStatic<Engine::JavaObject>("getInstance"));
        if (object->IsNull()) return nullptr;
        _chatManagerObject = object;
    } catch (const std::exception& e) {
        // Control then falls through to the final return, which yields the still empty pointer.
        // Callers therefore see a failed lookup as null and not as an exception.
        LogError(std::string("GetAndroidChatManagerInstance e:") + e.what());
    }
    return _chatManagerObject;
}

// Without a library object the call is dropped silently. Callers queue it on the main thread,
// which also keeps the Java calls in the order they were requested.
void WsChatManager::CallLibrary(const char* method, std::vector<JavaValue> args) {
    // A failing call is left to the main-thread queue, which logs it.
    if (auto object = ChatManagerObject()) object->CallWithArgs(method, std::move(args));
}

// ---- sending ----

void WsChatManager::SendMessage(const std::string& text) {
    // Last step of sending for raw text and for XML stanzas. It reports nothing back, so a caller
    // learns the outcome only through an answer or its absence.
    Log("WsChatManager SendMessage:" + text);
    ThreadManager::RunInMainThread([this, text] { CallLibrary("sendMessage", {text}); });
}

void WsChatManager::SendIq(const std::string& iqXml) { SendMessage(iqXml); }

// Both values land inside attributes, where a raw quote or ampersand would end the attribute or
// make the stanza invalid; hence the escaping.
std::string WsChatManager::PingIqText(const std::string& id, const std::string& domain) {
    return "<iq xmlns=\"jabber:client\" type=\"get\" id=\"" + Engine::EscapeMarkup(id, "&apos;") +
           "\" to=\"" + Engine::EscapeMarkup(domain, "&apos;") + "\"><ping xmlns=\"urn:xmpp:ping\"/></iq>";
}

ChatMessage WsChatManager::CreateChatMessage(const std::string& messageID, const std::string& from,
                                             const std::string& to, const std::shared_ptr<Payload>& payload,
                                             MsgType messageType, int64_t timeStamp,
                                             const std::optional<std::string>& historyId,
                                             const std::optional<std::string>& tid,
                                             const std::shared_ptr<Payload>& referPayload,
                                             const std::optional<std::string>& messageSubType) {
    return MakeChatMessage(messageID, from, to, payload, messageType, timeStamp, historyId, tid, referPayload,
                           messageSubType);
}

std::string WsChatManager::SendMessage(const std::string& to, MsgType messageType,
                                       const std::shared_ptr<PayloadValueBase>& payloadValue,
                                       const std::optional<std::string>& meta,
                                       const std::optional<ChatMessage>& referMsg,
                                       const std::optional<std::string>& msgSubType) {
    // The XML form gets its id here and not from the parts, so the caller receives an id to match
    // later results in either mode.
    if (!UseJson()) {
        const std::string id = ChatIds::NewStanzaId();
        m_parts->SendMessageOld(id, to, messageType, payloadValue, meta, referMsg, msgSubType);
        return id;
    }
    Log("WsChatManager SendMessage=>");
    const std::string messageId = ChatIds::NewGuid();
    // Without a payload value the id is still returned, but no envelope goes out, the session list
    // is untouched and no handler is filed.
    if (!payloadValue) return messageId;
    auto payload = PayloadHelper::CreatePayload(payloadValue, meta);

    WsChatMessageContent content;
    content.ChatType = messageType;
    content.BundleId = Zel::Utils::CommonUtil::GetBundleId();
    content.SenderJid = _userName + "@" + XmppDomain();
    content.ReceiveJid = to;
    content.MessageSubType = msgSubType;
    content.Dbid = 0;
    content.MessagePublishTime = 0;
    content.Tid = 0;
    content.Body = payload ? std::optional<std::string>(payload->ToJson()) : std::nullopt;
    content.ReferMessage = "";
    content.ReferCharacterId = "";
    std::optional<std::string> localTid;
    if (referMsg) {
        const std::string referTid = referMsg->tid.value_or(""), referDbid = referMsg->dbid.value_or("");
        // A reply joins the thread of the message it refers to. When that message has no thread
        // yet, its tid being blank or "0", its own dbid becomes the thread number. With tid "42"
        // and dbid "57" the content carries 42; with tid "0" and dbid "57" it carries 57. Text
        // that is not a number gives 0.
        const bool ownTid = !IsBlankText(referTid) && referTid != "0";
        content.Tid = NumberOf(ownTid ? referTid : referDbid);
        localTid = IsBlankText(referTid) ? referMsg->dbid : referMsg->tid;
        // A referred message without payload is written as the JSON literal null in text form,
        // which differs from the empty text used when the message is no reply.
        content.ReferMessage = referMsg->payload ? referMsg->payload->ToJson() : "null";
        if (referMsg->payload && referMsg->payload->meta) {
            // The referred player's id is optional extra data. Meta that is not JSON, is not an
            // object or has no string under "playerID" leaves the field empty, and the reply is
            // still sent.
            try {
                const auto referMeta = ChatJson::Parse(*referMsg->payload->meta);
                if (referMeta.is_object()) {
                    auto it = referMeta.find("playerID");
                    if (it != referMeta.end() && it->is_string())
                        content.ReferCharacterId = it->get<std::string>();
                }
            } catch (const std::exception&) {
            }
        }
    }
    content.Userdata = "";
    content.Subject = "";

    WsChatMessage<WsChatMessageContent> envelope;
    envelope.Type = WsChatMessageType::Chat;
    envelope.MessageId = messageId;
    envelope.Content = content;

    // The local picture of the message, stamped with this device's time because the server's
    // publish time is not known yet. The same copy goes to the session list and later to the
    // handler, so both show the same id and content.
    const ChatMessage local =
        CreateChatMessage(messageId, _userID, to, payload, messageType, UtcNowTicks(), std::nullopt, localTid,
                          referMsg ? referMsg->payload : nullptr, std::nullopt);
    Log("UpdateSessionList...SendMessage invoked");
    // The session list shows the message at once, without waiting for the server's
    // acknowledgement.
    m_parts->UpdateSessionList(local);
    // The handler owns a copy of the message, since the answer arrives after this method has
    // returned. An answer that can't be parsed is only logged: neither completion nor failure is
    // reported for it.
    AddCallback(messageId, [local](const std::string& text) {
        std::optional<WsChatMessage<std::string>> answer;
        try {
            answer = WsChatMessage<std::string>::FromJson(text);
        } catch (const std::exception&) {
        }
        if (!answer) {
            Log("WsChatManager send message callback result is null.");
            return;
        }
        // Another envelope type carrying the same id is not the acknowledgement and must not
        // settle the message.
        if (answer->Type != WsChatMessageType::ChatAck) return;
        if (answer->Success) {
            Log("WsChatManager send message callback success. " + answer->Result.value_or(""));
            Handler().OnSendMessageComplete(local);
        } else {
            Log("WsChatManager send message callback failed. " + answer->ErrorMsg.value_or(""));
            Handler().OnSendMessageFailed(local, answer->ErrorMsg.value_or(""));
        }
    });
    SendMessage(envelope);
    return messageId;
}

// Filing under an id already in use replaces the earlier handler. Entries are not taken out when
// they run; Init and Login empty the map.
void WsChatManager::AddCallback(const std::string& msgId, std::function<void(const std::string&)> handler) {
    newStanzaCallbacks[msgId] = std::move(handler);
}

// ---- rooms ----

void WsChatManager::EnterMucRoom(const std::string& roomID, const std::optional<std::string>& password,
                                 bool autoReEnter) {
    if (!UseJson()) {
        m_parts->EnterMucRoomOld(roomID, password, autoReEnter);
        return;
    }
    // A fresh id ties the answer to this request. The handler reports the room named in the answer
    // and not the one asked for, so an answer without a room can only be logged.
    const std::string id = ChatIds::NewGuid();
    AddCallback(id, [this, autoReEnter](const std::string& text) {
        std::optional<WsChatMessage<WsPresenceMessageResult>> answer;
        try {
            answer = WsChatMessage<WsPresenceMessageResult>::FromJson(text);
        } catch (const std::exception&) {
        }
        if (!answer || !answer->Result) {
            Log("WsChatManager EnterMucRoom error,result is null");
            return;
        }
        const std::string room = answer->Result->muc_jid.value_or("");
        if (room.empty()) {
            Log("WsChatManager EnterMucRoom error,roomId is null or empty");
            return;
        }
        // DoLeaveRoom adds the room each time it is left, so the list may hold it more than once;
        // erase takes out all of its entries now that the room is entered again.
        std::erase(mLeaveRoomList, room);
        if (autoReEnter) {
            Handler().OnReEnterMucRoom(room, answer->Success, answer->ErrorMsg.value_or(""));
        } else {
            Handler().OnEnterMucRoom(room, answer->Success, answer->ErrorMsg.value_or(""));
        }
    });
    // The first password given for a room is kept, and an absent one is stored as empty text.
    // Automatic re-entry leaves the store alone. In JSON mode the envelope itself carries only the
    // room id.
    if (!autoReEnter && !roomPasswords.contains(roomID)) roomPasswords[roomID] = password.value_or("");
    WsChatMessage<WsPresenceMessage> envelope;
    envelope.Type = WsChatMessageType::Presence;
    envelope.MessageId = id;
    envelope.Content = WsPresenceMessage{roomID};
    SendMessage(envelope);
}

void WsChatManager::LeaveMucRoom(const std::string& roomID) {
    if (!UseJson()) {
        m_parts->LeaveMucRoomOld(roomID);
        return;
    }
    const std::string id = ChatIds::NewGuid();
    // Works like the entry handler, with the room taken from the answer. It captures nothing,
    // since it touches no state of the manager and only informs the chat handler.
    AddCallback(id, [](const std::string& text) {
        std::optional<WsChatMessage<WsPresenceMessageResult>> answer;
        try {
            answer = WsChatMessage<WsPresenceMessageResult>::FromJson(text);
        } catch (const std::exception&) {
        }
        if (!answer || !answer->Result) {
            Log("WsChatManager LeaveMucRoom error,result is null");
            return;
        }
        const std::string room = answer->Result->muc_jid.value_or("");
        if (room.empty()) {
            Log("WsChatManager LeaveMucRoom error,roomId is null or empty");
            return;
        }
        Handler().OnLeaveMucRoom(room, answer->Success, "");
    });
    WsChatMessage<WsPresenceMessage> envelope;
    envelope.Type = WsChatMessageType::UnPresence;
    envelope.MessageId = id;
    envelope.Content = WsPresenceMessage{roomID};
    SendMessage(envelope);
}

namespace {

// A missing library object or a throwing call counts as offline, so room requests end in the "not
// logged in" log line instead of an exception.
bool LibraryOnline(const std::shared_ptr<Engine::JavaObject>& object) {
    if (!object) return false;
    try {
        return object->Call<bool>("isOnline");
    } catch (const std::exception& e) {
        if (auto* log = LogUtil::I()) log->LogError(std::string("WsChatManager isOnline Error:") + e.what());
        return false;
    }
}

}  // namespace

void WsChatManager::EnterRoom(const std::string& roomId, const std::optional<std::string>& password) {
    Log("WsChatManager enter roomId:" + roomId);
    // Offline requests are logged and dropped; nothing is kept to be sent after a later login.
    if (LibraryOnline(ChatManagerObject())) {
        Log("WsChatManager...EnterRoom:" + roomId);
        EnterMucRoom(roomId, password, false);
    } else {
        Log(NotLoggedIn);
    }
}

void WsChatManager::LeaveRoom(const std::string& roomId) {
    ThreadManager::RunInMainThread([this, roomId] { DoLeaveRoom(roomId); });
}

void WsChatManager::DoLeaveRoom(const std::string& roomId) {
    Log("WsChatManager leave roomId:" + roomId);
    if (!LibraryOnline(ChatManagerObject())) {
        Log(NotLoggedIn);
        return;
    }
    // The session goes before the server is asked, so the room disappears from the list without
    // waiting for the answer. Only a room that had a session is noted in mLeaveRoomList.
    if (m_parts->HasSession(roomId)) {
        mLeaveRoomList.push_back(roomId);
        m_parts->DeleteSession({roomId});
    }
    Log("WsChatManager...LeaveRoom:" + roomId);
    LeaveMucRoom(roomId);
}

void WsChatManager::GetMucRoomMember(const std::string& roomID) { m_parts->GetMucRoomMember(roomID); }

// ---- receiving ----

void WsChatManager::OnReceiveText(const std::string& text) {
    // The switch picks the parser for each text, so it has to agree with the mode the library was
    // given at login.
    if (UseJson()) {
        OnReceiveStanza(text);
    } else {
        m_parts->OnReceiveXml(text);
    }
}

void WsChatManager::OnReceiveStanza(const std::string& text) {
    Log("=>OnReceiveStanza data:" + text);
    // Only type and id are read at this stage; each branch parses the full text again into its own
    // result type.
    const auto [type, msgId] = WsChatMessageNames::GetMessageTypeWithJson(text);
    switch (type) {
        case WsChatMessageType::UnKnown:
            Log("=>OnReceiveStanza UnKnown type,message : " + text);
            return;
        case WsChatMessageType::Chat:
            OnReceiveNewMessage(text);
            break;
        case WsChatMessageType::Ping:
            OnReceivePing(text);
            break;
        case WsChatMessageType::Notify:
            // A notification whose handling threw ends the processing here: neither the receive
            // time nor a filed handler is touched. An unknown type above ends the same way.
            if (!OnReceiveNotify(text)) return;
            break;
        case WsChatMessageType::StickyAnnouncementChanged:
            m_parts->OnStickyAnnouncementChanged(text);
            break;
        case WsChatMessageType::NotifyDeleteLocalPrivateChat:
            m_parts->DeleteDatabaseFile(text);
            break;
        // Types without work of their own, such as ChatAck, are served entirely by the handler
        // filed under their id.
        default:
            break;
    }
    // Any text that gets this far shows the connection is alive, not just a ping answer. The time
    // is noted before the handlers run, so a slow handler does not delay it.
    HeartBeat::Instance().SetReceiveStanzaUtcTime(Zel::Utils::CommonUtil::Instance().CurrentTimeMillis());
    InvokeStanzaCallbacks(msgId, text);
    Log("<=OnReceiveStanza");
}

void WsChatManager::OnReceiveNewMessage(const std::string& text) {
    Log("OnReceiveNewMessage");
    try {
        const auto envelope = WsChatMessage<WsChatMessageContent>::FromJson(text);
        if (!envelope.Result) {
            Log("OnReceiveNewMessage message is null");
            return;
        }
        if (envelope.Success) {
            // The own user id is passed along with the server's content to build the message.
            // Private messages are then written to the local history first, so that history and
            // session list are already up to date when the handler is told and may query them.
            const ChatMessage message = ChatMessage::CreateChatMessage(*envelope.Result, _userID);
            if (message.messageType == MsgType::PeerToPeer) {
                m_parts->RecordPrivateMessage(message, envelope.Result->Body, envelope.Result->ReferMessage);
            }
            m_parts->UpdateSessionList(message);
            Handler().OnReceiveMessage(message);
        } else if (envelope.ErrorCode == 405) {
            Handler().OnSendMessageFailedWithMute(ChatMessage(), envelope.ErrorMsg.value_or(""),
                                                  std::nullopt);
        }
    } catch (const std::exception& e) {
        Log(std::string("OnReceiveNewMessage message exception ") + e.what());
    }
}

void WsChatManager::OnReceivePing(const std::string& text) {
    Log("=>OnReceiveStanza...Iq");
    if (text.empty()) {
        Log("OnReceivePing...ping is null");
        return;
    }
    try {
        // Counterpart of SendPing: the heartbeat's id travels as the message id, and removing it
        // marks that ping as answered. Blank ids and ids the heartbeat does not know are ignored.
        const auto envelope = WsChatMessage<std::string>::FromJson(text);
        const std::string id = envelope.MessageId.value_or("");
        if (!IsBlankText(id) && HeartBeat::Instance().HasFiredId(id))
            HeartBeat::Instance().RemoveHeartBeatFiredId(id);
    } catch (const std::exception& e) {
        Log(std::string("OnReceivePing...Exception:") + e.what());
    }
}

// Returns false only when parsing or delivering threw, which makes OnReceiveStanza stop. A
// notification without a body is logged and returns true, so the remaining steps still run.
bool WsChatManager::OnReceiveNotify(const std::string& text) {
    Log("OnReceiveNotify");
    try {
        const auto envelope = WsChatMessage<WsNotifyResult>::FromJson(text);
        if (!envelope.Result || !envelope.Result->body) {
            Log("OnReceiveNotify message is null,json is " + text);
            return true;
        }
        const std::shared_ptr<Payload> payload = envelope.Result->body;
        auto& sdk = V3SDKManager::Instance();
        // Chat payloads go out as a named SDK event and mail payloads through FireMailEvent. Other
        // payload types are skipped and still count as handled.
        if (payload->payloadTypeInEnum == PayloadType::ChatType) {
            sdk.FireEvent(std::string("Zel.ChatUI.Notification"), {payload});
        } else if (payload->payloadTypeInEnum == PayloadType::MailType) {
            // Thrown so that a mail payload without its value takes the same path as a parse
            // error: printed below, then false.
            if (!FireMailEvent(payload))
                throw std::runtime_error("a mail notification without its mail value");
        }
        return true;
    } catch (const std::exception& e) {
        // Written to standard output whatever the log switches say.
        std::cout << e.what() << std::endl;
        return false;
    }
}

void WsChatManager::InvokeStanzaCallbacks(const std::string& msgId, const std::string& text) {
    Log("=>InvokeStanzaCallbacks");
    if (msgId.empty()) {
        Log("=>InvokeStanzaCallbacks...id is null or empty");
        return;
    }
    // Finding no handler is normal, for instance for messages the server pushes on its own. An
    // exception from a handler is caught and logged, so it cannot break the receive loop.
    auto it = newStanzaCallbacks.find(msgId);
    if (it != newStanzaCallbacks.end()) {
        auto handler = it->second;  // a handler may file others meanwhile
        try {
            handler(text);
        } catch (const std::exception& e) {
            Log(std::string("=>InvokeStanzaCallbacks...Exception:") + e.what() + ",message : " + text);
        }
    }
    Log("<=InvokeStanzaCallbacks");
}

// ---- state ----

std::string WsChatManager::XmppDomain() const {
    // The cast is needed because this method is const while locking changes the mutex. The domain
    // is returned as a copy, so the caller never reads the string while Login replaces it.
    std::lock_guard lock(const_cast<std::mutex&>(m_objectMutex));
    return _xmppDomain;
}

// Null restores the default XML parts instead of leaving the pointer empty, because the forwarding
// methods dereference m_parts without a check.
void WsChatManager::SetParts(std::shared_ptr<WsChatParts> parts) {
    m_parts = parts ? std::move(parts) : std::make_shared<WsChatXmlParts>();
}

// The reference is only good until the parts are replaced; take it anew for each use and don't
// store it.
WsChatParts& WsChatManager::Parts() { return *m_parts; }

void WsChatManager::ResetForTests() {
    {
        // Only the library object and the domain need the mutex. Dropping the object makes the
        // next ChatManagerObject call look the singleton up again.
        std::lock_guard lock(m_objectMutex);
        _chatManagerObject.reset();
        _xmppDomain.clear();
    }
    _clientID.clear();
    _userID.clear();
    _userName.clear();
    _password.clear();
    _serverUrl.clear();
    _serverPort = 0;
    _loginTimeout = 0;
    newStanzaCallbacks.clear();
    // Has to reach the old parts, which other owners may still hold, before they are replaced
    // below.
    m_parts->ClearStanzaCallbacks();
    allHistoryMessage.clear();
    allReferenceMessage.clear();
    allStickyAnnouncementMessage.clear();
    roomPasswords.clear();
    roomTitles.clear();
    mLeaveRoomList.clear();
    savePath.clear();
    m_parts = std::make_shared<WsChatXmlParts>();
    // Undoes the two registrations made by Init and Login, so that neither quit event calls back
    // after the reset.
    if (m_quitting) Engine::Application::Quitting().Remove(*m_quitting);
    m_quitting.reset();
    V3SDKManager::Instance().UnregisterEvent(std::string("OnApplicationQuit"), this);
}

// ---- the parts' operations and the heartbeat ----

void WsChatManager::SendPing(const std::string& stanzaId) {
    // Both forms carry the same stanza id, by which the answer is matched to the heartbeat. The
    // XML form also needs the domain as its addressee, while the JSON envelope has empty content.
    if (!ZelSwitch::GetSwitch(ZelSwitch::Key_ChatUseJson, false)) {
        SendIq(PingIqText(stanzaId, XmppDomain()));
        return;
    }
    WsChatMessage<std::string> ping;
    ping.Type = WsChatMessageType::Ping;
    ping.MessageId = stanzaId;
    ping.Content = "";
    SendMessage(ping);
}

void WsChatManager::GetHistoryMessage(const std::string& with, const Engine::DateTime& timeStamp,
                                      bool afterTimeStamp, int count) {
    // This and the following methods only forward to whichever parts are installed at the moment
    // of the call; results do not come back through the void ones.
    m_parts->GetHistoryMessage(with, timeStamp, afterTimeStamp, count);
}
void WsChatManager::GetReferenceMessage(const std::string& ownId, const std::string& with,
                                        const std::string& dbid, int offset, int count) {
    m_parts->GetReferenceMessage(ownId, with, dbid, offset, count);
}
void WsChatManager::GetStickyAnnouncementMessage(const std::string& with) {
    m_parts->GetStickyAnnouncementMessage(with);
}
void WsChatManager::GetStrangerSwitch() { m_parts->GetStrangerSwitch(); }
void WsChatManager::SetStrangerSwitch(bool isOn) { m_parts->SetStrangerSwitch(isOn); }
void WsChatManager::SetSessionCacheEnable(bool enable) { m_parts->SetSessionCacheEnable(enable); }
SessionMap WsChatManager::GetSessionList(std::optional<MsgType> type) {
    return m_parts->GetSessionList(type);
}
void WsChatManager::DeleteSession(const std::vector<std::string>& sessionIDs) {
    m_parts->DeleteSession(sessionIDs);
}
void WsChatManager::GetBlackListItem() { m_parts->GetBlackList(); }
void WsChatManager::AddBlacklist(const std::string& clientID,
                                 const std::vector<std::string>& characterIDList) {
    m_parts->AddBlacklist(clientID, characterIDList);
}

namespace {

// Gives an already completed task with a failed reply, so awaiting code continues at once and no
// request is sent.
template <class T>
Engine::Task<Reply<T>> NotSupportedReply() {
    return Engine::FromResult(Reply<T>(false, Codes::CODE_FAIL, ChatClient::NotSupported));
}

}  // namespace

// These task-based user, friend and session operations all answer "not supported" and ignore their
// arguments. On this transport the blacklist goes through GetBlackListItem and AddBlacklist, and
// sessions through GetSessionList and DeleteSession.
Engine::Task<Reply<UserIds>> WsChatManager::GetBlackedUsersAsync() { return NotSupportedReply<UserIds>(); }
Engine::Task<Reply<UserIds>> WsChatManager::AddBlackUsersAsync(UserIds) {
    return NotSupportedReply<UserIds>();
}
Engine::Task<Reply<UserIds>> WsChatManager::DeleteBlackUsersAsync(UserIds) {
    return NotSupportedReply<UserIds>();
}
Engine::Task<Reply<std::optional<std::string>>> WsChatManager::CleanBlackUsersAsync() {
    return NotSupportedReply<std::optional<std::string>>();
}
Engine::Task<Reply<UserIds>> WsChatManager::GetFriendsAsync() { return NotSupportedReply<UserIds>(); }
Engine::Task<Reply<UserIds>> WsChatManager::AddFriendsAsync(UserIds) { return NotSupportedReply<UserIds>(); }
Engine::Task<Reply<UserIds>> WsChatManager::DeleteFriendsAsync(UserIds) {
    return NotSupportedReply<UserIds>();
}
Engine::Task<Reply<std::optional<std::string>>> WsChatManager::CleanFriendsAsync() {
    return NotSupportedReply<std::optional<std::string>>();
}
Engine::Task<Reply<ChatSessions>> WsChatManager::GetSessionsListAsync() {
    return NotSupportedReply<ChatSessions>();
}
Engine::Task<Reply<UserIds>> WsChatManager::DeleteSessionAsync(UserIds) {
    return NotSupportedReply<UserIds>();
}

}  // namespace Zel::Chat
