// The console service: listens only when started, on loopback by default, and streams
// the engine's log lines (after redaction) to every peer.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

#include "ConsoleTestSupport.hpp"
#include "core/Runtime/Debug/DebugServices.hpp"
#include "core/Runtime/Debug/DebugSettings.hpp"
#include "core/Runtime/Debug/LogActor.hpp"
#include "core/Runtime/Debug/LogConsole.hpp"
#include "core/Runtime/Net/MessageMgr.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Log.hpp"
#include "network/Common/CPack.hpp"
#include "network/Common/TransportSettings.hpp"
#include "network/Tcp/Server/TCPServer.hpp"
#include "support/TestSupport.hpp"

using ConsoleTest::ConsolePeer;
using ConsoleTest::ListeningSockets;
using ConsoleTest::WaitUntil;
using Qvn::LogConsole;
using Qvn::LogConsoleStatus;

namespace {

// Each test must begin and end with the console stopped and no peers counted, because the console,
// the redactor and the peer count are reached through static calls and outlive a single test.
// SetUp refuses to run on top of a console left over from an earlier test.
class LogConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(LogConsole::IsRunning()); }
    void TearDown() override {
        LogConsole::Stop();
        Engine::Log::SetRedactor(nullptr);
        // The count may fall a little after Stop returns, so this waits for it. A peer still
        // counted here would upset the next test that waits for exactly two.
        EXPECT_TRUE(WaitUntil([] { return Qvn::LogActor::PeerCount() == 0; }));
    }
    // Only the key is filled in, so a start with these settings shows the default address and
    // port. Callers read the port actually bound from EndPoint.
    static Qvn::LogConsoleSettings Settings() {
        Qvn::LogConsoleSettings s;
        s.rsaKey = ConsoleTest::TestKey().pairXml;
        return s;
    }
};

TEST_F(LogConsoleTest, NothingListensUntilStarted) {
    // Comparing the whole list of listening sockets before and after catches a listener that
    // IsRunning and EndPoint would not report.
    const auto before = ListeningSockets();
    Engine::Log::Info("console not started");
    Engine::Log::Error("console still not started");
    Qvn::LogActor::Log("no peers");
    EXPECT_FALSE(LogConsole::IsRunning());
    EXPECT_FALSE(LogConsole::EndPoint().Valid());
    EXPECT_EQ(ListeningSockets(), before);
}

// The debug settings decide whether the console starts with the app, and where.
TEST_F(LogConsoleTest, StartsFromTheDebugSettingsOnlyWhenTheyAskForIt) {
    // An empty status means that the settings ask for no console, so no start is attempted and
    // StartFromSettings has nothing to report. That differs from a start that was tried and
    // refused, as in the bad address row.
    struct Row {
        const char* what;
        bool registered, enabled;
        std::string address;
        std::optional<LogConsoleStatus> status;  // in a build with debug services
    } rows[] = {
        {"no settings", false, false, "127.0.0.1", std::nullopt},
        {"off by default", true, false, "127.0.0.1", std::nullopt},
        {"on", true, true, "127.0.0.1", LogConsoleStatus::Started},
        {"bad address", true, true, "not-an-address", LogConsoleStatus::BadAddress},
    };
    const std::string key = ConsoleTest::TestKey().pairXml;
    for (const auto& row : rows) {
        // Both the cache and the registered resource survive an iteration. Without clearing them,
        // a row would read the settings of the row before it, and "no settings" could not be
        // tested after another row.
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        Engine::BuiltinResources::Unregister("DebugSettings");
        if (row.registered)
            Engine::BuiltinResources::Register("DebugSettings", [row] {
                auto s = std::make_shared<Qvn::DebugSettings>();
                s->logConsole = row.enabled;
                s->logConsoleAddress = row.address;
                return s;
            });
        Qvn::DebugSettings::Reload();
        // The settings name no key: the transport's configured one is used.
        Net::Common::TransportSettings::SetDefaultRsaKey(key);
        auto want = row.status;
        // Rows that ask for no console still expect an empty status in a build without the
        // services. The other two, the bad address included, become NotBuiltIn, so that answer
        // comes before any check of the address.
        if (want && !Qvn::DebugServicesBuiltIn()) want = LogConsoleStatus::NotBuiltIn;
        // Created anew for each row, so an error counted here belongs to this row alone. Even the
        // refused address must be reported through the status and not as an error line.
        Engine::LogCapture log;
        EXPECT_EQ(LogConsole::StartFromSettings(), want) << row.what;
        EXPECT_EQ(log.Count(Engine::LogType::Error), 0u) << row.what << ": missing settings are no error";
        EXPECT_EQ(LogConsole::IsRunning(), want == LogConsoleStatus::Started) << row.what;
        if (LogConsole::IsRunning()) {
            EXPECT_EQ(LogConsole::EndPoint().Address(), "127.0.0.1");
        }
        LogConsole::Stop();
    }
    // The registry, the settings cache and the default key are global, so they are put back for
    // the tests that follow.
    Engine::BuiltinResources::Unregister("DebugSettings");
    Qvn::Settings::SerializedUtils::ClearCacheForTests();
    Net::Common::TransportSettings::SetDefaultRsaKey("");
}

// The services' own suite links their sources built with the services on ahead of the
// optimised libraries: if the link took the libraries' copies, every test above would skip.
TEST(DebugServicesSuite, EveryPartOfTheServicesIsBuiltIn) {
#ifdef QVN_SERVICES_SUITE
    EXPECT_TRUE(Qvn::DebugServicesBuiltIn());
    EXPECT_TRUE(Qvn::NetMessageLogBuilt());
    // A console that is not built in answers NotBuiltIn whatever it is given, so BadPort can only
    // come from the real checks.
    EXPECT_EQ(LogConsole::Start(Qvn::LogConsoleSettings{.port = -1}), LogConsoleStatus::BadPort)
        << "the console's checks run only where it is built in";
#else
    GTEST_SKIP() << "only the suite of the debug services expects them";
#endif
}

TEST_F(LogConsoleTest, ListensOnLoopbackOnlyAndStopsListening) {
    if (!Qvn::DebugServicesBuiltIn()) {
        EXPECT_EQ(LogConsole::Start(Settings()), LogConsoleStatus::NotBuiltIn);
        GTEST_SKIP() << "debug services are not built into this build";
    }
    // Taken before the start, so that the difference below holds just what the console opened.
    const auto before = ListeningSockets();
    ASSERT_EQ(LogConsole::Start(Settings()), LogConsoleStatus::Started);
    const auto ep = LogConsole::EndPoint();
    EXPECT_EQ(ep.Address(), "127.0.0.1");
    ASSERT_GT(ep.Port(), 0);

    auto now = ListeningSockets();
    std::vector<std::string> added;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_EQ(added, std::vector<std::string>{"127.0.0.1:" + std::to_string(ep.Port())});

    // The refused second start leaves the first console as it was, and one Stop is then enough to
    // close it.
    EXPECT_EQ(LogConsole::Start(Settings()), LogConsoleStatus::AlreadyRunning);
    LogConsole::Stop();
    EXPECT_FALSE(LogConsole::IsRunning());
    EXPECT_EQ(ListeningSockets(), before);
}

TEST_F(LogConsoleTest, PeersReceiveTheEngineLogRedacted) {
    if (!Qvn::DebugServicesBuiltIn()) GTEST_SKIP() << "debug services are not built into this build";
    // Replaces every occurrence, searching again from the front after each one. The loop ends
    // because the replacement does not contain the word searched for; 7 is that word's length.
    Engine::Log::SetRedactor([](std::string_view line) {
        std::string s(line);
        for (auto at = s.find("hunter2"); at != std::string::npos; at = s.find("hunter2"))
            s.replace(at, 7, "***");
        return s;
    });
    ASSERT_EQ(LogConsole::Start(Settings()), LogConsoleStatus::Started);
    const int port = LogConsole::EndPoint().Port();
    auto a = ConsolePeer::Connect("127.0.0.1", port, ConsoleTest::TestKey().pubXml);
    auto b = ConsolePeer::Connect("127.0.0.1", port, ConsoleTest::TestKey().pubXml);
    ASSERT_TRUE(a && b);
    // Logging waits until the server side counts both peers, since a line sent earlier could miss
    // one of them.
    ASSERT_TRUE(WaitUntil([] { return Qvn::LogActor::PeerCount() == 2; }));

    // The transport logs its own lines too; the test looks at its tagged ones.
    Engine::Log::Info("[t] login password=hunter2");
    Engine::Log::Warning("[t] 慢");
    Engine::Log::Error("[t] error");
    Engine::Log::Assert("[t] assert");
    Engine::Log::Exception("[t] exception", "at Foo()");
    // Joining at once fixes the place of the worker's line after the five before it, so the
    // expected list can be compared in order.
    std::thread([] { Engine::Log::Info("[t] from a worker"); }).join();

    // The letter gives the severity: assertions and exceptions share E with errors. The stack text
    // passed with the exception is not part of its tagged line.
    const std::vector<std::string> want{
        "I,[t] login password=***", "W,[t] 慢",           "E,[t] error", "E,[t] assert",
        "E,[t] exception",          "I,[t] from a worker"};
    for (auto& peer : {a, b}) {
        // Waiting only for the number of lines keeps the test from reading too early; the
        // comparison after it checks their text and order.
        ASSERT_TRUE(peer->WaitForLinesWith("[t]", want.size()));
        EXPECT_EQ(peer->LinesWith("[t]"), want);
    }

    // Stopping closes the peers and no line reaches them afterwards.
    LogConsole::Stop();
    // Both connections must be seen closed before the last line is logged, so that the unchanged
    // list shows the effect of Stop and not a slow delivery.
    EXPECT_TRUE(a->WaitClosed());
    EXPECT_TRUE(b->WaitClosed());
    Engine::Log::Info("[t] after stop");
    EXPECT_EQ(a->LinesWith("[t]"), want);
}

// The transport's packer, except that it cannot encode a message containing "poison".
class PoisonPack : public Net::Common::IPack {
public:
    // Looks only at the bytes of this message, from offset for size bytes, and throws before
    // anything is written to the output. Other messages go through the real packer unchanged, so
    // an ordinary peer can talk to a server that uses this one.
    void Encode(const uint8_t* arr, Net::Common::MemoryStream& output, int offset, int size,
                Crypto::AesEncryptor& encryptor, int sidx, uint8_t cccflag) override {
        if (std::string_view(reinterpret_cast<const char*>(arr) + offset, static_cast<size_t>(size))
                .find("poison") != std::string_view::npos)
            throw std::runtime_error("cannot encode");
        m_pack.Encode(arr, output, offset, size, encryptor, sidx, cccflag);
    }
    void Decode(const uint8_t* buffer, Net::Common::MemoryStream& output, int offset, int size,
                Crypto::AesDecryptor& decryptor, int ridx) override {
        m_pack.Decode(buffer, output, offset, size, decryptor, ridx);
    }

private:
    Net::Common::CPack m_pack;
};

TEST_F(LogConsoleTest, APeerThatFailsToSendIsDroppedWithoutFeedingItsErrorBack) {
    if (!Qvn::DebugServicesBuiltIn()) GTEST_SKIP() << "debug services are not built into this build";
    ASSERT_EQ(LogConsole::Start(Settings()), LogConsoleStatus::Started);
    auto healthy =
        ConsolePeer::Connect("127.0.0.1", LogConsole::EndPoint().Port(), ConsoleTest::TestKey().pubXml);
    // A second server of console peers whose packer fails: its failure is logged on the
    // sending thread, inside the broadcast, and closes that peer.
    auto failing =
        Net::Tcp::Server::TCPServer::Create<Qvn::LogActor>("127.0.0.1", 0, ConsoleTest::TestKey().pairXml);
    // Set before Start, so no peer can be accepted with the ordinary packer.
    ASSERT_TRUE(failing->SetPack(std::make_shared<PoisonPack>()));
    failing->Start();
    auto doomed =
        ConsolePeer::Connect("127.0.0.1", failing->EndPoint().Port(), ConsoleTest::TestKey().pubXml);
    ASSERT_TRUE(healthy && doomed);
    // PeerCount covers the actors of both servers: one peer on the console and one on the failing
    // server make two. A single log line is therefore broadcast to both.
    ASSERT_TRUE(WaitUntil([] { return Qvn::LogActor::PeerCount() == 2; }));

    Engine::LogCapture log;
    Engine::Log::Info("[t] poison");
    // No wait is needed, because the failure is logged on this thread before Info returns.
    EXPECT_TRUE(log.Contains("cannot encode"));
    EXPECT_TRUE(doomed->WaitClosed());
    EXPECT_EQ(Qvn::LogActor::PeerCount(), 1);
    Engine::Log::Info("[t] next");
    // The second line also acts as a marker. An error line fed back by the first broadcast would
    // have been sent before it, so once it has arrived the check for "cannot encode" cannot pass
    // just by being early.
    ASSERT_TRUE(healthy->WaitForLinesWith("[t]", 2));
    EXPECT_EQ(healthy->LinesWith("[t]"), (std::vector<std::string>{"I,[t] poison", "I,[t] next"}));
    EXPECT_TRUE(healthy->LinesWith("cannot encode").empty()) << "the failure's own line was fed back";
    // The fixture stops only the console, so the test has to stop its own server.
    failing->Stop();
}

TEST_F(LogConsoleTest, BadSettingsAreRefusedAndNothingListens) {
    if (!Qvn::DebugServicesBuiltIn()) {
        EXPECT_EQ(LogConsole::Start(Settings()), LogConsoleStatus::NotBuiltIn);
        GTEST_SKIP() << "debug services are not built into this build";
    }
    // A port that is taken.
    auto busy =
        Net::Tcp::Server::TCPServer::Create<Qvn::LogActor>("127.0.0.1", 0, ConsoleTest::TestKey().pairXml);
    busy->Start();
    // Port 0 leaves the choice to the system, so the number is known only after Start.
    const int busyPort = busy->EndPoint().Port();

    // Each change spoils one field of otherwise valid settings, which ties the status to that
    // field.
    struct Row {
        const char* what;
        std::function<void(Qvn::LogConsoleSettings&)> change;
        LogConsoleStatus status;
    };
    // Form is checked before binding. A host name or an empty string is no numeric address and
    // gives BadAddress, while a well-formed address or port that cannot be bound gets as far as
    // ListenFailed. 65536 is the first value above the port range.
    const Row rows[] = {
        {"negative port", [](auto& s) { s.port = -1; }, LogConsoleStatus::BadPort},
        {"port above 65535", [](auto& s) { s.port = 65536; }, LogConsoleStatus::BadPort},
        {"host name", [](auto& s) { s.listenAddress = "localhost"; }, LogConsoleStatus::BadAddress},
        {"empty address", [](auto& s) { s.listenAddress = ""; }, LogConsoleStatus::BadAddress},
        {"public key only", [](auto& s) { s.rsaKey = ConsoleTest::TestKey().pubXml; },
         LogConsoleStatus::BadKey},
        {"not a key", [](auto& s) { s.rsaKey = "<RSAKeyValue><Modulus>%%"; }, LogConsoleStatus::BadKey},
        {"port in use", [&](auto& s) { s.port = busyPort; }, LogConsoleStatus::ListenFailed},
        {"address not on this machine", [](auto& s) { s.listenAddress = "192.0.2.1"; },
         LogConsoleStatus::ListenFailed},
    };
    // Taken after the busy server has started, so its socket is in both lists.
    const auto before = ListeningSockets();
    for (const auto& row : rows) {
        auto s = Settings();
        row.change(s);
        // The second Start, in the message, runs only when the comparison has failed, because
        // gtest evaluates streamed text on failure alone.
        EXPECT_EQ(LogConsole::Start(s), row.status)
            << row.what << ": " << Qvn::LogConsoleStatusName(LogConsole::Start(s));
        EXPECT_FALSE(LogConsole::IsRunning()) << row.what;
    }
    EXPECT_EQ(ListeningSockets(), before);
    busy->Stop();
}

}  // namespace
