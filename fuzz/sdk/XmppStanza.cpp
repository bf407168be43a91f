// XMPP stanzas from the server or the WebSocket's XML-text path, fed as arbitrary text: the
// bounded reader, a stable round trip of what it accepts, and every reader of the chat
// back end's extensions on the typed result.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "sdk/chat/Xmpp/XmppArchive.hpp"
#include "sdk/chat/Xmpp/XmppExtensions.hpp"

namespace {

using namespace Zel::Chat;
using namespace Zel::Chat::Xmpp;

void ReadAll(const XmppElementPtr& element) {
    if (auto message = As<Message>(element)) {
        (void)ReadPublishTime(*message, 1);
        (void)ReadDbid(*message);
        (void)IsNoThread(ReadTid(*message));
        (void)message->TimeStamp();
        (void)message->Finished();
        if (auto page = message->TypedChild<PrivateHistoryResult>()) {
            for (const auto& item : page->Messages()) (void)item->TimeStamp();
        }
        if (auto result = message->TypedChild<Result>()) {
            if (auto forwarded = result->ForwardedElement()) {
                if (auto delay = forwarded->DelayElement()) (void)delay->StampTicks();
            }
        }
    }
    if (auto iq = As<Iq>(element)) {
        (void)ReadStrangerSwitch(*iq);
        (void)ReadSetStrangerSwitch(*iq, true);
        (void)MamExtensions::ReadSessionList(*iq);
        (void)XmppArchive::ParseUserIdListFromResult(iq.get(), Ns::GetBlacklist);
        if (auto error = iq->FirstChild(Ns::AddBlacklist, "error"))
            (void)XmppArchive::ParseErrorResult(error.get());
        if (auto query = iq->TypedChild<PrivacyQuery>()) {
            if (auto list = query->FirstList()) (void)XmppArchive::ReadBlackListIds(*list);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto element = XmppElement::FromXml(text);
    if (!element) return 0;
    ReadAll(element);
    // What was accepted writes out as a text that reads back to itself.
    const std::string once = element->ToXml();
    auto again = XmppElement::FromXml(once);
    if (!again) std::abort();
    if (again->ToXml() != once) std::abort();
    return 0;
}
