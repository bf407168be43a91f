#pragma once
// The chat message value and the small records around it: session entries, sticky
// notices, room members, and the row of the local private history. A message's time stamp
// is in ticks (100 ns units since 0001-01-01 00:00 UTC).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sdk/chat/Payload.hpp"
#include "sdk/core/Realm/RealmSchema.hpp"

namespace Zel::Chat {

struct WsChatMessageContent;

// Ticks of a Unix time in milliseconds, and back (whole milliseconds).
int64_t UnixMillisToTicks(int64_t unixMillis);
int64_t TicksToUnixMillis(int64_t ticks);
// The current UTC time in ticks (the SDK clock).
int64_t UtcNowTicks();

// One row of the local private-chat history.
struct ChatMessageDataBaseModel {
    std::string Dbid;
    std::string Tid;
    int64_t TimeStamp = 0;
    std::optional<std::string> From;
    std::optional<std::string> To;
    std::optional<std::string> MessageSubType;
    std::optional<std::string> Body;
    std::optional<std::string> ReferMessage;
    std::string MessageType = "PeerToPeer";

    // The row in the SDK's object database ("ChatMessageDataBaseModel", key Dbid).
    static const RealmObjectSchema& Schema();
    RealmRow ToRow() const;
    static ChatMessageDataBaseModel FromRow(const RealmRow& row);
};

class ChatMessage {
public:
    static constexpr const char* SystemSender = "platform@localhost";

    // Texts the sender or the answer did not give stay absent (written as null).
    std::optional<std::string> id;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> dbid;
    std::optional<std::string> tid;
    std::shared_ptr<Payload> payload;
    std::shared_ptr<Payload> referPayload;
    MsgType messageType = MsgType::Invalid;
    int64_t timeStamp = 0;
    std::optional<std::string> historyId;
    std::optional<std::string> messageSubType;

    bool isSystem() const { return from == SystemSender; }

    ChatJson::Json ToJsonValue() const;
    std::string ToJson() const;
    // Throws when the value cannot be read ("isSystem" is ignored).
    static ChatMessage FromJsonValue(const ChatJson::Json& object);
    std::string ToString() const;

    // From a row of the local history; the all-empty message when the row cannot be read.
    static ChatMessage CreateChatMessage(const ChatMessageDataBaseModel& model);
    // From the chat content of a WebSocket envelope; userId is the logged-in user (the
    // receiver of a room message). The all-empty message when the content cannot be read.
    static ChatMessage CreateChatMessage(const WsChatMessageContent& content, const std::string& userId);
};

class SessionInfo {
public:
    ChatMessage latestMessage;
    bool hasLatestMessage = false;
    std::optional<std::string> meta;

    static std::shared_ptr<SessionInfo> CreateSessionInfo(const ChatMessage& latestMessage,
                                                          const std::optional<std::string>& meta);
    static std::shared_ptr<SessionInfo> CreateSessionInfo(const std::optional<std::string>& meta);
    ChatJson::Json ToJsonValue() const;
    std::string ToJson() const;
    static std::shared_ptr<SessionInfo> FromJsonValue(const ChatJson::Json& object);
};

class StickyAnnounceMsg {
public:
    std::optional<std::string> From;
    std::optional<std::string> To;
    std::shared_ptr<Payload> AnnounceInfo;
    std::string ToString() const;
};

struct MucRoomMemberInfo {
    std::string jid, nickname, affiliation, role;
};

class TimeStampWrapper {
public:
    explicit TimeStampWrapper(int64_t ticks) : m_ticks(ticks) {}
    int64_t TimeStamp() const { return m_ticks; }
    std::string ToString() const;

private:
    int64_t m_ticks;
};

}  // namespace Zel::Chat
