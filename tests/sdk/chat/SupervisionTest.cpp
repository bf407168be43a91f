// Connection supervision on the driven clock: the heartbeat's verdict, login retries,
// the network checks, the pause handling, the bounded inbound drain, and a real socket
// cut under a logged-in client.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ChatTestSupport.hpp"
#include "apps/DemoPhone/ChatSocketLibrary.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Network.hpp"
#include "engine/Timer.hpp"
#include "sdk/chat/ChatClient.hpp"
#include "sdk/chat/ChatMsgMgr.hpp"
#include "sdk/chat/ConnectionMgr.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "support/Nginx.hpp"
#include "support/WsChatServer.hpp"

namespace {

using namespace Zel::Chat;
using ZelChatTest::RecordingHandler;

// The XMPP transport's seam, recording connects and pings at the driven time; a connect
// answers as the script says.
class ScriptedTransport : public IChatImplement {
public:
    enum class Outcome { Fail, Succeed, Silent };
    std::atomic<Outcome> outcome{Outcome::Fail};
    mutable std::mutex mutex;
    std::vector<std::pair<ReconnectType, int64_t>> connects;
    std::vector<std::string> pings;

    void Connect(ReconnectType type, bool) override {
        {
            std::lock_guard lock(mutex);
            connects.emplace_back(type, Engine::Timer::NowMs());
        }
        if (outcome == Outcome::Fail) ConnectionMgr::Instance().OnLoginFail(type);
        if (outcome == Outcome::Succeed) ConnectionMgr::Instance().OnLoginSuccess(type);
    }
    void SendPing(const std::string& id) override {
        std::lock_guard lock(mutex);
        pings.push_back(id);
    }
    std::vector<std::pair<ReconnectType, int64_t>> Connects() const {
        std::lock_guard lock(mutex);
        return connects;
    }
    size_t Pings() const {
        std::lock_guard lock(mutex);
        return pings.size();
    }

    void Init(std::shared_ptr<IChatClientHandler>, const std::string&, int, int, bool) override {}
    void Login(const std::string&, const std::string&, const std::string&, int, int) override {}
    void Disconnect() override {}
    std::string SendMessage(const std::string&, MsgType, const std::shared_ptr<PayloadValueBase>&,
                            const std::optional<std::string>&, const std::optional<ChatMessage>&,
                            const std::optional<std::string>&) override {
        return "";
    }
    void EnterMucRoom(const std::string&, const std::optional<std::string>&, bool) override {}
    void LeaveMucRoom(const std::string&) override {}
    void EnterRoom(const std::string&, const std::optional<std::string>&) override {}
    void LeaveRoom(const std::string&) override {}
    void GetHistoryMessage(const std::string&, const Engine::DateTime&, bool, int) override {}
    void GetReferenceMessage(const std::string&, const std::string&, const std::string&, int, int) override {}
    void GetStickyAnnouncementMessage(const std::string&) override {}
    void GetStrangerSwitch() override {}
    void SetStrangerSwitch(bool) override {}
    void SetSessionCacheEnable(bool) override {}
    SessionMap GetSessionList(std::optional<MsgType>) override { return {}; }
    void DeleteSession(const std::vector<std::string>&) override {}
    void GetBlackListItem() override {}
    void AddBlacklist(const std::string&, const std::vector<std::string>&) override {}
    using Texts = std::vector<std::string>;
    template <class T>
    static Engine::Task<Zel::Reply<T>> None() {
        return Engine::FromResult(Zel::Reply<T>());
    }
    Engine::Task<Zel::Reply<UserIds>> GetBlackedUsersAsync() override { return None<UserIds>(); }
    Engine::Task<Zel::Reply<UserIds>> AddBlackUsersAsync(UserIds) override { return None<UserIds>(); }
    Engine::Task<Zel::Reply<UserIds>> DeleteBlackUsersAsync(UserIds) override { return None<UserIds>(); }
    Engine::Task<Zel::Reply<std::optional<std::string>>> CleanBlackUsersAsync() override {
        return None<std::optional<std::string>>();
    }
    Engine::Task<Zel::Reply<UserIds>> GetFriendsAsync() override { return None<UserIds>(); }
    Engine::Task<Zel::Reply<UserIds>> AddFriendsAsync(UserIds) override { return None<UserIds>(); }
    Engine::Task<Zel::Reply<UserIds>> DeleteFriendsAsync(UserIds) override { return None<UserIds>(); }
    Engine::Task<Zel::Reply<std::optional<std::string>>> CleanFriendsAsync() override {
        return None<std::optional<std::string>>();
    }
    Engine::Task<Zel::Reply<ChatSessions>> GetSessionsListAsync() override { return None<ChatSessions>(); }
    Engine::Task<Zel::Reply<UserIds>> DeleteSessionAsync(UserIds) override { return None<UserIds>(); }
};

struct Supervision : testing::Test {
    ZelChatTest::ChatScope scope;
    const Engine::DateTime start{2026, 1, 5, 8, 0, 0, Engine::DateTimeKind::Utc};
    ZelTest::ManualClock clock{start};
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    ConnectionMgr& mgr = ConnectionMgr::Instance();
    HeartBeat& beat = HeartBeat::Instance();

    void SetUp() override {
        ChatImplement::Install(transport);
        GlobalValues::externalChatHandler = handler;
        Engine::Network::SetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    }
    void TearDown() override {
        Engine::Network::SetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    }
    int64_t NowUnix() const { return Zel::Utils::SdkClock::UnixMillis(); }
    // Moves the SDK clock and the engine clock (one frame per step), draining the main-thread
    // queues after each step.
    void Advance(int64_t ms, int64_t step = 1000) {
        for (int64_t done = 0; done < ms; done += step) {
            const int64_t next = Engine::Timer::NowMs() + std::min(step, ms - done);
            clock.Set(start.AddMilliseconds(static_cast<double>(next)));
            ZelTest::StepClockTo(scope.loop, next);
            ZelChatTest::PumpOnce();
        }
    }
};

TEST_F(Supervision, SilenceIsDeclaredLostAtTheFirstTickThatFindsAPingPendingAndAnIntervalOfSilence) {
    mgr.Init(false, 15, 0);
    EXPECT_EQ(beat.HeartBeatInterval(), 15000);
    mgr.OnLoginSuccess(ReconnectType::Login);
    beat.SetReceiveStanzaUtcTime(NowUnix());
    Advance(15000);
    EXPECT_EQ(transport->Pings(), 1u) << "the first tick pings";
    EXPECT_EQ(beat.HeartBeatFiredIdList().size(), 1u);
    EXPECT_EQ(beat.HeartBeatFiredIdList()[0].size(), 22u);

    Advance(5000);
    beat.SetReceiveStanzaUtcTime(NowUnix());  // any stanza at 20 s postpones the verdict
    Advance(10000);
    EXPECT_TRUE(mgr.IsOnline()) << "30 s: only 10 s of silence";
    EXPECT_TRUE(transport->Connects().empty());
    Advance(15000);
    ASSERT_EQ(transport->Connects().size(), 1u) << "45 s: 25 s of silence with a ping pending";
    EXPECT_EQ(transport->Connects()[0].first, ReconnectType::HeartBeat);
    EXPECT_EQ(handler->Count("OnDisconnect"), 1u);
    EXPECT_FALSE(mgr.IsOnline());
    EXPECT_TRUE(beat.HeartBeatFiredIdList().empty()) << "the reconnect drops the pending pings";
    EXPECT_FALSE(beat.TimerRunning());
}

TEST_F(Supervision, AFailedFirstLoginIsRetriedThreeTimesFiveSecondsApart) {
    mgr.Init(true, 15, 0);
    mgr.OnLoginFail(ReconnectType::Login);
    Advance(40000);
    const auto connects = transport->Connects();
    ASSERT_EQ(connects.size(), 3u);
    for (size_t i = 0; i < connects.size(); ++i) {
        EXPECT_EQ(connects[i].first, ReconnectType::Login);
        EXPECT_EQ(connects[i].second, 5000 * static_cast<int64_t>(i + 1));
    }
    EXPECT_EQ(mgr.ReconnectCount(), 4) << "the fourth tick found the limit passed";

    // Other kinds retry without limit; without autoReconnect nothing retries.
    transport->connects.clear();
    mgr.OnLoginFail(ReconnectType::HeartBeat);
    Advance(30000);
    EXPECT_EQ(transport->Connects().size(), 6u);
    transport->outcome = ScriptedTransport::Outcome::Silent;
    mgr.StopReconnect();
    mgr.Init(false, 15, 0);
    transport->connects.clear();
    mgr.OnLoginFail(ReconnectType::Login);
    Advance(20000);
    EXPECT_TRUE(transport->Connects().empty());
}

TEST_F(Supervision, AReconnectUnderWaySwallowsFurtherRequests) {
    transport->outcome = ScriptedTransport::Outcome::Silent;
    mgr.Init(true, 15, 0);
    mgr.OnLoginSuccess(ReconnectType::Login);
    mgr.OnDisconnect();
    mgr.OnDisconnect();
    mgr.Reconnect(ReconnectType::NetCheck);
    EXPECT_EQ(transport->Connects().size(), 1u);
    EXPECT_TRUE(mgr.IsReconnecting());
    mgr.OnLoginSuccess(ReconnectType::HeartBeat);
    EXPECT_FALSE(mgr.IsReconnecting());
    EXPECT_TRUE(mgr.IsOnline());
}

TEST_F(Supervision, ReachabilityChangesReconnectOrDoubleCheck) {
    transport->outcome = ScriptedTransport::Outcome::Succeed;
    mgr.Init(false, 600, 0);  // a long heartbeat keeps its ticks out of the way
    mgr.OnLoginSuccess(ReconnectType::Login);
    ZelChatTest::PumpOnce();  // the reading of the reachability at login
    Engine::Network::SetReachability(Engine::NetworkReachability::ReachableViaCarrierDataNetwork);
    Advance(5000);
    ASSERT_EQ(transport->Connects().size(), 1u);
    EXPECT_EQ(transport->Connects()[0].first, ReconnectType::NetCheck);

    // Unreachable with the ping answered in time: the connection stands.
    Engine::Network::SetReachability(Engine::NetworkReachability::NotReachable);
    Advance(5000);
    EXPECT_EQ(transport->Pings(), 1u) << "the double check pings";
    Advance(2000);
    beat.RemoveHeartBeatFiredId(beat.HeartBeatFiredIdList().at(0));
    Advance(6000);
    EXPECT_EQ(transport->Connects().size(), 1u);

    // Reachable again: the check at 20 s reconnects (and restarts the checks). Then
    // unreachable with the ping unanswered: the check at 25 s pings, and the fifth tick of
    // the double check, at 30 s, reconnects.
    Engine::Network::SetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    Advance(5000);
    ASSERT_EQ(transport->Connects().size(), 2u);
    EXPECT_EQ(transport->Connects()[1].second, 20000);
    transport->outcome = ScriptedTransport::Outcome::Silent;
    Engine::Network::SetReachability(Engine::NetworkReachability::NotReachable);
    Advance(6000);
    EXPECT_EQ(transport->Pings(), 2u);
    EXPECT_EQ(transport->Connects().size(), 2u) << "29 s: four ticks with the ping pending";
    Advance(1000);
    ASSERT_EQ(transport->Connects().size(), 3u);
    EXPECT_EQ(transport->Connects()[2].first, ReconnectType::DoubleNetCheck);
    EXPECT_EQ(transport->Connects()[2].second, 30000);
}

TEST_F(Supervision, BackgroundStopsTheHeartbeatAndForegroundStartsItAgain) {
    mgr.Init(false, 15, 0);
    mgr.OnLoginSuccess(ReconnectType::Login);
    Zel::V3SDKManager::Instance().FireEvent(Zel::V3EventType::OnApplicationEnterBackground);
    EXPECT_TRUE(beat.IsPaused());
    EXPECT_FALSE(beat.TimerRunning());
    Advance(60000);
    EXPECT_EQ(transport->Pings(), 0u);
    Zel::V3SDKManager::Instance().FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_FALSE(beat.IsPaused());
    EXPECT_TRUE(beat.TimerRunning());
    Advance(15000);
    EXPECT_EQ(transport->Pings(), 1u);
    Zel::V3SDKManager::Instance().FireEvent(std::string("OnApplicationQuit"));
    EXPECT_FALSE(beat.TimerRunning());
}

TEST_F(Supervision, TheInboundDrainIsBoundedByCountAndTime) {
    std::vector<std::string> got;
    ChatMsgMgr::SetReceiver([&](const ChatStanza& s) { got.push_back(s); });
    for (int i = 0; i < 120; ++i) ChatMsgMgr::AddMsg("<message id='" + std::to_string(i) + "'/>");
    std::vector<size_t> slices;
    while (ChatMsgMgr::QueuedCount() > 0) {
        const size_t before = got.size();
        ChatMsgMgr::FixedUpdate();
        slices.push_back(got.size() - before);
    }
    EXPECT_EQ(slices, (std::vector<size_t>{50, 50, 20}));
    EXPECT_EQ(got.front(), "<message id='0'/>");
    EXPECT_EQ(got.back(), "<message id='119'/>");

    // A slow receiver: the time test before each dequeue ends the slice after 25 ms. The
    // failing stanza takes no time, so a loaded machine's long sleeps cannot end the slice
    // before the next one is taken.
    got.clear();
    ChatMsgMgr::SetReceiver([&](const ChatStanza& s) {
        got.push_back(s);
        if (s == "throw") throw std::runtime_error("bad stanza");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    ChatMsgMgr::AddMsg("throw");
    for (int i = 0; i < 10; ++i) ChatMsgMgr::AddMsg("s");
    ChatMsgMgr::FixedUpdate();
    EXPECT_GE(got.size(), 2u) << "a failing stanza does not end the slice";
    EXPECT_LE(got.size(), 4u);

    // Paused: one stanza per 100 ms through the main-thread queue.
    got.clear();
    ChatMsgMgr::SetReceiver([&](const ChatStanza& s) { got.push_back(s); });
    const size_t waiting = ChatMsgMgr::QueuedCount();
    ChatMsgMgr::OnApplicationPause(true);
    Advance(300, 100);
    EXPECT_EQ(got.size(), 3u);
    ChatMsgMgr::OnApplicationPause(false);
    EXPECT_FALSE(ChatMsgMgr::BackgroundTimerRunning());
    Advance(300, 100);
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(ChatMsgMgr::QueuedCount(), waiting - 3);
}

TEST_F(Supervision, ACutSocketIsFoundByTheHeartbeatAndTheClientLogsInAgain) {
    QvnTest::TempDir dir("chatcut");
    QvnTest::TestCa ca;
    std::string error;
    if (!ca.Create(dir.Path() / "ca", &error)) GTEST_SKIP() << "no test CA: " << error;
    QvnTest::WsChatServer server;
    QvnTest::WsChatServer::Options options{ca.serverCert.string(), ca.serverKey.string(), "tok"};
    ASSERT_TRUE(server.Start(options, &error)) << error;
    DemoPhone::JavaFakes::InstallPlayer();
    DemoPhone::ChatSocketLibrary::Install({ca.caCert.string()});
    ChatImplement::Install(nullptr);
    Zel::Utils::GlobalUtil::sIsWebsocketChat = true;
    ChatClient client(handler, dir.Path().string(), false, false, 15, 0);
    client.Login("gateway2|g1|c1@zelchat", "tok", "127.0.0.1", server.Port(), 5);
    ASSERT_TRUE(ZelChatTest::Pump([&] { return handler->Count("OnLogin") == 1; }));
    EXPECT_EQ(handler->Named("OnLogin")[0].args[0], "true");

    server.SetAnswerPings(false);
    const int port = server.Port();
    server.Stop();
    // The library notices the cut on its own thread; until it has, it still says it is online
    // and a reconnect would rightly keep the session without a new login.
    const auto libraryOnline = [] {
        Engine::JavaClass cls(DemoPhone::ChatSocketLibrary::ChatManagerClass);
        return cls.CallStatic<Engine::JavaObject>("getInstance").Call<bool>("isOnline");
    };
    ASSERT_TRUE(ZelChatTest::Pump([&] { return !libraryOnline(); }));
    options.port = port;
    ASSERT_TRUE(server.Start(options, &error)) << error;
    Advance(30000);
    // The disconnect and the new login are reported from different threads: wait for both.
    ASSERT_TRUE(ZelChatTest::Pump(
        [&] { return handler->Count("OnLogin") == 2 && handler->Count("OnDisconnect") >= 1; }));
    EXPECT_EQ(handler->Count("OnDisconnect"), 1u);
    EXPECT_EQ(handler->Named("OnLogin")[1].args, (std::vector<std::string>{"true", ""}))
        << "a reconnect that needed a new library login reports through OnLogin";
    EXPECT_TRUE(client.IsOnline());
    EXPECT_EQ(server.Upgrades().size(), 1u) << "the restarted server saw the new login";
    DemoPhone::ChatSocketLibrary::Uninstall();
}

}  // namespace
