// The transport over loopback: our client and server against the independent python
// peer and against each other, the frame splitter, failed and superseded connects.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "TransportFixtures.hpp"
#include "engine/Log.hpp"
#include "network/Common/CPack.hpp"
#include "network/Common/TransportSettings.hpp"
#include "network/Helper/NetHelper.hpp"
#include "network/Tcp/Client/TCPClient.hpp"
#include "network/Tcp/Common/AesKeyIV.hpp"
#include "network/Tcp/Common/TCPConnection.hpp"
#include "network/Tcp/Server/TCPServer.hpp"

using namespace NetTest;
using namespace std::chrono_literals;
using Net::Tcp::Client::TCPClient;
using Net::Tcp::Common::TCPConnection;
using Net::Tcp::Server::TCPServer;

namespace {

// Shares one temporary directory and one RSA key among all the tests, since both are made once per
// suite. The per-test part clears the global list of echo handlers on both sides and checks that
// no transport thread outlives its test.
class TransportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QvnTest::TempDir("transport");
        // The checks short-circuit: without python or openssl no key is made, s_haveKey stays
        // false and SetUp skips every test.
        s_haveKey = HavePython() && HaveOpenssl() && MakeTestKey(s_dir->Path(), s_key);
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        if (!s_haveKey) GTEST_SKIP() << "python3 with cryptography or openssl missing";
        EchoHandler::ResetInstances();
    }
    void TearDown() override {
        // Every transport thread ends soon after its connection closed.
        EXPECT_TRUE(Net::Tcp::Common::IOCPConn::WaitForThreads(5s))
            << Net::Tcp::Common::IOCPConn::LiveThreads();
        // Cleared only after the wait above, so the list's references to the handlers are not
        // dropped while transport threads may still be finishing.
        EchoHandler::ResetInstances();
    }

    // Our client connected to a server; returns the handler once the session is up.
    std::shared_ptr<TCPClient> ConnectClient(const std::shared_ptr<RecordingHandler>& h, int port,
                                             const std::string& pub, int timeout = 10) {
        // The semaphore reports the TCP connect alone; the key exchange may still be running or
        // may yet fail. Callers therefore wait for "connected" on the handler before they use its
        // connection. EXPECT is used because ASSERT cannot return from a function with a result.
        auto client = TCPClient::Create(h);
        auto sem = client->Connect("127.0.0.1", port, pub, timeout);
        EXPECT_TRUE(sem->Wait(5s)) << "TCP never came up";
        return client;
    }

    static QvnTest::TempDir* s_dir;
    static TestKey s_key;
    static bool s_haveKey;
};
QvnTest::TempDir* TransportTest::s_dir = nullptr;
TestKey TransportTest::s_key;
bool TransportTest::s_haveKey = false;

// Builds n bodies of mixed sizes: index 3 is empty, index 5 has 9000 bytes, the others 1 to 700.
// Index 0 gives 1 byte, index 20 gives 1 + 740 % 700 = 41. At least 6 messages are needed to cover
// both special sizes.
std::vector<std::vector<uint8_t>> Messages(int n) {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < n; ++i)
        out.push_back(RandomBytes(i == 3 ? 0 : (i == 5 ? 9000 : 1 + (i * 37) % 700), i));
    return out;
}

}  // namespace

TEST_F(TransportTest, OurClientWithPythonServer) {
    // The whole session is run once for each reply flag setting, with a new peer, handler and
    // client, so nothing carries over from the first pass.
    for (const char* flags : {"cycle", "0"}) {
        PythonServer peer;
        ASSERT_TRUE(peer.Start(s_key, {"--reply-flags", flags}, s_dir->Path()));
        auto h = std::make_shared<RecordingHandler>();
        auto client = ConnectClient(h, peer.Port(), s_key.xmlPublic);
        ASSERT_TRUE(h->WaitForEvent("connected")) << peer.Log();
        EXPECT_EQ(h->Events(), (std::vector<std::string>{"init", "connected"}));
        // A copy of our own, because HandleClose drops the handler's reference and the connection
        // is used again after the close below.
        auto conn = h->Connection();
        ASSERT_TRUE(conn);
        // More than 31 frames: both indexes wrap; one frame grows the receive buffer.
        auto msgs = Messages(45);
        for (auto& m : msgs) conn->Send(m);
        ASSERT_TRUE(h->WaitForMessages(msgs.size())) << peer.Log();
        // Compares content and order, so a lost, merged or swapped echo fails, and so does a
        // dropped empty message at index 3.
        EXPECT_EQ(h->Messages(), msgs);
        client->Close();
        // Read without waiting: Close has to deliver both notices before it returns,
        // "disconnected" ahead of "close".
        EXPECT_EQ(h->Events(), (std::vector<std::string>{"init", "connected", "disconnected", "close"}));
        EXPECT_FALSE(client->Running());
        conn->Send(msgs[0]);  // after close: nothing happens
        EXPECT_FALSE(conn->Running());
    }
}

TEST_F(TransportTest, PythonClientWithOurServer) {
    // Port 0 lets the system choose a free port, so the real one is read from EndPoint() after
    // Start.
    auto server = TCPServer::Create<EchoHandler>(0, s_key.xmlPair);
    server->Start();
    int port = server->EndPoint().Port();
    ASSERT_GT(port, 0);
    EXPECT_EQ(server->EndPoint().Address(), "127.0.0.1");  // the default listen address
    auto r = RunProgram({QvnTest::PythonPath(), PeerScript().string(), "connect", "--pub",
                         s_key.pubPem.string(), "--port", std::to_string(port), "--count", "45", "--mixed"},
                        {}, 60000);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("OK 45"), std::string::npos);
    // The peer closed its socket: the connection leaves the table.
    auto* handler = static_cast<Net::Tcp::Server::TCPServerHandler*>(server->Handler().get());
    // The server notices the closed socket on its own time, so the table is polled for up to 100 *
    // 20 ms = 2 s instead of being read once.
    for (int i = 0; i < 100 && handler->Count() != 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(handler->Count(), 0u);
    ASSERT_EQ(EchoHandler::Instances().size(), 1u);
    // The close notice gets a wait of its own; an empty table is not taken as proof that the
    // handler has been told.
    EXPECT_TRUE(EchoHandler::Instances()[0]->WaitForEvent("close"));
    server->Stop();
}

TEST_F(TransportTest, OurClientWithOurServerThenStopClosesEveryPeer) {
    auto server = TCPServer::Create<EchoHandler>("127.0.0.1", 0, s_key.xmlPair);
    server->Start(16);
    server->Start();  // running already: nothing happens
    int port = server->EndPoint().Port();
    std::vector<std::shared_ptr<RecordingHandler>> handlers;
    std::vector<std::shared_ptr<TCPClient>> clients;
    for (int i = 0; i < 3; ++i) {
        handlers.push_back(std::make_shared<RecordingHandler>());
        clients.push_back(ConnectClient(handlers.back(), port, s_key.xmlPublic));
    }
    for (auto& h : handlers) ASSERT_TRUE(h->WaitForEvent("connected"));
    auto msgs = Messages(40);
    // All three sessions are loaded before any is checked, so their traffic overlaps and a message
    // echoed to the wrong client would show up in the comparison.
    for (auto& h : handlers)
        for (auto& m : msgs) h->Connection()->Send(m);
    for (auto& h : handlers) {
        ASSERT_TRUE(h->WaitForMessages(msgs.size()));
        EXPECT_EQ(h->Messages(), msgs);
    }
    // Copies the shared pointers, so the server-side handlers can still be questioned after Stop.
    auto instances = EchoHandler::Instances();
    ASSERT_EQ(instances.size(), 3u);  // one handler object per connection
    EXPECT_NE(instances[0], instances[1]);
    server->Stop();
    // A second Stop must change nothing: the counts below would be 2 if it repeated the notices.
    server->Stop();
    for (auto& inst : instances) {
        // No wait here: by the time Stop returns, each server-side handler must have had its two
        // notices, exactly once.
        EXPECT_EQ(inst->Count("disconnected"), 1u);
        EXPECT_EQ(inst->Count("close"), 1u);
    }
    EXPECT_EQ(static_cast<Net::Tcp::Server::TCPServerHandler*>(server->Handler().get())->Count(), 0u);
    for (auto& h : handlers) {
        // The clients learn of the stop only through their sockets, so unlike the server side they
        // need a wait.
        EXPECT_TRUE(h->WaitForEvent("close"));
        EXPECT_EQ(h->Count("disconnected"), 1u);
    }
    // These connections are already closed; closing the client again has to be harmless.
    for (auto& c : clients) c->Close();
}

TEST_F(TransportTest, ServerRefusesKeysThatAreNotPairs) {
    try {
        TCPServer::Create<EchoHandler>(0, s_key.xmlPublic);
        // Reached only if Create did not throw; FAIL records the failure and leaves the test.
        FAIL();
    } catch (const std::runtime_error& e) {
        // An exact comparison, trailing space included.
        EXPECT_STREQ(e.what(), "RasKey error ");
    }
    // No key given and no default configured: refused as well; no key is built in.
    Net::Common::TransportSettings::ResetForTests();
    EXPECT_THROW(TCPServer::Create<EchoHandler>(0), std::runtime_error);
    ASSERT_TRUE(Net::Common::TransportSettings::SetDefaultRsaKey(s_key.xmlPair));
    // A public key alone is refused as default, and the Create that follows shows that the pair
    // set before is still in place.
    EXPECT_FALSE(Net::Common::TransportSettings::SetDefaultRsaKey(s_key.xmlPublic));
    EXPECT_NO_THROW(TCPServer::Create<EchoHandler>(0));
    // The settings are global to the process, so the default key is removed again for the tests
    // that run later.
    Net::Common::TransportSettings::ResetForTests();
}

TEST_F(TransportTest, SettingsFileIsCheckedWhenLoaded) {
    auto path = s_dir->Path() / "transport.json";
    // The key is pasted into the JSON text as it is, which works only while it holds no quotes or
    // backslashes.
    QvnTest::WriteFile(path, R"({"DefaultRsaPub": ")" + s_key.xmlPublic + R"(", "ListenAddress": "::1"})");
    // LoadFile returns an empty optional on success and a value when it refuses the file.
    EXPECT_EQ(Net::Common::TransportSettings::LoadFile(path.string()), std::nullopt);
    EXPECT_EQ(Net::Common::TransportSettings::DefaultRsaPub(), s_key.xmlPublic);
    EXPECT_EQ(Net::Common::TransportSettings::ListenAddress(), "::1");
    // A full key pair in the public key's place must be refused, and the refusal must leave the
    // value loaded before untouched.
    QvnTest::WriteFile(path, R"({"DefaultRsaPub": ")" + s_key.xmlPair + R"("})");
    EXPECT_NE(Net::Common::TransportSettings::LoadFile(path.string()), std::nullopt);
    EXPECT_EQ(Net::Common::TransportSettings::DefaultRsaPub(), s_key.xmlPublic);  // unchanged
    // The shipped file loads and carries no key.
    Net::Common::TransportSettings::ResetForTests();
    EXPECT_EQ(Net::Common::TransportSettings::LoadFile(
                  (QvnTest::SourceDir() / "network/settings/transport.json").string()),
              std::nullopt);
    EXPECT_EQ(Net::Common::TransportSettings::DefaultRsaKey(), "");
    EXPECT_EQ(Net::Common::TransportSettings::ListenAddress(), "127.0.0.1");
    Net::Common::TransportSettings::ResetForTests();
}

TEST_F(TransportTest, ClientRefusesBadKeysAndAddresses) {
    auto h = std::make_shared<RecordingHandler>();
    auto client = TCPClient::Create(h);
    // Expects Connect itself to throw on the calling thread, with exactly this text. One client
    // serves all the cases, so a refused call must leave it usable for the next.
    auto expectThrow = [&](const std::string& ip, const std::string& key, const std::string& text) {
        try {
            client->Connect(ip, 1, key, 1);
            ADD_FAILURE() << "no failure for " << ip;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), text);
        }
    };
    expectThrow("127.0.0.1", s_key.xmlPair, "RsaPub error ");
    Net::Common::TransportSettings::ResetForTests();
    expectThrow("127.0.0.1", "", "RsaPub error ");  // no default public key configured
    Helper::NetHelper::SetResolverForTests(
        [](const std::string&, int) { return std::vector<Helper::IPEndPoint>{}; });
    expectThrow("game.invalid", s_key.xmlPublic, "Unknown address: game.invalid");
    Helper::NetHelper::SetResolverForTests(nullptr);
    EXPECT_FALSE(client->Running());
    // Bad arguments are reported by the exception alone: the handler sees neither "failed" nor
    // "close", unlike a connect that fails later.
    EXPECT_TRUE(h->Events().empty());
}

namespace {

// A listener whose backlog is full: further connects hang in SYN-SENT.
struct HangingListener {
    int fd = -1;
    int port = 0;
    std::vector<int> fillers;
    HangingListener() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the zeroed address is 0, so the system picks one; getsockname writes it back
        // into a, and the fillers connect to that same address.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 0);
        socklen_t l = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
        port = ntohs(a.sin_port);
        // Nothing ever accepts, so a few connects use up the queue of a zero backlog. They are
        // non-blocking because those that no longer fit would otherwise hang the constructor, and
        // they stay open to keep their places.
        for (int i = 0; i < 4; ++i) {
            int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers.push_back(c);
        }
        // Gives the fillers' handshakes time to fill the queue before a test connects.
        std::this_thread::sleep_for(100ms);
    }
    ~HangingListener() {
        for (int c : fillers) close(c);
        close(fd);
    }
};

}  // namespace

TEST_F(TransportTest, RefusedConnectIsAFailedConnect) {
    Engine::LogCapture log;
    auto h = std::make_shared<RecordingHandler>();
    auto client = TCPClient::Create(h);
    // FreeTcpPort supplies a port with no listener, so the connect is refused at once and the
    // limit of 10 plays no part.
    client->Connect("127.0.0.1", QvnTest::FreeTcpPort(), s_key.xmlPublic, 10);
    ASSERT_TRUE(h->WaitForEvent("close"));
    // No "init" and no "disconnected": those belong to a session that came up. A failed attempt
    // reports "failed" and then "close".
    EXPECT_EQ(h->Events(), (std::vector<std::string>{"failed", "close"}));
    EXPECT_TRUE(log.Contains("ConnectCallback exception:  SocketException (10061)"));
    EXPECT_FALSE(client->Running());
}

TEST_F(TransportTest, TimedOutConnectIsAFailedConnect) {
    HangingListener hang;
    // The capture has to exist before Connect, or early log lines could be missed.
    Engine::LogCapture log;
    auto h = std::make_shared<RecordingHandler>();
    auto client = TCPClient::Create(h);
    auto start = std::chrono::steady_clock::now();
    client->Connect("127.0.0.1", hang.port, s_key.xmlPublic, 1);
    ASSERT_TRUE(h->WaitForEvent("close", 5s));
    auto took = std::chrono::steady_clock::now() - start;
    // The limit is 1 second. The lower bound shows that the attempt really hung instead of being
    // refused, with 100 ms of slack; the upper one leaves room for a slow machine.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 3s);
    EXPECT_EQ(h->Events(), (std::vector<std::string>{"failed", "close"}));
    EXPECT_TRUE(log.Contains("BeginConnect TimeOut"));
    EXPECT_TRUE(log.Contains("(10060)"));
}

TEST_F(TransportTest, FailedKeyExchangeIsAFailedConnect) {
    struct Case {
        const char* mode;
        const char* logLine;
    } cases[] = {{"bad-answer", "Aes Key IV len error 32"}, {"silent", "BeginConnect TimeOut"}};
    for (auto& c : cases) {
        PythonServer peer;
        ASSERT_TRUE(peer.Start(s_key, {"--mode", c.mode}, s_dir->Path()));
        Engine::LogCapture log;
        auto h = std::make_shared<RecordingHandler>();
        auto client = TCPClient::Create(h);
        auto sem = client->Connect("127.0.0.1", peer.Port(), s_key.xmlPublic, 2);
        EXPECT_TRUE(sem->Wait(5s));  // TCP came up before the exchange failed
        // Longer than the limit of 2 passed to Connect, because the silent peer fails only when
        // that runs out.
        ASSERT_TRUE(h->WaitForEvent("close", 6s)) << c.mode;
        EXPECT_EQ(h->Events(), (std::vector<std::string>{"failed", "close"})) << c.mode;
        EXPECT_TRUE(log.Contains(c.logLine)) << c.mode;
        EXPECT_FALSE(client->Running());
    }
}

TEST_F(TransportTest, DisconnectDuringKeyExchangeClosesTheAttempt) {
    PythonServer peer;
    ASSERT_TRUE(peer.Start(s_key, {"--mode", "silent"}, s_dir->Path()));
    auto h = std::make_shared<RecordingHandler>();
    auto client = TCPClient::Create(h);
    auto sem = client->Connect("127.0.0.1", peer.Port(), s_key.xmlPublic, 2);
    ASSERT_TRUE(sem->Wait(5s));
    std::this_thread::sleep_for(200ms);  // the key went out; no answer comes
    // The client counts as running while the exchange is still open, before the handler has heard
    // anything.
    EXPECT_TRUE(client->Running());
    client->Close();
    EXPECT_FALSE(client->Running());
    // The 200 ms above plus these 2500 ms pass the limit of 2 seconds, so a time-out left armed by
    // Close would have fired by now and shown up as "failed".
    std::this_thread::sleep_for(2500ms);  // past the limit: nothing more happens
    EXPECT_TRUE(h->Events().empty());
}

TEST_F(TransportTest, SupersededConnectOnlyClosesItself) {
    HangingListener hang;
    PythonServer peer;
    ASSERT_TRUE(peer.Start(s_key, {}, s_dir->Path()));
    Engine::LogCapture log;
    auto h = std::make_shared<RecordingHandler>();
    auto client = TCPClient::Create(h);
    // This attempt hangs in the full backlog and, with its limit of 10 seconds, is still pending
    // when the next Connect replaces it.
    auto first = client->Connect("127.0.0.1", hang.port, s_key.xmlPublic, 10);
    std::this_thread::sleep_for(100ms);
    client->Connect("127.0.0.1", peer.Port(), s_key.xmlPublic, 10);
    ASSERT_TRUE(h->WaitForEvent("connected"));
    // The old attempt is closed independently of the new one's success, so its log line is polled
    // for, up to 50 * 20 ms = 1 s.
    for (int i = 0; i < 50 && !log.Contains("Close Last Connect"); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(log.Contains("Close Last Connect"));
    EXPECT_EQ(first->Count(), 1);  // the first attempt's waiter was let go when it closed
    std::this_thread::sleep_for(200ms);
    // Both attempts share one handler. A "failed" or "close" from the replaced one would appear
    // here; the pause above gives a late notice time to arrive.
    EXPECT_EQ(h->Events(), (std::vector<std::string>{"init", "connected"}));
    h->Connection()->Send(Bytes("still fine"));
    ASSERT_TRUE(h->WaitForMessages(1));
    client->Close();
}

TEST_F(TransportTest, PeerFaultsCloseTheConnection) {
    struct Case {
        const char* mode;
        const char* logLine;
    } cases[] = {{"huge-length", "beyond the limit"},
                 {"close-mid-frame", "IOCP: remote host shut down connection"}};
    for (auto& c : cases) {
        PythonServer peer;
        ASSERT_TRUE(peer.Start(s_key, {"--mode", c.mode}, s_dir->Path()));
        Engine::LogCapture log;
        auto h = std::make_shared<RecordingHandler>();
        auto client = ConnectClient(h, peer.Port(), s_key.xmlPublic);
        ASSERT_TRUE(h->WaitForEvent("close")) << c.mode;
        EXPECT_EQ(h->Events(), (std::vector<std::string>{"init", "connected", "disconnected", "close"}))
            << c.mode;
        EXPECT_TRUE(log.Contains(c.logLine)) << c.mode;
        // The incomplete or oversized frame must not reach the handler, not even in part.
        EXPECT_TRUE(h->Messages().empty());
        EXPECT_FALSE(client->Running());
    }
}

TEST_F(TransportTest, LiteralIpv6AndProbedNames) {
    auto server = TCPServer::Create<EchoHandler>("::1", 0, s_key.xmlPair);
    try {
        // Start is where a machine without IPv6 loopback shows itself; the test is then skipped,
        // not failed.
        server->Start();
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no IPv6 loopback: " << e.what();
    }
    int port = server->EndPoint().Port();
    auto h = std::make_shared<RecordingHandler>();
    auto client = TCPClient::Create(h);
    client->Connect("::1", port, s_key.xmlPublic, 5);
    ASSERT_TRUE(h->WaitForEvent("connected"));
    client->Close();

    // A name with several addresses: the first one that accepts wins.
    Helper::IPEndPoint dead, live;
    Helper::IPEndPoint::Parse("127.0.0.1", QvnTest::FreeTcpPort(), dead);
    Helper::IPEndPoint::Parse("::1", port, live);
    // The lambda refers to the local endpoints, so it is removed again right after the lookup,
    // before any check can leave the test.
    Helper::NetHelper::SetResolverForTests([&](const std::string&, int) { return std::vector{dead, live}; });
    Engine::LogCapture log;
    auto found = Helper::NetHelper::ParseIpAddressV6("game.test", port);
    Helper::NetHelper::SetResolverForTests(nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Address(), "::1");
    EXPECT_TRUE(log.Contains("Reachable : 127.0.0.1:" + std::to_string(port) + " False in"));
    EXPECT_TRUE(log.Contains("Reachable : ::1:" + std::to_string(port) + " True in"));
    server->Stop();
}

// Close reached from several threads at once, with senders still running: every
// notice runs once and nothing races (run under ThreadSanitizer too).
TEST_F(TransportTest, ConcurrentCloseRunsOnce) {
    auto server = TCPServer::Create<EchoHandler>(0, s_key.xmlPair);
    server->Start();
    for (int round = 0; round < 5; ++round) {
        auto h = std::make_shared<RecordingHandler>();
        auto client = ConnectClient(h, server->EndPoint().Port(), s_key.xmlPublic);
        ASSERT_TRUE(h->WaitForEvent("connected"));
        // Our own copy keeps the connection alive for the senders after the handler has dropped
        // its reference on close.
        auto conn = h->Connection();
        // Holds all the threads back until each one exists, so that sends and closes really
        // overlap.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&, t] {
                while (!go) std::this_thread::yield();
                // Three senders make 600 sends of 50, 51 or 52 bytes. Many may come after the
                // close, where Send has to do nothing.
                for (int i = 0; i < 200; ++i) conn->Send(RandomBytes(50 + t, i));
            });
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            // Both closers sleep equally long, 0 to 4 ms depending on the round, so they collide
            // with each other at a different point of the sending each time.
            std::this_thread::sleep_for(std::chrono::milliseconds(round));
            conn->Close();
        });
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(round));
            client->Close();
        });
        go = true;
        // The threads use this round's locals by reference, so they must be joined before the
        // round ends.
        for (auto& t : threads) t.join();
        EXPECT_EQ(h->Count("disconnected"), 1u);
        EXPECT_EQ(h->Count("close"), 1u);
        EXPECT_FALSE(conn->Running());
    }
    server->Stop();
}

namespace {

// On the close of its connection, has another thread use the client and waits for it.
class CrossThreadCloseHandler : public RecordingHandler {
public:
    void HandleClose() override {
        RecordingHandler::HandleClose();
        // Null if the test has not set the client or it is already gone; the flag then stays
        // false.
        auto c = client.lock();
        if (!c) return;
        // Detached: with the client's lock held by the closing thread it would block, and
        // must not hold up this handler for ever.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread([c, done] {
            (void)c->Running();
            *done = true;
        }).detach();
        // Waits at most 200 * 10 ms = 2 s, then lets the close go on and records the outcome.
        for (int i = 0; i < 200 && !*done; ++i) std::this_thread::sleep_for(10ms);
        otherThreadGotIn = done->load();
    }
    // Weak, so the handler does not keep the client alive.
    std::weak_ptr<TCPClient> client;
    std::atomic<bool> otherThreadGotIn{false};
};

}  // namespace

TEST_F(TransportTest, CloseTellsTheHandlerWithoutTheClientsLockHeld) {
    auto server = TCPServer::Create<EchoHandler>("127.0.0.1", 0, s_key.xmlPair);
    server->Start();
    auto h = std::make_shared<CrossThreadCloseHandler>();
    auto client = ConnectClient(h, server->EndPoint().Port(), s_key.xmlPublic);
    // Set before the close below, since the handler can only make its check once it knows the
    // client.
    h->client = client;
    ASSERT_TRUE(h->WaitForEvent("connected"));
    client->Close();
    EXPECT_EQ(h->Count("close"), 1u);
    // Set after "close" is recorded, so waiting for that event would be too early; the check
    // relies on Close returning only after the handler has finished.
    EXPECT_TRUE(h->otherThreadGotIn) << "another thread could not use the client during the close notice";
    EXPECT_FALSE(client->Running());
    server->Stop();
}
