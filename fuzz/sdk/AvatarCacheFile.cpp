// The avatar cache file as read back from disk: every record that reads writes back to the
// same bytes' meaning, and nothing reads past the end of what was given.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/services/file/Avatar.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto once = Zel::AvatarIOManager::Decode(bytes);
    if (!once) return 0;
    const std::string encoded = Zel::AvatarIOManager::Encode(*once);
    const auto twice = Zel::AvatarIOManager::Decode(encoded);
    if (!twice || Zel::AvatarIOManager::Encode(*twice) != encoded) __builtin_trap();
    return 0;
}
