// The frame splitter, driven slot by slot, and over a socket pair with real reads.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "TransportFixtures.hpp"
#include "engine/Log.hpp"
#include "network/Tcp/Common/TCPConnection.hpp"

using namespace NetTest;
using namespace std::chrono_literals;
using Net::Tcp::Common::ReceiveSlot;
using Net::Tcp::Common::TCPConnection;

namespace {

const std::vector<uint8_t> kKey(16, 7);

struct Pair {
    Helper::SocketPtr ours, theirs;
    Pair() {
        int sv[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        ours = std::make_shared<Helper::Socket>(sv[0]);
        theirs = std::make_shared<Helper::Socket>(sv[1]);
    }
};

class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        handler = std::make_shared<RecordingHandler>();
        conn = TCPConnection::Create(pair.ours, handler, std::make_shared<RawPack>(), nullptr, kKey, 0xE0);
        conn->Initialize();
        slot.buffer.assign(4096, 0);
        slot.SetWindow(0);
        slot.userToken = conn;
    }
    void TearDown() override {
        conn->Close();
        slot.userToken.reset();
        EXPECT_TRUE(Net::Tcp::Common::IOCPConn::WaitForThreads(5s));
    }
    // Bytes arrive in the slot's window as one read.
    void Arrive(const std::vector<uint8_t>& bytes) {
        ASSERT_LE(bytes.size(), slot.count);
        std::copy(bytes.begin(), bytes.end(), slot.buffer.begin() + static_cast<std::ptrdiff_t>(slot.offset));
        ASSERT_TRUE(conn->IOCPReceived(bytes.size(), slot));
    }

    Pair pair;
    std::shared_ptr<RecordingHandler> handler;
    std::shared_ptr<TCPConnection> conn;
    ReceiveSlot slot;
};

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(SplitterTest, TwoFramesInOneRead) {
    auto a = RandomBytes(10, 1), b = RandomBytes(20, 2);
    Arrive(Cat(Frame(a), Frame(b)));
    EXPECT_EQ(handler->Messages(), (std::vector<std::vector<uint8_t>>{a, b}));
    EXPECT_EQ(slot.offset, 0u);
    EXPECT_EQ(slot.count, 4096u);
}

TEST_F(SplitterTest, HeaderThenBodyAndTheFourByteRemainder) {
    auto body = RandomBytes(100, 3);
    auto f = Frame(body);
    Arrive({f.begin(), f.begin() + 6});  // the length and 2 body bytes
    EXPECT_TRUE(handler->Messages().empty());
    EXPECT_EQ(slot.offset, 6u);
    EXPECT_EQ(std::vector<uint8_t>(slot.buffer.begin(), slot.buffer.begin() + 6),
              std::vector<uint8_t>(f.begin(), f.begin() + 6));
    Arrive({f.begin() + 6, f.end()});
    EXPECT_EQ(handler->Messages().size(), 1u);
    // A lone length field waits, even when it announces an empty frame.
    Arrive(Frame({}));
    EXPECT_EQ(handler->Messages().size(), 1u);
    EXPECT_EQ(slot.offset, 4u);
    Arrive(Frame(Bytes("x")));
    ASSERT_EQ(handler->Messages().size(), 3u);
    EXPECT_TRUE(handler->Messages()[1].empty());
    EXPECT_EQ(handler->Messages()[2], Bytes("x"));
}

TEST_F(SplitterTest, BufferGrowsOnlyWithTheBytesThatArrive) {
    // A length field alone commits nothing beyond the pooled buffer.
    const uint32_t huge = (1u << 30) - 16;
    Arrive({uint8_t(huge), uint8_t(huge >> 8), uint8_t(huge >> 16), uint8_t(huge >> 24), 0});
    EXPECT_EQ(slot.buffer.size(), 4096u);
    EXPECT_EQ(slot.offset, 5u);
    TearDown();
    pair = Pair();
    SetUp();
    for (size_t bodySize : {5000u, 100000u}) {
        auto body = RandomBytes(bodySize, static_cast<unsigned>(bodySize));
        auto f = Frame(body);
        size_t sent = 0;
        while (sent < f.size()) {
            const size_t n = std::min(slot.count, f.size() - sent);
            Arrive({f.begin() + static_cast<std::ptrdiff_t>(sent),
                    f.begin() + static_cast<std::ptrdiff_t>(sent + n)});
            sent += n;
            if (sent == f.size()) break;
            EXPECT_EQ(slot.offset, sent);
            EXPECT_LE(slot.buffer.size(), std::max<size_t>(4096, 2 * sent)) << bodySize << " after " << sent;
        }
        ASSERT_FALSE(handler->Messages().empty());
        EXPECT_EQ(handler->Messages().back(), body);
        if (f.size() > TCPConnection::KeptBufferSize)
            EXPECT_EQ(slot.buffer.size(), 4096u) << "a finished large frame gives its buffer back";
        else
            EXPECT_LE(slot.buffer.size(), TCPConnection::KeptBufferSize);
        EXPECT_EQ(slot.offset, 0u);
    }
}

TEST_F(SplitterTest, LengthsBeyondTheLimitAreRefused) {
    for (uint32_t L : {(1u << 30) - 4, 0x80000000u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> head = {uint8_t(L), uint8_t(L >> 8), uint8_t(L >> 16), uint8_t(L >> 24), 0};
        std::copy(head.begin(), head.end(), slot.buffer.begin());
        EXPECT_THROW(conn->IOCPReceived(head.size(), slot), std::runtime_error) << L;
        EXPECT_EQ(slot.buffer.size(), 4096u);
    }
}

TEST_F(SplitterTest, FramesOverARealSocketInPieces) {
    auto a = RandomBytes(3000, 5), b = RandomBytes(6000, 6);
    auto bytes = Cat(Frame(a), Frame(b));
    int err = 0;
    // Length field first, then the rest in uneven writes.
    pair.theirs->SendAll(bytes.data(), 4, err);
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(handler->Messages().empty());
    size_t pos = 4;
    for (size_t piece : {1u, 2999u, 7u, 100u}) {
        pair.theirs->SendAll(bytes.data() + pos, piece, err);
        pos += piece;
        std::this_thread::sleep_for(5ms);
    }
    pair.theirs->SendAll(bytes.data() + pos, bytes.size() - pos, err);
    ASSERT_TRUE(handler->WaitForMessages(2));
    EXPECT_EQ(handler->Messages(), (std::vector<std::vector<uint8_t>>{a, b}));
    // The peer's shutdown closes the connection and tells the handler once.
    Engine::LogCapture log;
    pair.theirs->Shutdown();
    ASSERT_TRUE(handler->WaitForEvent("close"));
    EXPECT_TRUE(log.Contains("IOCP: remote host shut down connection"));
    EXPECT_EQ(handler->Count("disconnected"), 1u);
}

TEST_F(SplitterTest, SendWritesFramesInOrderAndNothingAfterClose) {
    std::vector<std::vector<uint8_t>> msgs;
    for (int i = 0; i < 50; ++i) msgs.push_back(RandomBytes(1 + i * 13, i));
    for (auto& m : msgs) conn->Send(m);
    std::vector<uint8_t> expected;
    for (auto& m : msgs) expected = Cat(expected, Frame(m));
    std::vector<uint8_t> got(expected.size());
    size_t n = 0;
    while (n < got.size()) {
        ssize_t r = recv(pair.theirs->Fd(), got.data() + n, got.size() - n, 0);
        ASSERT_GT(r, 0);
        n += static_cast<size_t>(r);
    }
    EXPECT_EQ(got, expected);
    conn->Close();
    conn->Close();
    conn->Send(msgs[0]);
    EXPECT_EQ(handler->Count("close"), 1u);
    uint8_t extra;
    EXPECT_LE(recv(pair.theirs->Fd(), &extra, 1, 0), 0);  // nothing more, then the end
}

// Frames queued faster than the peer reads go out in gathered writes that the socket takes
// only in part: every frame must still arrive whole, in order, whatever its size.
TEST_F(SplitterTest, AQueueDeeperThanTheSocketGoesOutWholeAndInOrder) {
    std::vector<std::vector<uint8_t>> msgs;
    for (int i = 0; i < 300; ++i) msgs.push_back(RandomBytes(1 + (i * 7919) % 70000, i));
    std::vector<uint8_t> expected;
    for (auto& m : msgs) {
        auto frame = Frame(m);
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    for (auto& m : msgs) conn->Send(m);  // the peer reads nothing yet: the queue fills
    std::this_thread::sleep_for(50ms);
    std::vector<uint8_t> got(expected.size());
    size_t n = 0;
    for (size_t piece = 1; n < got.size(); piece = piece * 3 % 65521 + 1) {
        ssize_t r = recv(pair.theirs->Fd(), got.data() + n, std::min(piece, got.size() - n), 0);
        ASSERT_GT(r, 0);
        n += static_cast<size_t>(r);
    }
    EXPECT_TRUE(got == expected);
}

// Reads exactly n bytes from fd; false at the end or on a failure.
static bool ReadExactly(int fd, uint8_t* p, size_t n) {
    while (n) {
        ssize_t r = recv(fd, p, n, 0);
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// A sender faster than its peer reads is held back: the frames encoded ahead of the socket
// stay within the limit (counted as the streams the send path had to make) instead of the
// whole run, also when the peer pauses, and every frame still arrives whole and in order.
TEST_F(SplitterTest, ASenderFasterThanThePeerIsHeldBack) {
    const size_t kFrames = 2000, kBody = 16 * 1024;
    // Holding every idle stream makes the pool empty: each stream taken now is a new one.
    std::vector<Net::Common::PooledStreamPtr> held;
    while (Net::Common::MemoryStreamPool::IdleCount() > 0)
        held.push_back(Net::Common::MemoryStreamPool::Get());
    const std::vector<uint8_t> sent = RandomBytes(kBody, 5);
    bool inOrder = true;
    std::thread reader([&, body = sent]() mutable {
        std::vector<uint8_t> got(kBody + 4);
        for (uint32_t i = 0; i < kFrames && inOrder; ++i) {
            std::memcpy(body.data(), &i, sizeof i);  // the sender wrote frame i from the same bytes
            inOrder = ReadExactly(pair.theirs->Fd(), got.data(), got.size()) && got == Frame(body);
            // Pauses longer than a sender's wait, well short of a stall: the limit must hold
            // the sender then.
            if (i % 256 == 255)
                std::this_thread::sleep_for(2 * std::chrono::milliseconds(TCPConnection::SendAheadWaitMs));
        }
    });
    std::vector<uint8_t> msg = sent;
    for (uint32_t i = 0; i < kFrames; ++i) {
        std::memcpy(msg.data(), &i, sizeof i);
        conn->Send(msg);
    }
    reader.join();
    EXPECT_TRUE(inOrder);
    // The send thread gives its last streams back after its write returns.
    const auto made = [] { return Net::Common::MemoryStreamPool::IdleCount(); };
    for (int i = 0; i < 100 && made() == 0; ++i) std::this_thread::sleep_for(10ms);
#ifndef __SANITIZE_THREAD__
    // Under ThreadSanitizer the send thread can go SendStallMs without a byte out, and the
    // senders then rightly stop waiting: the bound is a matter of speed there.
    EXPECT_LT(made(), (TCPConnection::SendAheadLimit + TCPConnection::MaxBytesPerWrite) / kBody + 10);
#endif
    for (auto& ms : held) Net::Common::MemoryStreamPool::Release(ms);
}

// A peer that stops reading holds a sender back only until it has read nothing for a
// while, not on every call: the frames are queued and go out when it reads again.
TEST_F(SplitterTest, APeerThatStopsReadingDoesNotHoldEveryCallBack) {
    const size_t kFrames = 1000, kBody = 16 * 1024;
    const std::vector<uint8_t> msg = RandomBytes(kBody, 9);
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < kFrames; ++i) conn->Send(msg);
    // Five seconds if every call waited its while.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    std::vector<uint8_t> got(kBody + 4);
    size_t whole = 0;
    while (whole < kFrames && ReadExactly(pair.theirs->Fd(), got.data(), got.size()) && got == Frame(msg))
        ++whole;
    EXPECT_EQ(whole, kFrames);
}

// A peer that sends its last frames and then aborts the connection: the frames were
// read in the same pass as the reset and must still reach the handler before the close.
TEST(ReceiveLoopTest, FramesBeforeAResetReachTheHandler) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    auto ours = std::make_shared<Helper::Socket>(socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(connect(ours->Fd(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int peer = accept(listener, nullptr, nullptr);
    close(listener);
    ASSERT_GE(peer, 0);

    auto handler = std::make_shared<RecordingHandler>();
    auto conn = TCPConnection::Create(ours, handler, std::make_shared<RawPack>(), nullptr, kKey, 0xE0);
    auto first = RandomBytes(50, 1), last = RandomBytes(70, 2);
    auto bytes = Cat(Frame(first), Frame(last));
    ASSERT_EQ(send(peer, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    linger abort{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(peer);
    // Both the frames and the reset wait in our socket before the receive loop starts.
    pollfd p{ours->Fd(), POLLIN, 0};
    for (int i = 0; i < 100 && !(p.revents & POLLERR); ++i) poll(&p, 1, 50);
    ASSERT_TRUE(p.revents & POLLERR);

    Engine::LogCapture log;
    conn->Initialize();
    ASSERT_TRUE(handler->WaitForEvent("close"));
    EXPECT_EQ(handler->Messages(), (std::vector<std::vector<uint8_t>>{first, last}));
    EXPECT_TRUE(log.Contains("IOCP receive error: ConnectionReset"));
    EXPECT_EQ(handler->Count("disconnected"), 1u);
    conn->Close();
    EXPECT_TRUE(Net::Tcp::Common::IOCPConn::WaitForThreads(5s));
}

static size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A peer announces a frame just below the limit and sends its header and a little body:
// the receive side holds about what arrived, and nothing of it after the close.
TEST(ReceiveLoopTest, AnnouncedFrameCommitsOnlyWhatArrives) {
    Pair pair;
    auto handler = std::make_shared<RecordingHandler>();
    auto conn = TCPConnection::Create(pair.ours, handler, std::make_shared<RawPack>(), nullptr, kKey, 0xE0);
    conn->Initialize();
    const size_t before = ResidentBytes();
    constexpr size_t kSlack = 48u << 20;

    const uint32_t huge = (1u << 30) - 16;
    std::vector<uint8_t> bytes = {uint8_t(huge), uint8_t(huge >> 8), uint8_t(huge >> 16),
                                  uint8_t(huge >> 24)};
    auto some = RandomBytes(64 << 10, 9);
    bytes.insert(bytes.end(), some.begin(), some.end());
    int err = 0;
    ASSERT_TRUE(pair.theirs->SendAll(bytes.data(), bytes.size(), err));
    // Read by the receive loop once nothing waits in our socket.
    int unread = -1;
    for (int i = 0; i < 200 && unread != 0; ++i) {
        std::this_thread::sleep_for(10ms);
        ioctl(pair.ours->Fd(), FIONREAD, &unread);
    }
    ASSERT_EQ(unread, 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_LT(ResidentBytes(), before + kSlack) << "resident memory grew while the frame is pending";

    conn->Close();
    EXPECT_TRUE(Net::Tcp::Common::IOCPConn::WaitForThreads(5s));
    EXPECT_LT(ResidentBytes(), before + kSlack) << "resident memory kept after the close";
    EXPECT_TRUE(handler->Messages().empty());
}
