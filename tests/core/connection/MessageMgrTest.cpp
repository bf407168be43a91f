// The message manager: wire bodies, dispatch by type, the cache of undelivered
// messages and its passes, registration rules.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ConnTestSupport.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Net/GameServer.hpp"
#include "core/Runtime/Net/MessageMgr.hpp"
#include "core/Runtime/Net/NetMsgMgr.hpp"
#include "engine/MainThread.hpp"

namespace {

using Qvn::MessageMgr;
using ClickPtr = std::shared_ptr<qvntest::UserClick>;

// Each call makes a new message, with x marking which one it is when handlers record what they
// received.
std::shared_ptr<qvntest::UserClick> Click(int x) {
    auto c = std::make_shared<qvntest::UserClick>();
    c->set_x(x);
    return c;
}

// Writes the bytes as given, without adding an id, so a test can build bodies that MsgToStream
// would not produce.
Net::Common::PooledStreamPtr Raw(const std::vector<uint8_t>& bytes) {
    auto ms = Net::Common::MemoryStreamPool::Get();
    ms->Write(bytes);
    return ms;
}

class MessageMgrTest : public ConnTest::NetLoopTest {
protected:
    void SetUp() override {
        NetLoopTest::SetUp();
        // The tests below look for cache and dispatch lines in the log, so D is switched on for
        // each of them and off again in TearDown.
        Qvn::D::SetEnable(true);
    }
    void TearDown() override {
        Qvn::D::SetEnable(false);
        NetLoopTest::TearDown();
    }
    // Receives a message as the pump would hand it on.
    void Receive(const google::protobuf::Message& m) {
        // Goes through the encoder and the pending queue, so nothing is dispatched until the next
        // Frame. Tests that call HandleMessage skip both and reach the handlers or the cache
        // within the call.
        auto ms = Net::Common::MemoryStreamPool::Get();
        MessageMgr::MsgToStream(m, *ms);
        Qvn::NetMsgMgr::AddMsg(ms);
    }
    // Only the addresses matter; they are the keys under which handlers are registered, replaced
    // and removed.
    int a = 0, b = 0, c = 0;  // listener identities
};

TEST_F(MessageMgrTest, WireBodyIsIdThenProtobufAndDecodesBack) {
    qvntest::UserClick click;
    click.set_x(300);
    click.set_tag("hi");
    Net::Common::MemoryStream ms;
    MessageMgr::MsgToStream(click, ms);
    // The first four bytes are the type id, low byte first: 0xE77D9F95, or 3883769749. Then 0x08
    // opens field 1, whose varint AC 02 is 44 + 2 * 128 = 300, and 0x1A opens field 3 with a
    // length of 2 and the text.
    const std::vector<uint8_t> expected = {0x95, 0x9F, 0x7D, 0xE7, 0x08, 0xAC, 0x02, 0x1A, 0x02, 'h', 'i'};
    EXPECT_EQ(ms.ToArray(), expected);

    auto pooled = Raw(expected);
    // StreamToMsg finds the type from the id and returns a base pointer, hence the cast. It also
    // gives the stream back to the pool, so a caller must not go on using that stream.
    auto back = std::dynamic_pointer_cast<qvntest::UserClick>(MessageMgr::StreamToMsg(pooled));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x(), 300);
    EXPECT_EQ(back->tag(), "hi");
    EXPECT_TRUE(pooled->IsIdle()) << "the stream goes back to the pool";

    // This entry takes the type from the factory and not from the bytes, so the four id bytes are
    // cut off first.
    auto bare = MessageMgr::BytesToMsgByType<qvntest::UserClick>(
        [] { return std::make_shared<qvntest::UserClick>(); }, std::span(expected).subspan(4));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->x(), 300);

    EXPECT_EQ(MessageMgr::GetMsgName(click, true), "qvntest.UserClick");
    EXPECT_EQ(MessageMgr::GetMsgName(click, false), "UserClick");
    // The generated C++ class joins nested names with an underscore, while the message name uses
    // the dotted protobuf form. Handlers are looked up by the latter.
    EXPECT_EQ(MessageMgr::GetMsgName<qvntest::Outer_Inner>(), "qvntest.Outer.Inner");
}

TEST_F(MessageMgrTest, BadBodiesAreDroppedAndLogged) {
    // The last two bodies have a valid id and fail inside the protobuf part: 0xAC announces
    // another varint byte that is not there, and a field of length 9 has a single byte left.
    const struct {
        const char* name;
        std::vector<uint8_t> body;
    } cases[] = {
        {"empty", {}},
        {"shorter than the id", {0x95, 0x9F, 0x7D}},
        {"unknown id", {1, 2, 3, 4, 0x08, 0x01}},
        {"cut varint", {0x95, 0x9F, 0x7D, 0xE7, 0x08, 0xAC}},
        {"field length beyond the body", {0x95, 0x9F, 0x7D, 0xE7, 0x1A, 0x09, 'h'}},
    };
    int calls = 0;
    // With a handler in place, a message wrongly let through would be counted here.
    MessageMgr::RegisterMsg<qvntest::UserClick>(&a, [&](const ClickPtr&) { ++calls; });
    for (const auto& bad : cases) {
        // Clearing the log makes each body produce its own error line.
        m_Log->Clear();
        EXPECT_EQ(MessageMgr::StreamToMsg(Raw(bad.body)), nullptr) << bad.name;
        EXPECT_TRUE(m_Log->Contains("[MessageMgr] Runtime Error: ")) << bad.name;
        // A new stream is built for the second path because StreamToMsg has already returned the
        // first one to the pool.
        MessageMgr::OnNetMsg(Raw(bad.body));
    }
    Frame();
    EXPECT_EQ(calls, 0) << "a partly filled message is never dispatched";
    // A body that cannot be decoded is not cached either, so it cannot turn up in a later pass.
    EXPECT_EQ(MessageMgr::CachedCount(), 0u);
}

TEST_F(MessageMgrTest, HandlersRunInOrderAndAFailureDoesNotStopTheOthers) {
    std::vector<std::string> calls;
    MessageMgr::RegisterMsg<qvntest::UserClick>(&a, [&](const ClickPtr& m) {
        calls.push_back("a" + std::to_string(m->x()));
        throw std::runtime_error("handler broke");
    });
    MessageMgr::RegisterMsg<qvntest::UserClick>(
        &b, [&](const ClickPtr& m) { calls.push_back("b" + std::to_string(m->x())); });
    MessageMgr::RegisterMsg<qvntest::UserClick>(
        &c, [&](const ClickPtr& m) { calls.push_back("c" + std::to_string(m->x())); });
    // Registering again replaces the callback and moves it to the end.
    MessageMgr::RegisterMsg<qvntest::UserClick>(
        &b, [&](const ClickPtr& m) { calls.push_back("B" + std::to_string(m->x())); });
    // Four registrations leave three handlers, since the second one for &b replaced the first.
    EXPECT_EQ(MessageMgr::HandlerCount("qvntest.UserClick"), 3u);
    Receive(*Click(1));
    Frame();
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "c1", "B1"}));
    EXPECT_TRUE(m_Log->Contains("MsgName:qvntest.UserClick .std::runtime_error: handler broke."));

    // A handler that removes itself and adds another changes the list being walked.
    calls.clear();
    // Restart removes the handlers, so the second half starts from an empty list.
    MessageMgr::Restart();
    MessageMgr::RegisterMsg<qvntest::UserClick>(&a, [&](const ClickPtr&) {
        calls.push_back("a");
        MessageMgr::UnregisterMsg("qvntest.UserClick", &a);
        MessageMgr::RegisterMsg<qvntest::UserClick>(&c, [&](const ClickPtr&) { calls.push_back("c"); });
    });
    MessageMgr::RegisterMsg<qvntest::UserClick>(&b, [&](const ClickPtr&) { calls.push_back("b"); });
    // The walk goes by index. At index 0, a removes itself, b slides into index 0 and c is
    // appended at index 1; the walk moves on to index 1 and calls c.
    MessageMgr::HandleMessage(Click(2));
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c"}))
        << "b moved into a's slot and was skipped, as in a list walk";
}

TEST_F(MessageMgrTest, RegistrationRules) {
    MessageMgr::RegisterMsg<qvntest::UserClick>(nullptr, [](const ClickPtr&) {});
    MessageMgr::RegisterMsg<qvntest::UserClick>(&a, nullptr);
    EXPECT_EQ(MessageMgr::HandlerCount("qvntest.UserClick"), 0u);
    // A missing listener and a missing callback are each refused with one error, which gives 2.
    EXPECT_EQ(m_Log->Count(Engine::LogType::Error), 2u);
    EXPECT_TRUE(
        m_Log->Contains("MessageMgr.RegisterMsg Failed, Check Params [listener or hook], May be NULL."));

    MessageMgr::UnregisterMsg("qvntest.NeverRegistered", &a);
    EXPECT_TRUE(
        m_Log->Contains("[MessageMgr] Unregister Message 'qvntest.NeverRegistered' handle not found"));

    int calls = 0;
    MessageMgr::RegisterMsg<qvntest::UserClick>(&a, [&](const ClickPtr&) { ++calls; });
    MessageMgr::RegisterMsg<qvntest::EchoAck>(&a, [&](const std::shared_ptr<qvntest::EchoAck>&) { ++calls; });
    // Adding 10 here and 1 in the others makes the total tell which handlers ran: 10 means b
    // alone, once.
    MessageMgr::RegisterMsg<qvntest::UserClick>(&b, [&](const ClickPtr&) { calls += 10; });
    // Without a message name, the call removes the listener from every type it is registered for,
    // here UserClick and EchoAck.
    MessageMgr::UnregisterMsg(&a);
    EXPECT_EQ(MessageMgr::HandlerCount("qvntest.UserClick"), 1u);
    EXPECT_EQ(MessageMgr::HandlerCount("qvntest.EchoAck"), 0u);
    MessageMgr::HandleMessage(Click(1));
    EXPECT_EQ(calls, 10);

    // After Restart a message is cached until a handler is registered again.
    MessageMgr::Restart();
    MessageMgr::HandleMessage(Click(2));
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(MessageMgr::CachedCount(), 1u);
}

TEST_F(MessageMgrTest, CachedMessageIsDeliveredAtTheEndOfTheRegisteringFrame) {
    Receive(*Click(5));
    Frame();
    ASSERT_EQ(MessageMgr::CachedCount(), 1u);
    // The message is now ten seconds old, still well within the sixty-second limit.
    Frame(10.0);  // ten seconds later

    int got = 0;
    // Starts as true so that a handler that is not called, or is called in another phase, fails
    // the check below.
    bool duringUpdate = true;
    MessageMgr::RegisterMsg<qvntest::UserClick>(&a, [&](const ClickPtr& m) {
        got = m->x();
        duringUpdate = Engine::Loop::Current()->CurrentPhase() != Engine::Loop::Phase::EndOfFrame;
    });
    // Registering only marks a pass as pending; the flag stays set until the pass has run at the
    // end of the frame.
    EXPECT_TRUE(MessageMgr::DispachingCachedMsg());
    EXPECT_EQ(got, 0) << "not within the registration";
    // A second registration within the frame starts no second pass.
    MessageMgr::RegisterMsg<qvntest::EchoAck>(&a, [](const std::shared_ptr<qvntest::EchoAck>&) {});
    Frame();
    EXPECT_EQ(got, 5);
    EXPECT_FALSE(duringUpdate);
    EXPECT_FALSE(MessageMgr::DispachingCachedMsg());
    EXPECT_EQ(MessageMgr::CachedCount(), 0u);
    EXPECT_TRUE(m_Log->Contains("DispatchCachedMsg qvntest.UserClick."));
}

TEST_F(MessageMgrTest, CachedMessageSixtySecondsOldIsDropped) {
    const struct {
        double age;
        bool delivered;
    } cases[] = {{59.5, true}, {61.0, false}};
    for (const auto& step : cases) {
        MessageMgr::HandleMessage(Click(9));
        // The clock is moved by hand and the frame below adds 0 seconds, so the message is judged
        // at just the age in the table.
        s_Now = s_Now.load() + step.age;
        int got = 0;
        MessageMgr::RegisterMsg<qvntest::UserClick>(&a, [&](const ClickPtr& m) { got = m->x(); });
        Frame(0);
        EXPECT_EQ(got == 9, step.delivered) << step.age;
        // The log is not cleared between the two cases, so the delivered one has to come first;
        // after the dropped one the line would stay visible.
        EXPECT_EQ(m_Log->Contains("DropMsg\xEF\xBC\x9Aqvntest.UserClick"), !step.delivered) << step.age;
        EXPECT_EQ(MessageMgr::CachedCount(), 0u);
        // Removes the handler, otherwise the next message would be delivered directly instead of
        // being cached.
        MessageMgr::Restart();
    }
}

TEST_F(MessageMgrTest, FullCacheReplacesEntryZero) {
    for (int i = 0; i < 300; ++i) MessageMgr::HandleMessage(Click(i));
    EXPECT_EQ(MessageMgr::CachedCount(), 300u);
    // Filling the cache writes its log line from the 151st entry on; reaching 150 writes none.
    EXPECT_TRUE(m_Log->Contains("Cache Msg : qvntest.UserClick 151"));
    EXPECT_FALSE(m_Log->Contains("Cache Msg : qvntest.UserClick 150"));

    auto ack = std::make_shared<qvntest::EchoAck>();
    // The cache is full, so this takes the place of Click(0) in entry 0. The next message
    // overwrites the same entry again, so EchoAck is lost and the other 299 clicks are untouched.
    MessageMgr::HandleMessage(ack);
    EXPECT_TRUE(m_Log->Contains(
        "[MessageMgr] 消息队列已满，出现了覆盖老的没分发的消息的情况 dropedMsg:qvntest.UserClick "
        "addedMsg:qvntest.EchoAck"));
    auto other = std::make_shared<qvntest::OtherAck>();
    MessageMgr::HandleMessage(other);
    EXPECT_TRUE(m_Log->Contains("dropedMsg:qvntest.EchoAck addedMsg:qvntest.OtherAck"));
    auto names = MessageMgr::CachedNames();
    ASSERT_EQ(names.size(), 300u);
    EXPECT_EQ(names[0], "qvntest.OtherAck");

    // Delivered in cache order: entry 0 first, then the rest as cached.
    std::vector<int> order;
    MessageMgr::RegisterMsg<qvntest::UserClick>(&a, [&](const ClickPtr& m) { order.push_back(m->x()); });
    Frame();
    // 300 clicks less the overwritten one leave 299, starting at 1. OtherAck has no handler and
    // stays in the cache.
    ASSERT_EQ(order.size(), 299u);
    EXPECT_EQ(order.front(), 1);
    EXPECT_EQ(order.back(), 299);
    EXPECT_EQ(MessageMgr::CachedNames(), std::vector<std::string>{"qvntest.OtherAck"});
}

TEST_F(MessageMgrTest, EndOfConnectionEmptiesTheCacheAndRestartDoesNot) {
    MessageMgr::HandleMessage(Click(1));
    MessageMgr::Restart();
    EXPECT_EQ(MessageMgr::CachedCount(), 1u);
    // Called directly, so the cache is emptied within the call and no frame is needed.
    Qvn::GameServer::OnDisconnect(10101);
    EXPECT_EQ(MessageMgr::CachedCount(), 0u);
    EXPECT_TRUE(m_Log->Contains("Server disconnected: Disconnecting"));
}

TEST_F(MessageMgrTest, SendWithoutConnection) {
    Qvn::GameServer::Init();
    const google::protobuf::Message* failed = nullptr;
    Qvn::GameServer::MessageSendFailed().Add([&](const google::protobuf::Message* m) { failed = m; });
    // MessageSent reports a duration even when the send fails; -1 stands for the event not having
    // been raised.
    float seconds = -1;
    MessageMgr::MessageSent().Add([&](float s) { seconds = s; });
    qvntest::UserClick click;
    // Send returns the very object it was given, which the address comparison checks, so a caller
    // can go on using it as the key of a wait.
    const qvntest::UserClick& back = MessageMgr::Send(click);
    EXPECT_EQ(&back, &click);
    EXPECT_EQ(failed, &click);
    EXPECT_GE(seconds, 0.0f);
    EXPECT_EQ(m_Log->Count(Engine::LogType::Error), 1u);
    EXPECT_TRUE(m_Log->Contains("Failed to send message: server not connected."));

    // A type the registry does not know fails to the caller; nothing is sent.
    failed = nullptr;
    qvntest::Outer unknown;
    // The exception leaves Send before the missing connection is reported, so MessageSendFailed is
    // not raised.
    EXPECT_THROW(MessageMgr::Send(unknown), std::out_of_range);
    EXPECT_EQ(failed, nullptr);
}

TEST_F(MessageMgrTest, MessageLogIsOffByDefaultAndFiltered) {
    if (!Qvn::NetMessageLogBuilt()) {
        Qvn::MessageMgr::SetEnableMessageLog(true);
        EXPECT_FALSE(MessageMgr::EnableMessageLog()) << "compiled out of release builds";
        GTEST_SKIP() << "the message log is compiled out of release builds";
    }
    Qvn::GameServer::Init();
    qvntest::UserClick click;
    click.set_x(3);
    // Both directions are tried with the log off and then on, so the first check shows the
    // default.
    MessageMgr::Send(click);
    MessageMgr::HandleMessage(Click(4));
    EXPECT_FALSE(m_Log->Contains("<color="));

    MessageMgr::SetEnableMessageLog(true);
    MessageMgr::Send(click);
    MessageMgr::HandleMessage(Click(4));
    // The send line shows the numeric type id and the receive line the name. The id is the one
    // that opens the wire body, and the line is written although no server is connected.
    EXPECT_TRUE(m_Log->Contains("<color=green>send 3883769749 x: 3</color>"));
    EXPECT_TRUE(m_Log->Contains("<color=cyan>Receive qvntest.UserClick x: 4</color>"));

    m_Log->Clear();
    // The filter returns true for messages to be logged, so this one holds back UserClick.
    MessageMgr::SetLogMessageFilter(
        [](const google::protobuf::Message& m) { return m.GetDescriptor()->name() != "UserClick"; });
    MessageMgr::HandleMessage(Click(4));
    EXPECT_FALSE(m_Log->Contains("<color="));
}

}  // namespace

TEST_F(MessageMgrTest, MainThreadEntryCalledFromAWorkerIsReportedInDebugBuilds) {
    std::vector<std::string> seen;
    // The handler refers to the local seen, so it is replaced with an empty one before the test
    // ends.
    Engine::SetMainThreadViolationHandlerForTests(
        [&](const char* function, const char*, int) { seen.push_back(function); });
    // Joining before seen is read means that the worker has finished writing to it.
    std::thread([&] { MessageMgr::RegisterMsg<qvntest::UserClick>(&a, [](const ClickPtr&) {}); }).join();
    Engine::SetMainThreadViolationHandlerForTests({});
    // The registration is removed again here, as the check reports the call and does not have to
    // stop it.
    MessageMgr::UnregisterMsg(&a);
#ifdef NDEBUG
    EXPECT_TRUE(seen.empty()) << "release builds compile the check out";
#else
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "RegisterMsg");  // and what it calls in turn
#endif
}
