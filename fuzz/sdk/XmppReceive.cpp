// Received XMPP stanzas fed with arbitrary bytes through the chat transport's dispatch:
// the bounded parse, the presence, message and iq handling (payload JSON, the back end's
// attributes, error echoes, mail and notification payloads, room subjects) and the
// answers by stanza id, with a few callbacks registered so that answers run.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "sdk/chat/Xmpp/XmppTransport.hpp"

namespace {

using namespace Zel::Chat;

void Register(XmppTransport& transport) {
    // Ids a short input can hit, one per kind of answer.
    const std::pair<const char*, CallbackName> ids[] = {
        {"a", CallbackName::OnEnterMucRoom},
        {"b", CallbackName::OnLeaveMucRoom},
        {"c", CallbackName::OnGetMucRoomMember},
        {"d", CallbackName::OnGetStickyAnnouncementMessage},
        {"e", CallbackName::OnGetStrangerSwitch},
        {"f", CallbackName::OnGetPrivateHistoryMessage},
        {"g", CallbackName::Default},
    };
    for (const auto& [id, name] : ids) {
        if (!transport.HasStanzaCallback(id))
            transport.AddStanzaCallback(id, name, [](const StanzaCallbackArgs&) {});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    static auto transport = XmppTransport::Instance();
    // The parts' queries would go to a server; the plain base keeps the target offline.
    static const bool parts = (transport->SetParts(std::make_shared<XmppParts>()), true);
    (void)parts;
    Register(*transport);
    transport->OnReceiveStanzaText(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
