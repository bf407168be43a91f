/*
 * Builds the chat client's archive, blacklist, contact and session-list requests, sends them
 * through the transport and turns the answers into handler reports or Reply values. Requests take
 * two shapes: some register a callback under a fresh stanza id and then send, others are
 * coroutines that wait for the answering Iq. Archived history and reply messages are gathered by
 * query id in the transport's caches, and the closing callback hands over what was gathered under
 * its id. The privacy-list coroutines share _isActiveBlackList, which decides whether a newly set
 * list still has to be activated.
 */
#include "sdk/chat/Xmpp/XmppArchive.hpp"

#include <stdexcept>

#include "sdk/chat/ChatIds.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/PrivateChatHistory.hpp"
#include "sdk/chat/SessionList.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Chat {
namespace {

using namespace Xmpp;
using ZelThreadMgr = Zel::Chat::Utils::ZelThreadMgr;

// Drops the line silently while there is no LogUtil instance, so logging never has to be guarded
// at the call sites.
void Log(const std::string& message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(message);
}

void LogError(const std::string& message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->LogError(message);
}

// Dereferences the global handler without a test, so a handler must be installed before a report
// is made.
IChatClientHandler& Handler() { return *GlobalValues::chatClientHandler(); }

// Absent, empty and whitespace-only text all count as blank. Callers use this to treat an empty
// error element like a missing one.
bool IsBlank(const std::optional<std::string>& text) {
    return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}

// Keeps an absent address absent instead of turning it into an empty one.
std::optional<std::string> Cut(const std::optional<std::string>& address) {
    if (!address) return std::nullopt;
    return BareAddress(*address);
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part, so the
// result is never an empty vector.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// Payload JSON of a body or reference; blank text (every message without a reference
// carries an empty `refer_message`) reads as none. Throws on text that is not JSON.
std::shared_ptr<Payload> ReadPayload(const std::optional<std::string>& text) {
    // The blank test has to come before the parser, because blank text is not valid JSON and would
    // throw.
    if (IsBlank(text)) return nullptr;
    return Payload::FromJson(*text);
}

// The error text of a read or empty answer: its namespace's `error` text ("" without one),
// or the invalid-answer text when there is no answer.
std::string ListErrorText(const Iq* answer, const char* ns) {
    // The null case must yield a text that is not blank: the callers read a blank result as
    // success, and ClearCustomList then dereferences the answer.
    if (!answer) return XmppArchive::IqInvalid;
    auto element = answer->FirstChild(ns, "error");
    return element ? element->Text() : std::string();
}

// The text of the answer's child of that namespace and name; absent without one.
std::optional<std::string> ChildTextOf(const Iq& answer, const char* ns, const char* name) {
    auto child = answer.FirstChild(ns, name);
    return child ? std::optional<std::string>(child->Text()) : std::nullopt;
}

// Returns a copy of what was gathered for the query, or an empty vector when no message arrived
// for it. The lookup uses find, so an unknown id adds no entry, and the cache keeps its entry
// after delivery.
template <class T>
std::vector<ChatMessage> Recorded(const std::map<std::string, std::vector<ChatMessage>>& cache,
                                  const T& queryID) {
    auto found = cache.find(queryID);
    return found == cache.end() ? std::vector<ChatMessage>() : found->second;
}

}  // namespace

// ---- receiving ----

bool XmppArchive::IsHistoryMessage(const Message& message) { return message.TypedChild<Result>() != nullptr; }
// Like its neighbours, this looks only at which typed child the message carries; sender, type and
// body play no part.
bool XmppArchive::IsReplyMessageList(const Message& message) {
    return message.TypedChild<ReplyResult>() != nullptr;
}
bool XmppArchive::IsStickyAnnouncementMsg(const Message& message) {
    return message.TypedChild<StickyAnnouncementResult>() != nullptr;
}
bool XmppArchive::IsPrivateHistoryMessage(const Message& message) {
    return message.TypedChild<PrivateHistoryResult>() != nullptr;
}

// Fills chatMessage from one archived item and returns whether it could be read. Addresses, ids
// and payloads come from the forwarded inner message, while id and messageSubType come from the
// wrapper that carried it.
bool XmppArchive::ReadArchivedItem(const Message& wrapper, const std::optional<std::string>& itemId,
                                   const std::shared_ptr<Forwarded>& forwarded, bool uploadNullPayload,
                                   ChatMessage& chatMessage) {
    // Fields are taken in the item's order; one that cannot be read leaves those before it
    // and marks the item invalid.
    try {
        auto delay = forwarded ? forwarded->DelayElement() : nullptr;
        auto archived = forwarded ? forwarded->MessageElement() : nullptr;
        auto stamp = delay ? delay->StampTicks() : std::nullopt;
        // Without an inner message or a readable stamp there is nothing to order or show, so this
        // takes the same exit as a payload that is not JSON. Throwing here, before the first
        // assignment, leaves addresses and ids untouched.
        if (!archived || !stamp) throw std::runtime_error("no forwarded message or delay stamp");
        chatMessage.timeStamp = *stamp;
        chatMessage.from = Cut(archived->From());
        chatMessage.to = Cut(archived->To());
        chatMessage.dbid = ReadDbid(*archived);
        chatMessage.tid = ReadTid(*archived);
        chatMessage.id = wrapper.Id();
        chatMessage.messageSubType = wrapper.MessageSubType();
        const auto body = archived->Body();
        chatMessage.payload = ReadPayload(body);
        chatMessage.referPayload = ReadPayload(archived->ReferMessage());
        // A blank body is no error: the item stays valid with a null payload and is only reported,
        // and only for callers that ask for it. A body that is not JSON has already thrown by now
        // and is not reported here.
        if (!chatMessage.payload && uploadNullPayload) {
            UploadLogUtil::Instance().UploadCallbackIgnoreEnableLogSwitch(
                "chat_payload_is_null", "-1", "payload is null", "any", body.value_or(""));
        }
        chatMessage.messageType = XmppTransport::ConvertMessageType(archived->TypeText());
        chatMessage.historyId = itemId;
        return true;
    } catch (const std::exception&) {
        // Clears what may be half read and marks the item with MsgType::Invalid and a timestamp of
        // -1. Addresses, dbid, tid and id keep the values set before the failure, so a caller must
        // go by the return value and not by those fields.
        chatMessage.payload = nullptr;
        chatMessage.referPayload = nullptr;
        chatMessage.messageType = MsgType::Invalid;
        chatMessage.timeStamp = -1;
        chatMessage.historyId = std::nullopt;
        return false;
    }
}

// Reads one history result and files it under its query id. An invalid item is not cached, so it
// is missing from the final report; a result without a query id is filed under the empty key.
void XmppArchive::OnReceiveHistoryMessage(const Message& message, ChatMessage& chatMessage, bool& valid) {
    auto result = message.TypedChild<Result>();
    valid = result && ReadArchivedItem(message, result->ID(), result->ForwardedElement(), true, chatMessage);
    if (valid) RecordHistoryMessage(result->queryid().value_or(""), chatMessage);
}

// Works like the history case but writes to the reply cache, and passes false so that a null
// payload is not uploaded.
void XmppArchive::OnReceiveReplyMessageList(const Message& message, ChatMessage& chatMessage, bool& valid) {
    auto result = message.TypedChild<ReplyResult>();
    valid = result && ReadArchivedItem(message, result->ID(), result->ForwardedElement(), false, chatMessage);
    if (valid) RecordReplyMessageList(result->queryid().value_or(""), chatMessage);
}

// Lets ReadStickyNotice work directly on the transport's vector, so each notice message replaces
// the earlier content rather than adding to it.
void XmppArchive::OnReceiveStickyAnnouncementMessage(const Message& message) {
    ReadStickyNotice(message, m_transport.AllStickyAnnouncementMessage());
}

// Turns a page of server items into rows for the local history store. The body and the reference
// stay unparsed text, so an item with bad JSON does not stop the page. A missing dbid or tid
// becomes an empty string.
std::vector<PrivateChatHistory::Row> XmppArchive::PrivateHistoryRows(const PrivateHistoryResult& result) {
    std::vector<PrivateChatHistory::Row> rows;
    for (const auto& item : result.Messages()) {
        PrivateChatHistory::Row row;
        row.Dbid = item->Dbid().value_or("");
        row.From = item->From();
        row.To = item->To();
        row.TimeStamp = item->TimeStamp();
        // The type is fixed, since this archive holds private chats only and the items' own type
        // is not consulted.
        row.MessageType = "PeerToPeer";
        row.Body = item->Body();
        row.Tid = item->Tid().value_or("");
        row.ReferMessage = item->ReferMessage();
        row.MessageSubType = item->MessageSubType();
        rows.push_back(std::move(row));
    }
    return rows;
}

// Leaves at most one notice in the vector. It is emptied first, so a message that has no result,
// says that no notice exists, has a blank body or cannot be parsed also removes the notice known
// before.
void XmppArchive::ReadStickyNotice(const Message& message, std::vector<StickyAnnounceMsg>& notices) {
    notices.clear();
    auto result = message.TypedChild<StickyAnnouncementResult>();
    if (!result) return;
    StickyAnnounceMsg notice;
    notice.From = Cut(message.From());
    notice.To = Cut(message.To());
    const auto body = result->Body();
    // The server must answer with exactly "true"; another spelling or an absent value counts as no
    // notice.
    if (result->Exist() != "true" || IsBlank(body)) return;
    try {
        notice.AnnounceInfo = ReadPayload(body);
    } catch (const std::exception& e) {
        LogError(std::string("chat=>OnReceiveStickyAnnouncementMessage: ") + e.what());
        return;
    }
    notices.clear();
    notices.push_back(notice);
}

// Delivers whatever the vector holds at this moment, so the notice message must have been read
// before this runs. An empty vector is still reported as a success and means that there is no
// notice.
void XmppArchive::OnGetStickyAnnouncementOver(const std::string& with) {
    Log("OnGetStickyAnnouncementOver");
    Handler().OnStickyAnnouncementMessage(with, m_transport.AllStickyAnnouncementMessage(), true, "");
}

// Indexing creates the entry on the first message of a query; later ones are appended, so the
// report keeps the order of arrival.
void XmppArchive::RecordHistoryMessage(const std::string& queryID, const ChatMessage& message) {
    m_transport.AllHistoryMessage()[queryID].push_back(message);
}

void XmppArchive::RecordReplyMessageList(const std::string& queryID, const ChatMessage& message) {
    m_transport.AllReferenceMessage()[queryID].push_back(message);
}

// Appends without clearing, unlike ReadStickyNotice.
void XmppArchive::RecordStickyAnnouncementMessageList(const StickyAnnounceMsg& notice) {
    m_transport.AllStickyAnnouncementMessage().push_back(notice);
}

// Reports the messages gathered under the query id. The Iq is ignored, so the report says success
// whatever the answer contains, with an empty list if nothing was recorded.
void XmppArchive::OnGetHistoryMessageOver(const std::shared_ptr<Iq>&, const std::string& queryID,
                                          const std::string& with) {
    Log("OnGetHistoryMessageOver");
    Handler().OnHistoryMessage(with, Recorded(m_transport.AllHistoryMessage(), queryID), true, "");
}

void XmppArchive::OnGetReferenceMessageOver(const std::shared_ptr<Iq>&, const std::string& queryID,
                                            const std::string& with) {
    Log("OnGetReferenceMessageOver");
    Handler().OnReferenceMessage(with, Recorded(m_transport.AllReferenceMessage(), queryID), true, "");
}

// ---- history, replies, sticky notices, stranger switch ----

void XmppArchive::GetHistoryMessage(const std::string& with, const Engine::DateTime& timeStamp,
                                    bool afterTimeStamp, int count) {
    Log("GetHistoryMessage start");
    auto& history = m_transport.History();
    // The local store is asked before the client check, so history it can serve is delivered
    // without a connection and sends no request.
    if (history.ServeHistoryLocally(with, timeStamp, afterTimeStamp, count)) return;
    if (!m_transport.Client()) return;
    // Registering comes before sending, so that the answer finds its callback in place.
    const auto [stanzaId, queryId] = RegisterHistoryQuery(with);
    m_transport.Send(
        *MamExtensions::CreateQueryArchiveIq(with, timeStamp, afterTimeStamp, count, queryId, stanzaId));
    Log("GetHistoryMessage end");
}

// Prepares one history query with two ids: the stanza id ties the closing answer to the callback,
// the query id ties the separate result messages to their cache entry. The callback holds a weak
// reference, so a query that is never answered does not keep this object alive.
std::pair<std::string, std::string> XmppArchive::RegisterHistoryQuery(const std::string& with) {
    const std::string stanzaId = ChatIds::NewStanzaId();
    const std::string queryId = m_transport.NextQueryID();
    m_transport.AddStanzaCallback(stanzaId, CallbackName::OnGetHistoryMessage,
                                  [weak = weak_from_this(), queryId, with](const StanzaCallbackArgs& args) {
                                      if (auto self = weak.lock())
                                          self->OnGetHistoryMessageOver(As<Iq>(args.element), queryId, with);
                                  });
    return {stanzaId, queryId};
}

// Pages from a known message instead of a time. This form does not try the local store and does
// nothing without a client.
void XmppArchive::GetHistoryMessage(const std::string& with, const std::string& messageID,
                                    bool afterThisMessage, int count) {
    if (!m_transport.Client()) return;
    const auto [stanzaId, queryId] = RegisterHistoryQuery(with);
    m_transport.Send(
        *MamExtensions::CreateQueryArchiveIq(with, messageID, afterThisMessage, count, queryId, stanzaId));
}

void XmppArchive::GetReferenceMessage(const std::string& ownId, const std::string& with,
                                      const std::string& dbid, int offset, int count) {
    Log("GetReferenceMessage start");
    if (!m_transport.Client()) return;
    const std::string stanzaId = ChatIds::NewStanzaId();
    const std::string queryId = m_transport.NextQueryID();
    m_transport.AddStanzaCallback(stanzaId, CallbackName::OnGetReferenceMessage,
                                  [weak = weak_from_this(), queryId, with](const StanzaCallbackArgs& args) {
                                      auto self = weak.lock();
                                      auto iq = As<Iq>(args.element);
                                      // Unlike the history callback, this one reports nothing when
                                      // the element is not an Iq.
                                      if (self && iq) self->OnGetReferenceMessageOver(iq, queryId, with);
                                  });
    m_transport.Send(
        *MamExtensions::CreateQueryArchiveReply(ownId, with, dbid, offset, count, queryId, stanzaId));
    Log("GetReferenceMessage end");
}

void XmppArchive::GetStickyAnnouncementMessage(const std::string& with) {
    Log("GetStickyAnnouncementMessage start. with = " + with);
    if (!m_transport.Client()) return;
    const std::string stanzaId = ChatIds::NewStanzaId();
    m_transport.AddStanzaCallback(stanzaId, CallbackName::OnGetStickyAnnouncementMessage,
                                  [weak = weak_from_this(), with](const StanzaCallbackArgs& args) {
                                      auto self = weak.lock();
                                      // The sticky query is closed by a Message rather than an Iq;
                                      // an element of another kind is ignored without a report.
                                      if (self && As<Message>(args.element))
                                          self->OnGetStickyAnnouncementOver(with);
                                  });
    m_transport.Send(*MamExtensions::CreateQueryStickyAnnouncementIq(with, OwnBare(), stanzaId));
    Log("GetStickyAnnouncementMessage end");
}

void XmppArchive::GetStrangerSwitch() {
    Log("GetStrangerSwitch start");
    if (!m_transport.Client()) return;
    const std::string stanzaId = ChatIds::NewStanzaId();
    // The answer is read by static helpers and goes straight to the handler, so the callback needs
    // no reference to this object and still reports after it is gone.
    m_transport.AddStanzaCallback(
        stanzaId, CallbackName::OnGetStrangerSwitch, [](const StanzaCallbackArgs& args) {
            if (auto iq = As<Iq>(args.element)) {
                const auto read = ReadStrangerSwitch(*iq);
                Handler().OnGetStrangerSwitchCallBack(read.success, read.isOn, read.message);
            }
        });
    m_transport.Send(*MamExtensions::CreateQueryStrangerSwitchIq(OwnBare(), stanzaId));
    Log("GetStrangerSwitch end");
}

void XmppArchive::SetStrangerSwitch(bool isOn) {
    Log("SetStrangerSwitch start");
    if (!m_transport.Client()) return;
    const std::string stanzaId = ChatIds::NewStanzaId();
    m_transport.AddStanzaCallback(
        stanzaId, CallbackName::OnSetStrangerSwitch, [isOn](const StanzaCallbackArgs& args) {
            if (auto iq = As<Iq>(args.element)) {
                // The requested value is captured because it is needed again to read the answer to
                // the change.
                const auto read = ReadSetStrangerSwitch(*iq, isOn);
                Handler().OnSetStrangerSwitchCallBack(read.success, read.isOn, read.message);
            }
        });
    m_transport.Send(*MamExtensions::CreateSetStrangerSwitchIq(OwnBare(), stanzaId, isOn));
    Log("SetStrangerSwitch end");
}

// ---- the privacy-list blacklist ----

std::string XmppArchive::OwnBare() const {
    auto client = m_transport.Client();
    return client ? client->BareAddress() : std::string();
}

// Builds the address form that ReadBlackListIds takes apart again. Client "7" and character "42"
// give "gateway2|7|42@" followed by the domain. The position of the character id, third between
// the bars, must stay the same in both places.
std::string XmppArchive::UserAddress(const std::string& clientID, const std::string& characterID) const {
    return "gateway2|" + clientID + "|" + characterID + "@" + m_transport.XmppDomain();
}

// A filler entry with order 0 that matches no real user. It keeps the list from being empty when
// no characters are given, since setting a privacy list without items removes the list.
std::shared_ptr<PrivacyItem> XmppArchive::CreatDefaultItem() const {
    return CreatItem(UserAddress("invalidgameid", "invaliduser"), 0);
}

std::shared_ptr<PrivacyItem> XmppArchive::CreatItem(const std::string& jid, int order) const {
    return std::make_shared<PrivacyItem>("jid", jid, "deny", order);
}

// Real entries carry order 1, which is how ReadBlackListIds tells them from the filler entry with
// order 0.
std::shared_ptr<PrivacyItem> XmppArchive::CreatItem(const std::string& clientID,
                                                    const std::string& characterID) const {
    return CreatItem(UserAddress(clientID, characterID), 1);
}

// Recovers character ids from the deny entries. For "gateway2|7|42@host" the part before the at
// sign splits into "gateway2", "7" and "42", and "42" is kept. Entries with another order, no
// value or fewer than three parts are skipped.
std::vector<std::string> XmppArchive::ReadBlackListIds(const PrivacyList& list) {
    std::vector<std::string> ids;
    for (const auto& child : list.Children()) {
        const auto order = child->GetAttribute("order");
        const auto value = child->GetAttribute("value");
        if (order != "1" || !value) continue;
        const auto parts = Split(value->substr(0, value->find('@')), '|');
        if (parts.size() >= 3) ids.push_back(parts[2]);
    }
    return ids;
}

// The privacy requests use fixed ids instead of generated ones, and their coroutines compare the
// answer's id with the same text. Both spellings must be changed together.
std::shared_ptr<Iq> XmppArchive::PrivacyIq(IqType type, const std::string& id) const {
    auto iq = std::make_shared<Iq>(type, id);
    iq->SetFrom(OwnBare());
    return iq;
}

Engine::Task<std::shared_ptr<Iq>> XmppArchive::AwaitIq(std::shared_ptr<Iq> iq) {
    return m_transport.IqSender().SendIq(std::move(iq));
}

// Starts the exchange without waiting for it; the outcome reaches the application only through
// OnActiveBlackList.
void XmppArchive::GetBlackListAsync() {
    if (m_transport.Client()) ReadAllLists();
}

// Finds out whether a blacklist exists and is active, and activates it if it exists but is not. A
// missing answer or one with another id ends the exchange without a report.
Engine::Task<void> XmppArchive::ReadAllLists() {
    // The frame keeps the parts alive while it waits.
    const auto keep = weak_from_this().lock();
    auto iq = PrivacyIq(IqType::Get, "getAllblacklist");
    iq->AddChild(std::make_shared<PrivacyQuery>());
    auto answer = co_await AwaitIq(iq);
    if (!answer || answer->Id() != "getAllblacklist") co_return;
    auto query = answer->TypedChild<PrivacyQuery>();
    // With no list stored there is nothing to activate, so this reports failure instead of going
    // on to Activate.
    if (!answer->IsResult() || !query || !query->FirstList()) {
        Handler().OnActiveBlackList(false, false, NoBlackListOrServerError);
        co_return;
    }
    // A list without an `active` child counts as an inactive list.
    auto active = query->Active();
    // An `active` element without attributes names no list, so it is treated like a missing one
    // and leads to activation.
    if (active && !active->Attributes().empty()) {
        _isActiveBlackList = true;
        Handler().OnActiveBlackList(true, true, ActivatedBlackList);
    } else {
        co_await Activate();
    }
}

void XmppArchive::GetBlackListItem() {
    if (m_transport.Client()) ReadListItems();
}

// Asks for the entries of the MuteList list by sending an empty list element that bears only its
// name. A missing list and a list without blocked characters both report false with no ids.
Engine::Task<void> XmppArchive::ReadListItems() {
    // The frame keeps the parts alive while it waits.
    const auto keep = weak_from_this().lock();
    auto iq = PrivacyIq(IqType::Get, "getlacklistItem");
    auto query = std::make_shared<PrivacyQuery>();
    query->AddChild(std::make_shared<PrivacyList>(MuteList));
    iq->AddChild(query);
    auto answer = co_await AwaitIq(iq);
    if (!answer || answer->Id() != "getlacklistItem") co_return;
    auto answered = answer->TypedChild<PrivacyQuery>();
    auto list = answered ? answered->FirstList() : nullptr;
    if (!list) {
        Handler().OnGetBlackListCallBack(false, {}, std::nullopt);
        co_return;
    }
    auto ids = ReadBlackListIds(*list);
    const bool hasBlackList = !ids.empty();
    // Finding blocked ids also counts the list as active, so a later AddBlacklist does not
    // activate it again. An empty result leaves the flag unchanged.
    if (hasBlackList) _isActiveBlackList = true;
    Handler().OnGetBlackListCallBack(hasBlackList, ids, std::nullopt);
}

// Sends the complete list: the given characters replace the stored ones and are not added to them.
// To add one character, the caller must pass the existing ids as well.
void XmppArchive::AddBlacklist(const std::string& clientID, const std::vector<std::string>& characterIDList) {
    if (!m_transport.Client()) return;
    auto list = std::make_shared<PrivacyList>(MuteList);
    list->AddChild(CreatDefaultItem());
    for (const auto& id : characterIDList) list->AddChild(CreatItem(clientID, id));
    // Stored before the request goes out, because ReplaceList reports success with this member and
    // not with the list it sent.
    _currentCharacterList = characterIDList;
    ReplaceList(list);
}

// Sets the list and then activates it if that has not happened yet. The application hears of the
// set first; the outcome of the activation follows as a separate OnActiveBlackList report.
Engine::Task<void> XmppArchive::ReplaceList(std::shared_ptr<PrivacyList> list) {
    // The frame keeps the parts alive while it waits.
    const auto keep = weak_from_this().lock();
    auto iq = PrivacyIq(IqType::Set, "setblacklist");
    auto query = std::make_shared<PrivacyQuery>();
    query->AddChild(list);
    iq->AddChild(query);
    auto answer = co_await AwaitIq(iq);
    if (!answer || answer->Id() != "setblacklist") co_return;
    if (!answer->IsResult()) {
        Handler().OnSetBlackListCallBack(false, std::nullopt, BlackListSetFailed);
        co_return;
    }
    Handler().OnSetBlackListCallBack(true, _currentCharacterList, BlackListSet);
    if (!_isActiveBlackList) co_await Activate();
}

void XmppArchive::ActiveBlackList() {
    if (m_transport.Client()) Activate();
}

// Makes MuteList the active list of this session. Reached directly, after the list query and after
// a set. Success raises _isActiveBlackList, which spares later sets this extra request; a refusal
// is reported but leaves the flag as it was.
Engine::Task<void> XmppArchive::Activate() {
    // The frame keeps the parts alive while it waits.
    const auto keep = weak_from_this().lock();
    auto iq = PrivacyIq(IqType::Set, "activeblacklist");
    auto query = std::make_shared<PrivacyQuery>();
    query->AddChild("active")->SetAttribute("name", std::string(MuteList));
    iq->AddChild(query);
    auto answer = co_await AwaitIq(iq);
    if (!answer || answer->Id() != "activeblacklist") co_return;
    if (answer->IsResult()) {
        _isActiveBlackList = true;
        Handler().OnActiveBlackList(true, true, ActivatedBlackList);
    } else {
        Handler().OnActiveBlackList(false, false, NoBlackList);
    }
}

// ---- the server's side of the session list and the private history ----

std::vector<std::string> XmppArchive::SessionListQueryLastMessage() {
    if (!PrivateChatHistory::Enabled()) return {};
    auto& history = m_transport.History();
    return m_transport.Sessions().RefreshLatestMessages(
        [&history](const std::string& key) { return history.NewestMessage(key); });
}

void XmppArchive::UploadLocalPrivateSessions() {
    if (!m_transport.Client()) {
        Log("Fail upload local private sessions.NOT login chat sdk?");
        return;
    }
    auto& sessions = m_transport.Sessions();
    const bool hasList = sessions.HasList();
    const size_t count = sessions.GetSessionList().size();
    // The log shows -1 when there is no session list at all, to tell that from a list with 0
    // entries.
    Log(std::string("Upload local private sessions.sessionCacheEnable=") +
        (sessions.SessionCacheEnable() ? "True" : "False") +
        " count=" + (hasList ? std::to_string(count) : "-1"));
    if (hasList && count > 0) UploadSessionsAsync(sessions.PrivateKeys());
}

// Uploads the session keys and records whether the server took them. Both an `error` child and a
// missing answer count as not uploaded.
Engine::Task<void> XmppArchive::UploadSessionsAsync(std::vector<std::string> keys) {
    // The frame keeps the parts alive while it waits.
    const auto keep = weak_from_this().lock();
    if (keys.empty()) {
        Log("Fail upload sessions while user id list empty.");
        co_return;
    }
    if (!m_transport.Client()) {
        Log("Fail upload sessions.NOT login chat sdk?");
        co_return;
    }
    Log("Uploading sessions." + std::to_string(keys.size()));
    auto answer = co_await AwaitIq(MamExtensions::CreateUploadPrivateSessionsIq(OwnBare(), keys));
    auto error = answer ? answer->FirstChild(Ns::SyncSession, "error") : nullptr;
    Log("Finish upload sessions." + std::to_string(keys.size()) + " " +
        (error ? error->ToXml() : std::string()));
    // Without an answer nothing is known to be stored: the next connection tries again.
    m_transport.SetSessionListUploaded(answer && !error);
}

void XmppArchive::GetPrivateSessionListFromServer() {
    Log("chat=>GetPrivateSessionListFromServer");
    if (!m_transport.Client()) return;
    const std::string stanzaId = ChatIds::NewStanzaId();
    std::weak_ptr<XmppArchive> weak = weak_from_this();
    // Merges the server's sessions into the local list first, then posts the rest to the main
    // thread, where the latest messages are refreshed before the handler learns that the list is
    // ready. An unreadable answer skips only the merge, so the application still gets its init
    // report with the local sessions.
    m_transport.AddStanzaCallback(stanzaId, CallbackName::Default, [weak](const StanzaCallbackArgs& args) {
        auto self = weak.lock();
        auto iq = As<Iq>(args.element);
        if (!self) return;
        if (!iq) {
            Log("chat=>GetPrivateSessionListFromServer args is empty");
        } else {
            const auto read = MamExtensions::ReadSessionList(*iq);
            std::string joined;
            for (const auto& user : read.users) joined += (joined.empty() ? "" : ",") + user;
            Log("chat=>GetPrivateSessionListFromServer userList:" + joined);
            self->m_transport.Sessions().AddServerSessions(read.users);
        }
        ZelThreadMgr::RunInMainThread([weak] {
            // The object may have gone while the task was queued, so the weak reference is locked
            // again; the report itself does not depend on it.
            if (auto now = weak.lock()) now->SessionListQueryLastMessage();
            Handler().OnSessionListInit(true, SessionList::InitSucceeded);
        });
    });
    m_transport.Send(*MamExtensions::CreateGetPrivateSessionListIq(stanzaId, OwnBare()));
}

void XmppArchive::DeleteSessionFromServer(const std::vector<std::string>& sessionIDs) {
    std::string joined;
    for (const auto& key : sessionIDs) joined += (joined.empty() ? "" : ",") + key;
    Log("chat=>DeleteSessionListFormServer. " + joined);
    if (!m_transport.Client()) return;
    const std::string stanzaId = ChatIds::NewStanzaId();
    // The outcome is only logged. Callers that need it, or the users that failed, use
    // DeleteSessionAsync.
    m_transport.AddStanzaCallback(stanzaId, CallbackName::Default, [](const StanzaCallbackArgs& args) {
        auto iq = As<Iq>(args.element);
        const bool ok = iq && !iq->FirstChild(Ns::DeleteSession, "error");
        Log(std::string("chat=>DeleteSessionListFormServer isSuccess: ") + (ok ? "True" : "False"));
    });
    m_transport.Send(*MamExtensions::CreateDeletePrivateSession(stanzaId, OwnBare(), sessionIDs));
}

// Fetches the private history from the server page by page. Each round asks the store where to
// start, requests one page, stores it and then either starts the next round or finishes by
// refreshing the session list.
void XmppArchive::SyncChatHistoryFormServer() {
    if (!PrivateChatHistory::Enabled() || !m_transport.Client()) return;
    try {
        auto& history = m_transport.History();
        const std::string start = history.SyncStart();
        const std::string stanzaId = ChatIds::NewStanzaId();
        std::weak_ptr<XmppArchive> weak = weak_from_this();
        m_transport.AddStanzaCallback(
            stanzaId, CallbackName::OnGetPrivateHistoryMessage, [weak](const StanzaCallbackArgs& args) {
                auto self = weak.lock();
                if (!self) return;
                if (!args.element) {
                    Log("SyncChatHistoryFormServer error,args count 0");
                    return;
                }
                auto message = As<Message>(args.element);
                if (!message) {
                    Log("SyncChatHistoryFormServer error,message is null");
                    return;
                }
                auto result = message->TypedChild<PrivateHistoryResult>();
                if (!result) {
                    Log("SyncChatHistoryFormServer error,result is null");
                    return;
                }
                auto rows = PrivateHistoryRows(*result);
                const bool finished = message->Finished();
                // The next step hangs on the store's completion, not on the arrival of the page:
                // SyncStart is read anew in each round, so asking again before the rows are stored
                // could fetch the same page twice.
                self->m_transport.History().AddSyncPage(std::move(rows), [weak, finished] {
                    auto now = weak.lock();
                    if (!now) return;
                    now->m_transport.History().OnPageStored(
                        finished,
                        [weak] {
                            // The next round is posted to the main thread rather than called from
                            // inside the store's callback, so rounds do not nest.
                            ZelThreadMgr::RunInMainThread([weak] {
                                if (auto next = weak.lock()) next->SyncChatHistoryFormServer();
                            });
                        },
                        [weak] {
                            auto last = weak.lock();
                            if (!last) return;
                            // The sessions can be refreshed only after the sync, because their
                            // latest messages are taken from the stored rows. Without keys no
                            // update is sent.
                            const auto keys = last->SessionListQueryLastMessage();
                            if (!keys.empty())
                                ZelThreadMgr::RunInMainThread([keys] { Handler().OnSessionUpdate(keys); });
                        });
                });
            });
        Log("SyncChatHistoryFormServer send...");
        m_transport.Send(
            *MamExtensions::CreateQueryPrivateHistoryIq(start, history._SyncPrivateHistoryCount, stanzaId));
    } catch (const std::exception& e) {
        Log(std::string("SyncChatHistoryFormServer error:") + e.what());
    }
}

// Reads the private sessions stored on the server. In these Reply values the first argument tells
// whether the server answered and the code tells whether the request succeeded, so a refusal is
// true with CODE_FAIL.
Engine::Task<Reply<ChatSessions>> XmppArchive::GetSessionsListAsync() {
    // The frame keeps the parts alive while it waits.
    const auto keep = weak_from_this().lock();
    using R = Reply<ChatSessions>;
    if (!m_transport.Client()) co_return R(false, Codes::CODE_FAIL, NotLoginChatSdk);
    auto answer = co_await AwaitIq(MamExtensions::CreateGetSessionsListIq(OwnBare()));
    if (!answer) co_return R(false, Codes::CODE_FAIL, IqInvalid);
    if (auto error = answer->FirstChild(Ns::GetSessionList, "error"); error && !IsBlank(error->Text())) {
        co_return R(true, Codes::CODE_FAIL, error->Text());
    }
    ChatSessions sessions;
    if (auto list = answer->FirstChild(Ns::GetSessionList, "sessionlist")) {
        // The list is created only when the answer has a `sessionlist` element, so callers can
        // tell absent data from an empty list.
        sessions.emplace();
        for (const auto& group : list->Children()) {
            if (group->Name() != "private_chat") continue;
            for (const auto& user : group->Children()) {
                if (!IsBlank(user->Text())) sessions->emplace_back(user->Text());
            }
        }
    }
    R reply(true, Codes::CODE_SUCCEED, std::nullopt);
    reply.SetData(std::move(sessions));
    co_return reply;
}

Engine::Task<Reply<UserIds>> XmppArchive::DeleteSessionAsync(UserIds users) {
    // The frame keeps the parts alive while it waits.
    const auto keep = weak_from_this().lock();
    using R = Reply<UserIds>;
    // Checked before the login state, so an empty request gets the same error text whether or not
    // there is a client. The given users are returned with the failure.
    if (!users || users->empty()) co_return R(false, Codes::CODE_FAIL, UserListEmpty).SetData(users);
    if (!m_transport.Client()) co_return R(false, Codes::CODE_FAIL, NotLoginChatSdk).SetData(users);
    auto answer = co_await AwaitIq(MamExtensions::CreateDeleteSessionIq(OwnBare(), *users));
    if (!answer) co_return R(false, Codes::CODE_FAIL, std::nullopt);
    if (auto error = answer->FirstChild(Ns::DeleteSession, "error")) {
        auto [message, failed] = ParseErrorResult(error.get());
        // On a refusal the data holds the users named by the server as failed, not the ones that
        // were requested.
        co_return R(true, Codes::CODE_FAIL, message).SetData(std::move(failed));
    }
    co_return R(true, Codes::CODE_SUCCEED, ChildTextOf(*answer, Ns::DeleteSession, "delete"));
}

// ---- the server-side blacklist and contacts ----

std::optional<std::vector<std::string>> XmppArchive::ParseUserIdListFromResult(const Iq* iq,
                                                                               const std::string& xmlns,
                                                                               const std::string& tag) {
    if (!iq) return std::nullopt;
    auto result = iq->FirstChild(xmlns, tag);
    if (!result) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& child : result->Children()) {
        auto text = child->Text();
        if (!IsBlank(text)) ids.push_back(text);
    }
    return ids;
}

// Splits an `error` element into a message and the users concerned. The fallback message carries
// the element's whole XML, so an unknown shape can still be diagnosed; an `info` child replaces
// it. An `error_users` text of "12,15" gives "12" and "15", and without that child there is no
// user list.
std::pair<std::string, std::optional<std::vector<std::string>>> XmppArchive::ParseErrorResult(
    const XmppElement* errorElement) {
    if (!errorElement) return {UnknownError, std::nullopt};
    std::string message = std::string(UnknownError) + errorElement->ToXml();
    std::optional<std::vector<std::string>> users;
    for (const auto& child : errorElement->Children()) {
        if (IsBlank(child->Name())) continue;
        if (child->Name() == "info") message = child->Text();
        if (child->Name() == "error_users") users = Split(child->Text(), ',');
    }
    return {message, users};
}

// Shared by the blacklist and the friend list: the operation selects the namespace under which
// both the error and the ids are looked up. A missing answer becomes a failure through the text
// that ListErrorText supplies.
Engine::Task<Reply<UserIds>> XmppArchive::ReadCustomList(CustomListOp op) {
    // The frame keeps the parts alive while it waits.
    const auto keep = weak_from_this().lock();
    using R = Reply<UserIds>;
    if (!m_transport.Client()) co_return R(false, Codes::CODE_FAIL, NotLoginChatSdk);
    const auto& form = CustomListFormOf(op);
    auto answer = co_await AwaitIq(MamExtensions::CreateCustomListIq(op, OwnBare(), {}));
    const std::string error = ListErrorText(answer.get(), form.ns);
    if (IsBlank(error)) {
        R reply(true, Codes::CODE_SUCCEED, "");
        reply.SetData(ParseUserIdListFromResult(answer.get(), form.ns));
        co_return reply;
    }
    // The first argument separates a refusal by the server (true) from a missing answer (false).
    co_return R(answer != nullptr, Codes::CODE_FAIL, error);
}

// Shared by adding and removing for both lists. Only the friend operations reject an empty list up
// front; for the blacklist an absent list is sent as an empty one and the server decides.
Engine::Task<Reply<UserIds>> XmppArchive::ChangeCustomList(CustomListOp op, UserIds users) {
    // The frame keeps the parts alive while it waits.
    const auto keep = weak_from_this().lock();
    using R = Reply<UserIds>;
    const bool friends = op == CustomListOp::AddFriends || op == CustomListOp::DeleteFriends;
    if (friends && (!users || users->empty()))
        co_return R(false, Codes::CODE_FAIL, UserListEmpty).SetData(users);
    if (!m_transport.Client()) co_return R(false, Codes::CODE_FAIL, NotLoginChatSdk).SetData(users);
    const auto& form = CustomListFormOf(op);
    auto answer = co_await AwaitIq(
        MamExtensions::CreateCustomListIq(op, OwnBare(), users.value_or(UserIds::value_type())));
    if (!answer) co_return R(false, Codes::CODE_FAIL, std::nullopt);
    // Here the mere presence of `error` means failure, even with blank text, whereas reading and
    // clearing treat a blank error as success.
    if (auto error = answer->FirstChild(form.ns, "error")) {
        auto [message, failed] = ParseErrorResult(error.get());
        co_return R(true, Codes::CODE_FAIL, message).SetData(std::move(failed));
    }
    // A remove reads its success text from an `add` child too.
    co_return R(true, Codes::CODE_SUCCEED, ChildTextOf(*answer, form.ns, "add"));
}

// Empties one of the two lists. The text of the `clear` child is returned as the message of the
// reply, and is absent if the server sent none.
Engine::Task<Reply<std::optional<std::string>>> XmppArchive::ClearCustomList(CustomListOp op) {
    // The frame keeps the parts alive while it waits.
    const auto keep = weak_from_this().lock();
    using R = Reply<std::optional<std::string>>;
    if (!m_transport.Client()) co_return R(false, Codes::CODE_FAIL, NotLoginChatSdk);
    const auto& form = CustomListFormOf(op);
    auto answer = co_await AwaitIq(MamExtensions::CreateCustomListIq(op, OwnBare(), {}));
    const std::string error = ListErrorText(answer.get(), form.ns);
    if (IsBlank(error)) {
        // Dereferencing the answer relies on ListErrorText giving a text that is not blank for a
        // null answer, which sends that case to the failure below.
        co_return R(true, Codes::CODE_SUCCEED, ChildTextOf(*answer, form.ns, "clear"));
    }
    co_return R(answer != nullptr, Codes::CODE_FAIL, error);
}

// The public calls from here on only choose the operation; checks, sending and reading the answer
// happen in the three shared coroutines above.
Engine::Task<Reply<UserIds>> XmppArchive::GetBlackedUsersAsync() {
    return ReadCustomList(CustomListOp::GetBlacked);
}
Engine::Task<Reply<UserIds>> XmppArchive::AddBlackUsersAsync(UserIds users) {
    return ChangeCustomList(CustomListOp::AddBlack, std::move(users));
}
Engine::Task<Reply<UserIds>> XmppArchive::DeleteBlackUsersAsync(UserIds users) {
    return ChangeCustomList(CustomListOp::DeleteBlack, std::move(users));
}
Engine::Task<Reply<std::optional<std::string>>> XmppArchive::CleanBlackUsersAsync() {
    return ClearCustomList(CustomListOp::CleanBlack);
}
Engine::Task<Reply<UserIds>> XmppArchive::GetFriendsAsync() {
    return ReadCustomList(CustomListOp::GetFriends);
}
Engine::Task<Reply<UserIds>> XmppArchive::AddFriendsAsync(UserIds users) {
    return ChangeCustomList(CustomListOp::AddFriends, std::move(users));
}
Engine::Task<Reply<UserIds>> XmppArchive::DeleteFriendsAsync(UserIds users) {
    return ChangeCustomList(CustomListOp::DeleteFriends, std::move(users));
}
Engine::Task<Reply<std::optional<std::string>>> XmppArchive::CleanFriendsAsync() {
    return ClearCustomList(CustomListOp::CleanFriends);
}

}  // namespace Zel::Chat
