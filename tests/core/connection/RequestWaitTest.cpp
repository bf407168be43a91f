// Request waits: one proxy per request type hands each answer to the waits filed at
// that moment; awaitable waits end by answer, cancellation, time-out or unregistering.
#include <gtest/gtest.h>

#include <thread>

#include "ConnTestSupport.hpp"
#include "core/Runtime/Net/MessageMgr.hpp"
#include "core/Runtime/Net/MsgProcessing.hpp"

namespace {

using Qvn::MessageMgr;
using Qvn::MsgProcessing;
using AckPtr = std::shared_ptr<qvntest::EchoAck>;

AckPtr Ack(int seq) {
    auto a = std::make_shared<qvntest::EchoAck>();
    a->set_seq(seq);
    return a;
}

class RequestWait : public ConnTest::NetLoopTest {
protected:
    // Callbacks left on the proxy capture locals of the finished test, so the proxy goes before
    // the base class tears down.
    void TearDown() override {
        MsgProcessing::UnregisterWait(req);
        NetLoopTest::TearDown();
    }
    // One object serves the whole test, since a second object of the same request type is logged
    // as an error.
    qvntest::EchoReq req;
};

TEST_F(RequestWait, OneAnswerServesTheWaitsFiledBeforeIt) {
    EXPECT_FALSE(MsgProcessing::IsWaiting(req));
    std::vector<std::string> calls;
    MsgProcessing::Wait<qvntest::EchoAck>(
        req, [&](const AckPtr& a) { calls.push_back("first" + std::to_string(a->seq())); });
    MsgProcessing::Wait<qvntest::EchoAck>(req, [&](const AckPtr& a) {
        calls.push_back("second" + std::to_string(a->seq()));
        // A wait filed while answering is served by the next answer.
        MsgProcessing::Wait<qvntest::EchoAck>(
            req, [&](const AckPtr& b) { calls.push_back("again" + std::to_string(b->seq())); });
    });
    EXPECT_TRUE(MsgProcessing::IsWaiting(req));
    // Both filed waits run, and the second files "again" while the answer is being handed out.
    // That wait must not see seq 1, or a callback that files itself anew would loop on one answer.
    MessageMgr::HandleMessage(Ack(1));
    EXPECT_EQ(calls, (std::vector<std::string>{"first1", "second1"}));
    MessageMgr::HandleMessage(Ack(2));
    // By now "again" has been served by seq 2, so this answer finds a proxy with no waits and adds
    // no call.
    MessageMgr::HandleMessage(Ack(3));
    EXPECT_EQ(calls, (std::vector<std::string>{"first1", "second1", "again2"}));
    EXPECT_TRUE(MsgProcessing::IsWaiting(req)) << "the proxy stays after its waits were served";
    MsgProcessing::UnregisterWait(req);
    EXPECT_FALSE(MsgProcessing::IsWaiting(req));
}

TEST_F(RequestWait, AfterAFailingCallbackOnlyTheWaitsNotYetRunStay) {
    std::vector<std::string> calls;
    MsgProcessing::Wait<qvntest::EchoAck>(req, [&](const AckPtr&) { calls.push_back("ok"); });
    MsgProcessing::Wait<qvntest::EchoAck>(req, [&](const AckPtr&) {
        calls.push_back("boom");
        throw std::runtime_error("wait broke");
    });
    MsgProcessing::Wait<qvntest::EchoAck>(req, [&](const AckPtr&) { calls.push_back("late"); });
    // Each wait leaves the proxy before its callback runs. "ok" and "boom" are therefore gone when
    // the exception ends the round, and only "late" is left for the next answer.
    MessageMgr::HandleMessage(Ack(1));
    EXPECT_EQ(calls, (std::vector<std::string>{"ok", "boom"}));
    EXPECT_TRUE(m_Log->Contains("MsgName:qvntest.EchoAck .std::runtime_error: wait broke."));
    EXPECT_EQ(MsgProcessing::WaitCount(req), 1u);
    MessageMgr::HandleMessage(Ack(2));
    EXPECT_EQ(calls, (std::vector<std::string>{"ok", "boom", "late"})) << "none that ran is called again";
    EXPECT_EQ(MsgProcessing::WaitCount(req), 0u);
}

TEST_F(RequestWait, WaitRules) {
    MsgProcessing::Wait<qvntest::EchoAck>(req, std::function<void(const AckPtr&)>());
    EXPECT_TRUE(m_Log->Contains("Null message receive callback"));
    EXPECT_FALSE(MsgProcessing::IsWaiting(req));

    int calls = 0;
    MsgProcessing::Wait<qvntest::EchoAck>(req, [&](const AckPtr&) { ++calls; });
    try {
        // The callback form reports a second answer type by throwing to the caller. The awaitable
        // form below turns the same conflict into a faulted task, so code that awaits it meets the
        // error at the co_await.
        MsgProcessing::Wait<qvntest::OtherAck>(
            req, [&](const std::shared_ptr<qvntest::OtherAck>&) { calls += 100; });
        ADD_FAILURE() << "a second answer type must fail";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "[MessageMgr] 不允许一个req消息监听多个ack");
    }
    auto task = MsgProcessing::Wait<qvntest::OtherAck>(req);
    EXPECT_TRUE(task.IsFaulted());
    EXPECT_TRUE(task.Exception());

    // Another request object of the same type: logged once, the wait still counts.
    qvntest::EchoReq another;
    MsgProcessing::Wait<qvntest::EchoAck>(another, [&](const AckPtr&) { calls += 10; });
    EXPECT_EQ(m_Log->Count(Engine::LogType::Error), 2u);
    EXPECT_TRUE(m_Log->Contains("[MessageMgr] req消息请保持唯一，不能重复new"));
    MessageMgr::HandleMessage(Ack(1));
    // 11 is 1 from the first wait plus 10 from the wait filed through the other object. A value
    // above 100 would mean that the refused OtherAck callback had been filed after all.
    EXPECT_EQ(calls, 11);
    // Proxies go by request type, so either object removes the one that both share.
    MsgProcessing::UnregisterWait(another);
}

TEST_F(RequestWait, AnswerBeforeTheFirstWaitIsDeliveredFromTheCache) {
    MessageMgr::HandleMessage(Ack(4));
    ASSERT_EQ(MessageMgr::CachedCount(), 1u);
    auto task = MsgProcessing::Wait<qvntest::EchoAck>(req);
    // The cached answer is not handed over inside Wait: the task is still open here and completes
    // in a later frame. The caller thus gets its task back before any continuation runs.
    EXPECT_FALSE(task.IsCompleted());
    ASSERT_TRUE(FramesUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result()->seq(), 4);
}

TEST_F(RequestWait, AwaitableWaitsEnd) {
    // By answer, awaited from a coroutine on the main loop.
    int seq = 0;
    // The captures live in the lambda object, not in the coroutine's frame. The lambda therefore
    // has a name that outlives the task; calling it as a temporary would leave the resumed
    // coroutine with dangling references.
    auto waiter = [&]() -> Engine::Task<void> {
        auto ack = co_await MsgProcessing::Wait<qvntest::EchoAck>(req);
        seq = ack->seq();
    };
    auto t = waiter();
    MessageMgr::HandleMessage(Ack(7));
    ASSERT_TRUE(FramesUntil([&] { return t.IsCompleted(); }));
    EXPECT_EQ(seq, 7);

    // By cancellation token: the wait leaves its proxy.
    Engine::CancellationTokenSource cts;
    auto canceled = MsgProcessing::Wait<qvntest::EchoAck>(req, cts.Token());
    EXPECT_EQ(MsgProcessing::WaitCount(req), 1u);
    // Cancelled on the loop's own thread, the wait is off the proxy before Cancel returns, so the
    // count is checked without a frame.
    cts.Cancel();
    EXPECT_TRUE(canceled.IsCanceled());
    EXPECT_EQ(MsgProcessing::WaitCount(req), 0u);

    // Cancelled from another thread: the wait leaves its proxy at the next step.
    Engine::CancellationTokenSource other;
    auto remote = MsgProcessing::Wait<qvntest::EchoAck>(req, other.Token());
    std::thread([&] { other.Cancel(); }).join();
    // The task itself is cancelled at once. Only the clean-up of the proxy waits for the loop,
    // which is why a frame comes before the count.
    EXPECT_TRUE(remote.IsCanceled());
    Frame();
    EXPECT_EQ(MsgProcessing::WaitCount(req), 0u);

    // An already cancelled token ends the wait at once.
    auto early = MsgProcessing::Wait<qvntest::EchoAck>(req, cts.Token());
    EXPECT_TRUE(early.IsCanceled());

    // By time-out, on the loop's real clock.
    auto timed = MsgProcessing::Wait<qvntest::EchoAck>(req, {}, 500);
    // The limit is 500 ms: after 0.2 s the wait is still open, and 0.2 + 0.4 = 0.6 s is past it.
    // Frame(0) then gives the loop one more step without moving the clock.
    Frame(0.2);
    EXPECT_FALSE(timed.IsCompleted());
    Frame(0.4);
    Frame(0);
    ASSERT_TRUE(timed.IsFaulted());
    EXPECT_THROW(timed.Result(), Qvn::MsgWaitTimeoutException);
    EXPECT_EQ(MsgProcessing::WaitCount(req), 0u);

    // An answer in time beats the time-out.
    auto quick = MsgProcessing::Wait<qvntest::EchoAck>(req, {}, 500);
    MessageMgr::HandleMessage(Ack(8));
    // Three frames of 0.4 s make 1.2 s, well past the limit, so a time-out still armed after the
    // answer would show up here.
    Frames(3, 0.4);
    ASSERT_TRUE(quick.IsCompletedSuccessfully());
    EXPECT_EQ(quick.Result()->seq(), 8);
}

TEST_F(RequestWait, UnregisterAndRestartCancelPendingWaits) {
    int calls = 0;
    auto pending = MsgProcessing::Wait<qvntest::EchoAck>(req);
    MsgProcessing::Wait<qvntest::EchoAck>(req, [&](const AckPtr&) { ++calls; });
    // The two kinds of wait end differently: the awaitable one is cancelled so that its awaiter
    // wakes, while the callback is dropped without a call.
    MsgProcessing::UnregisterWait(req);
    EXPECT_TRUE(pending.IsCanceled());
    MessageMgr::HandleMessage(Ack(1));
    EXPECT_EQ(calls, 0) << "dropped callbacks are never called";
    // With no proxy left, the answer above went into the cache. Unless it is cleared, the next
    // Wait would be served by that old answer and not be pending at the restart.
    MessageMgr::ClearMsgCaChe();

    auto afterRestart = MsgProcessing::Wait<qvntest::EchoAck>(req);
    MessageMgr::Restart();
    EXPECT_TRUE(afterRestart.IsCanceled());
    EXPECT_FALSE(MsgProcessing::IsWaiting(req));
    // A new wait after the restart is served again.
    auto fresh = MsgProcessing::Wait<qvntest::EchoAck>(req);
    MessageMgr::HandleMessage(Ack(2));
    ASSERT_TRUE(FramesUntil([&] { return fresh.IsCompleted(); }));
    EXPECT_EQ(fresh.Result()->seq(), 2);
}

}  // namespace
