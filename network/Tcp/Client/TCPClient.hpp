#pragma once
// One client connection of the transport: resolve, connect with a time-out, run the
// client side of the key exchange, then hand the socket to a TCPConnection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "network/Common/IConnection.hpp"
#include "network/Helper/Socket.hpp"

namespace Net::Tcp::Client {

// A counting semaphore (initial count 0, at most 1024) that the caller of Connect can
// wait on: released when TCP is up and when the attempt closes.
class Semaphore {
public:
    static constexpr int MaxCount = 1024;
    void Release();
    bool Wait(std::chrono::milliseconds timeout);
    int Count() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    int m_count = 0;
};

class TCPClient : public std::enable_shared_from_this<TCPClient> {
public:
    static constexpr uint8_t DefaultCCCFlag = 0xE0;

    // The handler is held weakly: its owner keeps it alive (it usually owns the client).
    static std::shared_ptr<TCPClient> Create(const std::shared_ptr<Net::Common::IHandlerMessage>& handler);
    ~TCPClient();
    TCPClient(const TCPClient&) = delete;
    TCPClient& operator=(const TCPClient&) = delete;

    std::shared_ptr<Net::Common::IHandlerMessage> Handler() const { return m_Handler.lock(); }
    bool Running() const;
    Helper::IPEndPoint RemoteEndPoint() const;
    std::shared_ptr<Net::Common::IPack> Pack() const;
    // Ends the current attempt and its connection. The handler hears of the close of
    // an established connection (HandleDisconnected, HandleClose) only, on the calling
    // thread and without the client's lock held.
    void Close();

    std::string RsaPub() const;
    uint8_t CCCFlag() const;
    // Refused (false, error logged) while an attempt exists.
    bool SetPack(std::shared_ptr<Net::Common::IPack> pack);

    // ip: a literal address or a host name (resolved and probed on this thread); pub:
    // the server's XML public key, empty for the default setting; timeout in seconds
    // covers the TCP connect and the key exchange (0 or less: no limit). Throws
    // std::runtime_error "Unknown address: <ip>" or "RsaPub error ", and the
    // resolver's or parser's failure. A failed connect or key exchange reaches the
    // handler as HandleConnected(false) then HandleClose().
    std::shared_ptr<Semaphore> Connect(const std::string& ip, int port, const std::string& pub, int timeout);
    std::shared_ptr<Semaphore> Connect(const std::string& ip, int port, const std::string& pub, bool async,
                                       uint8_t cccFlag, int timeout);

    // True while the current attempt holds an established connection.
    bool HasConnection() const;

private:
    struct SocketArgs;
    explicit TCPClient(const std::shared_ptr<Net::Common::IHandlerMessage>& handler);

    bool IsCurrent(const std::shared_ptr<SocketArgs>& args) const;
    void ConnectWatch(std::shared_ptr<SocketArgs> args, int timeout, int immediateError);
    void ConnectCallback(const std::shared_ptr<SocketArgs>& args, int socketError);
    void OnConnected(const std::shared_ptr<SocketArgs>& args);
    void KIVHandleConnected(const std::shared_ptr<SocketArgs>& args, std::vector<uint8_t> kiv);
    void KIVHandleClose(const std::shared_ptr<SocketArgs>& args);
    void ConnectionClose(const std::shared_ptr<Net::Common::IConnection>& conn);
    // Closes the attempt if it is still current and tells the handler of the failure.
    void FailAttempt(const std::shared_ptr<SocketArgs>& args);

    std::weak_ptr<Net::Common::IHandlerMessage> m_Handler;
    mutable std::recursive_mutex m_Lock;  // the current attempt and the fields below
    std::string m_RsaPub;
    uint8_t m_CCCFlag = DefaultCCCFlag;
    Helper::IPEndPoint m_RemoteEndPoint;
    std::shared_ptr<Net::Common::IPack> m_Pack;
    std::shared_ptr<SocketArgs> m_SocketArgs;
};

}  // namespace Net::Tcp::Client
