/*
 * Exchanges the session key over a fresh socket before a TCPConnection takes it over. The Send
 * functions write one length-prefixed block each, and HandshakeReader, driven by the receive loop
 * of IOCPConn, collects one such block and passes its body to OnBody. On the server, AesKeyIVRsa
 * decrypts the client's key, answers with a new session key encrypted under it, and gives its
 * handler a factory for the connection. On the client, AesKeyIVAes decrypts that answer and
 * reports the session key through a callback.
 */
#include "network/Tcp/Common/AesKeyIV.hpp"

#include <openssl/rand.h>

#include <stdexcept>

#include "network/Crypto/AesEncryptor.hpp"
#include "network/Helper/NetHelper.hpp"
#include "network/Helper/TransportLog.hpp"
#include "network/Tcp/Common/TCPConnection.hpp"

namespace Net::Tcp::Common {

using Helper::TransportLog::Error;

std::vector<uint8_t> AesKeyIV::GenKeyIV() {
    std::vector<uint8_t> k(KeyLength);
    // RAND_bytes returns 1 only on success; on failure the throw keeps the still zero-filled
    // vector from being used as a key.
    if (RAND_bytes(k.data(), static_cast<int>(k.size())) != 1)
        throw std::runtime_error("random generator failed");
    return k;
}

namespace {
// Writes the length prefix, then the block: a 16-byte block takes 20 bytes on the wire. If the
// prefix fails, the body is not attempted.
bool SendBlock(const Helper::SocketPtr& sock, std::span<const uint8_t> block) {
    auto len = Helper::NetHelper::ToBytes(static_cast<int32_t>(block.size()));
    int err = 0;
    return sock->SendAll(len.data(), len.size(), err) && sock->SendAll(block.data(), block.size(), err);
}
}  // namespace

void AesKeyIV::SendAesKeyIVRsa(const Helper::SocketPtr& sock, const std::string& rsaPub,
                               std::span<const uint8_t> kiv) {
    if (!sock) {
        Error("Null socket");
        return;
    }
    if (!sock->Connected()) {
        Error("Socket is not connected");
        return;
    }
    std::vector<uint8_t> block;
    if (!Crypto::Rsa::Encrypt(rsaPub, kiv, block)) {
        sock->Shutdown();
        throw std::runtime_error("Rsa Encrypt error");
    }
    SendBlock(sock, block);
}

void AesKeyIV::SendAesKeyIVAes(const Helper::SocketPtr& sock, std::span<const uint8_t> aesKIV,
                               std::span<const uint8_t> kiv) {
    if (!sock || !sock->Connected()) return;
    // The same bytes serve as key and counter, which must match the decryptor set up in
    // AesKeyIVAes::OnBody.
    Crypto::AesEncryptor enc(aesKIV, aesKIV);
    auto ms = Net::Common::MemoryStreamPool::Get();
    enc.Encrypt(kiv, 0, static_cast<int>(kiv.size()), *ms);
    SendBlock(sock, ms->Bytes());
    Net::Common::MemoryStreamPool::Release(ms);
}

Helper::SocketPtr HandshakeReader::Socket() const {
    std::lock_guard lock(m_Lock);
    return m_Socket;
}

Helper::SocketPtr HandshakeReader::TakeSocket() {
    std::lock_guard lock(m_Lock);
    // The move leaves the member null, so the receive loop finds no socket on its next pass and
    // ends, and a second call yields null.
    return std::move(m_Socket);
}

void HandshakeReader::IOCPInitialize(ReceiveSlot& e) {
    e.offset = 0;
    e.count = 4;
    m_ReadState = ReadState::Head;
}

// Returning false ends the loop without a call to IOCPClose, so a refusing path must have closed
// the reader itself.
bool HandshakeReader::IOCPReceived(size_t dataLen, ReceiveSlot& e) {
    if (e.userToken.get() != static_cast<IIOCP*>(this)) return false;
    // Part of the window arrived: with 3 of 4 prefix bytes read, offset becomes 3 and count 1.
    if (dataLen < e.count) {
        e.offset += dataLen;
        e.count -= dataLen;
        return true;
    }
    if (m_ReadState == ReadState::Head) {
        uint32_t length = Helper::NetHelper::ToUInt32(e.buffer.data(), 0);
        if (!AcceptLength(length)) return false;
        // OnBody receives the whole buffer, so its size must equal the body length; a 16-byte body
        // replaces the 4096-byte pooled buffer with one of 16.
        if (length != e.buffer.size()) {
            BufferManager::Push(std::move(e.buffer));
            e.buffer = std::vector<uint8_t>(length);
        }
        e.offset = 0;
        e.count = length;
        m_ReadState = ReadState::Body;
        return true;
    }
    OnBody(e.buffer);
    return false;
}

void AesKeyIVAes::Start(Helper::SocketPtr sock, ConnectedFn connected, CloseFn close,
                        std::vector<uint8_t> kiv) {
    IOCPConn::Start(std::make_shared<AesKeyIVAes>(std::move(sock), std::move(connected), std::move(close),
                                                  std::move(kiv)));
}

bool AesKeyIVAes::AcceptLength(uint32_t length) {
    // A length of 65536 passes and 65537 is refused; 0xFFFFFFFF is logged as -1.
    if (static_cast<int32_t>(length) >= 0 && length <= AesKeyIV::MaxBlockLength) return true;
    Error("Aes Key IV len error " + std::to_string(static_cast<int32_t>(length)));
    IOCPClose();
    return false;
}

void AesKeyIVAes::OnBody(std::span<const uint8_t> body) {
    Crypto::AesDecryptor dec(m_KeyIV, m_KeyIV);
    auto ms = Net::Common::MemoryStreamPool::Get();
    dec.Decrypt(body, *ms, 0, static_cast<int>(body.size()));
    if (AesKeyIV::Check(ms->Bytes())) {
        m_HandleConnected(ms->ToArray());
    } else {
        Error("Aes Key IV len error " + std::to_string(ms->Length()));
        IOCPClose();
    }
    Net::Common::MemoryStreamPool::Release(ms);
}

void AesKeyIVAes::IOCPClose() {
    // The exchange lets the close callback run at most once, even if closing is requested again.
    if (m_Closed.exchange(true)) return;
    TakeSocket();
    if (m_HandleClose) m_HandleClose();
}

void AesKeyIVRsa::Start(Helper::SocketPtr sock, std::shared_ptr<Net::Common::IHandlerServer> handler,
                        std::shared_ptr<Net::Common::IPack> pack,
                        std::shared_ptr<const Crypto::RsaKey> rsaKey, uint8_t cccFlag) {
    IOCPConn::Start(std::make_shared<AesKeyIVRsa>(std::move(sock), std::move(handler), std::move(pack),
                                                  std::move(rsaKey), cccFlag));
}

bool AesKeyIVRsa::AcceptLength(uint32_t length) {
    if (static_cast<int32_t>(length) >= 0 && length <= AesKeyIV::MaxBlockLength) return true;
    Error("Invalid data length: " + std::to_string(static_cast<int32_t>(length)));
    IOCPClose();
    return false;
}

void AesKeyIVRsa::OnBody(std::span<const uint8_t> body) {
    std::vector<uint8_t> kc;
    if (!Crypto::Rsa::Decrypt(*m_RsaKey, body, kc)) {
        Error("Rsa Decrypt Error ");
        IOCPClose();
        return;
    }
    if (!AesKeyIV::Check(kc)) {
        Error("Aes Key IV len error " + std::to_string(kc.size()));
        IOCPClose();
        return;
    }
    std::vector<uint8_t> ks = AesKeyIV::GenKeyIV();
    Helper::SocketPtr sock = Socket();
    // The answer is sent before the handler can create the connection, so it precedes that
    // connection's frames.
    AesKeyIV::SendAesKeyIVAes(sock, kc, ks);
    auto pack = m_Pack;
    uint8_t flag = m_CCCFlag;
    m_Handler->HandleAcceptConnected(
        [sock, pack, ks, flag](std::shared_ptr<Net::Common::IHandlerMessage> h, Net::Common::CloseNotice c) {
            return TCPConnection::Create(sock, std::move(h), pack, std::move(c), ks, flag);
        });
}

// Needs no closed flag: a repeated call passes a null socket, which IOCPConn::Close ignores.
void AesKeyIVRsa::IOCPClose() { IOCPConn::Close(TakeSocket()); }

}  // namespace Net::Tcp::Common
