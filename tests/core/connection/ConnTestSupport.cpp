/*
 * Runs a client loop on hand-set time against a real game-server peer. SetUp builds the loop and a
 * component that pumps the network manager on each update; Frame advances the clock and steps that
 * loop, and TearDown clears the static network state so that tests can follow one another in one
 * process. MakeKeys comes first and gives the keys that StartPeer passes to either a python child
 * process or an in-process transport server. In the native peer a request is a four-byte id and a
 * protobuf body, and replies put a flag byte in front of that.
 */
#include "ConnTestSupport.hpp"

#include <zlib.h>

#include <cstring>
#include <mutex>
#include <thread>

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "core/Runtime/Net/GameServer.hpp"
#include "core/Runtime/Net/MessageMgr.hpp"
#include "core/Runtime/Net/MsgProcessing.hpp"
#include "core/Runtime/Net/NetConnector.hpp"
#include "core/Runtime/Net/NetMsgMgr.hpp"
#include "core/Runtime/Net/PType.hpp"
#include "core/Runtime/Net/QvnPack.hpp"
#include "network/Common/TransportSettings.hpp"
#include "network/Tcp/Server/TCPServer.hpp"

namespace ConnTest {

// Static so that the clock lambdas need no capture, and atomic so that a read from another thread
// is well defined.
std::atomic<double> NetLoopTest::s_Now{0};
std::atomic<uint32_t> NetLoopTest::s_Tick{0};

void RegisterTestMessages() {
    // The initialiser of a local static runs once per process, even with several threads, so each
    // SetUp may call this freely.
    static const bool once = [] {
        ProtoBuf::PType::RegisterType<qvntest::UserClick>();
        ProtoBuf::PType::RegisterType<qvntest::EchoReq>();
        ProtoBuf::PType::RegisterType<qvntest::EchoAck>();
        ProtoBuf::PType::RegisterType<qvntest::OtherAck>();
        ProtoBuf::PType::RegisterType<qvntest::PeerCommand>();
        ProtoBuf::PType::RegisterType<qvntest::PeerEvent>();
        ProtoBuf::PType::RegisterType<qvntest::Unhandled>();
        ProtoBuf::PType::RegisterType<qvntest::Outer_Inner>();
        return true;
    }();
    (void)once;
}

void PumpDriver::Update() { Qvn::NetMgr::FixedUpdate(); }

void NetLoopTest::SetUp() {
    RegisterTestMessages();
    // Set before the loop is built, so that a clock read during construction sees 1000 and not the
    // time the previous test ended with.
    s_Now = 1000.0;
    s_Tick = 0;
    Engine::Loop::Options options;
    options.realClock = [] { return s_Now.load(); };
    m_Loop = std::make_unique<Engine::Loop>(options);
    m_Driver = Engine::SceneObject::Create("PumpDriver");
    m_Driver->AddComponent<PumpDriver>();
    Qvn::RoutineMgr::CreateRunner();
    // Frame does not touch s_Tick. Pump time stands still until a test sets it.
    Qvn::NetMsgMgr::SetTickSourceForTests([] { return s_Tick.load(); });
    Qvn::MessageMgr::Init();
    // Capture starts last, which keeps messages logged during setup out of a test's counts.
    m_Log = std::make_unique<Engine::LogCapture>();
}

void NetLoopTest::TearDown() {
    // Connectors go first so that they do not feed the queue while it is drained. The drain is
    // limited to 100 rounds, so a queue that never empties cannot hang the run.
    Qvn::NetMgr::DestroyConnectorAll();
    // Leftover bodies go through the pump into the cache, which is then emptied.
    for (int i = 0; i < 100 && Qvn::NetMsgMgr::PendingCount() > 0; ++i) Qvn::NetMsgMgr::FixedUpdate();
    Qvn::MessageMgr::Restart();
    Qvn::MessageMgr::ClearMsgCaChe();
    Qvn::MessageMgr::SetEnableMessageLog(false);
    Qvn::MessageMgr::SetLogMessageFilter({});
    // These lists are static and outlive the test. Handlers left in them could refer to locals of
    // a test body that has returned.
    Qvn::MessageMgr::MessageSent().Clear();
    Qvn::GameServer::Connected().Clear();
    Qvn::GameServer::Connecting().Clear();
    Qvn::GameServer::MessageSendFailed().Clear();
    Qvn::NetMsgMgr::SetDebugMsg(false);
    Qvn::NetMsgMgr::SetTickSourceForTests({});
    // The driver is released before the loop it was created under, and the log capture after both,
    // so their shutdown messages are still caught.
    m_Driver.reset();
    m_Loop.reset();
    m_Log.reset();
    Net::Common::TransportSettings::ResetForTests();
}

void NetLoopTest::Frame(double dt) {
    // The load and the store are two separate steps, so only one thread may advance the clock. It
    // moves before Step so that the frame already sees the new time.
    s_Now = s_Now.load() + dt;
    m_Loop->Step(dt);
}

void NetLoopTest::Frames(int n, double dt) {
    for (int i = 0; i < n; ++i) Frame(dt);
}

// The predicate is tested before the first frame, so a condition that already holds costs none.
// The timeout is wall time while each frame adds 1/60 s to the driven clock, and the two need not
// agree.
bool NetLoopTest::FramesUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Frame();
        // Gives the network threads real time to work between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// For state that other threads change by themselves. The loop is not stepped and s_Now stays where
// it is, so nothing that depends on the pump makes progress here.
bool NetLoopTest::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ---- peers ----------------------------------------------------------------------------------

namespace {

std::filesystem::path PeerScript() { return QvnTest::SourceDir() / "tests/peers/game_peer.py"; }

bool HavePython(std::string* why) {
    const std::string py = QvnTest::PythonPath();
    if (py.empty() || !std::filesystem::exists(py)) {
        if (why) *why = "no python interpreter with python3-cryptography";
        return false;
    }
    return true;
}

class PythonPeer final : public GamePeer {
public:
    bool Start(const PeerKeys& keys, const std::filesystem::path& dir) {
        const auto portFile = dir / "port";
        // A port file left by an earlier run would end the wait below at once with the wrong port.
        std::filesystem::remove(portFile);
        m_log = dir / "peer.log";
        if (!m_proc.Start({QvnTest::PythonPath(), PeerScript().string(), "serve", "--key", keys.pem.string(),
                           "--port-file", portFile.string()},
                          dir / "peer.out", m_log))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(portFile)) {
            // Gives up early when the process has exited, instead of waiting out the 20 seconds.
            if (std::chrono::steady_clock::now() > deadline || !m_proc.Running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_port = std::stoi(QvnTest::ReadFile(portFile));
        // The port file tells which port to use; this waits until a connection to it succeeds.
        return QvnTest::WaitForTcp(m_port, std::chrono::seconds(10));
    }
    int Port() const override { return m_port; }
    std::string Describe() const override { return "python peer log:\n" + QvnTest::ReadFile(m_log); }

private:
    QvnTest::ChildProcess m_proc;
    std::filesystem::path m_log;
    int m_port = 0;
};

// Byte i is (31 * i + seq) mod 256, so a receiver can rebuild the expected blob from its length
// and seq. With seq 2 the bytes start 2, 33, 64, and byte 9 is 281 - 256 = 25.
std::vector<uint8_t> Pattern(size_t n, int seq) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 31 + static_cast<size_t>(seq)) & 0xFF);
    return b;
}

// The server side of one connection, playing the same game server as the python peer
// on our own transport server.
class NativePeerHandler final : public Net::Common::IHandlerMessage {
public:
    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) override {
        std::lock_guard lock(m_lock);
        m_conn = std::move(conn);
    }
    void HandleConnected(bool) override {}
    void HandleDisconnected() override { Drop(); }
    void HandleClose() override { Drop(); }
    void Handle(Net::Common::PooledStreamPtr msg) override {
        // The bytes are copied out before the stream returns to the pool, where it may be handed
        // to another user.
        auto bytes = msg->ToArray();
        Net::Common::MemoryStreamPool::Release(msg);
        if (bytes.size() < 4) return;
        uint32_t id;
        std::memcpy(&id, bytes.data(), 4);
        const uint8_t* pb = bytes.data() + 4;
        const int pbLen = static_cast<int>(bytes.size() - 4);
        // Ids are the hash of the bare message name, the same value SendMsg writes in front of a
        // body.
        if (id == ProtoBuf::PType::BKDRHash("EchoReq")) {
            qvntest::EchoReq req;
            req.ParseFromArray(pb, pbLen);
            qvntest::EchoAck ack;
            ack.set_seq(req.seq());
            ack.set_text(req.text());
            SendMsg(ack, false);
            return;
        }
        if (id != ProtoBuf::PType::BKDRHash("PeerCommand")) return;
        qvntest::PeerCommand cmd;
        cmd.ParseFromArray(pb, pbLen);
        const std::string& op = cmd.op();
        if (op == "plain" || op == "zlib") {
            // Sends count events numbered from 0. The seq in the command is not used here.
            for (int i = 0; i < cmd.count(); ++i)
                SendMsg(Event(i, Pattern(static_cast<size_t>(cmd.size()), i)), op == "zlib");
        } else if (op == "body") {
            SendMsg(ExactEvent(static_cast<size_t>(cmd.size()), cmd.seq()), true);
        } else if (op == "badzlib") {
            // The flag byte 1 announces zlib data, but what follows has no valid zlib header. The
            // good message sent next lets a test see that the connection survives the bad one.
            std::vector<uint8_t> bad{1, 0, 0};
            bad.insert(bad.end(), 16, 0x5a);
            SendPlain(bad);
            SendMsg(Event(cmd.seq(), {'a', 'f', 't', 'e', 'r'}), false);
        } else if (op == "empty") {
            // A frame with no plaintext at all, not even a flag byte, again followed by a normal
            // message.
            SendPlain({});
            SendMsg(Event(cmd.seq(), {'a', 'f', 't', 'e', 'r'}), false);
        } else if (op == "unhandled") {
            for (int i = 0; i < cmd.count(); ++i) {
                qvntest::Unhandled u;
                u.set_seq(i);
                SendMsg(u, false);
            }
        } else if (op == "close") {
            if (auto c = Conn()) c->Close();
        }
    }

private:
    static qvntest::PeerEvent Event(int seq, std::vector<uint8_t> blob) {
        qvntest::PeerEvent e;
        e.set_seq(seq);
        e.set_blob(std::string(blob.begin(), blob.end()));
        return e;
    }
    // A PeerEvent whose whole body (id included) is exactly size bytes.
    static qvntest::PeerEvent ExactEvent(size_t size, int seq) {
        qvntest::PeerEvent e = Event(seq, {});
        // The id, the event with an empty blob, and one byte for the blob's tag. What remains is
        // the length varint, which depends on the blob's own size, so its widths are tried in
        // turn. With head 7 and size 1000, width 1 tries 992 bytes, whose length takes two bytes
        // and makes 1001; width 2 tries 991 and fits.
        const size_t head = 4 + e.ByteSizeLong() + 1;
        for (size_t vl = 1; vl <= 5; ++vl) {
            const size_t n = size - head - vl;
            e.set_blob(std::string(n, '\0'));
            if (4 + e.ByteSizeLong() == size) {
                auto p = Pattern(n, seq);
                e.set_blob(std::string(p.begin(), p.end()));
                return e;
            }
        }
        // Some sizes cannot be reached. With head 7 and size 136, a blob of 128 bytes gives 137
        // and one of 127 gives 135.
        ADD_FAILURE() << "no PeerEvent of " << size << " bytes";
        return e;
    }
    // Returns a copy of the pointer, so the connection stays alive during the call made on it and
    // the lock is not held meanwhile. A Close that calls back into Drop would otherwise wait for a
    // lock its own thread holds.
    std::shared_ptr<Net::Common::IConnection> Conn() {
        std::lock_guard lock(m_lock);
        return m_conn;
    }
    void Drop() {
        std::lock_guard lock(m_lock);
        m_conn.reset();
    }
    void SendPlain(const std::vector<uint8_t>& plain) {
        // After Drop there is no connection and the reply is silently discarded.
        if (auto c = Conn()) c->Send(plain.data(), 0, static_cast<int>(plain.size()));
    }
    void SendMsg(const google::protobuf::Message& m, bool compress) {
        std::vector<uint8_t> body(4 + m.ByteSizeLong());
        const uint32_t id = ProtoBuf::PType::BKDRHash(m.GetDescriptor()->name());
        std::memcpy(body.data(), &id, 4);
        m.SerializeToArray(body.data() + 4, static_cast<int>(body.size() - 4));
        std::vector<uint8_t> plain;
        if (compress) {
            // n goes in as the room available and comes back as the length written, hence a resize
            // before and another after. The extra byte in front is the flag.
            uLongf n = compressBound(static_cast<uLong>(body.size()));
            plain.resize(1 + n);
            plain[0] = 1;
            compress2(plain.data() + 1, &n, body.data(), static_cast<uLong>(body.size()),
                      Z_DEFAULT_COMPRESSION);
            plain.resize(1 + n);
        } else {
            plain.push_back(0);
            plain.insert(plain.end(), body.begin(), body.end());
        }
        SendPlain(plain);
    }

    std::mutex m_lock;
    std::shared_ptr<Net::Common::IConnection> m_conn;
};

class NativePeer final : public GamePeer {
public:
    ~NativePeer() override {
        if (m_server) m_server->Stop();
    }
    bool Start(const PeerKeys& keys) {
        // Port 0 lets the system choose a free port, which can be read back only after Start. The
        // pack is set before Start so that the first connection already uses the game's framing.
        m_server = Net::Tcp::Server::TCPServer::Create(
            Net::Tcp::Server::TCPServerHandler::H<NativePeerHandler>(), "127.0.0.1", 0, keys.pairXml);
        m_server->SetPack(std::make_shared<Qvn::QvnPack>());
        m_server->Start();
        m_port = m_server->EndPoint().Port();
        return m_port > 0;
    }
    int Port() const override { return m_port; }
    std::string Describe() const override { return "our own transport server"; }

private:
    std::shared_ptr<Net::Tcp::Server::TCPServer> m_server;
    int m_port = 0;
};

}  // namespace

bool MakeKeys(const std::filesystem::path& dir, PeerKeys& keys, std::string* why) {
    // Needed for the native peer as well, because its key pair also comes from the script.
    if (!HavePython(why)) return false;
    QvnTest::ChildProcess gen;
    const auto out = dir / "keys";
    // Wait is reached only if the process started. A non-zero exit code counts as failure, and the
    // script's error output becomes the reason.
    if (!gen.Start({QvnTest::PythonPath(), PeerScript().string(), "keygen", "--out", out.string()},
                   dir / "keygen.out", dir / "keygen.err") ||
        gen.Wait(std::chrono::seconds(30)) != 0) {
        if (why) *why = "key generation failed: " + QvnTest::ReadFile(dir / "keygen.err");
        return false;
    }
    keys.pem = out / "key.pem";
    keys.pubXml = QvnTest::ReadFile(out / "pub.xml");
    keys.pairXml = QvnTest::ReadFile(out / "pair.xml");
    return true;
}

std::unique_ptr<GamePeer> StartPeer(const std::string& kind, const PeerKeys& keys,
                                    const std::filesystem::path& dir, std::string* why) {
    // The native peer is handled before the python check, as it needs no interpreter once the keys
    // exist. Any other kind is taken as python.
    if (kind == "native") {
        auto p = std::make_unique<NativePeer>();
        if (p->Start(keys)) return p;
        if (why) *why = "our own server did not start";
        return nullptr;
    }
    if (!HavePython(why)) return nullptr;
    auto p = std::make_unique<PythonPeer>();
    if (p->Start(keys, dir)) return p;
    if (why) *why = "python peer did not start";
    return nullptr;
}

}  // namespace ConnTest
