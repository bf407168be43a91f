// Console peers: what each peer receives through our own transport, and how the peer
// table behaves when connections close, fail or come back from the same address.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "ConsoleTestSupport.hpp"
#include "core/Runtime/Debug/LogActor.hpp"
#include "network/Tcp/Server/TCPServer.hpp"

using ConsoleTest::ConsolePeer;
using ConsoleTest::WaitUntil;
using Qvn::LogActor;

namespace {

// A transport server whose every connection is a console peer, on a loopback port.
class LogActorWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The peer table is static and shared by all tests, so a peer left over from an earlier
        // one would spoil every count here.
        ASSERT_EQ(LogActor::PeerCount(), 0);
        m_server =
            Net::Tcp::Server::TCPServer::Create<LogActor>("127.0.0.1", 0, ConsoleTest::TestKey().pairXml);
        m_server->Start();
        // Port 0 lets the system choose a free port, so the real number is known only after Start.
        m_port = m_server->EndPoint().Port();
    }
    void TearDown() override {
        m_server->Stop();
        // Peers leave the table on the transport's threads, possibly after Stop has returned, so
        // the count is polled. Waiting here also keeps the next test's SetUp from finding a peer.
        EXPECT_TRUE(WaitUntil([] { return LogActor::PeerCount() == 0; }))
            << "a closed peer stayed registered";
    }

    // n connected peers, each registered on the server side.
    std::vector<std::shared_ptr<ConsolePeer>> ConnectPeers(int n) {
        std::vector<std::shared_ptr<ConsolePeer>> peers;
        const int before = LogActor::PeerCount();
        for (int i = 0; i < n; ++i) {
            auto peer = ConsolePeer::Connect("127.0.0.1", m_port, ConsoleTest::TestKey().pubXml);
            EXPECT_NE(peer, nullptr) << "peer " << i << " did not connect";
            // A peer that did not connect is left out, which is why callers check the size before
            // they index.
            if (peer) peers.push_back(peer);
        }
        // The client can know it is connected before the server has registered its peer. A line
        // logged in that gap would not reach it, so tests may log only after this wait. Counting
        // from "before" lets a test call this again while earlier peers are connected.
        EXPECT_TRUE(WaitUntil([&] { return LogActor::PeerCount() == before + n; }));
        return peers;
    }

    std::shared_ptr<Net::Tcp::Server::TCPServer> m_server;
    int m_port = 0;
};

TEST_F(LogActorWireTest, EveryPeerReceivesPrefixedUtf8Lines) {
    auto peers = ConnectPeers(2);
    ASSERT_EQ(peers.size(), 2u);

    LogActor::Log("bundle loaded");
    LogActor::Waring("低内存 ✓");
    LogActor::Error("");
    LogActor::Error("socket, reset");

    // Each line is a level letter, a comma and the text unchanged. Only the first comma separates:
    // an empty text still gives "E,", and a comma in the text stays as it is.
    const std::vector<std::string> want{"I,bundle loaded", "W,低内存 ✓", "E,", "E,socket, reset"};
    for (auto& peer : peers) {
        ASSERT_TRUE(WaitUntil([&] { return peer->Lines().size() >= want.size(); }));
        EXPECT_EQ(peer->Lines(), want);
    }
}

TEST_F(LogActorWireTest, PeersSeeLinesFromManyThreadsInOneOrder) {
    auto peers = ConnectPeers(2);
    ASSERT_EQ(peers.size(), 2u);

    constexpr int Threads = 4, PerThread = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < PerThread; ++i)
                LogActor::Log("t" + std::to_string(t) + " " + std::to_string(i));
        });
    for (auto& th : threads) th.join();

    for (auto& peer : peers)
        ASSERT_TRUE(WaitUntil([&] { return peer->Lines().size() >= size_t(Threads * PerThread); }));
    const auto first = peers[0]->Lines();
    EXPECT_EQ(first.size(), size_t(Threads * PerThread));
    // How the four threads interleave is left open, but whatever order came out must be the same
    // for both peers. That needs each line to go to all peers before the next one starts.
    EXPECT_EQ(peers[1]->Lines(), first) << "the peers saw the lines in different orders";
    // Each thread's own lines keep their order.
    std::vector<int> next(Threads, 0);
    // next[t] is the number expected from thread t. A lost, repeated or swapped line breaks the
    // count at that point.
    for (const auto& line : first) {
        int t = 0, i = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "I,t%d %d", &t, &i), 2) << line;
        EXPECT_EQ(i, next[t]++) << line;
    }
}

TEST_F(LogActorWireTest, ClosedPeerGetsNothingMoreAndOthersGoOn) {
    auto peers = ConnectPeers(3);
    ASSERT_EQ(peers.size(), 3u);
    LogActor::Log("one");
    for (auto& p : peers) ASSERT_TRUE(p->WaitForLinesWith("I,one", 1));

    peers[1]->Close();
    // The close starts at the client and reaches the server later. Without this wait, "two" could
    // be logged while the closed peer is still in the table.
    ASSERT_TRUE(WaitUntil([] { return LogActor::PeerCount() == 2; })) << "the closed peer stayed registered";
    LogActor::Error("two");
    for (int i : {0, 2}) {
        ASSERT_TRUE(peers[i]->WaitForLinesWith("E,two", 1));
        EXPECT_EQ(peers[i]->Lines(), (std::vector<std::string>{"I,one", "E,two"}));
    }
    EXPECT_EQ(peers[1]->Lines(), std::vector<std::string>{"I,one"});

    // A late peer gets only what is logged after it came: nothing is kept for it.
    auto late = ConnectPeers(1);
    ASSERT_EQ(late.size(), 1u);
    LogActor::Waring("three");
    ASSERT_TRUE(late[0]->WaitForLinesWith("W,three", 1));
    EXPECT_EQ(late[0]->Lines(), std::vector<std::string>{"W,three"});

    // With every peer gone, lines go nowhere and nothing fails.
    for (auto& p : peers) p->Close();
    late[0]->Close();
    ASSERT_TRUE(WaitUntil([] { return LogActor::PeerCount() == 0; }));
    EXPECT_NO_THROW(LogActor::Log("nobody listens"));
}

TEST_F(LogActorWireTest, TextFromAPeerDoesNotDisturbTheLines) {
    auto peers = ConnectPeers(1);
    ASSERT_EQ(peers.size(), 1u);
    peers[0]->Send("hello from the console");
    LogActor::Log("after");
    ASSERT_TRUE(peers[0]->WaitForLinesWith("I,after", 1));
    // Holds whichever comes first, the peer's text or the log line: what a peer sends is neither
    // echoed to it nor passed on as a line.
    EXPECT_EQ(peers[0]->Lines(), std::vector<std::string>{"I,after"});
}

// ---- the peer table, with connections we control ----

// A connection that records what is sent; optionally fails on send the way the
// transport does (the handler hears of the close on the sending thread).
class FakeConnection : public Net::Common::IConnection {
public:
    FakeConnection(std::string ip, int port) { Helper::IPEndPoint::Parse(ip, port, m_ep); }
    void Close() override {
        auto h = m_handler.lock();
        // exchange lets only the first Close through, so the handler hears of the end once,
        // however often a failing send, the test and TearDown close it. With the handler gone, the
        // connection just stops running.
        if (m_running.exchange(false) && h) {
            h->HandleDisconnected();
            h->HandleClose();
        }
    }
    void Initialize() override {}
    using Net::Common::IConnection::Send;
    void Send(const uint8_t* buffer, int offset, int len) override {
        if (!m_running) return;
        if (m_failSends) {
            // Close calls the actor back before Send returns, so the peer is removed while the
            // broadcast that called Send is still under way.
            Close();
            return;
        }
        sent.emplace_back(reinterpret_cast<const char*>(buffer) + offset, static_cast<size_t>(len));
    }
    std::shared_ptr<Net::Common::IHandlerMessage> Handler() const override { return m_handler.lock(); }
    bool Running() const override { return m_running; }
    Helper::IPEndPoint EndPoint() const override { return m_ep; }
    std::shared_ptr<Net::Common::IPack> Pack() const override { return nullptr; }

    // Makes a LogActor the handler and initialises it, as the transport does.
    std::shared_ptr<LogActor> Attach(const std::shared_ptr<FakeConnection>& self) {
        auto actor = std::make_shared<LogActor>();
        // Set before HandleInitialize, so a close that happens during initialisation already finds
        // its handler.
        m_handler = actor;
        actor->HandleInitialize(self);
        actor->HandleConnected(true);
        return actor;
    }

    // Filled without a lock, as these tests log and read on one thread.
    std::vector<std::string> sent;
    bool m_failSends = false;

private:
    Helper::IPEndPoint m_ep;
    std::atomic<bool> m_running{true};
    // Weak, so that connection and actor cannot keep each other alive.
    std::weak_ptr<Net::Common::IHandlerMessage> m_handler;
};

// Runs the peer table without sockets or threads. Registration, broadcast and removal all finish
// inside the call that causes them, so the counts are checked at once instead of being polled.
class LogActorTableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(LogActor::PeerCount(), 0); }
    void TearDown() override {
        // Closing a connection that a test has closed already does nothing, so all of them can be
        // closed here.
        for (auto& c : m_conns) c->Close();
        EXPECT_EQ(LogActor::PeerCount(), 0);
    }
    std::shared_ptr<FakeConnection> Conn(const std::string& ip, int port) {
        m_conns.push_back(std::make_shared<FakeConnection>(ip, port));
        return m_conns.back();
    }
    std::vector<std::shared_ptr<FakeConnection>> m_conns;
};

TEST_F(LogActorTableTest, KeyIsAddressAndPortAndAReconnectReplacesTheEarlierPeer) {
    auto first = Conn("127.0.0.1", 40001);
    auto firstActor = first->Attach(first);
    // The same port as the first peer, so only the address keeps the two keys apart.
    auto v6 = Conn("::1", 40001);
    auto v6Actor = v6->Attach(v6);
    EXPECT_EQ(firstActor->Key(), "127.0.0.1:40001");
    EXPECT_EQ(v6Actor->Key(), "::1:40001");
    auto scoped = Conn("fe80::1%3", 40001);  // the zone stays in the key
    auto scopedActor = scoped->Attach(scoped);
    EXPECT_EQ(scopedActor->Key(), "fe80::1%3:40001");
    EXPECT_EQ(LogActor::PeerCount(), 3);

    auto again = Conn("127.0.0.1", 40001);
    // The same address and port give the same key, so this actor takes the entry of the first and
    // the count stays at 3. The first connection is not closed by that and is still running.
    auto againActor = again->Attach(again);
    EXPECT_EQ(LogActor::PeerCount(), 3);
    LogActor::Log("x");
    EXPECT_TRUE(first->sent.empty()) << "the replaced peer still gets lines";
    EXPECT_EQ(again->sent, std::vector<std::string>{"I,x"});

    // The replaced connection closing late must not take the new peer with it.
    first->Close();
    EXPECT_EQ(LogActor::PeerCount(), 3);
    LogActor::Log("y");
    EXPECT_EQ(again->sent, (std::vector<std::string>{"I,x", "I,y"}));
}

TEST_F(LogActorTableTest, APeerWhoseSendFailsLeavesDuringTheBroadcast) {
    std::vector<std::shared_ptr<FakeConnection>> conns;
    for (int port = 40010; port < 40016; ++port) {
        conns.push_back(Conn("127.0.0.1", port));
        // The returned actor is not kept, and the connection refers to it only weakly, so the peer
        // table has to keep it alive for the broadcast.
        conns.back()->Attach(conns.back());
    }
    // The failing peers are neither first nor last, and each has a healthy one right after it. A
    // broadcast that stumbled over a removal would miss peer 3 or 5.
    conns[2]->m_failSends = true;
    conns[4]->m_failSends = true;

    LogActor::Error("boom");
    // Six peers less the two that failed; both have left by the time Error returns.
    EXPECT_EQ(LogActor::PeerCount(), 4);
    for (size_t i = 0; i < conns.size(); ++i) {
        if (i == 2 || i == 4)
            EXPECT_TRUE(conns[i]->sent.empty());
        else
            EXPECT_EQ(conns[i]->sent, std::vector<std::string>{"E,boom"}) << i;
    }
}

TEST_F(LogActorTableTest, CloseBeforeOrDuringInitialiseLeavesNoPeer) {
    auto conn = Conn("127.0.0.1", 40020);
    auto actor = std::make_shared<LogActor>();
    actor->HandleClose();  // the transport closed first
    // The actor has to remember the close. If it registered now, no further close would come to
    // take it out, and it would stay in the table for good.
    actor->HandleInitialize(conn);
    EXPECT_EQ(LogActor::PeerCount(), 0);
    actor->Send("ignored");
    EXPECT_TRUE(conn->sent.empty());
}

TEST_F(LogActorTableTest, PeerTextIsQueuedAndBounded) {
    auto conn = Conn("127.0.0.1", 40030);
    auto actor = conn->Attach(conn);
    // With 44 texts too many, numbers 0 to 43 are pushed out and "cmd 44" becomes the oldest,
    // whatever the limit is. The newest texts are the ones kept.
    const int total = LogActor::MaxQueuedTexts + 44;
    for (int i = 0; i < total; ++i) {
        auto ms = Net::Common::MemoryStreamPool::Get();
        const std::string text = "cmd " + std::to_string(i) + " 命令";
        ms->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        actor->Handle(ms);
    }
    auto& queue = actor->Queue();
    EXPECT_EQ(queue.Count(), LogActor::MaxQueuedTexts);
    std::string oldest;
    ASSERT_TRUE(queue.TryDequeue(oldest));
    EXPECT_EQ(oldest, "cmd 44 命令");

    // Ill-formed UTF-8 from a peer is replaced, not kept as it came.
    while (queue.TryDequeue(oldest)) {
    }
    auto ms = Net::Common::MemoryStreamPool::Get();
    // 0xFF cannot occur in UTF-8, and 0xC3 starts a two-byte character that "(" cannot finish.
    // Each of the two becomes one U+FFFD, written EF BF BD, while the "(" survives as a character
    // of its own.
    const std::string bad = "a\xff\xc3(b";
    ms->Write(reinterpret_cast<const uint8_t*>(bad.data()), bad.size());
    actor->Handle(ms);
    ASSERT_TRUE(queue.TryDequeue(oldest));
    EXPECT_EQ(oldest, "a\xEF\xBF\xBD\xEF\xBF\xBD(b");
}

}  // namespace
