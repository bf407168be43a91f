#include "sdk/chat/WebSocket/WsChatXmlParts.hpp"

#include <algorithm>

#include "sdk/chat/ChatIds.hpp"
#include "sdk/chat/ChatTransportShared.hpp"
#include "sdk/chat/ConnectionMgr.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"
#include "sdk/chat/Xmpp/XmppExtensions.hpp"
#include "sdk/chat/Xmpp/XmppRoom.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Chat {
namespace {

using Xmpp::Iq;
using Xmpp::Message;
using Xmpp::Presence;
using Xmpp::XmppElement;
using Xmpp::XmppElementPtr;

void Log(const std::string& message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(message);
}
bool UseJson() { return ZelSwitch::GetSwitch(ZelSwitch::Key_ChatUseJson, false); }
IChatClientHandler& Handler() { return *GlobalValues::chatClientHandler(); }
WsChatManager& Ws() { return WsChatManager::Instance(); }
bool IsBlank(const std::optional<std::string>& text) {
    return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}
std::string OwnBare() { return Ws().UserName() + "@" + Ws().XmppDomain(); }
void TouchReceiveTime() {
    HeartBeat::Instance().SetReceiveStanzaUtcTime(Zel::Utils::CommonUtil::Instance().CurrentTimeMillis());
}

}  // namespace

void WsChatXmlParts::SendStanza(const XmppElement& stanza) { Ws().SendMessage(stanza.ToXml()); }

// ---- sending and rooms ----

void WsChatXmlParts::SendMessageOld(const std::string& messageId, const std::string& to, MsgType messageType,
                                    const std::shared_ptr<PayloadValueBase>& payloadValue,
                                    const std::optional<std::string>& meta,
                                    const std::optional<ChatMessage>& referMsg,
                                    const std::optional<std::string>& msgSubType) {
    Log("WsChatManager SendMessage=>");
    if (!payloadValue) return;
    try {
        const auto payload = PayloadHelper::CreatePayload(payloadValue, meta);
        const auto stanza = XmppTransport::BuildMessageStanzaFrom(OwnBare(), messageId, to, messageType,
                                                                  payload, referMsg, msgSubType);
        std::string localTid;
        if (referMsg) localTid = IsBlank(referMsg->tid) ? referMsg->dbid : referMsg->tid;
        const ChatMessage local =
            MakeChatMessage(messageId, Ws().UserID(), to, payload, messageType, UtcNowTicks(), std::nullopt,
                            localTid, referMsg ? referMsg->payload : nullptr, std::nullopt);
        Log("UpdateSessionList...SendMessage invoked");
        UpdateSessionList(local);
        SendStanza(*stanza);
        // Queued behind the send: the outcome is the connection state, not a server answer.
        XmppTransport::QueueSendOutcome(local, true);
    } catch (const std::exception& e) {
        XmppTransport::ReportSendError(messageId, to, messageType, e.what());
    }
}

void WsChatXmlParts::EnterMucRoomOld(const std::string& roomID, const std::optional<std::string>& password,
                                     bool autoReEnter) {
    const std::string id = ChatIds::NewStanzaId();
    stanzaCallbacks[id] = {CallbackName::OnEnterMucRoom, [autoReEnter](const StanzaCallbackArgs& args) {
                               std::erase(Ws().MutableLeaveRoomList(), args.roomId);
                               if (autoReEnter) {
                                   Handler().OnReEnterMucRoom(args.roomId, args.success, args.errorText);
                               } else {
                                   Handler().OnEnterMucRoom(args.roomId, args.success, args.errorText);
                               }
                           }};
    auto& passwords = Ws().MutableRoomPasswords();
    if (!autoReEnter && !passwords.contains(roomID)) passwords[roomID] = password.value_or("");
    SendStanza(*MucExtensions::CreateEnterRoomStanza(id, roomID, Ws().UserName(), password, true, nullptr));
}

void WsChatXmlParts::LeaveMucRoomOld(const std::string& roomID) {
    const std::string id = ChatIds::NewStanzaId();
    stanzaCallbacks[id] = {CallbackName::OnLeaveMucRoom, [](const StanzaCallbackArgs& args) {
                               Handler().OnLeaveMucRoom(args.roomId, true, "");
                           }};
    SendStanza(*MucExtensions::CreateLeaveRoomStanza(id, roomID, Ws().UserName()));
}

// ---- queries ----

void WsChatXmlParts::GetStrangerSwitch() {
    if (UseJson()) return WsChatJsonParts::GetStrangerSwitch();
    GetStrangerSwitchOld();
}

void WsChatXmlParts::SetStrangerSwitch(bool isOn) {
    if (UseJson()) return WsChatJsonParts::SetStrangerSwitch(isOn);
    SetStrangerSwitchOld(isOn);
}

void WsChatXmlParts::GetStrangerSwitchOld() {
    Log("GetStrangerSwitch start");
    const std::string stanzaId = ChatIds::NewStanzaId();
    stanzaCallbacks[stanzaId] = {CallbackName::OnGetStrangerSwitch, [](const StanzaCallbackArgs& args) {
                                     if (auto iq = Xmpp::As<Iq>(args.element)) {
                                         const auto read = Xmpp::ReadStrangerSwitch(*iq);
                                         Handler().OnGetStrangerSwitchCallBack(read.success, read.isOn,
                                                                               read.message);
                                     }
                                 }};
    SendStanza(*Xmpp::MamExtensions::CreateQueryStrangerSwitchIq(OwnBare(), stanzaId));
    Log("GetStrangerSwitch end");
}

void WsChatXmlParts::SetStrangerSwitchOld(bool isOn) {
    Log("SetStrangerSwitch start");
    const std::string stanzaId = ChatIds::NewStanzaId();
    stanzaCallbacks[stanzaId] = {CallbackName::OnSetStrangerSwitch, [isOn](const StanzaCallbackArgs& args) {
                                     if (auto iq = Xmpp::As<Iq>(args.element)) {
                                         const auto read = Xmpp::ReadSetStrangerSwitch(*iq, isOn);
                                         Handler().OnSetStrangerSwitchCallBack(read.success, read.isOn,
                                                                               read.message);
                                     }
                                 }};
    SendStanza(*Xmpp::MamExtensions::CreateSetStrangerSwitchIq(OwnBare(), stanzaId, isOn));
    Log("SetStrangerSwitch end");
}

// ---- receiving ----

void WsChatXmlParts::OnReceiveXml(const std::string& text) {
    if (auto element = XmppTransport::ReadStanzaText(text)) OnReceiveStanzaOld(element);
}

void WsChatXmlParts::OnReceiveStanzaOld(const XmppElementPtr& element) {
    XmppTransport::DispatchStanza(element,
                                  {[this](const auto& presence) { OnReceivePresence(presence); },
                                   [this](const auto& message) { OnReceiveMessage(message); },
                                   [this](const auto& iq) { OnReceiveIq(iq); },
                                   [this](const auto& stanza) { InvokeStanzaCallbacksOld(stanza); }});
}

void WsChatXmlParts::OnReceivePresence(const std::shared_ptr<Presence>& presence) {
    TouchReceiveTime();
    CheckIfNeedResendPresence(presence);
}

void WsChatXmlParts::CheckIfNeedResendPresence(const std::shared_ptr<Presence>& presence) {
    const auto id = presence->Id();
    if (!IsBlank(id) && stanzaCallbacks.contains(*id)) return;
    if (presence->TypeText() != "unavailable") return;
    const std::string from = presence->From().value_or("");
    if (IsBlank(from)) return;
    const std::string bare = XmppTransport::GetBareID(from);
    // This transport keeps no presence of its own: an own unavailable presence is ignored.
    if (bare == Ws().UserID()) return;
    if (!HasSession(bare)) return;
    const auto& passwords = Ws().RoomPasswords();
    const auto stored = passwords.find(bare);
    Ws().EnterMucRoom(from, stored == passwords.end() ? std::string() : stored->second, true);
}

void WsChatXmlParts::OnReceiveMessage(const std::shared_ptr<Message>& message) {
    TouchReceiveTime();
    if (CheckAndHandleCommandMessage(*message)) return;
    // Archive, reply, sticky and private-history results answer queries of this mode that
    // are not sent here: they never count as live messages.
    if (m_classify.IsPrivateHistoryMessage(*message) || m_classify.IsStickyAnnouncementMsg(*message) ||
        m_classify.IsHistoryMessage(*message) || m_classify.IsReplyMessageList(*message)) {
        Log("OnReceiveMessage a query result without pending query is dropped");
        return;
    }
    ChatMessage chatMessage;
    bool messageIsValid = false;
    XmppTransport::ReadNewMessage(
        *message, chatMessage, messageIsValid,
        [this](const ChatMessage& m, const std::optional<std::string>& body,
               const std::optional<std::string>& refer) { RecordPrivateMessage(m, body, refer); });
    Log(std::string("UpdateSessionList...OnReceiveMessage messageIsValid:") +
        (messageIsValid ? "True" : "False"));
    if (messageIsValid) UpdateSessionList(chatMessage);
}

bool WsChatXmlParts::CheckAndHandleCommandMessage(const Message& message) {
    Log("chat=>CheckAndHandleCommandMessage");
    const bool noBody = !message.Body().has_value();
    const bool result = noBody && !m_classify.IsHistoryMessage(message) &&
                        !m_classify.IsReplyMessageList(message) &&
                        !m_classify.IsStickyAnnouncementMsg(message);
    const std::string from = message.From().value_or("");
    const std::string bare = XmppTransport::GetBareID(from);
    if (const auto subject = message.Subject(); !IsBlank(subject)) Ws().RoomTitles()[bare] = *subject;
    if (noBody && message.TypeText() == "groupchat" && from.find("mailgroup") == std::string::npos) {
        const auto& leaving = Ws().LeaveRoomList();
        if (std::find(leaving.begin(), leaving.end(), bare) != leaving.end()) {
            Log("chat=>CheckAndHandleCommandMessage...mLeaveRoomList.Contains, not update session list");
        } else {
            Log("chat=>CheckAndHandleCommandMessage...UpdateSessionList");
            sessions.UpdateSessionList(bare);
        }
    }
    Log("chat<=CheckAndHandleCommandMessage");
    return result;
}

void WsChatXmlParts::OnReceiveIq(const std::shared_ptr<Iq>& iq) {
    TouchReceiveTime();
    const auto id = iq->Id();
    if (IsBlank(id)) return;
    if (HeartBeat::Instance().HasFiredId(*id)) HeartBeat::Instance().RemoveHeartBeatFiredId(*id);
}

void WsChatXmlParts::InvokeStanzaCallbacksOld(const XmppElementPtr& element) {
    XmppTransport::RunStanzaCallbacks(stanzaCallbacks, element, nullptr);
}

}  // namespace Zel::Chat
