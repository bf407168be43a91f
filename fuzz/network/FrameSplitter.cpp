// Feeds arbitrary bytes, cut into arbitrary reads, to a connection's frame splitter: its
// window stays inside its buffer, and the buffer grows only with bytes that arrived.
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

#include "network/Common/IConnection.hpp"
#include "network/Tcp/Common/IOCPConn.hpp"
#include "network/Tcp/Common/TCPConnection.hpp"

namespace {

class CopyPack : public Net::Common::IPack {
public:
    void Encode(const uint8_t*, Net::Common::MemoryStream&, int, int, Crypto::AesEncryptor&, int,
                uint8_t) override {}
    void Decode(const uint8_t* buffer, Net::Common::MemoryStream& output, int offset, int size,
                Crypto::AesDecryptor&, int) override {
        output.Write(buffer + offset, static_cast<size_t>(size));
    }
};

std::shared_ptr<Net::Tcp::Common::TCPConnection> Connection() {
    static std::shared_ptr<Net::Tcp::Common::TCPConnection> conn = [] {
        int sv[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        static const uint8_t key[16] = {};
        auto c = Net::Tcp::Common::TCPConnection::Create(std::make_shared<Helper::Socket>(sv[0]), nullptr,
                                                         std::make_shared<CopyPack>(), nullptr, key, 0xE0);
        c->Initialize();
        return c;
    }();
    return conn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto conn = Connection();
    // The slot's buffer comes from the receive pool and goes back to it, as a receive loop's
    // does; a fresh buffer per input would grow the pool whenever the splitter hands one back.
    Net::Tcp::Common::ReceiveSlot slot;
    Net::Tcp::Common::BufferManager::Alloc(slot);
    slot.userToken = conn;
    const uint8_t step = data[0];
    size_t pos = 1;
    try {
        while (pos < size) {
            size_t piece = 1 + (step * (pos + 7)) % 97;
            piece = std::min({piece, size - pos, slot.count});
            if (piece == 0) break;
            std::memcpy(slot.buffer.data() + slot.offset, data + pos, piece);
            conn->IOCPReceived(piece, slot);
            pos += piece;
            if (slot.offset > slot.buffer.size() || slot.offset + slot.count != slot.buffer.size())
                __builtin_trap();
            // Memory follows the bytes that arrived, never a length field's announcement.
            if (slot.buffer.size() > std::max<size_t>(Net::Tcp::Common::BufferManager::BufferSize, 2 * pos))
                __builtin_trap();
        }
    } catch (const std::exception&) {
        // A length beyond the limit: the connection would close.
    }
    slot.userToken.reset();
    Net::Tcp::Common::BufferManager::Free(slot);
    if (Net::Tcp::Common::BufferManager::PooledCount() > 4) __builtin_trap();
    return 0;
}
