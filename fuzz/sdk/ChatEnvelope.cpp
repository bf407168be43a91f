// The chat's JSON readers fed with arbitrary bytes: the quick pre-read of a received text,
// the envelope of every record type a client reads, the nested payload and sticky texts,
// and the conversion of chat content into a message. What reads writes back, and the
// written form reads again to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "sdk/chat/ChatMessage.hpp"
#include "sdk/chat/Payload.hpp"
#include "sdk/chat/WebSocket/WsChatMessage.hpp"

namespace {

using namespace Zel::Chat;

template <class T>
void Envelope(const std::string& text) {
    try {
        // A text envelope reads a written null as "", so the form settles after one pass.
        const std::string once =
            WsChatMessage<T>::FromJson(WsChatMessage<T>::FromJson(text).ToJson()).ToJson();
        if (WsChatMessage<T>::FromJson(once).ToJson() != once) std::abort();
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)WsChatMessageNames::GetMessageTypeWithJson(text);
    Envelope<std::string>(text);
    Envelope<WsPresenceMessageResult>(text);
    Envelope<WsGetHistoryMessageResult>(text);
    Envelope<WsNotifyResult>(text);
    Envelope<WsGetPrivateSessionResult>(text);
    Envelope<WsSyncPrivateHistoryResult>(text);
    Envelope<WsAddBlackListMessage>(text);
    Envelope<WsStickyAnnouncementResult>(text);
    Envelope<WsStrangerSwitchResult>(text);
    try {
        auto content = WsChatMessage<WsChatMessageContent>::FromJson(text);
        if (content.Result) (void)ChatMessage::CreateChatMessage(*content.Result, "me@d").ToJson();
    } catch (const std::exception&) {
    }
    try {
        if (auto payload = Payload::FromJson(text)) {
            const std::string written = payload->ToJson();
            if (Payload::FromJson(written)->ToJson() != written) std::abort();
        }
    } catch (const std::exception&) {
    }
    try {
        (void)SessionInfo::FromJsonValue(ChatJson::Parse(text));
    } catch (const std::exception&) {
    }
    return 0;
}
