#pragma once
// The JSON envelope of the WebSocket chat: one text message holds one compact JSON object
// with eight members in a fixed order. "content" and "result" always travel as JSON
// strings: a text as itself, a record as its own compact JSON text (so records arrive
// double encoded). The message kinds with their wire names, and the request and result
// records carried inside an envelope.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/chat/ChatJson.hpp"
#include "sdk/chat/Payload.hpp"

namespace Zel::Chat {

enum class WsChatMessageType : int32_t {
    UnKnown = -1,
    Presence = 0,
    UnPresence = 1,
    GetHistory = 2,
    Chat = 3,
    ChatAck = 4,
    GetReply = 5,
    Ping = 6,
    Notify = 7,
    PrivateSession = 8,
    GetBlackList = 9,
    AddBlackList = 10,
    DeleteBlackList = 11,
    StickyAnnouncement = 12,
    StickyAnnouncementChanged = 13,
    GetStrangerSwitch = 14,
    SetStrangerSwitch = 15,
    SyncPrivateSession = 16,
    DeletePrivateSession = 17,
    SyncPrivateHistory = 18,
    NotifyDeleteLocalPrivateChat = 19,
    NotifyDeleteLocalPrivateChatAck = 20,
};

enum class AffiliationType : int { Owner = 0, Member = 1 };

// ---- member converters ----
struct MsgTypeConverter {
    static std::string Write(MsgType type);  // "chat", "groupchat" or ""
    static MsgType Read(std::string_view text);
};
struct AffiliationConverter {
    static std::string Write(AffiliationType type);
    static AffiliationType Read(std::string_view text);  // any other text: Member
};

// ---- records ----
struct WsChatMessageContent {
    MsgType ChatType = MsgType::Invalid;
    std::optional<std::string> BundleId;
    int64_t Dbid = 0;
    int64_t MessagePublishTime = 0;
    int64_t Tid = 0;
    std::optional<std::string> SenderJid;
    std::optional<std::string> ReceiveJid;
    std::optional<std::string> MessageSubType;
    std::optional<std::string> Body;
    std::optional<std::string> ReferMessage;
    std::optional<std::string> ReferCharacterId;
    std::optional<std::string> Userdata;
    std::optional<std::string> Subject;
    ChatJson::Json ToJsonValue() const;
    static WsChatMessageContent FromJsonValue(const ChatJson::Json& object);
};

struct WsPresenceMessage {
    std::optional<std::string> muc_jid;
    ChatJson::Json ToJsonValue() const;
    static WsPresenceMessage FromJsonValue(const ChatJson::Json& object);
};

struct WsPresenceMessageResult {
    std::optional<std::string> muc_jid;
    AffiliationType affiliation = AffiliationType::Member;
    ChatJson::Json ToJsonValue() const;
    static WsPresenceMessageResult FromJsonValue(const ChatJson::Json& object);
};

struct WsGetHistoryMessage {
    std::optional<std::string> jid;
    int64_t timestamp = 0;
    std::optional<std::string> direction;
    int32_t count = 0;
    ChatJson::Json ToJsonValue() const;
    static WsGetHistoryMessage FromJsonValue(const ChatJson::Json& object);
};

struct WsGetReplyHistoryMessage {
    std::optional<std::string> jid;
    std::optional<std::string> tid;
    int32_t page = 0;
    int32_t count = 0;
    ChatJson::Json ToJsonValue() const;
    static WsGetReplyHistoryMessage FromJsonValue(const ChatJson::Json& object);
};

struct WsGetHistoryMessageResult {
    std::optional<std::string> jid;
    std::optional<std::vector<WsChatMessageContent>> chat_record;
    ChatJson::Json ToJsonValue() const;
    static WsGetHistoryMessageResult FromJsonValue(const ChatJson::Json& object);
};

struct WsNotifyResult {
    std::optional<std::string> from;
    std::shared_ptr<Payload> body;  // a JSON string holding the payload's JSON text
    ChatJson::Json ToJsonValue() const;
    static WsNotifyResult FromJsonValue(const ChatJson::Json& object);
};

struct WsGetPrivateSessionMessage {
    std::optional<std::string> session_type = "private_chat";
    ChatJson::Json ToJsonValue() const;
    static WsGetPrivateSessionMessage FromJsonValue(const ChatJson::Json& object);
};

struct WsGetPrivateSessionResult {
    std::optional<std::vector<std::string>> private_session_list;
    ChatJson::Json ToJsonValue() const;
    static WsGetPrivateSessionResult FromJsonValue(const ChatJson::Json& object);
};

// "start" holds a back-end database id, which passes 32 bits: kept as 64 bits.
struct WsSyncPrivateHistoryMessage {
    int64_t start = 0;
    int32_t count = 0;
    ChatJson::Json ToJsonValue() const;
    static WsSyncPrivateHistoryMessage FromJsonValue(const ChatJson::Json& object);
};

struct WsSyncPrivateHistoryResult {
    std::optional<std::vector<WsChatMessageContent>> chat_record;
    bool finished = false;
    ChatJson::Json ToJsonValue() const;
    static WsSyncPrivateHistoryResult FromJsonValue(const ChatJson::Json& object);
};

struct WsAddBlackListMessage {
    std::optional<std::vector<std::string>> black_list;
    ChatJson::Json ToJsonValue() const;
    static WsAddBlackListMessage FromJsonValue(const ChatJson::Json& object);
};

struct WsDeleteBlackListMessage {
    std::optional<std::vector<std::string>> remove_black_list;
    ChatJson::Json ToJsonValue() const;
    static WsDeleteBlackListMessage FromJsonValue(const ChatJson::Json& object);
};

struct WsStickyAnnouncementMessage {
    std::optional<std::string> muc_jid;
    ChatJson::Json ToJsonValue() const;
    static WsStickyAnnouncementMessage FromJsonValue(const ChatJson::Json& object);
};

struct WsStickyAnnouncementResultContent {
    std::optional<std::string> dbid;
    std::optional<std::string> message_speaker;
    int64_t timestamp = 0;
    std::optional<std::string> body;
    ChatJson::Json ToJsonValue() const;
    static WsStickyAnnouncementResultContent FromJsonValue(const ChatJson::Json& object);
};

struct WsStickyAnnouncementResult {
    std::optional<std::string> RoomId;  // "muc_jid"
    bool exist = false;
    // "body_content": a JSON string holding the inner record's JSON text.
    std::optional<WsStickyAnnouncementResultContent> body_content;
    std::optional<std::string> bodytype;
    ChatJson::Json ToJsonValue() const;
    static WsStickyAnnouncementResult FromJsonValue(const ChatJson::Json& object);
};

struct WsStrangerSwitchMessage {
    std::optional<std::string> switch_name = "receive_stranger_chat_message";
    bool switch_value = false;
    ChatJson::Json ToJsonValue() const;
    static WsStrangerSwitchMessage FromJsonValue(const ChatJson::Json& object);
};

struct WsStrangerSwitchResult {
    bool receive_stranger_chat_message = false;
    ChatJson::Json ToJsonValue() const;
    static WsStrangerSwitchResult FromJsonValue(const ChatJson::Json& object);
};

struct WsSyncPrivateSessionMessage {
    std::optional<std::vector<std::string>> sync_private_session;
    ChatJson::Json ToJsonValue() const;
    static WsSyncPrivateSessionMessage FromJsonValue(const ChatJson::Json& object);
};

struct WsDeletePrivateSessionMessage {
    std::optional<std::vector<std::string>> delete_private_session;
    ChatJson::Json ToJsonValue() const;
    static WsDeletePrivateSessionMessage FromJsonValue(const ChatJson::Json& object);
};

// ---- string converters of nested records ----
struct GenericToStringConverterPayload {
    static ChatJson::Json Write(const std::shared_ptr<Payload>& payload);
    static std::shared_ptr<Payload> Read(const ChatJson::Json& value);  // null or "": none
};
struct GenericToStringConverterWsStickyAnnouncement {
    static ChatJson::Json Write(const std::optional<WsStickyAnnouncementResultContent>& content);
    static std::optional<WsStickyAnnouncementResultContent> Read(const ChatJson::Json& value);
};

// "content" and "result": a JSON string; a text as itself, a record as its JSON text.
template <class T>
struct GenericToStringConverter {
    static ChatJson::Json Write(const std::optional<T>& value) {
        if (!value) return ChatJson::Json(nullptr);
        if constexpr (std::is_same_v<T, std::string>) {
            return ChatJson::Json(*value);
        } else {
            return ChatJson::Json(value->ToJsonValue().dump());
        }
    }
    // A missing member stays absent; a JSON null reads as the empty text.
    static std::optional<T> Read(const ChatJson::Json& object, std::string_view key) {
        auto it = object.find(key);
        if (it == object.end()) return std::nullopt;
        std::string text;
        if (it->is_string()) {
            text = it->template get<std::string>();
        } else if (!it->is_null()) {
            throw std::runtime_error("member \"" + std::string(key) + "\" is not a string");
        }
        if constexpr (std::is_same_v<T, std::string>) {
            return text;
        } else {
            if (text.empty()) return std::nullopt;
            return T::FromJsonValue(ChatJson::Parse(text));
        }
    }
};

class WsChatMessageNames {
public:
    // The wire name; "unknown" outside 0 to 20.
    static std::string GetMessageNameWithType(WsChatMessageType type);
    // Lower-cased first; UnKnown for a name not in the table.
    static WsChatMessageType GetMessageTypeWithName(std::string_view name);
    // The quick pre-read of a received text: the kind and "msg_id" (missing members read
    // as ""). A text that cannot be read logs and gives UnKnown with an empty id.
    static std::pair<WsChatMessageType, std::string> GetMessageTypeWithJson(std::string_view json);
    // The game id of the SDK's start-up parameters, "" when there is none.
    static std::string CurrentGameId();
};

// Query ids of the XML-text archive queries: "queryID0", "queryID1", ... for the process.
class WsQueryIds {
public:
    static constexpr const char* queryIDPrefix = "queryID";
    static std::string NextQueryID();
};

template <class TResult>
class WsChatMessage {
public:
    std::optional<std::string> GameId;
    WsChatMessageType Type = WsChatMessageType::Presence;
    std::optional<std::string> MessageId;
    std::optional<TResult> Content;
    std::optional<TResult> Result;
    bool Success = false;
    int32_t ErrorCode = 0;
    std::optional<std::string> ErrorMsg;

    WsChatMessage() : GameId(WsChatMessageNames::CurrentGameId()) {}

    static std::string GetMessageNameWithType(WsChatMessageType type) {
        return WsChatMessageNames::GetMessageNameWithType(type);
    }
    static WsChatMessageType GetMessageTypeWithName(std::string_view name) {
        return WsChatMessageNames::GetMessageTypeWithName(name);
    }
    static std::pair<WsChatMessageType, std::string> GetMessageTypeWithJson(std::string_view json) {
        return WsChatMessageNames::GetMessageTypeWithJson(json);
    }
    // The fields of a message read back; GameId is whatever the text held.
    struct FromText {};
    explicit WsChatMessage(FromText) {}

    std::string ToJson() const {
        ChatJson::Json out = ChatJson::Json::object();
        out["game_id"] = ChatJson::Text(GameId);
        out["type"] = WsChatMessageNames::GetMessageNameWithType(Type);
        out["msg_id"] = ChatJson::Text(MessageId);
        out["content"] = GenericToStringConverter<TResult>::Write(Content);
        out["result"] = GenericToStringConverter<TResult>::Write(Result);
        out["success"] = Success;
        out["err_code"] = ErrorCode;
        out["err_msg"] = ChatJson::Text(ErrorMsg);
        return out.dump();
    }

    // Throws when the text is not such an envelope.
    static WsChatMessage FromJson(std::string_view text) {
        const ChatJson::Json object = ChatJson::Parse(text);
        if (!object.is_object()) throw std::runtime_error("an envelope is not a JSON object");
        WsChatMessage m{FromText{}};
        m.GameId = ReadTextMember(object, "game_id");
        if (const ChatJson::Json* type = ChatJson::Member(object, "type")) {
            if (!type->is_string()) throw std::runtime_error("member \"type\" is not a string");
            m.Type = WsChatMessageNames::GetMessageTypeWithName(type->template get<std::string>());
        }
        m.MessageId = ReadTextMember(object, "msg_id");
        m.Content = GenericToStringConverter<TResult>::Read(object, "content");
        m.Result = GenericToStringConverter<TResult>::Read(object, "result");
        m.Success = ChatJson::ReadBool(object, "success");
        m.ErrorCode = ChatJson::ReadInt32(object, "err_code");
        m.ErrorMsg = ReadTextMember(object, "err_msg");
        return m;
    }

private:
    // In a text envelope the content converter reads every text member, so null is "".
    static std::optional<std::string> ReadTextMember(const ChatJson::Json& object, std::string_view key) {
        if constexpr (std::is_same_v<TResult, std::string>) {
            return GenericToStringConverter<std::string>::Read(object, key);
        } else {
            return ChatJson::OptText(object, key);
        }
    }
};

}  // namespace Zel::Chat
