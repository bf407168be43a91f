/*
 * Turns the chat records into JSON values and back, and maps message kinds to their wire names. On
 * sending, a record's ToJsonValue gives an object, which the envelope in the header dumps into its
 * "content" or "result" string. On receipt, GetMessageTypeWithJson pre-reads the kind and id,
 * which tells a caller what record type to expect, and the envelope then hands the parsed inner
 * text to that record's FromJsonValue. Record readers report a wrong shape by throwing, while the
 * pre-read catches and logs. The only mutable state kept here is the query id counter.
 */
#include "sdk/chat/WebSocket/WsChatMessage.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>

#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::Chat {

using ChatJson::Json;

namespace {

// The position of each name is the numeric value of its WsChatMessageType: "notify" stands at
// index 7 and Notify is 7. A new kind needs its enum value, its name at the same index and a
// larger array size together. A name inserted in the middle would shift every later kind on the
// wire, and a size larger than the list would leave null pointers that the lookups below would use
// as text.
constexpr std::array<const char*, 21> kWireNames = {
    "presence",
    "unpresence",
    "muc_history",
    "chat",
    "chat_ack",
    "chat_reply",
    "ping",
    "notify",
    "private_session",
    "get_black_list",
    "add_black_list",
    "remove_black_list",
    "get_topping_notice",
    "topping_notice_changed",
    "get_receive_stranger_chat_message_switch",
    "set_receive_stranger_chat_message_switch",
    "sync_private_session",
    "delete_private_session",
    "sync_private_chat",
    "clear_private_chat_notify",
    "clear_private_chat_notify_ack",
};

// Called first by each FromJsonValue, so null, an array or a bare number fails the whole record
// instead of being searched for members.
void RequireObject(const Json& object) {
    if (!object.is_object()) throw std::runtime_error("a record is not a JSON object");
}

}  // namespace

// ---- names ----

std::string WsChatMessageNames::GetMessageNameWithType(WsChatMessageType type) {
    // Both ends are checked before indexing because UnKnown is -1, which would become a huge index
    // once cast to size_t. The fallback "unknown" is not in the table, so it reads back as
    // UnKnown.
    const int v = static_cast<int>(type);
    if (v < 0 || v >= static_cast<int>(kWireNames.size())) return "unknown";
    return kWireNames[static_cast<size_t>(v)];
}

// A linear search over the lower-cased name, where the index found is the enum value: "PING"
// becomes "ping", matches at index 6 and gives Ping. An empty name matches nothing and gives
// UnKnown.
WsChatMessageType WsChatMessageNames::GetMessageTypeWithName(std::string_view name) {
    std::string lower(name);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (size_t i = 0; i < kWireNames.size(); ++i) {
        if (lower == kWireNames[i]) return static_cast<WsChatMessageType>(i);
    }
    return WsChatMessageType::UnKnown;
}

// Parses the whole text but looks only at "type" and "msg_id", leaving "content" and "result"
// undecoded. An unrecognised kind still returns its id; only a text that fails to parse or is not
// an object loses both.
std::pair<WsChatMessageType, std::string> WsChatMessageNames::GetMessageTypeWithJson(std::string_view json) {
    try {
        const Json object = ChatJson::Parse(json);
        // Thrown inside the try so that valid JSON of the wrong shape, such as a list, ends in the
        // same log and UnKnown result as a parse failure.
        if (!object.is_object()) throw std::runtime_error("not a JSON object");
        // Tolerates ids that are not strings: a "msg_id" of 42 is dumped and returned as "42",
        // while a missing or null member gives "".
        auto text = [&](const char* key) -> std::string {
            auto it = object.find(key);
            if (it == object.end() || it->is_null()) return "";
            return it->is_string() ? it->get<std::string>() : it->dump();
        };
        return {GetMessageTypeWithName(text("type")), text("msg_id")};
    } catch (const std::exception& e) {
        // The logger is fetched as a pointer and may be null, in which case the failure is
        // reported by the return value alone.
        if (auto* log = Zel::Utils::LogUtil::I())
            log->Log(std::string("WsChatMessage GetMessageTypeWithJson error ") + e.what());
        return {WsChatMessageType::UnKnown, ""};
    }
}

// Asked again for each default-constructed envelope, with nothing cached here. Envelopes built
// from received text skip it and keep the id they arrived with.
std::string WsChatMessageNames::CurrentGameId() { return V3SDKManager::Instance().appInfo().GameId; }

std::string WsQueryIds::NextQueryID() {
    // Starts at -1 because the pre-increment returns the new value, so the first id ends in 0. The
    // atomic increment gives concurrent callers different numbers.
    static std::atomic<int64_t> queryIDCounter{-1};
    return queryIDPrefix + std::to_string(++queryIDCounter);
}

// ---- converters ----

std::string MsgTypeConverter::Write(MsgType type) {
    if (type == MsgType::PeerToPeer) return "chat";
    if (type == MsgType::PeerToGroup) return "groupchat";
    return "";
}

// The match is exact and case-sensitive, unlike that of the message kinds: "Chat" reads as
// Invalid. Invalid is written as "" and "" reads back as Invalid, so the round trip holds.
MsgType MsgTypeConverter::Read(std::string_view text) {
    if (text == "chat") return MsgType::PeerToPeer;
    if (text == "groupchat") return MsgType::PeerToGroup;
    return MsgType::Invalid;
}

// Every value but Owner is written as "member", so this never yields an empty text.
std::string AffiliationConverter::Write(AffiliationType type) {
    return type == AffiliationType::Owner ? "owner" : "member";
}

// Only the exact text "owner" grants the owner role; "Owner" or an empty text falls back to the
// lesser one.
AffiliationType AffiliationConverter::Read(std::string_view text) {
    return text == "owner" ? AffiliationType::Owner : AffiliationType::Member;
}

// The payload's JSON text is wrapped as a JSON string, not nested as an object. A null pointer
// becomes a JSON null, which Read turns back into a null pointer.
Json GenericToStringConverterPayload::Write(const std::shared_ptr<Payload>& payload) {
    return payload ? Json(payload->ToJson()) : Json(nullptr);
}

// Three outcomes: null or "" means no payload, any other string goes to Payload::FromJson, and a
// non-string, including a directly nested object, throws.
std::shared_ptr<Payload> GenericToStringConverterPayload::Read(const Json& value) {
    if (value.is_null()) return nullptr;
    if (!value.is_string()) throw std::runtime_error("a payload member is not a string");
    // The reference points into value and avoids a copy; the string check above must come first,
    // since get_ref throws on a type mismatch.
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty()) return nullptr;
    return Payload::FromJson(text);
}

Json GenericToStringConverterWsStickyAnnouncement::Write(
    const std::optional<WsStickyAnnouncementResultContent>& content) {
    // The inner record is dumped to text here and the outer record is dumped again by the
    // envelope, so a receiver parses three times: the envelope, its "result", then "body_content".
    // With this JSON library, dump throws on text that is not valid UTF-8.
    return content ? Json(content->ToJsonValue().dump()) : Json(nullptr);
}

// Follows the same rules as the payload reader, but parses the text here. Text that holds
// something other than an object is rejected by the record's own check.
std::optional<WsStickyAnnouncementResultContent> GenericToStringConverterWsStickyAnnouncement::Read(
    const Json& value) {
    if (value.is_null()) return std::nullopt;
    if (!value.is_string()) throw std::runtime_error("member \"body_content\" is not a string");
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty()) return std::nullopt;
    return WsStickyAnnouncementResultContent::FromJsonValue(ChatJson::Parse(text));
}

// ---- records ----

Json WsChatMessageContent::ToJsonValue() const {
    // Starting from an explicit object matters because a default Json value is null.
    Json out = Json::object();
    out["chat_type"] = MsgTypeConverter::Write(ChatType);
    out["bundle_id"] = ChatJson::Text(BundleId);
    // Dbid and Tid travel as numbers in this record, whereas the reply query's tid and the sticky
    // announcement's dbid are texts. Values moved between the records need converting.
    out["dbid"] = Dbid;
    out["message_publish_time"] = MessagePublishTime;
    out["tid"] = Tid;
    out["sender_jid"] = ChatJson::Text(SenderJid);
    // The wire key is "receiver_jid" although the field is ReceiveJid; the reader below must use
    // the same spelling.
    out["receiver_jid"] = ChatJson::Text(ReceiveJid);
    out["message_sub_type"] = ChatJson::Text(MessageSubType);
    out["body"] = ChatJson::Text(Body);
    out["refer_message"] = ChatJson::Text(ReferMessage);
    out["refer_character_id"] = ChatJson::Text(ReferCharacterId);
    out["userdata"] = ChatJson::Text(Userdata);
    out["subject"] = ChatJson::Text(Subject);
    return out;
}

WsChatMessageContent WsChatMessageContent::FromJsonValue(const Json& object) {
    RequireObject(object);
    WsChatMessageContent c;
    c.ChatType = MsgTypeConverter::Read(ChatJson::ReadText(object, "chat_type"));
    c.BundleId = ChatJson::OptText(object, "bundle_id");
    c.Dbid = ChatJson::ReadInt64(object, "dbid");
    c.MessagePublishTime = ChatJson::ReadInt64(object, "message_publish_time");
    c.Tid = ChatJson::ReadInt64(object, "tid");
    c.SenderJid = ChatJson::OptText(object, "sender_jid");
    c.ReceiveJid = ChatJson::OptText(object, "receiver_jid");
    c.MessageSubType = ChatJson::OptText(object, "message_sub_type");
    // Body and ReferMessage stay raw text here; nothing in this reader parses them, so malformed
    // content inside them does not fail the record.
    c.Body = ChatJson::OptText(object, "body");
    c.ReferMessage = ChatJson::OptText(object, "refer_message");
    c.ReferCharacterId = ChatJson::OptText(object, "refer_character_id");
    c.Userdata = ChatJson::OptText(object, "userdata");
    c.Subject = ChatJson::OptText(object, "subject");
    return c;
}

// The double braces make an object with one key. With a single pair, Json would build a
// two-element array from the key and the value.
Json WsPresenceMessage::ToJsonValue() const { return Json{{"muc_jid", ChatJson::Text(muc_jid)}}; }
WsPresenceMessage WsPresenceMessage::FromJsonValue(const Json& object) {
    RequireObject(object);
    return WsPresenceMessage{ChatJson::OptText(object, "muc_jid")};
}

Json WsPresenceMessageResult::ToJsonValue() const {
    return Json{{"muc_jid", ChatJson::Text(muc_jid)},
                {"affiliation", AffiliationConverter::Write(affiliation)}};
}
WsPresenceMessageResult WsPresenceMessageResult::FromJsonValue(const Json& object) {
    RequireObject(object);
    WsPresenceMessageResult r;
    r.muc_jid = ChatJson::OptText(object, "muc_jid");
    r.affiliation = AffiliationConverter::Read(ChatJson::ReadText(object, "affiliation"));
    return r;
}

Json WsGetHistoryMessage::ToJsonValue() const {
    return Json{{"jid", ChatJson::Text(jid)},
                {"timestamp", timestamp},
                {"direction", ChatJson::Text(direction)},
                {"count", count}};
}
WsGetHistoryMessage WsGetHistoryMessage::FromJsonValue(const Json& object) {
    RequireObject(object);
    WsGetHistoryMessage m;
    m.jid = ChatJson::OptText(object, "jid");
    // Read as 64 bits to match the field, while count below is a 32-bit value.
    m.timestamp = ChatJson::ReadInt64(object, "timestamp");
    m.direction = ChatJson::OptText(object, "direction");
    m.count = ChatJson::ReadInt32(object, "count");
    return m;
}

Json WsGetReplyHistoryMessage::ToJsonValue() const {
    return Json{{"jid", ChatJson::Text(jid)}, {"tid", ChatJson::Text(tid)}, {"page", page}, {"count", count}};
}
WsGetReplyHistoryMessage WsGetReplyHistoryMessage::FromJsonValue(const Json& object) {
    RequireObject(object);
    WsGetReplyHistoryMessage m;
    m.jid = ChatJson::OptText(object, "jid");
    m.tid = ChatJson::OptText(object, "tid");
    m.page = ChatJson::ReadInt32(object, "page");
    m.count = ChatJson::ReadInt32(object, "count");
    return m;
}

Json WsGetHistoryMessageResult::ToJsonValue() const {
    return Json{{"jid", ChatJson::Text(jid)}, {"chat_record", ChatJson::RecordList(chat_record)}};
}
WsGetHistoryMessageResult WsGetHistoryMessageResult::FromJsonValue(const Json& object) {
    RequireObject(object);
    WsGetHistoryMessageResult r;
    r.jid = ChatJson::OptText(object, "jid");
    r.chat_record = ChatJson::ReadRecordList<WsChatMessageContent>(object, "chat_record");
    return r;
}

Json WsNotifyResult::ToJsonValue() const {
    return Json{{"from", ChatJson::Text(from)}, {"body", GenericToStringConverterPayload::Write(body)}};
}
WsNotifyResult WsNotifyResult::FromJsonValue(const Json& object) {
    RequireObject(object);
    WsNotifyResult r;
    r.from = ChatJson::OptText(object, "from");
    // Looked up by hand because the converter takes the member's value, not the object and a key.
    // A missing "body" leaves the pointer null, the same result as null or "".
    auto it = object.find("body");
    if (it != object.end()) r.body = GenericToStringConverterPayload::Read(*it);
    return r;
}

Json WsGetPrivateSessionMessage::ToJsonValue() const {
    return Json{{"session_type", ChatJson::Text(session_type)}};
}
WsGetPrivateSessionMessage WsGetPrivateSessionMessage::FromJsonValue(const Json& object) {
    RequireObject(object);
    WsGetPrivateSessionMessage m;
    // This assignment replaces the field's default "private_chat" with whatever was read, so the
    // default serves only records built for sending.
    m.session_type = ChatJson::OptText(object, "session_type");
    return m;
}

Json WsGetPrivateSessionResult::ToJsonValue() const {
    return Json{{"private_session_list", ChatJson::Texts(private_session_list)}};
}
WsGetPrivateSessionResult WsGetPrivateSessionResult::FromJsonValue(const Json& object) {
    RequireObject(object);
    // Aggregate initialisation fills the first declared field, so a field added ahead of this one
    // in the struct would take the list's place.
    return WsGetPrivateSessionResult{ChatJson::ReadTexts(object, "private_session_list")};
}

Json WsSyncPrivateHistoryMessage::ToJsonValue() const { return Json{{"start", start}, {"count", count}}; }
WsSyncPrivateHistoryMessage WsSyncPrivateHistoryMessage::FromJsonValue(const Json& object) {
    RequireObject(object);
    WsSyncPrivateHistoryMessage m;
    m.start = ChatJson::ReadInt64(object, "start");
    m.count = ChatJson::ReadInt32(object, "count");
    return m;
}

Json WsSyncPrivateHistoryResult::ToJsonValue() const {
    return Json{{"chat_record", ChatJson::RecordList(chat_record)}, {"finished", finished}};
}
WsSyncPrivateHistoryResult WsSyncPrivateHistoryResult::FromJsonValue(const Json& object) {
    RequireObject(object);
    WsSyncPrivateHistoryResult r;
    r.chat_record = ChatJson::ReadRecordList<WsChatMessageContent>(object, "chat_record");
    r.finished = ChatJson::ReadBool(object, "finished");
    return r;
}

Json WsAddBlackListMessage::ToJsonValue() const { return Json{{"black_list", ChatJson::Texts(black_list)}}; }
WsAddBlackListMessage WsAddBlackListMessage::FromJsonValue(const Json& object) {
    RequireObject(object);
    return WsAddBlackListMessage{ChatJson::ReadTexts(object, "black_list")};
}

// The key "remove_black_list" is also the wire name of the DeleteBlackList kind; adding uses the
// different key "black_list".
Json WsDeleteBlackListMessage::ToJsonValue() const {
    return Json{{"remove_black_list", ChatJson::Texts(remove_black_list)}};
}
WsDeleteBlackListMessage WsDeleteBlackListMessage::FromJsonValue(const Json& object) {
    RequireObject(object);
    return WsDeleteBlackListMessage{ChatJson::ReadTexts(object, "remove_black_list")};
}

Json WsStickyAnnouncementMessage::ToJsonValue() const { return Json{{"muc_jid", ChatJson::Text(muc_jid)}}; }
WsStickyAnnouncementMessage WsStickyAnnouncementMessage::FromJsonValue(const Json& object) {
    RequireObject(object);
    return WsStickyAnnouncementMessage{ChatJson::OptText(object, "muc_jid")};
}

Json WsStickyAnnouncementResultContent::ToJsonValue() const {
    return Json{{"dbid", ChatJson::Text(dbid)},
                {"message_speaker", ChatJson::Text(message_speaker)},
                {"timestamp", timestamp},
                {"body", ChatJson::Text(body)}};
}
WsStickyAnnouncementResultContent WsStickyAnnouncementResultContent::FromJsonValue(const Json& object) {
    RequireObject(object);
    WsStickyAnnouncementResultContent c;
    c.dbid = ChatJson::OptText(object, "dbid");
    c.message_speaker = ChatJson::OptText(object, "message_speaker");
    c.timestamp = ChatJson::ReadInt64(object, "timestamp");
    c.body = ChatJson::OptText(object, "body");
    return c;
}

Json WsStickyAnnouncementResult::ToJsonValue() const {
    // The field RoomId travels as "muc_jid", the same key the request uses for its room.
    return Json{{"muc_jid", ChatJson::Text(RoomId)},
                {"exist", exist},
                {"body_content", GenericToStringConverterWsStickyAnnouncement::Write(body_content)},
                {"bodytype", ChatJson::Text(bodytype)}};
}
WsStickyAnnouncementResult WsStickyAnnouncementResult::FromJsonValue(const Json& object) {
    RequireObject(object);
    WsStickyAnnouncementResult r;
    r.RoomId = ChatJson::OptText(object, "muc_jid");
    r.exist = ChatJson::ReadBool(object, "exist");
    // A missing "body_content" leaves the optional empty, just as null or "" does. It is read
    // independently of "exist", so neither member is checked against the other.
    auto it = object.find("body_content");
    if (it != object.end()) r.body_content = GenericToStringConverterWsStickyAnnouncement::Read(*it);
    r.bodytype = ChatJson::OptText(object, "bodytype");
    return r;
}

Json WsStrangerSwitchMessage::ToJsonValue() const {
    return Json{{"switch_name", ChatJson::Text(switch_name)}, {"switch_value", switch_value}};
}
WsStrangerSwitchMessage WsStrangerSwitchMessage::FromJsonValue(const Json& object) {
    RequireObject(object);
    WsStrangerSwitchMessage m;
    // As with the session request, the default switch name is overwritten by what was read.
    m.switch_name = ChatJson::OptText(object, "switch_name");
    m.switch_value = ChatJson::ReadBool(object, "switch_value");
    return m;
}

Json WsStrangerSwitchResult::ToJsonValue() const {
    return Json{{"receive_stranger_chat_message", receive_stranger_chat_message}};
}
WsStrangerSwitchResult WsStrangerSwitchResult::FromJsonValue(const Json& object) {
    RequireObject(object);
    return WsStrangerSwitchResult{ChatJson::ReadBool(object, "receive_stranger_chat_message")};
}

// The key repeats the message kind's own wire name, as it does for the delete request below;
// renaming one in the table does not rename the other.
Json WsSyncPrivateSessionMessage::ToJsonValue() const {
    return Json{{"sync_private_session", ChatJson::Texts(sync_private_session)}};
}
WsSyncPrivateSessionMessage WsSyncPrivateSessionMessage::FromJsonValue(const Json& object) {
    RequireObject(object);
    return WsSyncPrivateSessionMessage{ChatJson::ReadTexts(object, "sync_private_session")};
}

Json WsDeletePrivateSessionMessage::ToJsonValue() const {
    return Json{{"delete_private_session", ChatJson::Texts(delete_private_session)}};
}
WsDeletePrivateSessionMessage WsDeletePrivateSessionMessage::FromJsonValue(const Json& object) {
    RequireObject(object);
    return WsDeletePrivateSessionMessage{ChatJson::ReadTexts(object, "delete_private_session")};
}

}  // namespace Zel::Chat
