/*
 * Turns chat data into SDK events, login callbacks and message values. FireMailEvent calls
 * FireEvent on the calling thread, while PostLoginOutcome hands its callback to the main thread.
 * MakeChatMessage only builds a value, drawing an id from ChatIds when none is given. The three
 * functions do not call one another and share no state of their own.
 */
#include "sdk/chat/ChatTransportShared.hpp"

#include <cstdint>
#include <vector>

#include "sdk/chat/ChatIds.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::Chat {

// The result tells whether the payload carried a mail announcement, not whether an event was
// fired: an announcement of a kind not listed below still gives true.
bool FireMailEvent(const std::shared_ptr<Payload>& payload) {
    if (!payload || !payload->mailAnnouncePayloadValue) return false;
    const auto& mail = payload->mailAnnouncePayloadValue;
    auto& sdk = V3SDKManager::Instance();
    const std::string kind = mail->message_type.value_or("");
    if (kind == MailAnnounceMessageType::MESSAGE_TYPE_MAIL_NEW_MAIL_TO_USER) {
        sdk.FireEvent(V3EventType::RefreshMail, {payload});
    } else if (kind == MailAnnounceMessageType::MESSAGE_TYPE_MAIL_NEW_MAIL_TO_GROUP) {
        // This event carries numbers instead of the payload, the group id first and then its type:
        // id 12 with type 3 is sent as {12, 3}.
        sdk.FireEvent(V3EventType::NewMailToGroup,
                      {std::vector<int64_t>{mail->need_copy_mail_group_id,
                                            static_cast<int64_t>(mail->need_copy_mail_group_type)}});
    } else if (kind == MailAnnounceMessageType::MESSAGE_TYPE_MAIL_GROUP_MEMBER_LEAVE) {
        sdk.FireEvent(V3EventType::GroupMemberLeave, {payload});
    } else if (kind == MailAnnounceMessageType::MESSAGE_TYPE_MAIL_GROUP_MEMBER_ADD) {
        sdk.FireEvent(V3EventType::GroupMemberAdd, {payload});
    } else if (kind == MailAnnounceMessageType::MESSAGE_TYPE_MAIL_STATUS_CHANGE) {
        sdk.FireEvent(V3EventType::MailStatusChange, {payload});
    }
    return true;
}

void PostLoginOutcome(bool success, bool autoReconnect) {
    ThreadManager::RunInMainThread([success, autoReconnect] {
        // Looked up when the task runs, not when it is posted, so a handler replaced in between is
        // the one called.
        auto& handler = *GlobalValues::chatClientHandler();
        auto* log = Zel::Utils::LogUtil::I();
        if (success) {
            if (log) log->Log(autoReconnect ? "OnReLogin callback!" : "OnLogin callback!");
            if (autoReconnect) {
                handler.OnReLogin(true, "");
            } else {
                handler.OnLogin(true, "");
            }
        } else if (autoReconnect) {
            handler.OnReLogin(false, ReLoginFailedText);
        } else {
            handler.OnLogin(false, LoginFailedText);
        }
    });
}

ChatMessage MakeChatMessage(const std::string& messageID, const std::string& from, const std::string& to,
                            const std::shared_ptr<Payload>& payload, MsgType messageType, int64_t timeStamp,
                            const std::optional<std::string>& historyId,
                            const std::optional<std::string>& tid,
                            const std::shared_ptr<Payload>& referPayload,
                            const std::optional<std::string>& messageSubType) {
    ChatMessage m;
    // NewStanzaId can throw when no random bytes are available, and that exception reaches the
    // caller; a given id avoids the call.
    m.id = messageID.empty() ? ChatIds::NewStanzaId() : messageID;
    m.from = from;
    m.to = to;
    m.dbid = "";
    m.tid = tid;
    // Only the pointer is copied, here and for referPayload: a later change to the payload object
    // shows in the message too.
    m.payload = payload;
    m.referPayload = referPayload;
    m.messageType = messageType;
    m.timeStamp = timeStamp;
    m.historyId = historyId;
    m.messageSubType = messageSubType;
    return m;
}

}  // namespace Zel::Chat
