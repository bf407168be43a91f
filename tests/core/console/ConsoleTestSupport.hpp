#pragma once
// Shared pieces of the log console tests: a test key pair, a console peer built on our
// own transport client, bounded waits, and the listening sockets of this process.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "network/Common/IConnection.hpp"
#include "network/Tcp/Client/TCPClient.hpp"

namespace ConsoleTest {

struct KeyPair {
    std::string pairXml, pubXml;
};
// A 1024-bit key made once per run.
const KeyPair& TestKey();

bool WaitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A remote console: connects with our transport client and records every message as text.
class ConsolePeer : public Net::Common::IHandlerMessage, public std::enable_shared_from_this<ConsolePeer> {
public:
    // Connected and key-exchanged, or nullptr.
    static std::shared_ptr<ConsolePeer> Connect(const std::string& ip, int port, const std::string& pubXml);
    ~ConsolePeer() override;

    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) override;
    void HandleConnected(bool v) override;
    void Handle(Net::Common::PooledStreamPtr msg) override;
    void HandleDisconnected() override {}
    void HandleClose() override;

    std::vector<std::string> Lines() const;
    // Lines that contain the fragment, in arrival order.
    std::vector<std::string> LinesWith(const std::string& fragment) const;
    bool WaitForLinesWith(const std::string& fragment, size_t n,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Send(const std::string& text);
    void Close();

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<std::string> m_lines;
    bool m_connected = false, m_failed = false, m_closed = false;
    std::shared_ptr<Net::Common::IConnection> m_conn;
    std::shared_ptr<Net::Tcp::Client::TCPClient> m_client;
};

// Local "address:port" of every TCP socket this process listens on.
std::vector<std::string> ListeningSockets();

}  // namespace ConsoleTest
