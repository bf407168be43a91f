/*
 * Stands in for optional features of the chat transport by failing every query at once instead of
 * leaving a caller waiting. Requests that have a callback log the error and call the client
 * handler before they return, while the Async methods hand back a finished task with a failed
 * reply. The three session and sync jobs report to nobody and only write a log line. The Is tests
 * do real work: they sort archive messages by the namespace of their result child. Nothing here
 * keeps state.
 */
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/Xmpp/XmppTransport.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

// The base behaviour of the XMPP transport's other parts (XmppParts): the archive tests and
// the queries that answer NotAvailable when no part is installed.

namespace Zel::Chat {

using Xmpp::Message;
using LogUtil = Zel::Utils::LogUtil;

namespace {

void Log(const std::string& message) {
    // Without a log instance the message is dropped, so these calls work before logging is set up.
    if (auto* log = LogUtil::I()) log->Log(message);
}
void LogError(const std::string& message) {
    if (auto* log = LogUtil::I()) log->LogError(message);
}
// Dereferenced without a test: a client handler must be set before any method that reports through
// a callback is called.
IChatClientHandler& Handler() { return *GlobalValues::chatClientHandler(); }

// The namespace has to match in full, so a result in urn:xmpp:mam:2:reply is not taken for one in
// urn:xmpp:mam:2.
bool HasResult(const Message& message, const char* ns) {
    auto result = message.FirstChild(ns, "result");
    return result && result->Namespace() == ns;
}

// An ordinary function, not a coroutine: the error is logged when the method is called, even if
// the task is never awaited.
template <class T>
Engine::Task<Reply<T>> Unavailable() {
    LogError(XmppParts::NotAvailable);
    return Engine::FromResult(Reply<T>(false, Codes::CODE_FAIL, XmppParts::NotAvailable));
}

}  // namespace

bool XmppParts::IsHistoryMessage(const Message& message) { return HasResult(message, "urn:xmpp:mam:2"); }
bool XmppParts::IsReplyMessageList(const Message& message) {
    return HasResult(message, "urn:xmpp:mam:2:reply");
}
bool XmppParts::IsStickyAnnouncementMsg(const Message& message) {
    return HasResult(message, "urn:xmpp:toping_notice");
}
bool XmppParts::IsPrivateHistoryMessage(const Message& message) {
    return HasResult(message, "urn:xmpp:private:chat");
}
// The ChatMessage is left untouched, so the caller must look at `valid` before reading it.
void XmppParts::OnReceiveHistoryMessage(const Message&, ChatMessage&, bool& valid) { valid = false; }
void XmppParts::OnReceiveReplyMessageList(const Message&, ChatMessage&, bool& valid) { valid = false; }
void XmppParts::UploadLocalPrivateSessions() { Log("UploadLocalPrivateSessions: not available"); }
void XmppParts::GetPrivateSessionListFromServer() { Log("GetPrivateSessionListFromServer: not available"); }
void XmppParts::SyncChatHistoryFormServer() { Log("SyncChatHistoryFormServer: not available"); }
// `with` is handed back so that the handler can tell which conversation the empty answer belongs
// to. The callback runs inside this call, so the caller must be ready for it before asking.
void XmppParts::GetHistoryMessage(const std::string& with, const Engine::DateTime&, bool, int) {
    LogError(NotAvailable);
    Handler().OnHistoryMessage(with, {}, false, NotAvailable);
}
void XmppParts::GetReferenceMessage(const std::string&, const std::string& with, const std::string&, int,
                                    int) {
    LogError(NotAvailable);
    Handler().OnReferenceMessage(with, {}, false, NotAvailable);
}
void XmppParts::GetStickyAnnouncementMessage(const std::string& with) {
    LogError(NotAvailable);
    Handler().OnStickyAnnouncementMessage(with, {}, false, NotAvailable);
}
void XmppParts::GetStrangerSwitch() {
    LogError(NotAvailable);
    Handler().OnGetStrangerSwitchCallBack(false, false, NotAvailable);
}
// The requested value is echoed beside the failure flag; it does not mean that the switch changed.
void XmppParts::SetStrangerSwitch(bool isOn) {
    LogError(NotAvailable);
    Handler().OnSetStrangerSwitchCallBack(false, isOn, NotAvailable);
}
void XmppParts::GetBlackListItem() {
    LogError(NotAvailable);
    Handler().OnGetBlackListCallBack(false, {}, std::string(NotAvailable));
}
// The whole requested list goes back with the failure, so the handler can see which characters
// were not added.
void XmppParts::AddBlacklist(const std::string&, const std::vector<std::string>& characterIDList) {
    LogError(NotAvailable);
    Handler().OnSetBlackListCallBack(false, characterIDList, NotAvailable);
}
// These replies ignore their arguments; only the reply type differs, and it has to match the
// declared task of each method.
Engine::Task<Reply<UserIds>> XmppParts::GetBlackedUsersAsync() { return Unavailable<UserIds>(); }
Engine::Task<Reply<UserIds>> XmppParts::AddBlackUsersAsync(UserIds) { return Unavailable<UserIds>(); }
Engine::Task<Reply<UserIds>> XmppParts::DeleteBlackUsersAsync(UserIds) { return Unavailable<UserIds>(); }
Engine::Task<Reply<std::optional<std::string>>> XmppParts::CleanBlackUsersAsync() {
    return Unavailable<std::optional<std::string>>();
}
Engine::Task<Reply<UserIds>> XmppParts::GetFriendsAsync() { return Unavailable<UserIds>(); }
Engine::Task<Reply<UserIds>> XmppParts::AddFriendsAsync(UserIds) { return Unavailable<UserIds>(); }
Engine::Task<Reply<UserIds>> XmppParts::DeleteFriendsAsync(UserIds) { return Unavailable<UserIds>(); }
Engine::Task<Reply<std::optional<std::string>>> XmppParts::CleanFriendsAsync() {
    return Unavailable<std::optional<std::string>>();
}
Engine::Task<Reply<ChatSessions>> XmppParts::GetSessionsListAsync() { return Unavailable<ChatSessions>(); }
Engine::Task<Reply<UserIds>> XmppParts::DeleteSessionAsync(UserIds) { return Unavailable<UserIds>(); }

}  // namespace Zel::Chat
