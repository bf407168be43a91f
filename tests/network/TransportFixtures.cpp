/*
 * Gives the transport tests a handler that remembers what the transport told it, a packer that
 * only adds a length, and a peer run as a child process. Callbacks store events and message copies
 * under one mutex and signal a condition variable; a test waits on it with a time-out or takes
 * copies under the same mutex. Echo handlers also enter a process-wide list, which must be cleared
 * between tests or one test would count another's objects. The peer reports its port through a
 * file that Start polls for.
 */
#include "TransportFixtures.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "network/Crypto/AesEncryptor.hpp"

namespace NetTest {

void RecordingHandler::Record(const std::string& e) {
    {
        std::lock_guard lock(m_lock);
        m_events.push_back(e);
    }
    m_cv.notify_all();
}

// The connection is stored before "init" is recorded, so a test woken by that event already finds
// Connection() set.
void RecordingHandler::HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) {
    {
        std::lock_guard lock(m_lock);
        m_conn = conn;
    }
    Record("init");
}
void RecordingHandler::HandleConnected(bool v) { Record(v ? "connected" : "failed"); }
void RecordingHandler::Handle(Net::Common::PooledStreamPtr msg) {
    // The bytes are copied out first because the stream goes back to the pool on the next line and
    // must not be touched afterwards.
    auto bytes = msg->ToArray();
    Net::Common::MemoryStreamPool::Release(msg);
    std::shared_ptr<Net::Common::IConnection> conn;
    {
        std::lock_guard lock(m_lock);
        m_messages.push_back(bytes);
        conn = m_conn;
    }
    m_cv.notify_all();
    // Sent with m_lock released, so a Send that led back into this handler on the same thread
    // could not deadlock.
    if (m_echo && conn) conn->Send(bytes);
}
void RecordingHandler::HandleDisconnected() { Record("disconnected"); }
void RecordingHandler::HandleClose() {
    Record("close");
    // From here on Connection() returns null; a test that needs the connection after a close must
    // take its own copy beforehand.
    ReleaseConnection();
}
void RecordingHandler::ReleaseConnection() {
    std::lock_guard lock(m_lock);
    m_conn.reset();
}

std::vector<std::string> RecordingHandler::Events() const {
    std::lock_guard lock(m_lock);
    return m_events;
}
std::vector<std::vector<uint8_t>> RecordingHandler::Messages() const {
    std::lock_guard lock(m_lock);
    return m_messages;
}
std::shared_ptr<Net::Common::IConnection> RecordingHandler::Connection() const {
    std::lock_guard lock(m_lock);
    return m_conn;
}
size_t RecordingHandler::Count(const std::string& event) const {
    std::lock_guard lock(m_lock);
    return static_cast<size_t>(std::count(m_events.begin(), m_events.end(), event));
}
// pred runs with m_lock held and must read the members directly: calling Events() or Count() from
// it would lock the same non-recursive mutex twice.
bool RecordingHandler::WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    return m_cv.wait_for(lock, timeout, pred);
}
bool RecordingHandler::WaitForEvent(const std::string& event, std::chrono::milliseconds timeout) {
    return WaitFor([&] { return std::find(m_events.begin(), m_events.end(), event) != m_events.end(); },
                   timeout);
}
bool RecordingHandler::WaitForMessages(size_t n, std::chrono::milliseconds timeout) {
    return WaitFor([&] { return m_messages.size() >= n; }, timeout);
}

namespace {
std::mutex g_instLock;
std::vector<std::shared_ptr<EchoHandler>> g_instances;
}  // namespace

EchoHandler::EchoHandler() : RecordingHandler(true) {}
void EchoHandler::HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) {
    {
        std::lock_guard lock(g_instLock);
        // shared_from_this needs a handler already owned by a shared_ptr. The list then keeps it
        // alive after its connection is gone, until ResetInstances.
        g_instances.push_back(shared_from_this());
    }
    RecordingHandler::HandleInitialize(std::move(conn));
}
std::vector<std::shared_ptr<EchoHandler>> EchoHandler::Instances() {
    std::lock_guard lock(g_instLock);
    return g_instances;
}
void EchoHandler::ResetInstances() {
    std::lock_guard lock(g_instLock);
    g_instances.clear();
}

void RawPack::Encode(const uint8_t* arr, Net::Common::MemoryStream& output, int offset, int size,
                     Crypto::AesEncryptor&, int, uint8_t) {
    auto f = Frame({arr + offset, arr + offset + size});
    output.Write(f);
}
void RawPack::Decode(const uint8_t* buffer, Net::Common::MemoryStream& output, int offset, int size,
                     Crypto::AesDecryptor&, int) {
    output.Write(buffer + offset, static_cast<size_t>(size));
}

std::vector<uint8_t> Frame(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> f;
    uint32_t L = static_cast<uint32_t>(body.size());
    // Lowest byte first: a body of 9000 bytes (0x2328) gets the prefix 28 23 00 00, an empty one
    // four zero bytes.
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(L >> (8 * i)));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

bool PythonServer::Start(const TestKey& key, const std::vector<std::string>& extra,
                         const std::filesystem::path& dir) {
    // A new number per start keeps a port file left in the same directory by an earlier peer from
    // being taken for this one's.
    static std::atomic<int> serial{0};
    const std::string id = std::to_string(++serial);
    auto portFile = dir / ("port-" + id);
    m_log = dir / ("peer-" + id + ".log");
    std::vector<std::string> argv = {QvnTest::PythonPath(), PeerScript().string(), "serve",          "--key",
                                     key.pem.string(),      "--port-file",         portFile.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!m_proc.Start(argv, dir / "peer.out", m_log)) return false;
    // Waits at most about 200 * 25 ms = 5 s, and gives up early once the child has exited.
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(portFile)) {
            m_port = std::stoi(QvnTest::ReadFile(portFile));
            return true;
        }
        if (!m_proc.Running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

std::string PythonServer::Log() const { return QvnTest::ReadFile(m_log); }

}  // namespace NetTest
