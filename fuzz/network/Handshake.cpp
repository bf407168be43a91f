// The key-exchange blocks a peer sends before the first frame, cut into arbitrary reads:
// the client's reader of the server's AES block and the server's reader of the client's
// RSA block. Either ends in a session key of the right length or in a close, never a
// crash, a read beyond the announced block or an allocation the input does not pay for.
//
// Input: a flags byte (bit 0: server side; bit 1: the server side gets a valid RSA block
// made here from the next 16 bytes, so that the accept path runs; bits 2-7: read sizes),
// then the bytes the peer sends.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.hpp"
#include "network/Common/IConnection.hpp"
#include "network/Crypto/Rsa.hpp"
#include "network/Crypto/RsaPem.hpp"
#include "network/Helper/NetHelper.hpp"
#include "network/Tcp/Common/AesKeyIV.hpp"
#include "network/Tcp/Common/IOCPConn.hpp"

namespace {

using Net::Tcp::Common::BufferManager;
using Net::Tcp::Common::HandshakeReader;
using Net::Tcp::Common::ReceiveSlot;

std::string g_publicXml;
std::shared_ptr<const Crypto::RsaKey> g_key;

class CopyPack : public Net::Common::IPack {
public:
    void Encode(const uint8_t*, Net::Common::MemoryStream&, int, int, Crypto::AesEncryptor&, int,
                uint8_t) override {}
    void Decode(const uint8_t*, Net::Common::MemoryStream&, int, int, Crypto::AesDecryptor&, int) override {}
};

class AcceptRecorder : public Net::Common::IHandlerServer {
public:
    void Close() override {}
    void Add(const std::shared_ptr<Net::Common::IConnection>&) override {}
    void Remove(const std::shared_ptr<Net::Common::IConnection>&) override {}
    std::shared_ptr<Net::Common::IHandlerMessage> HandleAcceptConnected(
        const Net::Common::NewConnFunc& newConnFunc) override {
        ++accepted;
        // Made but never started: no thread runs for it.
        if (!newConnFunc(nullptr, nullptr)) __builtin_trap();
        return nullptr;
    }
    int accepted = 0;
};

// Feeds bytes as a receive loop would: each read fills at most the reader's window; an
// empty window reads nothing, which the loop takes for the peer's shutdown.
void Feed(const std::shared_ptr<HandshakeReader>& reader, std::span<const uint8_t> bytes, uint8_t step) {
    ReceiveSlot slot;
    BufferManager::Alloc(slot);
    slot.userToken = reader;
    reader->IOCPInitialize(slot);
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (slot.count == 0) {
            reader->IOCPClose();
            break;
        }
        size_t piece = std::min({size_t{1} + (step * (pos + 3)) % 61, bytes.size() - pos, slot.count});
        if (slot.offset + piece > slot.buffer.size()) __builtin_trap();
        std::memcpy(slot.buffer.data() + slot.offset, bytes.data() + pos, piece);
        pos += piece;
        if (!reader->IOCPReceived(piece, slot)) break;
    }
    slot.userToken.reset();
    BufferManager::Free(slot);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    Qvn::Crypto::RSA rsa(512);  // the smallest OAEP-SHA-1 key that holds a 16-byte block: fast runs
    g_publicXml = rsa.ToXML(true);
    auto key = std::make_shared<Crypto::RsaKey>();
    Crypto::RsaExtention::fromXmlString(*key, rsa.ToXML(false));
    g_key = std::move(key);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::vector<uint8_t> peer(data + 1, data + size);
    bool validBlock = false;
    if ((flags & 3) == 3 && peer.size() >= 16) {
        std::vector<uint8_t> block;
        if (!Crypto::Rsa::Encrypt(g_publicXml, std::span<const uint8_t>(peer.data(), 16), block))
            __builtin_trap();
        auto head = Helper::NetHelper::ToBytes(static_cast<int32_t>(block.size()));
        std::vector<uint8_t> rest(peer.begin() + 16, peer.end());
        peer.assign(head.begin(), head.end());
        peer.insert(peer.end(), block.begin(), block.end());
        peer.insert(peer.end(), rest.begin(), rest.end());
        validBlock = true;
    }
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
    auto sock = std::make_shared<Helper::Socket>(sv[0]);
    if (flags & 1) {
        auto server = std::make_shared<AcceptRecorder>();
        auto reader = std::make_shared<Net::Tcp::Common::AesKeyIVRsa>(
            sock, server, std::make_shared<CopyPack>(), g_key, 0xE0);
        Feed(reader, peer, flags >> 2);
        if (server->accepted > 1 || (validBlock && server->accepted != 1)) __builtin_trap();
    } else {
        int connected = 0;
        auto reader = std::make_shared<Net::Tcp::Common::AesKeyIVAes>(
            sock,
            [&](std::vector<uint8_t> key) {
                ++connected;
                if (key.size() != Net::Tcp::Common::AesKeyIV::KeyLength) __builtin_trap();
            },
            [] {}, std::vector<uint8_t>(Net::Tcp::Common::AesKeyIV::KeyLength, 7));
        Feed(reader, peer, flags >> 2);
        if (connected > 1) __builtin_trap();
    }
    ::close(sv[1]);
    return 0;
}
