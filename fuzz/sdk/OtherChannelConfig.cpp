// The desktop and iOS channel's configuration reader ("zelothercfg.xml") fed with arbitrary
// bytes: every entry it reports lies in the document, whatever the document holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.hpp"
#include "sdk/login/Channels/OtherChannelLogin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<std::string, std::string>> entries;
    (void)Zel::OtherChannelLogin::ReadConfigEntries(document, entries);
    size_t total = 0;
    for (const auto& [key, value] : entries) total += key.size() + value.size();
    // Entities only shorten text; only a Latin-1 or UTF-16 document grows (at most twice) as UTF-8.
    if (total > 2 * size) __builtin_trap();
    return 0;
}
