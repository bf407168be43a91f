// The remote evaluation service over loopback: our transport client and an independent
// python console as consoles, the gating settings, and discovery by loopback unicast.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "ConsoleTestSupport.hpp"
#include "DemoTypes.hpp"
#include "NetTestUtil.hpp"
#include "core/Runtime/Debug/DebugServices.hpp"
#include "devtools/Noxum/Context.hpp"
#include "devtools/Noxum/Reflection/Binding.hpp"
#include "devtools/Noxum/Runtime/EvaluationClient.hpp"
#include "devtools/Noxum/Runtime/EvaluationService.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SystemInfo.hpp"
#include "network/Common/TransportSettings.hpp"
#include "support/TestSupport.hpp"

namespace {

using ConsoleTest::ConsolePeer;
using ConsoleTest::WaitUntil;
using Qvn::Noxum::EvaluationClient;
using Qvn::Noxum::EvaluationService;
using Qvn::Noxum::EvaluationSettings;
namespace fs = std::filesystem;

// A module whose one method blocks, for the test that evaluation does not hold the queue.
struct Slow {};
std::atomic<bool> g_slowRunning{false};
const Noxum::Reflection::Module& SlowModule() {
    static const Noxum::Reflection::Module& module = [&]() -> const Noxum::Reflection::Module& {
        auto& m = Noxum::Reflection::Module::Get("Demo.Slow", 1, 0, 0, "Demo");
        Noxum::Reflection::ClassBuilder<Slow>(m, "Demo.Slow.Clock").StaticMethod("Wait", [](int32_t ms) {
            g_slowRunning = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            g_slowRunning = false;
        });
        return m;
    }();
    return module;
}

const NetTest::TestKey& OpensslKey() {
    static QvnTest::TempDir dir("evalkey");
    static NetTest::TestKey key;
    static const bool made = NetTest::MakeTestKey(dir.Path(), key);
    EXPECT_TRUE(made) << "openssl genrsa or the python peer failed";
    return key;
}

class EvaluationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The service evaluates in the process's main context: each case starts it afresh.
        Noxum::Context::ResetMainForTests();
        if (!Qvn::DebugServicesBuiltIn()) return;
        if (!NetTest::HaveOpenssl() || !NetTest::HavePython()) GTEST_SKIP() << "openssl or python3 missing";
        EvaluationSettings settings;
        settings.keyPair = OpensslKey().xmlPair;
        ASSERT_EQ(EvaluationService::SetSettings(settings), std::nullopt);
    }
    void TearDown() override {
        EvaluationService::Stop();
        m_loop.Step(0.016);
        EXPECT_TRUE(WaitUntil([] { return EvaluationClient::RegistryCount() == 0; }));
        EvaluationService::SetSettings(EvaluationSettings{});
        Noxum::Context::ResetMainForTests();
    }
    void StepUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            m_loop.Step(0.016);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::shared_ptr<ConsolePeer> Console() {
        return ConsolePeer::Connect("127.0.0.1", EvaluationService::Port(), OpensslKey().xmlPublic);
    }
    // The python console's answers (JSON strings, one a line; the first is "connected").
    static std::vector<std::string> PythonLines(const fs::path& out) {
        std::vector<std::string> lines;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_string()) lines.push_back(j.get<std::string>());
        }
        return lines;
    }
    QvnTest::ChildProcess& PythonConsole(QvnTest::ChildProcess& child, const fs::path& out,
                                         std::vector<std::string> extra) {
        std::vector<std::string> argv{QvnTest::PythonPath(),
                                      (QvnTest::SourceDir() / "tests/peers/eval_console.py").string(),
                                      "--pub",
                                      OpensslKey().pubPem.string(),
                                      "--port",
                                      std::to_string(EvaluationService::Port())};
        argv.insert(argv.end(), extra.begin(), extra.end());
        EXPECT_TRUE(child.Start(argv, out, fs::path(out).replace_extension(".err")));
        return child;
    }

    Engine::Loop m_loop;
    QvnTest::TempDir m_dir{"evalsvc"};
};

#define REQUIRE_DEBUG_SERVICES() \
    if (!Qvn::DebugServicesBuiltIn()) GTEST_SKIP() << "debug services are not built into this build"

TEST_F(EvaluationServiceTest, AnswersOneLineAFrameToTheConsoleThatSentIt) {
    REQUIRE_DEBUG_SERVICES();
    auto* service = EvaluationService::Run(0, false);
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(EvaluationService::Initialized());
    const Noxum::Reflection::Module* demo[] = {&DemoTypes::Module()};
    EvaluationService::WithReferences(demo);
    m_loop.Step(0.016);  // Start

    auto a = Console();
    ASSERT_TRUE(a);
    struct Case {
        std::string line, answer;
    } cases[] = {
        {"5", "5"},
        {"\"a string\"", "\"a string\""},
        {"p = new Demo.Game.Player()", "Player(hero)"},
        {"a;b", "Illegal character: ;"},
        {"nothing()", "Symbol 'nothing' not found"},
        {"ans", "Player(hero)"},  // a failed line changes nothing
        {"p.Reset()", "$NoReturn"},
        {"", "$NoReturn"},
    };
    // Two lines in one frame: the first answered in this frame, the second in the next.
    a->Send(cases[0].line);
    a->Send(cases[1].line);
    ASSERT_TRUE(WaitUntil([] { return EvaluationService::PendingLines() == 2; }));
    m_loop.Step(0.016);
    ASSERT_TRUE(WaitUntil([&] { return a->Lines().size() == 1; }));
    EXPECT_EQ(EvaluationService::PendingLines(), 1u);
    m_loop.Step(0.016);
    ASSERT_TRUE(WaitUntil([&] { return a->Lines().size() == 2; }));
    for (size_t i = 2; i < std::size(cases); ++i) {
        a->Send(cases[i].line);
        StepUntil([&] { return a->Lines().size() == i + 1; });
    }
    auto lines = a->Lines();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].answer) << cases[i].line;

    // help() is the built-in's text, without quotes.
    a->Send("help()");
    StepUntil([&] { return a->Lines().size() == std::size(cases) + 1; });
    EXPECT_EQ(a->Lines().back().rfind("Noxum.Core 1.2.0\n", 0), 0u) << a->Lines().back();

    // The python console shares the context ("p" is there) but gets only its own answers.
    QvnTest::ChildProcess py;
    const fs::path out = m_dir / "py.out";
    PythonConsole(py, out, {"p.Heal(5)", "Demo.Math.Calc.Mul(6, 7)"});
    StepUntil([&] { return PythonLines(out).size() == 3; });
    EXPECT_EQ(py.Wait(std::chrono::seconds(10)), 0);
    EXPECT_EQ(PythonLines(out), (std::vector<std::string>{"connected", "105", "42"}));
    EXPECT_EQ(a->Lines().size(), std::size(cases) + 1);

    // Run again: the first service, still on its port.
    const int port = EvaluationService::Port();
    EXPECT_EQ(EvaluationService::Run(port + 1, true), service);
    EXPECT_EQ(EvaluationService::Port(), port);
}

TEST_F(EvaluationServiceTest, RegistryFollowsConnections) {
    REQUIRE_DEBUG_SERVICES();
    ASSERT_NE(EvaluationService::Run(0, false), nullptr);
    m_loop.Step(0.016);
    {
        auto a = Console();
        auto b = Console();
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(WaitUntil([] { return EvaluationClient::RegistryCount() == 2; }));
        a->Close();
        ASSERT_TRUE(WaitUntil([] { return EvaluationClient::RegistryCount() == 1; }));
        b->Close();
    }
    ASSERT_TRUE(WaitUntil([] { return EvaluationClient::RegistryCount() == 0; }));

    // A console that resets and reconnects from the same address and port takes over the
    // entry: the answer to the line it sent before goes to the new connection.
    const int sourcePort = QvnTest::FreeTcpPort();
    QvnTest::ChildProcess first, second;
    const fs::path out1 = m_dir / "first.out", out2 = m_dir / "second.out";
    PythonConsole(first, out1, {"--source-port", std::to_string(sourcePort), "--abort", "\"forty-two\""});
    ASSERT_EQ(first.Wait(std::chrono::seconds(10)), 0);
    ASSERT_TRUE(WaitUntil([] { return EvaluationService::PendingLines() == 1; }));
    ASSERT_TRUE(WaitUntil([] { return EvaluationClient::RegistryCount() == 0; }));
    PythonConsole(second, out2, {"--source-port", std::to_string(sourcePort), "--expect", "1"});
    ASSERT_TRUE(WaitUntil([&] { return PythonLines(out2).size() == 1; }));
    ASSERT_TRUE(WaitUntil([] { return EvaluationClient::RegistryCount() == 1; }));
    StepUntil([&] { return PythonLines(out2).size() == 2; });
    EXPECT_EQ(second.Wait(std::chrono::seconds(10)), 0);
    EXPECT_EQ(PythonLines(out2), (std::vector<std::string>{"connected", "\"forty-two\""}));
}

TEST_F(EvaluationServiceTest, ABlockingLineHoldsNoOtherConsoleBack) {
    REQUIRE_DEBUG_SERVICES();
    ASSERT_NE(EvaluationService::Run(0, false), nullptr);
    const Noxum::Reflection::Module* slow[] = {&SlowModule()};
    EvaluationService::WithReferences(slow);
    m_loop.Step(0.016);
    auto a = Console();
    ASSERT_TRUE(a);
    a->Send("Demo.Slow.Clock.Wait(400)");
    ASSERT_TRUE(WaitUntil([] { return EvaluationService::PendingLines() == 1; }));

    // While the main thread runs the slow line, another console connects and queues a line.
    std::atomic<bool> queuedWhileBusy{false};
    std::thread other([&] {
        ASSERT_TRUE(WaitUntil([] { return g_slowRunning.load(); }));
        auto b = Console();
        ASSERT_TRUE(b);
        b->Send("1");
        if (WaitUntil([] { return EvaluationService::PendingLines() == 1; }, std::chrono::milliseconds(350)))
            queuedWhileBusy = g_slowRunning.load();
        WaitUntil([&] { return b->Lines().size() == 1; });
    });
    m_loop.Step(0.016);
    StepUntil([] { return EvaluationService::PendingLines() == 0; });
    other.join();
    EXPECT_TRUE(queuedWhileBusy);
    EXPECT_TRUE(WaitUntil([&] { return a->Lines().size() == 1; }));
    EXPECT_EQ(a->Lines(), std::vector<std::string>{"$NoReturn"});
}

TEST_F(EvaluationServiceTest, OversizedAndMalformedLinesAreNotEvaluated) {
    REQUIRE_DEBUG_SERVICES();
    ASSERT_NE(EvaluationService::Run(0, false), nullptr);
    m_loop.Step(0.016);
    auto a = Console();
    ASSERT_TRUE(a);
    a->Send(std::string(3 * 64 * 1024 + 1, '1'));
    a->Send(std::string("\"\xff\xfe\""));
    ASSERT_TRUE(WaitUntil([&] { return a->Lines().size() == 2; }));
    EXPECT_EQ(a->Lines(), (std::vector<std::string>{"Syntax Error: line too long",
                                                    "Syntax Error: the line is not UTF-8 text"}));
    EXPECT_EQ(EvaluationService::PendingLines(), 0u);
}

TEST_F(EvaluationServiceTest, GatingSettings) {
    REQUIRE_DEBUG_SERVICES();
    const auto before = ConsoleTest::ListeningSockets();
    // Without a key pair of its own the service does not start; nor with the game's key.
    struct Case {
        std::string key;
    } unstartable[] = {{""}, {"<RSAKeyValue>not a key</RSAKeyValue>"}, {OpensslKey().xmlPair}};
    Net::Common::TransportSettings::SetDefaultRsaKey(OpensslKey().xmlPair);
    for (auto& c : unstartable) {
        EvaluationSettings settings;
        settings.keyPair = c.key;
        ASSERT_EQ(EvaluationService::SetSettings(settings), std::nullopt);
        ASSERT_NE(EvaluationService::Run(0, false), nullptr);
        EXPECT_FALSE(EvaluationService::Initialized());
        EXPECT_EQ(EvaluationService::Port(), 0);
        EXPECT_EQ(EvaluationService::Evaluate("1"), std::nullopt);
        EvaluationService::Stop();
        m_loop.Step(0.016);
    }
    Net::Common::TransportSettings::ResetForTests();
    EXPECT_EQ(ConsoleTest::ListeningSockets(), before);

    // Another address is refused without a token; any address is accepted with one.
    EvaluationSettings open;
    open.keyPair = OpensslKey().xmlPair;
    open.listenAddress = "0.0.0.0";
    EXPECT_NE(EvaluationService::SetSettings(open), std::nullopt);
    open.listenAddress = "127.0.0.1";
    open.accessToken = "s3cret-token";
    ASSERT_EQ(EvaluationService::SetSettings(open), std::nullopt);

    ASSERT_NE(EvaluationService::Run(0, false), nullptr);
    m_loop.Step(0.016);
    auto a = Console();
    ASSERT_TRUE(a);
    a->Send("x = 1");
    a->Send("s3cret");
    a->Send("s3cret-token");
    a->Send("x = 2");
    StepUntil([&] { return a->Lines().size() == 4; });
    EXPECT_EQ(a->Lines(), (std::vector<std::string>{"unauthorized", "unauthorized", "authorized", "2"}));
    // The rejected lines never reached the context.
    auto result = EvaluationService::Evaluate("x");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->ToString(), "2");
}

TEST_F(EvaluationServiceTest, DiscoveryByLoopbackUnicast) {
    REQUIRE_DEBUG_SERVICES();
    // Off by default: nothing is bound for discovery.
    ASSERT_NE(EvaluationService::Run(0, true), nullptr);
    EXPECT_EQ(EvaluationService::DiscoveryPort(), 0);
    EvaluationService::Stop();
    m_loop.Step(0.016);

    // The test's socket plays the console: it receives the answers at the reply port.
    int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&me), sizeof me), 0);
    socklen_t len = sizeof me;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&me), &len);

    // The answer names the device as the engine reports it.
    Engine::SystemFacts facts = Engine::SystemInfo::Get();
    facts.deviceName = "qa-tablet-7";
    Engine::SystemInfo::Set(facts);
    struct FactsBack {
        ~FactsBack() { Engine::SystemInfo::Reset(); }
    } factsBack;

    EvaluationSettings settings;
    settings.keyPair = OpensslKey().xmlPair;
    settings.discovery = true;
    settings.discoveryPort = 0;
    settings.discoveryReplyPort = ntohs(me.sin_port);
    ASSERT_EQ(EvaluationService::SetSettings(settings), std::nullopt);
    ASSERT_NE(EvaluationService::Run(0, true), nullptr);
    ASSERT_GT(EvaluationService::DiscoveryPort(), 0);

    sockaddr_in service{};
    service.sin_family = AF_INET;
    service.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    service.sin_port = htons(static_cast<uint16_t>(EvaluationService::DiscoveryPort()));
    auto ask = [&](const std::string& text) {
        ::sendto(sock, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&service), sizeof service);
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) return std::string("<none>");
        char buffer[512];
        ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
        return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    };
    const std::string answer = ask("DETECTION-127.0.0.1");
    const std::string tail = "|" + std::to_string(EvaluationService::Port());
    EXPECT_EQ(EvaluationService::DeviceName(), "qa-tablet-7");
    EXPECT_EQ(answer.rfind("qa-tablet-7|", 0), 0u) << answer;
    ASSERT_GE(answer.size(), tail.size());
    EXPECT_EQ(answer.substr(answer.size() - tail.size()), tail);
    EXPECT_EQ(ask("DETECTION-10.1.2.3"), "<none>");
    EXPECT_EQ(ask("hello"), "<none>");
    ::close(sock);
}

TEST(EvaluationServiceRelease, NothingListensInABuildWithoutDebugServices) {
    if (Qvn::DebugServicesBuiltIn()) GTEST_SKIP() << "a build with debug services";
    Engine::Loop loop;
    const auto before = ConsoleTest::ListeningSockets();
    EXPECT_EQ(EvaluationService::Run(9999, true), nullptr);
    EXPECT_FALSE(EvaluationService::Initialized());
    EXPECT_EQ(ConsoleTest::ListeningSockets(), before);
}

}  // namespace
