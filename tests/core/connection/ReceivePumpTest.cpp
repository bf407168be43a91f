// The receive queue and its per-frame pump: count and time limits on a driven clock,
// hook order and isolation.
#include <gtest/gtest.h>

#include <thread>

#include "ConnTestSupport.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Net/MessageMgr.hpp"
#include "core/Runtime/Net/NetMsgMgr.hpp"

namespace {

using Qvn::NetMsgMgr;

// Every call takes its own stream from the pool and writes the message id and then the encoded
// click into it. The caller hands the stream on through AddMsg, and the pump gives it back after
// the last hook, so a body is good for one AddMsg.
Net::Common::PooledStreamPtr ClickBody(int x) {
    qvntest::UserClick click;
    click.set_x(x);
    auto ms = Net::Common::MemoryStreamPool::Get();
    Qvn::MessageMgr::MsgToStream(click, *ms);
    return ms;
}

class ReceivePump : public ConnTest::NetLoopTest {
protected:
    // The hooks sit in a static list and capture locals of the test body, which are gone by now.
    // They are removed before the base class tears down, so nothing it runs can reach them. All
    // three names are removed whichever test ran.
    void TearDown() override {
        NetMsgMgr::RemoveListener("count");
        NetMsgMgr::RemoveListener("bad");
        NetMsgMgr::RemoveListener("second");
        NetLoopTest::TearDown();
    }
};

TEST_F(ReceivePump, TakesAtMostFiftyBodiesPerFrame) {
    int seen = 0;
    NetMsgMgr::AddListener("count", [&](const Net::Common::PooledStreamPtr&) { ++seen; });
    // Bodies arrive from another thread, as from the receive thread.
    std::thread receiver([] {
        for (int i = 0; i < 120; ++i) NetMsgMgr::AddMsg(ClickBody(i));
    });
    // Joined before counting, so all 120 bodies are queued and the count is exact.
    receiver.join();
    ASSERT_EQ(NetMsgMgr::PendingCount(), 120u);
    std::vector<int> perFrame;
    for (int f = 0; f < 4; ++f) {
        const int before = seen;
        Frame();
        perFrame.push_back(seen - before);
    }
    EXPECT_EQ(perFrame, (std::vector<int>{50, 50, 20, 0}));
}

TEST_F(ReceivePump, StartsNoBodyAfterTwentyFiveMilliseconds) {
    // The clock is checked before a body starts, not while it runs. At 12 ms per body the checks
    // see 12, 24 and 36, so the third starts and the fourth does not. From 0xFFFFFFF0 the second
    // body carries the tick past zero to 8, and the unsigned difference is still 24.
    const struct {
        uint32_t startTick;
        uint32_t msPerBody;
        int firstFrame;
    } cases[] = {
        {0, 0, 50}, {0, 30, 1},            // a slow hook: nothing further this frame
        {0, 25, 2},                        // 25 ms exactly still lets the next body start
        {0, 12, 3}, {0xFFFFFFF0u, 12, 3},  // the tick count wraps
    };
    uint32_t advance = 0;
    int seen = 0;
    NetMsgMgr::AddListener("count", [&](const Net::Common::PooledStreamPtr&) {
        ++seen;
        // The hook moves the driven clock itself, so each body appears to take msPerBody.
        s_Tick = s_Tick.load() + advance;
    });
    for (const auto& c : cases) {
        // Sixty is more than the fifty a frame may take, so the first case stops at the count
        // limit rather than at an empty queue.
        for (int i = 0; i < 60; ++i) NetMsgMgr::AddMsg(ClickBody(i));
        s_Tick = c.startTick;
        advance = c.msPerBody;
        seen = 0;
        NetMsgMgr::FixedUpdate();
        EXPECT_EQ(seen, c.firstFrame) << c.msPerBody << " ms per body from " << c.startTick;
        // With the clock standing still only the count limit applies, and the leftovers drain in
        // at most two calls.
        advance = 0;
        while (NetMsgMgr::PendingCount() > 0) NetMsgMgr::FixedUpdate();
        Qvn::MessageMgr::ClearMsgCaChe();
    }
}

TEST_F(ReceivePump, AFailingHookDoesNotStopTheNext) {
    std::vector<std::string> order;
    size_t secondLength = 0;
    NetMsgMgr::AddListener("bad", [&](const Net::Common::PooledStreamPtr&) {
        order.push_back("bad");
        throw std::runtime_error("hook broke");
    });
    NetMsgMgr::AddListener("second", [&](const Net::Common::PooledStreamPtr& s) {
        order.push_back("second");
        secondLength = s->Length();  // every hook may read the body
    });
    // Replacing keeps the hook's place in the order.
    NetMsgMgr::AddListener("bad", [&](const Net::Common::PooledStreamPtr&) {
        order.push_back("bad2");
        throw std::runtime_error("hook broke again");
    });
    auto body = ClickBody(7);
    // Read before the body is queued, because after the pump the stream is back in the pool.
    const size_t length = body->Length();
    NetMsgMgr::AddMsg(body);
    Frame();
    // Had the replacement been appended instead, the order would be "second", "bad2".
    EXPECT_EQ(order, (std::vector<std::string>{"bad2", "second"}));
    EXPECT_EQ(secondLength, length);
    EXPECT_TRUE(m_Log->Contains(
        "[NetMgsMgr] Msg 回调异常，hook = bad\n, error = std::runtime_error: hook broke again"));
    // The pump gave the body back to the pool after the last hook.
    EXPECT_TRUE(body->IsIdle());

    NetMsgMgr::RemoveListener("bad");
    order.clear();
    NetMsgMgr::AddMsg(ClickBody(8));
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"second"}));
}

TEST_F(ReceivePump, DebugDumpOfReceivedBodies) {
    if (!Qvn::NetMessageLogBuilt()) GTEST_SKIP() << "hex dumps are compiled out of release builds";
    Qvn::D::SetEnable(true);
    NetMsgMgr::AddMsg(ClickBody(1));
    EXPECT_FALSE(m_Log->Contains("Receive new msg")) << "off by default";
    // The dump needs both switches: D was already enabled for the first body, and nothing was
    // logged.
    NetMsgMgr::SetDebugMsg(true);
    NetMsgMgr::AddMsg(ClickBody(1));
    Qvn::D::SetEnable(false);
    // The first four bytes are the id in little-endian order, 0xE77D9F95 = 3883769749. Then 08 is
    // the tag of field 1 as a varint and 01 its value. The dump is written by AddMsg itself, as no
    // frame has run.
    EXPECT_TRUE(m_Log->Contains(
        "---------- Receive new msg ----------\n\nMsgID = 3883769749\nBuff = \n[95, 9F, 7D, E7, 08, 01]\n"));
}

}  // namespace
