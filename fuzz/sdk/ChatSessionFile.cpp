// The chat's session-list file fed with arbitrary bytes: each line through the line reader
// (what reads writes back, and the written line reads again to itself), and the whole
// text as the file a start-up read merges and rewrites.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "sdk/chat/SessionList.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"

namespace {

using namespace Zel::Chat;

void Line(const std::string& line) {
    auto parsed = SessionList::DeserializeSessionInfo(line);
    if (!parsed) return;
    const std::string once = SessionList::SerializeSessionInfo(parsed->key, parsed->info, parsed->deleted);
    auto again = SessionList::DeserializeSessionInfo(once);
    if (!again) std::abort();
    if (SessionList::SerializeSessionInfo(again->key, again->info, again->deleted) != once) std::abort();
    if (SessionList::Unescape(SessionList::Escape(line)) != line) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (FuzzSupport::QuietLog(), true);
    static const std::string folder = FuzzSupport::ScratchFolder("sessions");
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        Line(text.substr(start, end - start));
        start = end + 1;
    }
    {
        std::ofstream(folder + "/sessionList_u", std::ios::binary | std::ios::trunc) << text;
        SessionList list;
        list.SetSavePath(folder);
        list.InitSessionList("u");
        list.Flush();
        // The rewrite reads back to the same list.
        SessionList again;
        again.SetSavePath(folder);
        again.InitSessionList("u");
        again.Flush();
        if (again.GetSessionList().size() != list.GetSessionList().size()) std::abort();
    }
    Zel::ThreadManager::Update();
    return 0;
}
