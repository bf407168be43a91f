#pragma once
// What both chat transports share: the mail notifications of the back end (a mail
// payload becomes the SDK mail event its announcement's message type names), the login
// outcome callbacks and the factory of chat messages.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sdk/chat/ChatMessage.hpp"
#include "sdk/chat/Payload.hpp"

namespace Zel::Chat {

inline constexpr const char* LoginFailedText = "连接至聊天服失败!!!";
inline constexpr const char* ReLoginFailedText = "重新连接至聊天服失败!!!";

// Queues OnLogin or (after an automatic reconnect) OnReLogin for the main thread, with
// the success log line or the failure text.
void PostLoginOutcome(bool success, bool autoReconnect);

// A message with the given values and an empty dbid; an empty id becomes a new stanza id.
ChatMessage MakeChatMessage(const std::string& messageID, const std::string& from, const std::string& to,
                            const std::shared_ptr<Payload>& payload, MsgType messageType, int64_t timeStamp,
                            const std::optional<std::string>& historyId,
                            const std::optional<std::string>& tid,
                            const std::shared_ptr<Payload>& referPayload,
                            const std::optional<std::string>& messageSubType);

// Fires the event (none for an unknown message type); false when the payload carries no
// mail announcement value.
bool FireMailEvent(const std::shared_ptr<Payload>& payload);

}  // namespace Zel::Chat
