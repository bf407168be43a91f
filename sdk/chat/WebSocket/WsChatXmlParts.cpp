/*
 * Runs chat over XML stanzas carried as text by the WebSocket manager. A request that expects an
 * answer stores a callback in stanzaCallbacks under its stanza id and then sends, in that order,
 * so the callback is in place when the answer arrives. Received text is parsed and dispatched by
 * stanza kind; archived messages are collected per query id until the answer to the request hands
 * them to the client handler. Queries that exist in both modes go to the JSON base class while the
 * switch is on. Stored callbacks that need the parts object look it up through Current() when they
 * run.
 */
#include "sdk/chat/WebSocket/WsChatXmlParts.hpp"

#include <algorithm>

#include "sdk/chat/ChatIds.hpp"
#include "sdk/chat/ChatTransportShared.hpp"
#include "sdk/chat/ConnectionMgr.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"
#include "sdk/chat/Xmpp/XmppArchive.hpp"
#include "sdk/chat/Xmpp/XmppExtensions.hpp"
#include "sdk/chat/Xmpp/XmppRoom.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Chat {
namespace {

using Xmpp::Iq;
using Xmpp::IqType;
using Xmpp::MamExtensions;
using ZelThreadMgr = Zel::Chat::Utils::ZelThreadMgr;
using Xmpp::Message;
using Xmpp::Presence;
using Xmpp::XmppElement;
using Xmpp::XmppElementPtr;

void Log(const std::string& message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(message);
}
// Asked on every call and not stored, so each query picks its mode at the moment it is made.
bool UseJson() { return ZelSwitch::GetSwitch(ZelSwitch::Key_ChatUseJson, false); }
IChatClientHandler& Handler() { return *GlobalValues::chatClientHandler(); }
WsChatManager& Ws() { return WsChatManager::Instance(); }
// Missing, empty and whitespace-only texts all count as blank: " \t" is blank, " a" is not.
bool IsBlank(const std::optional<std::string>& text) {
    return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}
std::string OwnBare() { return Ws().UserName() + "@" + Ws().XmppDomain(); }
// Client "7" and character "42" on domain "d" give "gateway2|7|42@d". The blacklist entries are
// built from this form.
std::string UserAddress(const std::string& clientID, const std::string& characterID) {
    return "gateway2|" + clientID + "|" + characterID + "@" + Ws().XmppDomain();
}
std::string Join(const std::vector<std::string>& items) {
    std::string out;
    // The comma goes in front of an item once there is text before it, so {"a", "b"} gives "a,b"
    // with no trailing comma.
    for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
    return out;
}
// Tells the heartbeat when the last stanza came in. The presence, message and IQ handlers each
// call it first, before they can return early.
void TouchReceiveTime() {
    HeartBeat::Instance().SetReceiveStanzaUtcTime(Zel::Utils::CommonUtil::Instance().CurrentTimeMillis());
}

}  // namespace

// Turns the stanza into text and hands it to the manager. The room member query does not come
// through here; it uses the manager's SendIq.
void WsChatXmlParts::SendStanza(const XmppElement& stanza) { Ws().SendMessage(stanza.ToXml()); }

// ---- sending and rooms ----

void WsChatXmlParts::SendMessageOld(const std::string& messageId, const std::string& to, MsgType messageType,
                                    const std::shared_ptr<PayloadValueBase>& payloadValue,
                                    const std::optional<std::string>& meta,
                                    const std::optional<ChatMessage>& referMsg,
                                    const std::optional<std::string>& msgSubType) {
    Log("WsChatManager SendMessage=>");
    // Without a payload there is nothing to build, so the call ends here with no stanza and no
    // callback.
    if (!payloadValue) return;
    // Building and sending share one try block, so an exception from either is reported against
    // this message id and does not reach the caller.
    try {
        const auto payload = PayloadHelper::CreatePayload(payloadValue, meta);
        const auto stanza = XmppTransport::BuildMessageStanzaFrom(OwnBare(), messageId, to, messageType,
                                                                  payload, referMsg, msgSubType);
        std::optional<std::string> localTid;
        // The quoted message is named by its tid, or by its dbid when the tid is missing or blank:
        // tid "9" gives "9", while a blank tid with dbid "15" gives "15".
        if (referMsg) localTid = IsBlank(referMsg->tid.value_or("")) ? referMsg->dbid : referMsg->tid;
        // The sender's own copy is stamped with the local UTC clock, because no server answer is
        // awaited that could supply a time.
        const ChatMessage local =
            MakeChatMessage(messageId, Ws().UserID(), to, payload, messageType, UtcNowTicks(), std::nullopt,
                            localTid, referMsg ? referMsg->payload : nullptr, std::nullopt);
        Log("UpdateSessionList...SendMessage invoked");
        // Comes before the send, so the session list already holds this message when the stanza
        // goes out.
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
                               // Done whether or not the entry succeeded. While a room is on the
                               // leave list, its group messages without a body do not update the
                               // session list, so an entry has to take it off.
                               std::erase(Ws().MutableLeaveRoomList(), args.roomId);
                               if (autoReEnter) {
                                   Handler().OnReEnterMucRoom(args.roomId, args.success, args.errorText);
                               } else {
                                   Handler().OnEnterMucRoom(args.roomId, args.success, args.errorText);
                               }
                           }};
    auto& passwords = Ws().MutableRoomPasswords();
    // The first entry's password is remembered, with "" for none, so that
    // CheckIfNeedResendPresence can enter the room again later. A room that already has a stored
    // password keeps it, and a re-entry stores nothing.
    if (!autoReEnter && !passwords.contains(roomID)) passwords[roomID] = password.value_or("");
    SendStanza(*MucExtensions::CreateEnterRoomStanza(id, roomID, Ws().UserName(), password, true, nullptr));
}

void WsChatXmlParts::LeaveMucRoomOld(const std::string& roomID) {
    const std::string id = ChatIds::NewStanzaId();
    stanzaCallbacks[id] = {CallbackName::OnLeaveMucRoom, [](const StanzaCallbackArgs& args) {
                               // The arrival of the answer is what counts here: the room is
                               // reported as left, with an empty error text.
                               Handler().OnLeaveMucRoom(args.roomId, true, "");
                           }};
    SendStanza(*MucExtensions::CreateLeaveRoomStanza(id, roomID, Ws().UserName()));
}

void WsChatXmlParts::GetMucRoomMember(const std::string& roomID) {
    const std::string id = ChatIds::NewStanzaId();
    // The whole answer element is passed on, since the shared transport code reads the members and
    // reports them.
    stanzaCallbacks[id] = {CallbackName::OnGetMucRoomMember, [](const StanzaCallbackArgs& args) {
                               XmppTransport::OnGetMucRoomMember(args.element);
                           }};
    Ws().SendIq(MucExtensions::CreateGetMucRoomMemberIq(roomID, id)->ToXml());
}

// The counter is raised before use, so a counter at 4 gives "queryID5". The stanza id finds the
// callback of a request, while this id finds the messages collected for it.
std::string WsChatXmlParts::NextQueryID() { return "queryID" + std::to_string(++queryIDCounter); }

// The collected messages go together with the callbacks that would have delivered them. The query
// counter is left running, so items that arrive late for an old query cannot land under the id of
// a new one.
void WsChatXmlParts::ClearStanzaCallbacks() {
    stanzaCallbacks.clear();
    allHistoryMessage.clear();
    allReferenceMessage.clear();
    allStickyAnnouncementMessage.clear();
}

// ---- session list and private history, XML-text forms ----

void WsChatXmlParts::GetPrivateSessionListFromServerOld() {
    const std::string stanzaId = ChatIds::NewStanzaId();
    stanzaCallbacks[stanzaId] = {
        CallbackName::Default, [](const StanzaCallbackArgs& args) {
            auto iq = Xmpp::As<Iq>(args.element);
            auto* parts = Current();
            // An answer that is not an IQ adds no sessions, but the main-thread step below still
            // runs, so the client is told that the list is ready either way.
            if (!iq) {
                Log("chat=>GetPrivateSessionListFromServer args is empty");
            } else if (parts) {
                const auto read = MamExtensions::ReadSessionList(*iq);
                Log("chat=>GetPrivateSessionListFromServer userList:" + Join(read.users));
                parts->sessions.AddServerSessions(read.users);
            }
            // Current() is asked again inside the task because the parts may have changed by the
            // time the main thread gets to it. The last messages are queried before the handler
            // hears that the list is ready.
            ZelThreadMgr::RunInMainThread([] {
                if (auto* now = Current()) now->SessionListQueryLastMessage();
                Handler().OnSessionListInit(true, SessionList::InitSucceeded);
            });
        }};
    SendStanza(*MamExtensions::CreateGetPrivateSessionListIq(stanzaId, OwnBare()));
}

void WsChatXmlParts::UploadLocalPrivateSessionsOld() {
    // One upload per set flag. The flag is raised before the list is looked at, so a call that
    // finds no sessions uses up the turn as well.
    if (mSessionListUploaded) return;
    mSessionListUploaded = true;
    Log("chat=>UploadLocalPrivateSessions...");
    const bool hasList = sessions.HasList();
    const size_t count = sessions.GetSessionList().size();
    // The count in the log separates two cases that both send nothing: "-1" means there is no
    // list, "0" means the list is empty.
    Log(std::string("Upload local private sessions.sessionCacheEnable = ") +
        (sessions.SessionCacheEnable() ? "True" : "False") +
        " count=" + (hasList ? std::to_string(count) : "-1"));
    if (hasList && count > 0)
        SendStanza(*MamExtensions::CreateUploadPrivateSessionsIq(OwnBare(), sessions.PrivateKeys()));
    Log("chat<=UploadLocalPrivateSessions...");
}

void WsChatXmlParts::DeleteSessionListFormServerOld(const std::vector<std::string>& keys) {
    const std::string stanzaId = ChatIds::NewStanzaId();
    stanzaCallbacks[stanzaId] = {
        CallbackName::Default, [](const StanzaCallbackArgs& args) {
            auto iq = Xmpp::As<Iq>(args.element);
            // Success needs an IQ answer with no "error" child in the delete-session namespace.
            // The outcome is logged and goes no further.
            const bool ok = iq && !iq->FirstChild(Xmpp::Ns::DeleteSession, "error");
            Log(std::string("chat=>DeleteSessionListFormServer isSuccess: ") + (ok ? "True" : "False"));
        }};
    SendStanza(*MamExtensions::CreateDeletePrivateSession(stanzaId, OwnBare(), keys));
}

void WsChatXmlParts::SyncChatHistoryFormServerOld() {
    if (!PrivateChatHistory::Enabled()) return;
    // Covers the building and sending of the request. The stored callback runs later, when an
    // answer arrives, and is outside this block.
    try {
        // The history store decides where the sync starts, so the request asks from that point on
        // and not for the whole archive.
        const std::string start = history.SyncStart();
        const std::string stanzaId = ChatIds::NewStanzaId();
        stanzaCallbacks[stanzaId] = {
            CallbackName::OnGetPrivateHistoryMessage, [](const StanzaCallbackArgs& args) {
                // Three checks, each with its own log text, tell apart a missing element, an
                // element that is not a message and a message without a history result. In all
                // three cases nothing is stored.
                if (!args.element) {
                    Log("SyncChatHistoryFormServer error,args count 0");
                    return;
                }
                auto message = Xmpp::As<Message>(args.element);
                if (!message) {
                    Log("SyncChatHistoryFormServer error,message is null");
                    return;
                }
                auto result = message->TypedChild<Xmpp::PrivateHistoryResult>();
                if (!result) {
                    Log("SyncChatHistoryFormServer error,result is null");
                    return;
                }
                auto* parts = Current();
                if (!parts) return;
                // The rows are passed on together with the message's finished mark, which lets the
                // store tell the last page from one that has more to follow.
                parts->StoreSyncPage(XmppArchive::PrivateHistoryRows(*result), message->Finished());
            }};
        Log("SyncChatHistoryFormServer send...");
        SendStanza(
            *MamExtensions::CreateQueryPrivateHistoryIq(start, history._SyncPrivateHistoryCount, stanzaId));
    } catch (const std::exception& e) {
        Log(std::string("SyncChatHistoryFormServer error:") + e.what());
    }
}

void WsChatXmlParts::DeleteDatabaseFileOld() {
    // The delete has to return before the acknowledgement is sent; if it throws, the server gets
    // no acknowledgement.
    history.DeleteDatabase();
    SendStanza(*MamExtensions::CreateClearPrivateChatAck());
}

// ---- queries ----

void WsChatXmlParts::GetHistoryMessage(const std::string& with, const Engine::DateTime& timeStamp,
                                       bool afterTimeStamp, int count) {
    // The base class is named explicitly because a plain call would land in this override again
    // and never end. The other queries that exist in both modes do the same.
    if (UseJson()) return WsChatJsonParts::GetHistoryMessage(with, timeStamp, afterTimeStamp, count);
    GetHistoryMessageOld(with, timeStamp, afterTimeStamp, count);
}

void WsChatXmlParts::GetReferenceMessage(const std::string& ownId, const std::string& with,
                                         const std::string& dbid, int offset, int count) {
    if (UseJson()) return WsChatJsonParts::GetReferenceMessage(ownId, with, dbid, offset, count);
    GetReferenceMessageOld(ownId, with, dbid, offset, count);
}

void WsChatXmlParts::GetStickyAnnouncementMessage(const std::string& with) {
    if (UseJson()) return WsChatJsonParts::GetStickyAnnouncementMessage(with);
    GetStickyAnnouncementMessageOld(with);
}

void WsChatXmlParts::GetBlackList() {
    if (UseJson()) return WsChatJsonParts::GetBlackList();
    GetBlackListOld();
}

void WsChatXmlParts::AddBlacklist(const std::string& clientID,
                                  const std::vector<std::string>& characterIDList) {
    if (UseJson()) return WsChatJsonParts::AddBlacklist(clientID, characterIDList);
    AddBlacklistOld(clientID, characterIDList);
}

void WsChatXmlParts::GetHistoryMessageOld(const std::string& with, const Engine::DateTime& timeStamp,
                                          bool afterTimeStamp, int count) {
    Log("GetHistoryMessage start");
    // When the local history can serve the request, it ends here: no stanza is sent and no
    // callback is registered.
    if (history.ServeHistoryLocally(with, timeStamp, afterTimeStamp, count)) return;
    const std::string stanzaId = ChatIds::NewStanzaId();
    const std::string queryId = NextQueryID();
    // The archived messages arrive as separate stanzas marked with the query id. The answer to the
    // stanza id signals the end, so its content is not read and whatever was collected so far is
    // delivered.
    stanzaCallbacks[stanzaId] = {CallbackName::OnGetHistoryMessage,
                                 [queryId, with](const StanzaCallbackArgs&) {
                                     // The cast gives null both when no parts are installed and
                                     // when the installed ones are of another type, and the answer
                                     // is then dropped.
                                     if (auto* parts = dynamic_cast<WsChatXmlParts*>(Current()))
                                         parts->OnGetHistoryMessageOverOld(queryId, with);
                                 }};
    SendStanza(
        *MamExtensions::CreateQueryArchiveIq(with, timeStamp, afterTimeStamp, count, queryId, stanzaId));
    Log("GetHistoryMessage end");
}

void WsChatXmlParts::OnGetHistoryMessageOverOld(const std::string& queryID, const std::string& with) {
    Log("OnGetHistoryMessageOver");
    // A query that matched nothing has no entry in the map. That is still a success, reported with
    // an empty list.
    auto found = allHistoryMessage.find(queryID);
    Handler().OnHistoryMessage(
        with, found == allHistoryMessage.end() ? std::vector<ChatMessage>() : found->second, true, "");
}

void WsChatXmlParts::GetReferenceMessageOld(const std::string& ownId, const std::string& with,
                                            const std::string& dbid, int offset, int count) {
    Log("GetReferenceMessage start");
    const std::string stanzaId = ChatIds::NewStanzaId();
    const std::string queryId = NextQueryID();
    stanzaCallbacks[stanzaId] = {CallbackName::OnGetReferenceMessage,
                                 [queryId, with](const StanzaCallbackArgs& args) {
                                     auto* parts = dynamic_cast<WsChatXmlParts*>(Current());
                                     // The answer has to be an IQ before the collected replies are
                                     // handed over; another kind of stanza with this id delivers
                                     // nothing.
                                     if (parts && Xmpp::As<Iq>(args.element))
                                         parts->OnGetReferenceMessageOverOld(queryId, with);
                                 }};
    SendStanza(*MamExtensions::CreateQueryArchiveReply(ownId, with, dbid, offset, count, queryId, stanzaId));
    Log("GetReferenceMessage end");
}

void WsChatXmlParts::OnGetReferenceMessageOverOld(const std::string& queryID, const std::string& with) {
    Log("OnGetReferenceMessageOver");
    auto found = allReferenceMessage.find(queryID);
    Handler().OnReferenceMessage(
        with, found == allReferenceMessage.end() ? std::vector<ChatMessage>() : found->second, true, "");
}

void WsChatXmlParts::GetStickyAnnouncementMessageOld(const std::string& with) {
    Log("GetStickyAnnouncementMessage start. with = " + with);
    const std::string stanzaId = ChatIds::NewStanzaId();
    // Here the answer must be a message, not an IQ. There is no query id either: sticky notices
    // share a single list, whichever peer was asked.
    stanzaCallbacks[stanzaId] = {CallbackName::OnGetStickyAnnouncementMessage,
                                 [with](const StanzaCallbackArgs& args) {
                                     auto* parts = dynamic_cast<WsChatXmlParts*>(Current());
                                     if (parts && Xmpp::As<Message>(args.element))
                                         parts->OnGetStickyAnnouncementOver(with);
                                 }};
    SendStanza(*MamExtensions::CreateQueryStickyAnnouncementIq(with, OwnBare(), stanzaId));
    Log("GetStickyAnnouncementMessage end");
}

// Reached in two ways: from the answer to a query, and from a pushed "topping_notice_changed"
// message. Both deliver the list as it stands at that moment.
void WsChatXmlParts::OnGetStickyAnnouncementOver(const std::string& with) {
    Log("OnGetStickyAnnouncementOver");
    Handler().OnStickyAnnouncementMessage(with, allStickyAnnouncementMessage, true, "");
}

// Shared start of the three blacklist requests. The caller adds the query child and registers the
// callback under the same id.
std::shared_ptr<Iq> WsChatXmlParts::PrivacyIq(IqType type, const std::string& id) const {
    auto iq = std::make_shared<Iq>(type, id);
    iq->SetFrom(Ws().UserID());
    return iq;
}

void WsChatXmlParts::GetBlackListOld() {
    // The id is fixed, so a second request replaces the callback of the first. The same literal
    // serves as the IQ id, the map key and the check in the callback, and all three have to stay
    // identical.
    auto iq = PrivacyIq(IqType::Get, "getlacklistItem");
    auto query = std::make_shared<Xmpp::PrivacyQuery>();
    query->AddChild(std::make_shared<Xmpp::PrivacyList>(MuteList));
    iq->AddChild(query);
    stanzaCallbacks["getlacklistItem"] = {CallbackName::Default, [](const StanzaCallbackArgs& args) {
                                              auto answer = Xmpp::As<Iq>(args.element);
                                              auto* parts = dynamic_cast<WsChatXmlParts*>(Current());
                                              if (!answer || !parts || answer->Id() != "getlacklistItem")
                                                  return;
                                              auto answered = answer->TypedChild<Xmpp::PrivacyQuery>();
                                              auto list = answered ? answered->FirstList() : nullptr;
                                              // An answer without a list is reported as a failure
                                              // with no ids and no error text.
                                              if (!list) {
                                                  Handler().OnGetBlackListCallBack(false, {}, std::nullopt);
                                                  return;
                                              }
                                              const auto ids = XmppArchive::ReadBlackListIds(*list);
                                              // Entries on the server are taken as a sign that the
                                              // list is already active, so a later AddBlacklistOld
                                              // skips the activation step.
                                              if (!ids.empty()) parts->_isActiveBlackList = true;
                                              // Success here means that at least one id was read:
                                              // two ids report true, an empty list reports false.
                                              Handler().OnGetBlackListCallBack(!ids.empty(), ids,
                                                                               std::nullopt);
                                          }};
    SendStanza(*iq);
}

void WsChatXmlParts::AddBlacklistOld(const std::string& clientID,
                                     const std::vector<std::string>& characterIDList) {
    auto list = std::make_shared<Xmpp::PrivacyList>(MuteList);
    // This fixed entry goes in first and keeps the list from being empty, since in XMPP a privacy
    // list set without items removes the list. With two characters the stanza holds three items;
    // with none it still holds this one.
    list->AddChild(
        std::make_shared<Xmpp::PrivacyItem>("jid", UserAddress("invalidgameid", "invaliduser"), "deny", 0));
    for (const auto& id : characterIDList)
        list->AddChild(std::make_shared<Xmpp::PrivacyItem>("jid", UserAddress(clientID, id), "deny", 1));
    // Kept for the callback, which reports these ids on success. A second call before the answer
    // overwrites both this list and the callback stored under the fixed id.
    _currentCharacterList = characterIDList;
    auto iq = PrivacyIq(IqType::Set, "setblacklist");
    auto query = std::make_shared<Xmpp::PrivacyQuery>();
    query->AddChild(list);
    iq->AddChild(query);
    stanzaCallbacks["setblacklist"] = {
        CallbackName::Default, [](const StanzaCallbackArgs& args) {
            auto answer = Xmpp::As<Iq>(args.element);
            auto* parts = dynamic_cast<WsChatXmlParts*>(Current());
            if (!answer || !parts || answer->Id() != "setblacklist") return;
            // Any answer type other than a result counts as refusal. The client gets no id list
            // then, and no activation is tried.
            if (!answer->IsResult()) {
                Handler().OnSetBlackListCallBack(false, std::nullopt, BlackListSetFailed);
                return;
            }
            Handler().OnSetBlackListCallBack(true, parts->_currentCharacterList, BlackListSet);
            // Activation waits for the server to accept the list, because it refers to the list by
            // name. Once the flag is set, later changes skip it.
            if (!parts->_isActiveBlackList) parts->ActiveBlackList();
        }};
    SendStanza(*iq);
}

void WsChatXmlParts::ActiveBlackList() {
    auto iq = PrivacyIq(IqType::Set, "activeblacklist");
    auto query = std::make_shared<Xmpp::PrivacyQuery>();
    // Only the name is sent: the "active" child points at the list that an earlier set request
    // stored on the server.
    query->AddChild("active")->SetAttribute("name", std::string(MuteList));
    iq->AddChild(query);
    stanzaCallbacks["activeblacklist"] = {CallbackName::Default, [](const StanzaCallbackArgs& args) {
                                              auto answer = Xmpp::As<Iq>(args.element);
                                              auto* parts = dynamic_cast<WsChatXmlParts*>(Current());
                                              if (!answer || !parts || answer->Id() != "activeblacklist")
                                                  return;
                                              if (answer->IsResult()) {
                                                  // Set on success alone. After a refusal the flag
                                                  // keeps its value, so the next accepted
                                                  // AddBlacklistOld tries the activation again.
                                                  parts->_isActiveBlackList = true;
                                                  Handler().OnActiveBlackList(true, true, ActivatedBlackList);
                                              } else {
                                                  Handler().OnActiveBlackList(false, false, NoBlackList);
                                              }
                                          }};
    SendStanza(*iq);
}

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
                                     // An answer of another stanza kind is dropped without a
                                     // callback; the setter below treats it the same way.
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
    // The requested value is captured because the reader of the answer takes it as an input next
    // to the stanza.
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
    // Text that yields no stanza is dropped here, so the dispatcher is not called with a null
    // element.
    if (auto element = XmppTransport::ReadStanzaText(text)) OnReceiveStanzaOld(element);
}

void WsChatXmlParts::OnReceiveStanzaOld(const XmppElementPtr& element) {
    // The first three handlers take the stanza by kind. The fourth looks for a callback waiting on
    // its id, which is how requests get their answers.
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

// Brings the user back into a room after an unavailable presence from it. Each check below rules
// out a presence that does not call for a re-entry.
void WsChatXmlParts::CheckIfNeedResendPresence(const std::shared_ptr<Presence>& presence) {
    const auto id = presence->Id();
    // A presence that answers a pending request, such as leaving a room, belongs to that request's
    // callback and must not trigger a re-entry.
    if (!IsBlank(id) && stanzaCallbacks.contains(*id)) return;
    if (presence->TypeText() != "unavailable") return;
    const std::string from = presence->From().value_or("");
    if (IsBlank(from)) return;
    const std::string bare = XmppTransport::GetBareID(from);
    // This transport keeps no presence of its own: an own unavailable presence is ignored.
    if (bare == Ws().UserID()) return;
    // Only an address that still has a session is entered again. The session list and the stored
    // passwords are both looked up by the bare address, while the entry itself gets the full
    // sender address.
    if (!HasSession(bare)) return;
    const auto& passwords = Ws().RoomPasswords();
    const auto stored = passwords.find(bare);
    // A room with no stored password is entered with an empty one.
    Ws().EnterMucRoom(from, stored == passwords.end() ? std::string() : stored->second, true);
}

void WsChatXmlParts::OnReceiveMessage(const std::shared_ptr<Message>& message) {
    TouchReceiveTime();
    // The command check has to stay on the left: it also records room titles and updates the
    // session list, and the short circuit would skip that for private history messages if the two
    // were swapped.
    if (CheckAndHandleCommandMessage(*message) || m_classify.IsPrivateHistoryMessage(*message)) return;
    // Sticky notices are only collected here. They reach the client through
    // OnGetStickyAnnouncementOver and do not touch the session list.
    if (m_classify.IsStickyAnnouncementMsg(*message)) {
        XmppArchive::ReadStickyNotice(*message, allStickyAnnouncementMessage);
        return;
    }
    ChatMessage chatMessage;
    bool messageIsValid = false;
    if (auto result = message->TypedChild<Xmpp::Result>()) {
        messageIsValid = XmppArchive::ReadArchivedItem(*message, result->ID(), result->ForwardedElement(),
                                                       true, chatMessage);
        // Items are grouped by the query id they carry, which is how OnGetHistoryMessageOverOld
        // finds its own. An item without one is filed under the empty key.
        if (messageIsValid) allHistoryMessage[result->queryid().value_or("")].push_back(chatMessage);
    } else if (auto reply = message->TypedChild<Xmpp::ReplyResult>()) {
        // Replies are read like history items but kept in a map of their own, so the two kinds of
        // query cannot mix their results.
        messageIsValid = XmppArchive::ReadArchivedItem(*message, reply->ID(), reply->ForwardedElement(),
                                                       false, chatMessage);
        if (messageIsValid) allReferenceMessage[reply->queryid().value_or("")].push_back(chatMessage);
    } else {
        // What remains is a live message. The function passed in lets the shared reader hand over
        // the body and reference texts as received, so they can be recorded in the private
        // history.
        XmppTransport::ReadNewMessage(
            *message, chatMessage, messageIsValid,
            [this](const ChatMessage& m, const std::optional<std::string>& body,
                   const std::optional<std::string>& refer) { RecordPrivateMessage(m, body, refer); });
    }
    Log(std::string("UpdateSessionList...OnReceiveMessage messageIsValid:") +
        (messageIsValid ? "True" : "False"));
    // Applies to live and archived messages alike, so items fetched by a history or reply query
    // also pass through the session list.
    if (messageIsValid) UpdateSessionList(chatMessage);
}

// Returns true for a message that carries no chat content, which tells OnReceiveMessage to stop.
// The title and session updates below happen whatever the result is.
bool WsChatXmlParts::CheckAndHandleCommandMessage(const Message& message) {
    Log("chat=>CheckAndHandleCommandMessage");
    const bool noBody = !message.Body().has_value();
    // A missing body alone is not enough: history items, reply lists and sticky notices carry
    // their content in child elements and have to go on to their own readers.
    const bool result = noBody && !m_classify.IsHistoryMessage(message) &&
                        !m_classify.IsReplyMessageList(message) &&
                        !m_classify.IsStickyAnnouncementMsg(message);
    const std::string from = message.From().value_or("");
    const std::string bare = XmppTransport::GetBareID(from);
    // A subject renames the room even when the message also has a body. A blank subject leaves the
    // stored title as it is.
    if (const auto subject = message.Subject(); !IsBlank(subject)) Ws().RoomTitles()[bare] = *subject;
    if (noBody && message.TypeText() == "groupchat" && from.find("mailgroup") == std::string::npos) {
        const auto& leaving = Ws().LeaveRoomList();
        // A room that is being left can still send group messages; skipping the update keeps them
        // from putting it back into the session list.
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
    // An IQ whose id the heartbeat is waiting for settles that heartbeat, so the id is taken off
    // its list.
    if (HeartBeat::Instance().HasFiredId(*id)) HeartBeat::Instance().RemoveHeartBeatFiredId(*id);
    // This fixed id is the server's order to clear the private history. In this form the order has
    // no text of its own, so an empty one is passed.
    if (*id == "clear_private_chat_notify") DeleteDatabaseFile("");
}

void WsChatXmlParts::InvokeStanzaCallbacksOld(const XmppElementPtr& element) {
    XmppTransport::RunStanzaCallbacks(stanzaCallbacks, element, [this, &element](const std::string& id) {
        // A changed notice is pushed by the server under a fixed id and not as the answer to a
        // request. It must be a message, and its sender address takes the place of the queried
        // peer.
        if (id == "topping_notice_changed" && Xmpp::As<Message>(element))
            OnGetStickyAnnouncementOver(element->AttributeOrEmpty("from"));
    });
}

}  // namespace Zel::Chat
