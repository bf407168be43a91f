#pragma once
// The RSA-to-AES key exchange, both sides. Client: u32 N + RSA-OAEP(K_c). Server:
// u32 16 + AES-CTR(key K_c, counter K_c) of the session key K_s. Each reader asks the
// socket for no byte beyond its part, so the first frame stays for the connection.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "network/Common/IConnection.hpp"
#include "network/Crypto/Rsa.hpp"
#include "network/Tcp/Common/IOCPConn.hpp"

namespace Net::Tcp::Common {

class AesKeyIV {
public:
    static constexpr size_t KeyLength = 16;
    // Handshake blocks are small; a peer announcing more is refused before anything
    // is allocated.
    static constexpr uint32_t MaxBlockLength = 64 * 1024;

    static std::vector<uint8_t> GenKeyIV();
    static bool Check(std::span<const uint8_t> bytes) { return bytes.size() == KeyLength; }
    // Throws std::runtime_error("Rsa Encrypt error") (socket closed) when encryption fails.
    static void SendAesKeyIVRsa(const Helper::SocketPtr& sock, const std::string& rsaPub,
                                std::span<const uint8_t> kiv);
    static void SendAesKeyIVAes(const Helper::SocketPtr& sock, std::span<const uint8_t> aesKIV,
                                std::span<const uint8_t> kiv);
};

// Reads one u32-length-prefixed block with exact windows.
class HandshakeReader : public IIOCP {
public:
    enum class ReadState { Head = 0, Body = 1 };

    explicit HandshakeReader(Helper::SocketPtr sock) : m_Socket(std::move(sock)) {}
    Helper::SocketPtr Socket() const override;
    void IOCPInitialize(ReceiveSlot& e) override;
    bool IOCPReceived(size_t dataLen, ReceiveSlot& e) override;

protected:
    // Head complete: false to stop (the reader closed itself).
    virtual bool AcceptLength(uint32_t length) = 0;
    virtual void OnBody(std::span<const uint8_t> body) = 0;
    Helper::SocketPtr TakeSocket();

private:
    mutable std::mutex m_Lock;
    Helper::SocketPtr m_Socket;
    ReadState m_ReadState = ReadState::Head;
};

// The client's reader of the server's answer.
class AesKeyIVAes final : public HandshakeReader {
public:
    using ConnectedFn = std::function<void(std::vector<uint8_t> sessionKey)>;
    using CloseFn = std::function<void()>;
    // Starts its receive loop on the socket.
    static void Start(Helper::SocketPtr sock, ConnectedFn connected, CloseFn close, std::vector<uint8_t> kiv);

    AesKeyIVAes(Helper::SocketPtr sock, ConnectedFn connected, CloseFn close, std::vector<uint8_t> kiv)
        : HandshakeReader(std::move(sock)),
          m_HandleConnected(std::move(connected)),
          m_HandleClose(std::move(close)),
          m_KeyIV(std::move(kiv)) {}
    void IOCPClose() override;

protected:
    bool AcceptLength(uint32_t length) override;
    void OnBody(std::span<const uint8_t> body) override;

private:
    ConnectedFn m_HandleConnected;
    CloseFn m_HandleClose;
    std::vector<uint8_t> m_KeyIV;
    std::atomic<bool> m_Closed{false};
};

// The server's reader of the client's key, one per accepted socket.
class AesKeyIVRsa final : public HandshakeReader {
public:
    static void Start(Helper::SocketPtr sock, std::shared_ptr<Net::Common::IHandlerServer> handler,
                      std::shared_ptr<Net::Common::IPack> pack, std::shared_ptr<const Crypto::RsaKey> rsaKey,
                      uint8_t cccFlag);

    AesKeyIVRsa(Helper::SocketPtr sock, std::shared_ptr<Net::Common::IHandlerServer> handler,
                std::shared_ptr<Net::Common::IPack> pack, std::shared_ptr<const Crypto::RsaKey> rsaKey,
                uint8_t cccFlag)
        : HandshakeReader(std::move(sock)),
          m_Handler(std::move(handler)),
          m_Pack(std::move(pack)),
          m_RsaKey(std::move(rsaKey)),
          m_CCCFlag(cccFlag) {}
    void IOCPClose() override;

protected:
    bool AcceptLength(uint32_t length) override;
    void OnBody(std::span<const uint8_t> body) override;

private:
    std::shared_ptr<Net::Common::IHandlerServer> m_Handler;
    std::shared_ptr<Net::Common::IPack> m_Pack;
    std::shared_ptr<const Crypto::RsaKey> m_RsaKey;
    uint8_t m_CCCFlag;
};

}  // namespace Net::Tcp::Common
