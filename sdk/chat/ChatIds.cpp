/*
 * Makes chat identifiers without keeping any state; when OpenSSL's random source fails, the stanza
 * id call throws instead of returning an id.
 */
#include "sdk/chat/ChatIds.hpp"

#include <openssl/rand.h>

#include <span>
#include <stdexcept>

#include "engine/Text/Base64.hpp"
#include "sdk/core/Http/SDKCore.hpp"

namespace Zel::Chat {

std::string ChatIds::NewGuid() { return SDKCore::NewGuid(); }

std::string ChatIds::NewStanzaId() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) throw std::runtime_error("no secure random bytes");
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    // 16 bytes need 22 Base64 digits (128 bits / 6, rounded up), so the cut drops only padding.
    return Engine::Base64::Encode(std::span<const uint8_t>(bytes, sizeof(bytes))).substr(0, 22);
}

}  // namespace Zel::Chat
