/*
 * Carries out the chat operations that travel as JSON envelopes: session list, private history,
 * sticky notices, stranger switch and blacklist. Each server operation first asks UseJson and
 * otherwise takes the inherited or Old variant. An envelope's id is filed with its callback in
 * WsChatManager, and the answer text is read into a typed result that goes to the client handler
 * or into the sessions and history members. Answers may come after the parts object has been
 * replaced, so callbacks find it again through Current(). The history sync repeats page by page
 * through StoreSyncPage.
 */
#include "sdk/chat/WebSocket/WsChatJsonParts.hpp"

#include "engine/Text/StrictNumber.hpp"
#include "sdk/chat/ChatIds.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Chat {
namespace {

using ZelThreadMgr = Zel::Chat::Utils::ZelThreadMgr;

void Log(const std::string& message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(message);
}

// Asked anew on each call and not kept, so one operation may take the JSON path and a later one
// the other.
bool UseJson() { return ZelSwitch::GetSwitch(ZelSwitch::Key_ChatUseJson, false); }

// Dereferences the pointer directly, so a client handler must be set before an answer is
// delivered.
IChatClientHandler& Handler() { return *GlobalValues::chatClientHandler(); }

WsChatManager& Ws() { return WsChatManager::Instance(); }

std::string OwnChatAddress() { return Ws().UserName() + "@" + Ws().XmppDomain(); }

std::string Join(const std::vector<std::string>& items, const char* separator) {
    // The separator goes before every item but the first: "a" and "b" give "a,b", and an empty
    // list gives "".
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
    return out;
}

// Files the handler under a new GUID and sends the envelope of that kind and content.
template <class T>
void Request(WsChatMessageType type, const T& content, std::function<void(const std::string&)> handler) {
    WsChatMessage<T> envelope;
    envelope.Type = type;
    envelope.MessageId = ChatIds::NewGuid();
    envelope.Content = content;
    // Filed before the message is sent, so the answer can't arrive ahead of its handler. With a
    // null handler nothing is filed and an answer has no receiver here.
    if (handler) Ws().AddCallback(*envelope.MessageId, std::move(handler));
    Ws().SendMessage(envelope);
}

// Turns a parse failure into nullopt, so callers can handle an unreadable answer as an ordinary
// case. A value only means the envelope was read; Success and Result still have to be checked.
template <class T>
std::optional<WsChatMessage<T>> TryRead(const std::string& text) {
    try {
        return WsChatMessage<T>::FromJson(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The messages of a history or reply answer; throws when the answer has none to give.
std::vector<ChatMessage> RecordsOf(const std::string& text) {
    // Reads with FromJson directly, so a malformed answer throws just as a missing list does. An
    // empty chat_record is valid and gives an empty vector.
    const auto answer = WsChatMessage<WsGetHistoryMessageResult>::FromJson(text);
    if (!answer.Result || !answer.Result->chat_record)
        throw std::runtime_error("the answer has no chat_record");
    std::vector<ChatMessage> messages;
    for (const auto& item : *answer.Result->chat_record)
        messages.push_back(ChatMessage::CreateChatMessage(item, Ws().UserID()));
    return messages;
}

// The one sticky notice a result reports, or none (absent, removed or empty).
std::optional<StickyAnnounceMsg> StickyNotice(const WsStickyAnnouncementResult& result,
                                              const std::string& from) {
    if (!result.exist) return std::nullopt;
    // A notice that exists but has no body_content is a broken answer and throws, whereas an empty
    // body means there is nothing to show.
    if (!result.body_content) throw std::runtime_error("the notice has no body_content");
    if (!result.body_content->body || result.body_content->body->empty()) return std::nullopt;
    StickyAnnounceMsg notice;
    notice.From = from;
    notice.To = OwnChatAddress();
    notice.AnnounceInfo = Payload::FromJson(*result.body_content->body);
    return notice;
}

}  // namespace

// The callback handed to the session list switches to the main thread and looks up the parts only
// there, so it never touches an object that was replaced in the meantime.
WsChatJsonParts::WsChatJsonParts()
    : sessions([] {
          ThreadManager::RunInMainThread([] {
              if (auto* parts = Current()) parts->UploadLocalPrivateSessions();
          });
      }) {}

// Null when the manager's current parts are of another class, so callers have to test the result.
WsChatJsonParts* WsChatJsonParts::Current() { return dynamic_cast<WsChatJsonParts*>(&Ws().Parts()); }

void WsChatJsonParts::Flush() {
    sessions.Flush();
    history.Flush();
}

// ---- session list ----

void WsChatJsonParts::InitSessionList(const std::string& userName) {
    // The save path is set first, so InitSessionList already runs with it.
    sessions.SetSavePath(Ws().SavePath());
    sessions.InitSessionList(userName);
}

void WsChatJsonParts::UpdateSessionList(const ChatMessage& message) {
    sessions.UpdateSessionList(message, Ws().UserID());
}

SessionMap WsChatJsonParts::GetSessionList(std::optional<MsgType> type) {
    if (!type) {
        SessionMap all = sessions.GetSessionList();
        Log("chat=>GetSessionList sessionList:" + std::to_string(all.size()));
        return all;
    }
    // A type without a list of its own gives an empty map, so callers needn't tell "none" from
    // "empty".
    return sessions.GetSessionList(*type).value_or(SessionMap{});
}

void WsChatJsonParts::DeleteSession(const std::vector<std::string>& sessionIDs) {
    // The local removal that follows doesn't wait for the server, whose answer is only logged.
    DeleteSessionListFormServer(sessionIDs);
    sessions.RemoveSessions(sessionIDs);
}

void WsChatJsonParts::DeleteSessionListFormServer(const std::vector<std::string>& keys) {
    Log("chat=>DeleteSessionListFormServer. " + Join(keys, ","));
    if (!UseJson()) return DeleteSessionListFormServerOld(keys);
    Request(WsChatMessageType::DeletePrivateSession, WsDeletePrivateSessionMessage{keys},
            [](const std::string& text) {
                const auto answer = TryRead<std::string>(text);
                Log(std::string("chat=>DeleteSessionListFormServer isSuccess: ") +
                    (answer && answer->Success ? "True" : "False"));
            });
}

void WsChatJsonParts::GetPrivateSessionListFromServer() {
    Log("chat=>GetPrivateSessionListFromServer");
    if (!UseJson()) return GetPrivateSessionListFromServerOld();
    Request(WsChatMessageType::PrivateSession, WsGetPrivateSessionMessage{}, [](const std::string& text) {
        const auto answer = TryRead<WsGetPrivateSessionResult>(text);
        auto* parts = Current();
        // An unreadable answer adds nothing but doesn't end the callback: the step below still
        // runs, so the client gets its init call and can work with the local sessions.
        if (!answer) {
            Log("chat=>GetPrivateSessionListFromServer args is empty");
        } else if (parts && answer->Result && answer->Result->private_session_list) {
            parts->sessions.AddServerSessions(*answer->Result->private_session_list);
        }
        // The latest messages are refreshed before OnSessionListInit, so the client finds them in
        // place when it is told. The parts are looked up again because this may run later than the
        // code around it.
        ZelThreadMgr::RunInMainThread([] {
            if (auto* now = Current()) now->SessionListQueryLastMessage();
            Handler().OnSessionListInit(true, SessionList::InitSucceeded);
        });
    });
}

void WsChatJsonParts::UploadLocalPrivateSessions() {
    if (!UseJson()) return UploadLocalPrivateSessionsOld();
    // Stands after the UseJson test, so a call made with the switch off doesn't use up the one
    // upload. The flag is set before the work, so a second call returns at once even if the first
    // had nothing to send.
    if (mSessionListUploaded) return;
    mSessionListUploaded = true;
    Log("chat=>UploadLocalPrivateSessions...");
    // HasList tells a missing list from an empty one: the log shows count=-1 for the first and
    // count=0 for the second. Nothing is sent in either case.
    const bool hasList = sessions.HasList();
    const size_t count = sessions.GetSessionList().size();
    Log(std::string("Upload local private sessions.sessionCacheEnable = ") +
        (sessions.SessionCacheEnable() ? "True" : "False") +
        " count=" + (hasList ? std::to_string(count) : "-1"));
    if (hasList && count > 0) {
        // No handler is passed because nothing here depends on the answer.
        Request(WsChatMessageType::SyncPrivateSession, WsSyncPrivateSessionMessage{sessions.PrivateKeys()},
                nullptr);
    }
    Log("chat<=UploadLocalPrivateSessions...");
}

// The returned keys name the sessions to report to the client. The end of a history sync passes
// them to OnSessionUpdate, while the session list init ignores them because it announces the whole
// list anyway.
std::vector<std::string> WsChatJsonParts::SessionListQueryLastMessage() {
    if (!PrivateChatHistory::Enabled()) return {};
    return sessions.RefreshLatestMessages(
        [this](const std::string& key) { return history.NewestMessage(key); });
}

void WsChatJsonParts::GetPrivateSessionListFromServerOld() {
    LogNotAvailable("GetPrivateSessionListFromServerOld");
}
void WsChatJsonParts::UploadLocalPrivateSessionsOld() { LogNotAvailable("UploadLocalPrivateSessionsOld"); }
void WsChatJsonParts::DeleteSessionListFormServerOld(const std::vector<std::string>&) {
    LogNotAvailable("DeleteSessionListFormServerOld");
}
void WsChatJsonParts::SyncChatHistoryFormServerOld() { LogNotAvailable("SyncChatHistoryFormServerOld"); }
void WsChatJsonParts::DeleteDatabaseFileOld() {
    history.DeleteDatabase();
    LogNotAvailable("DeleteDatabaseFileOld");
}

// ---- local private history ----

void WsChatJsonParts::SyncChatHistoryFormServer() {
    // One call fetches one page. The answer goes to StoreSyncPage, which passes history a
    // continuation that calls this method again, and SyncStart is asked for a new start each time.
    if (!UseJson()) return SyncChatHistoryFormServerOld();
    if (!PrivateChatHistory::Enabled()) return;
    try {
        const std::string start = history.SyncStart();
        // The start is kept as text but sent as a number, so it must parse as a whole. The check
        // comes before AddCallback, so a bad start leaves no callback waiting for an answer.
        const auto number = Engine::ParseStrictInt64(start);
        if (!number) throw std::runtime_error("the start \"" + start + "\" is not a number");
        // This exchange uses a stanza id and not a GUID, which is why it files its callback and
        // builds its envelope here instead of going through Request.
        const std::string id = ChatIds::NewStanzaId();
        Ws().AddCallback(id, [](const std::string& text) {
            if (text.empty()) {
                Log("SyncChatHistoryFormServer error,args count 0");
                return;
            }
            const auto answer = TryRead<WsSyncPrivateHistoryResult>(text);
            if (!answer) {
                Log("SyncChatHistoryFormServer error,message is null");
                return;
            }
            // Any of these three ends the sync: no page is stored, so no next one is asked for. A
            // chat_record that is present but empty passes and still reaches StoreSyncPage with
            // its finished flag.
            if (!answer->ErrorMsg.value_or("").empty() || !answer->Result || !answer->Result->chat_record) {
                Log("SyncChatHistoryFormServer error,error msg is " + answer->ErrorMsg.value_or(""));
                return;
            }
            auto* parts = Current();
            if (!parts) return;
            std::vector<PrivateChatHistory::Row> rows;
            for (const auto& item : *answer->Result->chat_record)
                rows.push_back(PrivateChatHistory::RowFromContent(item));
            parts->StoreSyncPage(std::move(rows), answer->Result->finished);
        });
        Log("SyncChatHistoryFormServer send...");
        WsChatMessage<WsSyncPrivateHistoryMessage> envelope;
        envelope.Type = WsChatMessageType::SyncPrivateHistory;
        envelope.MessageId = id;
        envelope.Content = WsSyncPrivateHistoryMessage{*number, history._SyncPrivateHistoryCount};
        Ws().SendMessage(envelope);
    } catch (const std::exception& e) {
        Log(std::string("SyncChatHistoryFormServer error:") + e.what());
    }
}

void WsChatJsonParts::StoreSyncPage(std::vector<PrivateChatHistory::Row> rows, bool finished) {
    // Only the flag is captured, not this, since the page may be stored after the parts object is
    // gone. OnPageStored receives the flag with two continuations: one asks for the next page, the
    // other closes the sync.
    history.AddSyncPage(std::move(rows), [finished] {
        auto* now = Current();
        if (!now) return;
        now->history.OnPageStored(
            finished,
            [] {
                if (auto* next = Current()) next->SyncChatHistoryFormServer();
            },
            [] {
                auto* last = Current();
                if (!last) return;
                const auto keys = last->SessionListQueryLastMessage();
                // The keys are copied into the task because it may run after this callback has
                // returned. Without refreshed sessions the client isn't called.
                if (!keys.empty()) ZelThreadMgr::RunInMainThread([keys] { Handler().OnSessionUpdate(keys); });
            });
    });
}

void WsChatJsonParts::DeleteDatabaseFile(const std::string&) {
    if (!UseJson()) return DeleteDatabaseFileOld();
    // The database is deleted before the acknowledgement goes out, so the server hears of it only
    // after the call has returned.
    history.DeleteDatabase();
    WsChatMessage<std::string> ack;
    ack.Type = WsChatMessageType::NotifyDeleteLocalPrivateChatAck;
    ack.MessageId = ChatIds::NewGuid();
    ack.Content = "";
    Ws().SendMessage(ack);
}

// ---- queries ----

void WsChatJsonParts::GetHistoryMessage(const std::string& with, const Engine::DateTime& timeStamp,
                                        bool afterTimeStamp, int count) {
    if (!UseJson()) return WsChatParts::GetHistoryMessage(with, timeStamp, afterTimeStamp, count);
    Log("GetHistoryMessage start");
    // Local history gets the first try; when it serves the request, nothing is sent to the server.
    if (history.ServeHistoryLocally(with, timeStamp, afterTimeStamp, count)) return;
    WsGetHistoryMessage query;
    query.jid = with;
    // DateTime counts in ticks while the query carries Unix milliseconds.
    query.timestamp = TicksToUnixMillis(timeStamp.Ticks());
    query.direction = afterTimeStamp ? "after" : "before";
    query.count = count;
    // The address is captured by value because the reference parameter is no longer valid when the
    // answer arrives.
    Request(WsChatMessageType::GetHistory, query, [with](const std::string& text) {
        Log("OnGetHistoryMessageOver");
        const std::vector<ChatMessage> messages = RecordsOf(text);
        // back() needs a non-empty list. An empty answer skips only the session update and still
        // reaches the client, which thereby learns that there are no messages.
        if (!messages.empty()) {
            if (auto* parts = Current()) parts->UpdateSessionList(messages.back());
        }
        Handler().OnHistoryMessage(with, messages, true, "");
    });
    Log("GetHistoryMessage end");
}

void WsChatJsonParts::GetReferenceMessage(const std::string& ownId, const std::string& with,
                                          const std::string& dbid, int offset, int count) {
    if (!UseJson()) return WsChatParts::GetReferenceMessage(ownId, with, dbid, offset, count);
    Log("GetReferenceMessage start");
    WsGetReplyHistoryMessage query;
    query.jid = with;
    query.tid = dbid;
    // The caller's offset travels as a page number, and its dbid above as tid.
    query.page = offset;
    query.count = count;
    // Unlike the history answer, replies don't update the session list.
    Request(WsChatMessageType::GetReply, query, [with](const std::string& text) {
        Log("OnGetReferenceMessageOver");
        Handler().OnReferenceMessage(with, RecordsOf(text), true, "");
    });
    Log("GetReferenceMessage end");
}

void WsChatJsonParts::GetStickyAnnouncementMessage(const std::string& with) {
    if (!UseJson()) return WsChatParts::GetStickyAnnouncementMessage(with);
    Log("GetStickyAnnouncementMessage start. with = " + with);
    Request(WsChatMessageType::StickyAnnouncement, WsStickyAnnouncementMessage{with},
            [with](const std::string& text) {
                const auto answer = TryRead<WsStickyAnnouncementResult>(text);
                // The client is called only when there is a notice to show; a failed answer, a
                // missing result and an empty notice all end silently.
                if (!answer || !answer->Success) return;
                Log("OnGetStickyAnnouncement Result Success.");
                if (!answer->Result) return;
                if (auto notice = StickyNotice(*answer->Result, with))
                    Handler().OnStickyAnnouncementMessage(with, {*notice}, true, "");
            });
    Log("GetStickyAnnouncementMessage end");
}

void WsChatJsonParts::OnStickyAnnouncementChanged(const std::string& text) {
    Log("OnReceiveAnnouncementChanged");
    try {
        const auto answer = TryRead<WsStickyAnnouncementResult>(text);
        if (!answer || !answer->Result) {
            Log("OnReceiveAnnouncementChanged message is null,json is " + text);
            return;
        }
        const std::string room = answer->Result->RoomId.value_or("");
        // Two cases count as empty: exist is false, or a body_content whose body is missing or "".
        // An existing notice without any body_content is not among them; StickyNotice throws for
        // it and the handler below logs it.
        const bool empty =
            !answer->Result->exist ||
            (answer->Result->body_content && answer->Result->body_content->body.value_or("").empty());
        if (empty) {
            Log("OnReceiveAnnouncementChanged but not notify,json is " + text);
            return;
        }
        if (auto notice = StickyNotice(*answer->Result, room)) {
            Handler().OnStickyAnnouncementMessage(room, {*notice}, true, "");
        }
    } catch (const std::exception& e) {
        Log(std::string("OnReceiveAnnouncementChanged Exception ") + e.what());
    }
}

void WsChatJsonParts::GetStrangerSwitch() {
    if (!UseJson()) return WsChatParts::GetStrangerSwitch();
    Log("GetStrangerSwitch start");
    // The client is called in each of three cases: an unreadable answer gives UnknownError, a
    // success gives the setting, and a refusal gives the server's text or UnknownError if there is
    // none. A success without a Result reads as switched off.
    Request(WsChatMessageType::GetStrangerSwitch, WsStrangerSwitchMessage{}, [](const std::string& text) {
        const auto answer = TryRead<WsStrangerSwitchResult>(text);
        if (!answer) {
            Handler().OnGetStrangerSwitchCallBack(false, false, UnknownError);
        } else if (answer->Success) {
            Handler().OnGetStrangerSwitchCallBack(
                true, answer->Result ? answer->Result->receive_stranger_chat_message : false, "");
        } else {
            Handler().OnGetStrangerSwitchCallBack(false, false, answer->ErrorMsg.value_or(UnknownError));
        }
    });
    Log("GetStrangerSwitch end");
}

void WsChatJsonParts::SetStrangerSwitch(bool isOn) {
    if (!UseJson()) return WsChatParts::SetStrangerSwitch(isOn);
    Log("SetStrangerSwitch start");
    WsStrangerSwitchMessage request;
    request.switch_value = isOn;
    // isOn is echoed in every outcome. After a failure it is therefore the value that was asked
    // for, not the one in force.
    Request(WsChatMessageType::SetStrangerSwitch, request, [isOn](const std::string& text) {
        const auto answer = TryRead<std::string>(text);
        if (!answer) {
            Handler().OnSetStrangerSwitchCallBack(false, isOn, UnknownError);
        } else if (answer->Success) {
            Handler().OnSetStrangerSwitchCallBack(true, isOn, "");
        } else {
            Handler().OnSetStrangerSwitchCallBack(false, isOn, answer->ErrorMsg.value_or(UnknownError));
        }
    });
    Log("SetStrangerSwitch end");
}

// Client "7" and character "42" give "gateway2|7|42@" followed by the chat domain. CharacterIdOf
// takes this form apart again, so the two must change together.
std::string WsChatJsonParts::FullChatAddress(const std::string& clientID, const std::string& characterId) {
    return "gateway2|" + clientID + "|" + characterId + "@" + SdkSettings::Current().chatDomain;
}

// For "gateway2|7|42@host" the user part is "gateway2|7|42" with bars at 8 and 10, and the result
// is "42". Exactly two bars are required, so "a|b" and "a|b|c|d" give nullopt. The first part
// isn't compared with "gateway2", and an address without "@" is read whole.
std::optional<std::string> WsChatJsonParts::CharacterIdOf(const std::string& address) {
    const std::string user = address.substr(0, address.find('@'));
    const size_t first = user.find('|');
    if (first == std::string::npos) return std::nullopt;
    const size_t second = user.find('|', first + 1);
    if (second == std::string::npos || user.find('|', second + 1) != std::string::npos) return std::nullopt;
    return user.substr(second + 1);
}

void WsChatJsonParts::GetBlackList() {
    if (!UseJson()) return WsChatParts::GetBlackList();
    Request(WsChatMessageType::GetBlackList, std::string(), [](const std::string& text) {
        // The answer is read with the type used for adding, since its black_list member is what is
        // needed here.
        const auto answer = TryRead<WsAddBlackListMessage>(text);
        if (!answer || !answer->Success || !answer->Result) {
            Handler().OnGetBlackListCallBack(false, {}, std::string());
            return;
        }
        std::vector<std::string> ids;
        // A success without a black_list counts as an empty blacklist, not as a failure.
        for (const std::string& entry : answer->Result->black_list.value_or(std::vector<std::string>{})) {
            // Entries that don't have the three-part form are skipped, so the client may get fewer
            // ids than the server listed.
            if (auto id = CharacterIdOf(entry)) ids.push_back(*id);
        }
        Handler().OnGetBlackListCallBack(true, ids, std::string());
    });
}

void WsChatJsonParts::AddBlacklist(const std::string& clientID,
                                   const std::vector<std::string>& characterIDList) {
    if (!UseJson()) return WsChatParts::AddBlacklist(clientID, characterIDList);
    WsAddBlackListMessage request;
    // Creates the optional list before the loop fills it; with no ids the request then holds an
    // empty list, not an absent one.
    request.black_list.emplace();
    for (const std::string& id : characterIDList)
        request.black_list->push_back(FullChatAddress(clientID, id));
    // The plain ids are captured so that the client gets back what it passed in and not the full
    // addresses. On failure it gets nullopt instead of the ids.
    Request(WsChatMessageType::AddBlackList, request, [characterIDList](const std::string& text) {
        const auto answer = TryRead<std::string>(text);
        if (answer && answer->Success) {
            Handler().OnSetBlackListCallBack(true, characterIDList, BlackListSet);
        } else {
            Handler().OnSetBlackListCallBack(false, std::nullopt, BlackListSetFailed);
        }
    });
}

}  // namespace Zel::Chat
