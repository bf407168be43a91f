/*
 * Ends each request on the spot: a method logs its own name, then calls the matching callback on
 * the shared client handler with a failure flag or error text, so the caller has its answer before
 * the method returns. Arguments that identify the request, such as the peer, the room or the
 * message id, are handed back, and the rest are ignored. The handler is dereferenced directly, so
 * it has to be set before these methods run.
 */
#include "sdk/chat/WebSocket/WsChatParts.hpp"

#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Chat {

// The logger may be absent, in which case the text is dropped and the caller still goes on to its
// failure callback.
void WsChatParts::LogNotAvailable(const char* operation) {
    if (auto* log = Zel::Utils::LogUtil::I())
        log->LogError(std::string("WsChatManager ") + operation + ": " + NotAvailable);
}

void WsChatParts::GetHistoryMessage(const std::string& with, const Engine::DateTime&, bool, int) {
    LogNotAvailable("GetHistoryMessage");
    GlobalValues::chatClientHandler()->OnHistoryMessage(with, {}, false, NotAvailable);
}

void WsChatParts::GetReferenceMessage(const std::string&, const std::string& with, const std::string&, int,
                                      int) {
    LogNotAvailable("GetReferenceMessage");
    GlobalValues::chatClientHandler()->OnReferenceMessage(with, {}, false, NotAvailable);
}

void WsChatParts::GetStickyAnnouncementMessage(const std::string& with) {
    LogNotAvailable("GetStickyAnnouncementMessage");
    GlobalValues::chatClientHandler()->OnStickyAnnouncementMessage(with, {}, false, NotAvailable);
}

void WsChatParts::GetStrangerSwitch() {
    LogNotAvailable("GetStrangerSwitch");
    GlobalValues::chatClientHandler()->OnGetStrangerSwitchCallBack(false, false, NotAvailable);
}

// The callback gets the requested value back beside the failure flag: a call with true is answered
// with (false, true, NotAvailable).
void WsChatParts::SetStrangerSwitch(bool isOn) {
    LogNotAvailable("SetStrangerSwitch");
    GlobalValues::chatClientHandler()->OnSetStrangerSwitchCallBack(false, isOn, NotAvailable);
}

void WsChatParts::GetBlackList() {
    LogNotAvailable("GetBlackList");
    GlobalValues::chatClientHandler()->OnGetBlackListCallBack(false, {}, std::string(NotAvailable));
}

void WsChatParts::AddBlacklist(const std::string&, const std::vector<std::string>&) {
    LogNotAvailable("AddBlacklist");
    GlobalValues::chatClientHandler()->OnSetBlackListCallBack(false, std::vector<std::string>(),
                                                              NotAvailable);
}

void WsChatParts::SendMessageOld(const std::string& messageId, const std::string& to, MsgType messageType,
                                 const std::shared_ptr<PayloadValueBase>&, const std::optional<std::string>&,
                                 const std::optional<ChatMessage>&, const std::optional<std::string>&) {
    LogNotAvailable("SendMessageOld");
    // The failure callback takes a whole message, so one is built with just the id, receiver and
    // type; the payload and the quoted message are not copied into it.
    ChatMessage message;
    message.id = messageId;
    message.to = to;
    message.messageType = messageType;
    GlobalValues::chatClientHandler()->OnSendMessageFailed(message, NotAvailable);
}

void WsChatParts::EnterMucRoomOld(const std::string& roomID, const std::optional<std::string>&,
                                  bool autoReEnter) {
    LogNotAvailable("EnterMucRoomOld");
    // A re-entry and a first entry have separate callbacks, and the flag picks which of the two
    // hears about the failure.
    if (autoReEnter) {
        GlobalValues::chatClientHandler()->OnReEnterMucRoom(roomID, false, NotAvailable);
    } else {
        GlobalValues::chatClientHandler()->OnEnterMucRoom(roomID, false, NotAvailable);
    }
}

void WsChatParts::LeaveMucRoomOld(const std::string& roomID) {
    LogNotAvailable("LeaveMucRoomOld");
    GlobalValues::chatClientHandler()->OnLeaveMucRoom(roomID, false, NotAvailable);
}

void WsChatParts::GetMucRoomMember(const std::string& roomID) {
    LogNotAvailable("GetMucRoomMember");
    GlobalValues::chatClientHandler()->OnGetMucRoomMember(roomID, {}, false, NotAvailable);
}

// Received text has no request waiting behind it, so the log entry is the whole reaction.
void WsChatParts::OnReceiveXml(const std::string&) { LogNotAvailable("OnReceiveXml"); }

}  // namespace Zel::Chat
