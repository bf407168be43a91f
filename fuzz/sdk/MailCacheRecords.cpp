// The local mail cache's records as they read after decryption: box tables, id lists and
// mails. A record that reads writes back to a form that reads to itself again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/services/mail/MailCacheManager.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view plain(reinterpret_cast<const char*>(data), size);
    const auto once = Zel::MailCacheManager::ReencodeRecord(plain);
    if (!once) return 0;
    const auto twice = Zel::MailCacheManager::ReencodeRecord(*once);
    if (!twice || *twice != *once) __builtin_trap();
    return 0;
}
