#pragma once
// Shared pieces of the transport tests: a recording message handler, a raw packer,
// the python peer as a child process, and bounded waits.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "NetTestUtil.hpp"
#include "network/Common/IConnection.hpp"
#include "support/TestSupport.hpp"

namespace NetTest {

// Records every call; optionally echoes each message back on its connection.
class RecordingHandler : public Net::Common::IHandlerMessage {
public:
    explicit RecordingHandler(bool echo = false) : m_echo(echo) {}

    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) override;
    void HandleConnected(bool v) override;
    void Handle(Net::Common::PooledStreamPtr msg) override;
    void HandleDisconnected() override;
    void HandleClose() override;

    std::vector<std::string> Events() const;
    std::vector<std::vector<uint8_t>> Messages() const;
    std::shared_ptr<Net::Common::IConnection> Connection() const;
    size_t Count(const std::string& event) const;
    // Waits until pred holds (checked under the handler's lock) or the time-out passes.
    bool WaitFor(const std::function<bool()>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WaitForEvent(const std::string& event, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WaitForMessages(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void ReleaseConnection();

private:
    void Record(const std::string& e);
    bool m_echo;
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<std::string> m_events;
    std::vector<std::vector<uint8_t>> m_messages;
    std::shared_ptr<Net::Common::IConnection> m_conn;
};

// The server-side handler class: echoes, and counts its objects' calls globally.
class EchoHandler : public RecordingHandler, public std::enable_shared_from_this<EchoHandler> {
public:
    EchoHandler();
    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) override;
    static std::vector<std::shared_ptr<EchoHandler>> Instances();
    static void ResetInstances();
};

// u32 length + body, no transform: lets the tests see the splitter alone.
class RawPack : public Net::Common::IPack {
public:
    void Encode(const uint8_t* arr, Net::Common::MemoryStream& output, int offset, int size,
                Crypto::AesEncryptor& encryptor, int sidx, uint8_t cccflag) override;
    void Decode(const uint8_t* buffer, Net::Common::MemoryStream& output, int offset, int size,
                Crypto::AesDecryptor& decryptor, int ridx) override;
};

// The python peer in serve mode.
class PythonServer {
public:
    bool Start(const TestKey& key, const std::vector<std::string>& extra, const std::filesystem::path& dir);
    int Port() const { return m_port; }
    std::string Log() const;
    void Stop() { m_proc.Stop(); }

private:
    QvnTest::ChildProcess m_proc;
    std::filesystem::path m_log;
    int m_port = 0;
};

std::vector<uint8_t> Frame(const std::vector<uint8_t>& body);

}  // namespace NetTest
