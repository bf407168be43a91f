// The connection layer end to end, against the independent python peer and against a
// game server built on our own transport server: connect, frames of both flags, large
// and broken bodies, the pump's limits, the cache, handler isolation and request waits.
#include <gtest/gtest.h>

#include "ConnTestSupport.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Net/GameServer.hpp"
#include "core/Runtime/Net/MessageMgr.hpp"
#include "core/Runtime/Net/MsgProcessing.hpp"
#include "core/Runtime/Net/NetConnector.hpp"
#include "core/Runtime/Net/NetMsgMgr.hpp"
#include "network/Common/TransportSettings.hpp"

namespace {

using namespace Qvn;
using EventPtr = std::shared_ptr<qvntest::PeerEvent>;

// The peers' blob bytes: (i * 31 + seq) & 0xFF.
std::string Pattern(size_t n, int seq) {
    // The mask keeps the low byte, so with seq 5 the bytes begin 5, 36, 67 and byte 9 wraps from
    // 284 to 28. Because seq shifts the whole sequence, a blob that ends up in the wrong message
    // fails the comparison.
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 31 + static_cast<size_t>(seq)) & 0xFF);
    return b;
}

// Builds an order for the peer: op names the behaviour, and a number left out goes as 0. Sending
// it through MessageMgr::Send means the test's own traffic also exercises the send path.
qvntest::PeerCommand Command(const std::string& op, int count = 0, int size = 0, int seq = 0) {
    qvntest::PeerCommand c;
    c.set_op(op);
    c.set_count(count);
    c.set_size(size);
    c.set_seq(seq);
    return c;
}

// The parameter names the kind of peer to start, so each test body runs once against "python" and
// once against "native" and must hold for both.
class GameServerEndToEnd : public ConnTest::NetLoopTest, public ::testing::WithParamInterface<std::string> {
protected:
    // The keys must exist before the peer starts, since StartPeer is given them. If either step
    // fails the test is skipped with the reason in why. The public key must be set before a test
    // connects; without it Connect fails at once with 10057.
    void SetUp() override {
        NetLoopTest::SetUp();
        std::string why;
        if (!ConnTest::MakeKeys(m_Dir.Path(), m_Keys, &why)) GTEST_SKIP() << why;
        m_Peer = ConnTest::StartPeer(GetParam(), m_Keys, m_Dir.Path(), &why);
        if (!m_Peer) GTEST_SKIP() << why;
        ASSERT_TRUE(Net::Common::TransportSettings::SetDefaultRsaPub(m_Keys.pubXml));
        NetMgr::Init();
        GameServer::Init();
        // Both lambdas capture this, so the returned handles are kept for TearDown to remove them
        // before the fixture is destroyed.
        m_Connected = GameServer::Connected().Add([this](int e) { m_Results.push_back(e); });
        m_Gone = GameServer::OnGatewayDisconnect().Add([this](int e) { m_Disconnects.push_back(e); });
    }
    // GoogleTest also runs this after a skipped SetUp, when the handles may still be 0 and m_Peer
    // null. The peer is released last, after the loop and the client side have been torn down.
    void TearDown() override {
        GameServer::Connected().Remove(m_Connected);
        GameServer::OnGatewayDisconnect().Remove(m_Gone);
        MessageMgr::UnregisterMsg(this);
        NetLoopTest::TearDown();
        m_Peer.reset();
    }
    // Clearing the results first makes the wait end on this attempt's answer and not on one left
    // from an earlier connect. The frames are needed because the result is raised by a loop step.
    void ConnectNow() {
        m_Results.clear();
        GameServer::Connect("127.0.0.1", m_Peer->Port());
        ASSERT_TRUE(FramesUntil([&] { return !m_Results.empty(); })) << m_Peer->Describe();
        ASSERT_EQ(m_Results.back(), 0) << m_Peer->Describe();
    }
    // Registers a counting handler of PeerEvent and collects what arrives.
    void CollectEvents() {
        // The fixture's address is the listener key, which is how UnregisterMsg(this) in TearDown
        // finds and removes this handler.
        MessageMgr::RegisterMsg<qvntest::PeerEvent>(this,
                                                    [this](const EventPtr& e) { m_Events.push_back(e); });
    }
    // The count covers everything in m_Events since it was last cleared, so a test either clears
    // the list or asks for the running total, such as 3 after two earlier events.
    bool EventsUntil(size_t n) {
        return FramesUntil([&] { return m_Events.size() >= n; });
    }

    QvnTest::TempDir m_Dir{"conn-e2e"};
    ConnTest::PeerKeys m_Keys;
    std::unique_ptr<ConnTest::GamePeer> m_Peer;
    Engine::EventHandle m_Connected = 0, m_Gone = 0;
    std::vector<int> m_Results, m_Disconnects;
    std::vector<EventPtr> m_Events;
};

TEST_P(GameServerEndToEnd, ConnectionEventsArriveAtTheNextLoopStep) {
    std::string callbackId;
    // Starts at -1 so that the 0 expected later can come only from the callback.
    int callbackResult = -1;
    const std::string before = GameServer::ConnectionID();
    GameServer::Connect("127.0.0.1", m_Peer->Port(), [&](int e) {
        callbackResult = e;
        callbackId = GameServer::ConnectionID();
    });
    EXPECT_EQ(GameServer::Address(), "127.0.0.1");
    EXPECT_EQ(NetConnector::LastConnectAddress(), "127.0.0.1");
    // The key exchange finishes on a transport thread: connected at once, told later.
    ASSERT_TRUE(WaitUntil([] { return GameServer::IsConnected() && !GameServer::IsConnecting(); }))
        << m_Peer->Describe();
    // No frame runs during this wait, so a result showing up here would have been raised from a
    // thread other than the test's.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(m_Results.empty());
    Frame();
    ASSERT_EQ(m_Results, std::vector<int>{0});
    // The callback passed to Connect and the Connected event both report within the same single
    // frame.
    EXPECT_EQ(callbackResult, 0);
    EXPECT_EQ(callbackId.size(), 36u);
    EXPECT_NE(callbackId, before);

    // The end of the connection empties the cache, at the next step as well.
    MessageMgr::HandleMessage(std::make_shared<qvntest::Unhandled>());
    // Disconnect changes the state at once, but the event and the emptying of the cache wait for
    // the next step. The message cached just before makes that delay visible: the count is still 1
    // after the call and 0 after the frame.
    GameServer::Disconnect();
    EXPECT_FALSE(GameServer::IsConnected());
    EXPECT_TRUE(m_Disconnects.empty()) << "not within the call";
    EXPECT_EQ(MessageMgr::CachedCount(), 1u);
    Frame();
    EXPECT_EQ(m_Disconnects, std::vector<int>{10101});
    EXPECT_EQ(MessageMgr::CachedCount(), 0u);

    // The server closing the connection ends it the same way.
    m_Disconnects.clear();
    ConnectNow();
    // Here the peer ends the connection, and the event carries the same 10101 as a local
    // Disconnect, so a listener cannot tell the two apart by the code.
    MessageMgr::Send(Command("close"));
    ASSERT_TRUE(FramesUntil([&] { return !m_Disconnects.empty(); })) << m_Peer->Describe();
    EXPECT_EQ(m_Disconnects, std::vector<int>{10101});
    EXPECT_FALSE(GameServer::IsConnected());
}

TEST_P(GameServerEndToEnd, PlainAndCompressedFramesOfAnySize) {
    ConnectNow();
    CollectEvents();
    MessageMgr::Send(Command("plain", 3, 100));
    MessageMgr::Send(Command("zlib", 3, 100));
    ASSERT_TRUE(EventsUntil(6)) << m_Peer->Describe();
    // Each command numbers its messages from 0, so events 0 to 2 are the plain ones and 3 to 5 the
    // compressed ones, and i % 3 gives the expected seq for both.
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(m_Events[i]->seq(), static_cast<int>(i % 3));
        EXPECT_EQ(m_Events[i]->blob(), Pattern(100, static_cast<int>(i % 3)));
    }
    auto connector = GameServer::Connector();
    EXPECT_EQ(connector->InflateBufferSize(), 524288u);

    // Exactly the buffer's size doubles it; a 600,000-byte body fits the doubled buffer.
    for (int size : {524288, 600000}) {
        // Without the clear, the event of the previous size would satisfy EventsUntil(1) at once.
        m_Events.clear();
        MessageMgr::Send(Command("body", 0, size, 5));
        ASSERT_TRUE(EventsUntil(1)) << size << "\n" << m_Peer->Describe();
        // The requested size is that of the whole body, with the id and the protobuf framing, so
        // the message is encoded again to measure it. The blob is shorter than the body, which is
        // why the pattern is built from the blob's own length.
        Net::Common::MemoryStream ms;
        MessageMgr::MsgToStream(*m_Events[0], ms);
        EXPECT_EQ(ms.Length(), static_cast<size_t>(size));
        EXPECT_EQ(m_Events[0]->blob(), Pattern(m_Events[0]->blob().size(), 5));
        // The first size grows the buffer from 524288 to 1048576 and the second leaves it there.
        // Running 600000 first would hide the case of a body that exactly fills the buffer.
        EXPECT_EQ(connector->InflateBufferSize(), 1048576u);
    }
}

TEST_P(GameServerEndToEnd, BrokenFramesAreDroppedAndTheNextIsFine) {
    ConnectNow();
    CollectEvents();
    MessageMgr::Send(Command("badzlib", 0, 0, 11));
    MessageMgr::Send(Command("empty", 0, 0, 12));
    // Two events are awaited, one per command: the broken frames themselves yield none, and the
    // good messages carry seq 11 and 12.
    ASSERT_TRUE(EventsUntil(2)) << m_Peer->Describe();
    EXPECT_EQ(m_Events[0]->seq(), 11);
    EXPECT_EQ(m_Events[0]->blob(), "after");
    EXPECT_EQ(m_Events[1]->seq(), 12);
    EXPECT_TRUE(m_Log->Contains("uncompress failed "));
    EXPECT_TRUE(m_Log->Contains("[NetConnector] empty frame dropped"));
    EXPECT_TRUE(GameServer::IsConnected()) << "the connection and its keystream stay intact";
    // A compressed frame after the failed one shows that inflating still works. The earlier two
    // events are still in the list, hence a total of 3.
    MessageMgr::Send(Command("zlib", 1, 10));
    ASSERT_TRUE(EventsUntil(3));
}

TEST_P(GameServerEndToEnd, PumpLimitsOnADrivenClock) {
    ConnectNow();
    int handled = 0;
    uint32_t msPerMessage = 0;
    // The handler moves the driven clock itself, by 0 ms at first and 30 ms later. The pump
    // therefore sees time pass without any real delay, and the counts per frame are exact.
    MessageMgr::RegisterMsg<qvntest::PeerEvent>(this, [&](const EventPtr&) {
        ++handled;
        s_Tick = s_Tick.load() + msPerMessage;
    });
    Frame();
    MessageMgr::Send(Command("plain", 120, 10));
    // WaitUntil does not pump, so all 120 messages pile up in the queue before the first measured
    // frame.
    ASSERT_TRUE(WaitUntil([] { return NetMsgMgr::PendingCount() == 120; })) << m_Peer->Describe();
    std::vector<int> perFrame;
    for (int f = 0; f < 3; ++f) {
        const int before = handled;
        Frame();
        perFrame.push_back(handled - before);
    }
    // The clock stands still here, so the limit on the number of messages is what ends a frame:
    // 50, 50, then the 20 that remain.
    EXPECT_EQ(perFrame, (std::vector<int>{50, 50, 20}));

    // A 30 ms handler: one message per frame.
    msPerMessage = 30;
    MessageMgr::Send(Command("plain", 3, 10));
    ASSERT_TRUE(WaitUntil([] { return NetMsgMgr::PendingCount() == 3; }));
    perFrame.clear();
    for (int f = 0; f < 3; ++f) {
        const int before = handled;
        Frame();
        perFrame.push_back(handled - before);
    }
    // Three messages are far below the limit of 50, so it is the 30 ms spent in the handler that
    // ends each frame after one message.
    EXPECT_EQ(perFrame, (std::vector<int>{1, 1, 1}));
}

TEST_P(GameServerEndToEnd, AFloodPastTheQueueBoundDropsTheConnection) {
    ConnectNow();
    // The main thread does not pump while the peer sends 40 messages against a bound of 10:
    // the queue stops at its bound and the connection ends, reported like any other close.
    NetMsgMgr::SetPendingLimitsForTests(1 << 20, 10);
    MessageMgr::Send(Command("plain", 40, 10));
    ASSERT_TRUE(WaitUntil([] { return !GameServer::IsConnected(); })) << m_Peer->Describe();
    EXPECT_LE(NetMsgMgr::PendingCount(), 10u);
    EXPECT_TRUE(m_Log->Contains("[NetConnector] receive queue full, closing the connection"));
    // The connection is already down at this point, but the disconnect event still needs a frame
    // to be raised.
    ASSERT_TRUE(FramesUntil([&] { return !m_Disconnects.empty(); }));
    NetMsgMgr::SetPendingLimitsForTests(0, 0);
    while (NetMsgMgr::PendingCount() > 0) Frame();
    // Messages queued before the close are still pumped. Once the count is 0 the byte total must
    // be 0 too, or adding and removing would not balance.
    EXPECT_EQ(NetMsgMgr::PendingBytes(), 0u);
}

TEST_P(GameServerEndToEnd, UnhandledMessagesWaitInTheCacheForSixtySeconds) {
    D::SetEnable(true);
    ConnectNow();
    // The cache holds 300, so 301 messages force one replacement.
    MessageMgr::Send(Command("unhandled", 301));
    ASSERT_TRUE(FramesUntil([] {
        return MessageMgr::CachedCount() == 300 && NetMsgMgr::PendingCount() == 0;
    })) << m_Peer->Describe();
    Frame();
    EXPECT_TRUE(m_Log->Contains("dropedMsg:qvntest.Unhandled addedMsg:qvntest.Unhandled"));

    // 61 s on, registering starts a pass that drops them all.
    s_Now = s_Now.load() + 61;
    int delivered = 0;
    MessageMgr::RegisterMsg<qvntest::Unhandled>(
        this, [&](const std::shared_ptr<qvntest::Unhandled>&) { ++delivered; });
    Frame();
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(MessageMgr::CachedCount(), 0u);
    EXPECT_TRUE(m_Log->Contains("DropMsg\xEF\xBC\x9Aqvntest.Unhandled"));

    // Within the time they are delivered, in order.
    MessageMgr::UnregisterMsg(this);
    MessageMgr::Send(Command("unhandled", 5));
    ASSERT_TRUE(FramesUntil([] { return MessageMgr::CachedCount() == 5; }));
    s_Now = s_Now.load() + 30;
    std::vector<int> seqs;
    MessageMgr::RegisterMsg<qvntest::Unhandled>(
        this, [&](const std::shared_ptr<qvntest::Unhandled>& u) { seqs.push_back(u->seq()); });
    Frame();
    D::SetEnable(false);
    EXPECT_EQ(seqs, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_P(GameServerEndToEnd, OneFailingHandlerDoesNotStopTheOthers) {
    ConnectNow();
    // The addresses of a and b serve as two distinct listener keys, and their values count the
    // calls.
    int a = 0, b = 0;
    MessageMgr::RegisterMsg<qvntest::PeerEvent>(&a, [&](const EventPtr&) {
        ++a;
        throw std::runtime_error("gameplay bug");
    });
    MessageMgr::RegisterMsg<qvntest::PeerEvent>(&b, [&](const EventPtr&) { ++b; });
    MessageMgr::Send(Command("plain", 4, 10));
    // a was registered first and so runs before b for each message. When b reaches 4, a has had
    // its four calls as well.
    ASSERT_TRUE(FramesUntil([&] { return b == 4; })) << m_Peer->Describe();
    EXPECT_EQ(a, 4);
    EXPECT_TRUE(m_Log->Contains("MsgName:qvntest.PeerEvent .std::runtime_error: gameplay bug."));
    // TearDown unregisters only the fixture's own address. These two handlers refer to locals of
    // the test and have to be removed before those go out of scope.
    MessageMgr::UnregisterMsg(&a);
    MessageMgr::UnregisterMsg(&b);
}

TEST_P(GameServerEndToEnd, RequestAndAnswerRoundTrip) {
    ConnectNow();
    qvntest::EchoReq req;
    int seq = 0;
    std::string text;
    // A coroutine lambda reaches its captures through the closure object, so the closure is kept
    // in a named local that outlives the task. Calling a temporary lambda would leave the captures
    // dangling after the first suspension.
    auto exchange = [&]() -> Engine::Task<void> {
        for (int i = 1; i <= 3; ++i) {
            req.set_seq(i);
            req.set_text("ping " + std::to_string(i));
            // The wait is set up before the request is sent, so the answer cannot arrive while
            // nobody is waiting for it.
            auto answer = MsgProcessing::Wait<qvntest::EchoAck>(req, {}, 5000);
            MessageMgr::Send(req);
            auto ack = co_await answer;
            seq = ack->seq();
            text = ack->text();
        }
    };
    auto task = exchange();
    ASSERT_TRUE(FramesUntil([&] { return task.IsCompleted(); })) << m_Peer->Describe();
    task.Result();
    EXPECT_EQ(seq, 3);
    EXPECT_EQ(text, "ping 3");

    // The callback form, with a body large enough to need several TCP segments.
    std::string big(70000, 'x');
    req.set_text(big);
    std::string got;
    MsgProcessing::Wait<qvntest::EchoAck>(
        req, [&](const std::shared_ptr<qvntest::EchoAck>& a) { got = a->text(); });
    MessageMgr::Send(req);
    ASSERT_TRUE(FramesUntil([&] { return !got.empty(); })) << m_Peer->Describe();
    EXPECT_EQ(got, big);
    // The callback holds a reference to the local got, so the wait registered under req is removed
    // before the test returns.
    MsgProcessing::UnregisterWait(req);
}

TEST_P(GameServerEndToEnd, FailedConnectsAndDisconnectDuringTheAttempt) {
    D::SetEnable(true);
    int callback = -1;
    std::vector<std::string> order;
    auto h = GameServer::Connecting().Add([&](const std::string&, int) { order.push_back("connecting"); });
    GameServer::Connected().Add([&](int) { order.push_back("connected"); });
    // No server key configured: the attempt fails at once, before Connecting is raised.
    Net::Common::TransportSettings::ResetForTests();
    const std::string before = GameServer::ConnectionID();
    GameServer::Connect("127.0.0.1", m_Peer->Port(), [&](int e) { callback = e; });
    // No frame has run since Connect, so the callback was called within it, unlike the later
    // attempts whose results come from the loop.
    EXPECT_EQ(callback, 10057);
    EXPECT_EQ((order), (std::vector<std::string>{"connected", "connecting"}));
    // A failed attempt takes a new connection id too.
    EXPECT_NE(GameServer::ConnectionID(), before);
    EXPECT_FALSE(GameServer::IsConnecting());
    EXPECT_TRUE(m_Log->Contains("发起服务器连接失败, Exception: RsaPub error "));
    EXPECT_TRUE(m_Log->Contains("Failed to connect server: 127.0.0.1:"));
    GameServer::Connecting().Remove(h);
    // The remaining attempts need the key again; without it they would fail at once and not reach
    // the network.
    ASSERT_TRUE(Net::Common::TransportSettings::SetDefaultRsaPub(m_Keys.pubXml));
    D::SetEnable(false);

    // Nothing listens: the failure arrives at a later step. No callback this time.
    callback = -1;
    m_Results.clear();
    GameServer::Connect("127.0.0.1", QvnTest::FreeTcpPort());
    ASSERT_TRUE(FramesUntil([&] { return !m_Results.empty(); }));
    EXPECT_EQ(m_Results, std::vector<int>{10057});
    EXPECT_EQ(callback, -1);

    // A disconnect while the attempt runs ends it as failed; it never connects later.
    m_Results.clear();
    GameServer::Connect("127.0.0.1", m_Peer->Port());
    GameServer::Disconnect();
    EXPECT_FALSE(GameServer::IsConnecting());
    // The frames and the sleep give a transport thread time to finish the attempt and the loop
    // time to report it. The single 10057 then shows that no late success followed.
    Frames(30);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Frames(5);
    EXPECT_FALSE(GameServer::IsConnected());
    EXPECT_EQ(m_Results, std::vector<int>{10057});
}

// The peer name becomes the test's suffix, so a new value may contain only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Peers, GameServerEndToEnd, ::testing::Values("python", "native"),
                         [](const auto& testCase) { return testCase.param; });

}  // namespace
