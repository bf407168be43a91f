#pragma once
// The game-server connector: owns the transport client with the game-server packer,
// turns the transport's notifications (on transport threads) into calls on the main
// thread at the next loop step, and queues every received body for the pump. NetMgr
// owns the one connector and drives the pump.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Event.hpp"
#include "network/Common/IConnection.hpp"

namespace Net::Tcp::Client {
class TCPClient;
}

namespace Qvn {

class NetConnector final : public Net::Common::IHandlerMessage,
                           public std::enable_shared_from_this<NetConnector> {
public:
    // The flag byte in front of every plaintext the server sends.
    enum class NetFlag : uint8_t { None = 0, Compress = 1 };

    static constexpr int MAX_MSG_SIZE = 524288;
    // The largest inflated body: the largest plaintext a frame can carry.
    static constexpr size_t MaxInflatedSize = (size_t(1) << 30) - 5;
    static constexpr int ConnectTimeoutSeconds = 10;

    static std::shared_ptr<NetConnector> Create(const std::string& name);
    ~NetConnector() override;

    const std::string& Name() const { return m_Name; }
    bool IsConnecting() const { return m_IsConnecting.load(); }
    bool IsConnected() const;
    std::shared_ptr<Net::Tcp::Client::TCPClient> Client() const { return m_Client; }
    // The server address of the last started connect, as the transport resolved it.
    static std::string LastConnectAddress();
    // The game server's public key (XML form): the transport's "DefaultRsaPub" setting.
    static std::string PubKey();

    // Starts a connect (the result arrives through RegisterConnectResult); false when it
    // failed at once, after the result 10057 was delivered on this thread.
    bool ConnectToServer(const std::string& address, int port);
    // Closes the connection, or ends a connect attempt still running (whose result is
    // then 10057 at the next loop step).
    void DisconnectFromServer();
    bool SendToServer(const uint8_t* msgData, int len);

    // Called on the receive thread with the flag byte of each received frame that is kept,
    // just before its body is queued (so in the order of the bodies); developer tools show
    // it. Empty by default.
    void SetFrameObserver(std::function<void(uint8_t flag)> observer);

    void RegisterConnectResult(std::function<void(int)> fun);
    void RegisterDisconnected(std::function<void(int)> fun);

    // IHandlerMessage (transport threads)
    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) override;
    void HandleConnected(bool v) override;
    void Handle(Net::Common::PooledStreamPtr msgData) override;
    void HandleDisconnected() override;
    void HandleClose() override;

    size_t InflateBufferSize() const;

    // The received-body step on one plaintext: drops the flag byte, or inflates a zlib
    // body through tempBuff (doubled while an inflated body fills it, never past
    // maxBody). False when the frame is to be dropped (empty, or bad or oversized zlib
    // data: "uncompress failed " logged).
    static bool ApplyNetFlag(Net::Common::MemoryStream& ms, std::vector<uint8_t>& tempBuff,
                             size_t maxBody = MaxInflatedSize);

private:
    explicit NetConnector(std::string name);
    std::shared_ptr<Net::Common::IConnection> Connection() const;
    void SetConnection(std::shared_ptr<Net::Common::IConnection> conn);
    // Runs action on the main thread at the next loop step, if this connector lives.
    void PostToMain(std::function<void(NetConnector&)> action);

    const std::string m_Name;
    std::shared_ptr<Net::Tcp::Client::TCPClient> m_Client;
    std::atomic<bool> m_IsConnecting{false};
    mutable std::mutex m_ConnectionLock;
    std::shared_ptr<Net::Common::IConnection> m_Connection;
    Engine::Event<int> m_OnConnectResult;
    Engine::Event<int> m_OnDisconnected;
    mutable std::mutex m_InflateLock;
    std::vector<uint8_t> m_TempBuff;
    std::mutex m_ObserverLock;
    std::function<void(uint8_t)> m_FrameObserver;
};

class NetMgr {
public:
    // Registers DestroyConnectorAll with the application's quitting event (once).
    static void Init();
    static std::shared_ptr<NetConnector> CreateConnector(const std::string& name);
    // The one connector, whatever the name.
    static std::shared_ptr<NetConnector> GetConnector(const std::string& name = {});
    // Forgets the connector, then disconnects it; the name is not compared.
    static void DestroyConnector(const std::string& name);
    static void DestroyConnectorAll();
    // The receive pump, once per frame from the app shell's update.
    static void FixedUpdate();
};

}  // namespace Qvn
