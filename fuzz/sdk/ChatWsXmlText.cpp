// Texts received by the WebSocket chat transport in its XML-text mode fed with arbitrary
// bytes: the bounded stanza parse and the dispatch of presences, messages and iqs on the
// transport's own tables, including archive, reply, sticky-notice and private-history
// results, room member lists, the privacy-list answers and the clear order, with a
// pending query of each kind so that answers run. Offline: nothing is sent anywhere.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "sdk/chat/WebSocket/WsChatManager.hpp"
#include "sdk/chat/WebSocket/WsChatXmlParts.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"

using namespace Zel::Chat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    static WsChatXmlParts* parts = [] {
        auto made = std::make_shared<WsChatXmlParts>();
        WsChatManager::Instance().SetParts(made);
        return made.get();
    }();
    // One pending exchange of each kind; an answer removes its entry, the next input
    // files a new one (the ids are fresh, so inputs reach them only by the fixed ids).
    if (parts->StanzaCallbackCount() < 8) {
        parts->GetBlackListOld();
        parts->AddBlacklistOld("g", {"c1"});
        parts->GetStickyAnnouncementMessageOld("r@muc.d");
    }
    parts->OnReceiveXml(std::string(reinterpret_cast<const char*>(data), size));
    // What the input queued for the main thread (sends, reports) runs now, not piling up.
    Zel::ThreadManager::Update();
    Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
    return 0;
}
