/*
 * Builds chat messages and session entries from history rows, WebSocket content or JSON, and
 * writes them back as JSON or as short descriptive texts. The JSON readers throw on a value they
 * cannot read, while the two CreateChatMessage overloads catch the failure and return a default
 * message. Payload texts from rows and envelopes share one path, PayloadFromText, and message
 * times are kept in ticks whatever unit the source uses. SessionInfo wraps a message and delegates
 * its JSON form to ChatMessage.
 */
#include "sdk/chat/ChatMessage.hpp"

#include "engine/Text/DateTime.hpp"
#include "sdk/chat/WebSocket/WsChatMessage.hpp"
#include "sdk/core/Utils/SdkClock.hpp"

namespace Zel::Chat {

using ChatJson::Json;

// One millisecond is 10,000 ticks, so 1500 gives the epoch plus 15,000,000.
int64_t UnixMillisToTicks(int64_t unixMillis) {
    return Engine::DateTime::UnixEpochTicks + unixMillis * Engine::TimeSpan::TicksPerMillisecond;
}

// Integer division drops the part below a millisecond, towards zero: 19,999 ticks past the epoch
// give 1, and 19,999 before it give -1. Going to milliseconds and back can therefore lose up to
// 9,999 ticks.
int64_t TicksToUnixMillis(int64_t ticks) {
    return (ticks - Engine::DateTime::UnixEpochTicks) / Engine::TimeSpan::TicksPerMillisecond;
}

int64_t UtcNowTicks() { return Zel::Utils::SdkClock::UtcNow().Ticks(); }

namespace {

Json PayloadOrNull(const std::shared_ptr<Payload>& p) { return p ? p->ToJsonValue() : Json(nullptr); }

std::shared_ptr<Payload> ReadPayload(const Json& object, std::string_view key) {
    const Json* v = ChatJson::Member(object, key);
    return v ? Payload::FromJsonValue(*v) : nullptr;
}

// A tick count for which DateTime throws is written as its plain number, so ToString still gives a
// text.
std::string TicksText(int64_t ticks) {
    try {
        return Engine::DateTime(ticks, Engine::DateTimeKind::Utc).ToString();
    } catch (const std::exception&) {
        return std::to_string(ticks);
    }
}

// A payload text of a row or an envelope: absent or empty is no payload.
std::shared_ptr<Payload> PayloadFromText(const std::optional<std::string>& text) {
    if (!text || text->empty()) return nullptr;
    return Payload::FromJson(*text);
}

}  // namespace

Json ChatMessage::ToJsonValue() const {
    Json out = Json::object();
    out["id"] = ChatJson::Text(id);
    out["from"] = ChatJson::Text(from);
    out["to"] = ChatJson::Text(to);
    out["dbid"] = ChatJson::Text(dbid);
    out["tid"] = ChatJson::Text(tid);
    out["payload"] = PayloadOrNull(payload);
    out["referPayload"] = PayloadOrNull(referPayload);
    out["messageType"] = static_cast<int>(messageType);
    out["timeStamp"] = timeStamp;
    out["historyId"] = ChatJson::Text(historyId);
    out["messageSubType"] = ChatJson::Text(messageSubType);
    // Worked out from the sender at writing time; there is no stored flag to keep in step with it.
    out["isSystem"] = isSystem();
    return out;
}

std::string ChatMessage::ToJson() const { return ToJsonValue().dump(); }

ChatMessage ChatMessage::FromJsonValue(const Json& object) {
    if (!object.is_object()) throw std::runtime_error("a chat message is not a JSON object");
    ChatMessage m;
    m.id = ChatJson::OptText(object, "id");
    m.from = ChatJson::OptText(object, "from");
    m.to = ChatJson::OptText(object, "to");
    m.dbid = ChatJson::OptText(object, "dbid");
    m.tid = ChatJson::OptText(object, "tid");
    m.payload = ReadPayload(object, "payload");
    m.referPayload = ReadPayload(object, "referPayload");
    m.messageType = static_cast<MsgType>(ChatJson::ReadInt32(object, "messageType"));
    m.timeStamp = ChatJson::ReadInt64(object, "timeStamp");
    m.historyId = ChatJson::OptText(object, "historyId");
    m.messageSubType = ChatJson::OptText(object, "messageSubType");
    return m;
}

// A payload appears as the fixed TextForm, so the text tells whether there is one but not what it
// holds.
std::string ChatMessage::ToString() const {
    return "ChatMessage: from = " + from.value_or("") + "; to = " + to.value_or("") +
           "; tid = " + tid.value_or("") + "; dbid = " + dbid.value_or("") +
           "; messageType = " + MsgTypeName(messageType) +
           "; payload = " + (payload ? Payload::TextForm : "") +
           "; referPayload = " + (referPayload ? Payload::TextForm : "") +
           "; timeStamp = " + TicksText(timeStamp) + "; historyId = " + historyId.value_or("");
}

// The type is set to PeerToPeer without consulting the row's own MessageType. A Body or
// ReferMessage that throws while being parsed discards the whole message, not just that payload:
// the caller gets type Invalid and no sender.
ChatMessage ChatMessage::CreateChatMessage(const ChatMessageDataBaseModel& model) {
    try {
        ChatMessage m;
        // Empty rather than absent, so ToJsonValue writes "" and not null; the same holds for
        // historyId.
        m.id = "";
        m.from = model.From;
        m.to = model.To;
        m.dbid = model.Dbid;
        m.tid = model.Tid;
        m.payload = PayloadFromText(model.Body);
        m.referPayload = PayloadFromText(model.ReferMessage);
        m.messageType = MsgType::PeerToPeer;
        m.timeStamp = model.TimeStamp;
        m.historyId = "";
        return m;
    } catch (const std::exception&) {
        return ChatMessage();
    }
}

ChatMessage ChatMessage::CreateChatMessage(const WsChatMessageContent& content, const std::string& userId) {
    try {
        ChatMessage m;
        // For a room message ReceiveJid becomes the sender and the logged-in user the receiver:
        // ReceiveJid "room1" and userId "u7" give from "room1", to "u7". SenderJid is not carried
        // over in this branch.
        if (content.ChatType == MsgType::PeerToGroup) {
            m.from = content.ReceiveJid;
            m.to = userId;
        } else {
            m.from = content.SenderJid;
            m.to = content.ReceiveJid;
        }
        m.dbid = std::to_string(content.Dbid);
        m.tid = std::to_string(content.Tid);
        m.payload = PayloadFromText(content.Body);
        m.referPayload = PayloadFromText(content.ReferMessage);
        m.messageType = content.ChatType;
        // Checked so that an outside time far off the calendar cannot overflow.
        m.timeStamp = Engine::DateTime::UnixEpoch()
                          .AddMilliseconds(static_cast<double>(content.MessagePublishTime))
                          .Ticks();
        m.id = "";
        m.historyId = "";
        return m;
    } catch (const std::exception&) {
        return ChatMessage();
    }
}

// The flag is set here and not by the other overload, so it tells a given latest message from the
// default one that a session otherwise carries.
std::shared_ptr<SessionInfo> SessionInfo::CreateSessionInfo(const ChatMessage& latestMessage,
                                                            const std::optional<std::string>& meta) {
    auto s = std::make_shared<SessionInfo>();
    s->latestMessage = latestMessage;
    s->hasLatestMessage = true;
    s->meta = meta;
    return s;
}

std::shared_ptr<SessionInfo> SessionInfo::CreateSessionInfo(const std::optional<std::string>& meta) {
    auto s = std::make_shared<SessionInfo>();
    s->meta = meta;
    return s;
}

Json SessionInfo::ToJsonValue() const {
    Json out = Json::object();
    // Written even when hasLatestMessage is false, so a reader has to go by the flag and not by
    // the presence of this member.
    out["latestMessage"] = latestMessage.ToJsonValue();
    out["hasLatestMessage"] = hasLatestMessage;
    out["meta"] = ChatJson::Text(meta);
    return out;
}

std::string SessionInfo::ToJson() const { return ToJsonValue().dump(); }

std::shared_ptr<SessionInfo> SessionInfo::FromJsonValue(const Json& object) {
    if (!object.is_object()) throw std::runtime_error("a session is not a JSON object");
    auto s = std::make_shared<SessionInfo>();
    // A missing or null message leaves the default one. The flag is read on its own and not worked
    // out from whether a message was there.
    if (const Json* m = ChatJson::Member(object, "latestMessage"))
        s->latestMessage = ChatMessage::FromJsonValue(*m);
    s->hasLatestMessage = ChatJson::ReadBool(object, "hasLatestMessage");
    s->meta = ChatJson::OptText(object, "meta");
    return s;
}

std::string StickyAnnounceMsg::ToString() const {
    return "StickyAnnounceMsg: from = " + From.value_or("") + "; to = " + To.value_or("") +
           "; payload = " + (AnnounceInfo ? Payload::TextForm : "");
}

std::string TimeStampWrapper::ToString() const { return TicksText(m_ticks); }

}  // namespace Zel::Chat
