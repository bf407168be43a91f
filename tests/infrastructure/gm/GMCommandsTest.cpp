// GM commands: splitting, local handlers, the service hand-over and the GM web service
// against a loopback endpoint (tests/peers/gm_peer.py).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/GM/GMManager.hpp"
#include "infrastructure/GM/GMViaPavor.hpp"
#include "infrastructure/GM/PavorGMAPISettings.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"
#include "support/TestSupport.hpp"

namespace {

using K5::GMManager;
using K5::GMResult;
using Json = nlohmann::json;

struct RecordingService : K5::IGMService {
    std::vector<std::string> calls;
    Engine::Task<std::shared_ptr<GMResult>> Request(std::string command,
                                                    std::vector<std::string> args) override {
        std::string call = command;
        for (const auto& a : args) call += "|" + a;
        calls.push_back(call);
        auto r = std::make_shared<GMResult>();
        r->Result = "served " + command;
        co_return r;
    }
};

struct Player : Qvn::IPlayerInfoProvider {
    int32_t server;
    explicit Player(int32_t s) : server(s) {}
    int64_t PlayerID() const override { return 4242; }
    int32_t ServerID() const override { return server; }
    bool IsLogin() const override { return true; }
    float PayTotal() const override { return 0; }
};

struct GMCommands : testing::Test {
    void SetUp() override { GMManager::ResetForTests(); }
    void TearDown() override {
        GMManager::ResetForTests();
        Qvn::GameApp::I()->SetPlayerInfoProvider(nullptr);
        Qvn::Settings::SerializedUtils::SetSerializedLoader(nullptr);
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
    }
    std::shared_ptr<GMResult> Run(const std::string& line) {
        auto task = GMManager::RequestCommandAsync(line);
        EXPECT_TRUE(loop.RunUntil([&] { return task.IsCompleted(); }, 10));
        return task.Result();
    }
    Engine::Loop loop;
};

TEST_F(GMCommands, SplitsAtEverySpace) {
    struct Case {
        std::string line, command;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {{"give item 3", "give", {"item", "3"}},
                                     {"give  x", "give", {"", "x"}},
                                     {"", "", {}},
                                     {"solo", "solo", {}},
                                     {"a b ", "a", {"b", ""}}};
    for (const auto& c : cases) {
        std::vector<std::string> args{"stale"};
        EXPECT_EQ(GMManager::ParseInput(c.line, args), c.command) << c.line;
        EXPECT_EQ(args, c.args) << c.line;
    }
}

TEST_F(GMCommands, LocalHandlersRunByLowerCaseNameElseTheService) {
    std::vector<std::vector<std::string>> seen;
    GMManager::RegisterLocalCommand("give",
                                    [&](const std::vector<std::string>& args) { seen.push_back(args); });
    GMManager::RegisterLocalCommand("Gold",
                                    [&](const std::vector<std::string>&) { seen.push_back({"Gold"}); });
    GMManager::RegisterLocalCommand(
        "boom", K5::GMAction([](const std::vector<std::string>&) -> std::shared_ptr<GMResult> {
            throw std::runtime_error("no such item");
        }));

    // No service yet: a local command runs, anything else is refused without a report.
    EXPECT_EQ(Run("GIVE sword 2")->Error, "");
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"sword", "2"}}));
    EXPECT_NE(GMManager::Result(), nullptr) << "a local result is reported";
    EXPECT_EQ(GMManager::GetGMResultAndClear(), "");
    auto missing = Run("Gold 5");
    EXPECT_EQ(missing->Error, "GM service has not been initialized yet");
    EXPECT_EQ(GMManager::Result(), nullptr) << "not reported";

    auto service = std::make_shared<RecordingService>();
    GMManager::RegisterService(service);
    auto served = Run("Gold 5");
    EXPECT_EQ(served->Result, "served Gold") << "a handler named with capitals never runs locally";
    EXPECT_EQ(service->calls, std::vector<std::string>{"Gold|5"});
    EXPECT_EQ(GMManager::GetGMResultAndClear(), "served Gold");
    EXPECT_EQ(GMManager::GetGMResultAndClear(), "") << "once";

    Engine::LogCapture log;
    auto failed = Run("boom");
    EXPECT_EQ(failed->Error, "GM Failed: no such item");
    EXPECT_TRUE(log.Contains("GM Failed: GM Failed: no such item, "));

    std::vector<std::string> completions;
    GMManager::RegisterLocalCommand("gift", [](const std::vector<std::string>&) {});
    GMManager::GetLocalCommandCompletions("GI", completions);
    EXPECT_EQ(completions, (std::vector<std::string>{"give", "gift"}));
}

class GMPeer {
public:
    bool Start(const std::filesystem::path& dir, std::string* why) {
        if (QvnTest::PythonPath().empty()) return *why = "python3 is missing", false;
        if (!m_proc.Start({QvnTest::PythonPath(), (QvnTest::SourceDir() / "tests/peers/gm_peer.py").string(),
                           "--port", "0"},
                          dir / "peer.out", dir / "peer.err"))
            return *why = "cannot start the GM peer", false;
        m_port = QvnTest::WaitForReadyPort(dir / "peer.out", std::chrono::seconds(10));
        if (m_port == 0)
            return *why = "GM peer did not listen: " + QvnTest::ReadFile(dir / "peer.err"), false;
        return true;
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/gm"; }
    Json Control(const std::string& method, const std::string& path, const Json& body = {}) {
        auto request =
            Engine::Http::Request::Create(method, "http://127.0.0.1:" + std::to_string(m_port) + path);
        if (!body.is_null()) {
            const std::string text = body.dump();
            request->SetRawBody(std::vector<uint8_t>(text.begin(), text.end()));
        }
        request->Send();
        request->WaitForCompletion(10000);
        return Json::parse(request->Text(), nullptr, false);
    }
    void Answer(int status, const std::string& body) {
        Control("POST", "/_answer", {{"status", status}, {"body", body}});
    }
    Json Requests() { return Control("GET", "/_requests")["requests"]; }

private:
    QvnTest::ChildProcess m_proc;
    int m_port = 0;
};

struct GMWeb : GMCommands {
    void SetUp() override {
        GMCommands::SetUp();
        std::string why;
        if (!peer.Start(dir.Path(), &why)) GTEST_SKIP() << why;
        InstallHosts({{"gold", peer.Url()}});
        GMManager::RegisterService(std::make_shared<K5::GMViaPavor>());
    }
    static void InstallHosts(const Json& hosts) {
        K5::PavorGMAPISettings::RegisterAssetType();
        auto decoded = Qvn::Settings::SettingsAssetTypes::Decode(std::make_shared<Engine::DataAsset>(
            "PavorGMAPISettings", "PavorGMAPISettings", Json{{"hosts", hosts}}.dump()));
        Qvn::Settings::SerializedUtils::SetSerializedLoader(
            [decoded](const std::string& path) -> std::shared_ptr<Qvn::Settings::ScriptableObject> {
                return path.find("PavorGMAPISettings") == std::string::npos ? nullptr : decoded;
            });
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        K5::PavorGMAPISettings::Reload();
    }
    QvnTest::TempDir dir{"gm"};
    GMPeer peer;
};

TEST_F(GMWeb, PostsTheCommandAndReadsTheMessageForThePlayersServer) {
    const std::string answer =
        R"({"msg":"done","timestamp":1,"data":[{"serverId":7,"error":{"msg":"added 3 gold"}}]})";
    peer.Answer(200, answer);
    Qvn::GameApp::I()->SetPlayerInfoProvider(std::make_shared<Player>(7));
    EXPECT_EQ(Run("gold 3")->Result, "added 3 gold");
    const Json sent = peer.Requests().at(0);
    EXPECT_EQ(sent["content_type"], "application/json");
    EXPECT_EQ(sent["body"], R"({"server_ids":[7],"cmd":"gold","players":[4242],"args":["3"]})");
    for (const auto& h : sent["headers"]) EXPECT_NE(h, "authorization") << "no credential is added";

    Qvn::GameApp::I()->SetPlayerInfoProvider(std::make_shared<Player>(8));
    EXPECT_EQ(Run("gold 3")->Result, "") << "no entry for server 8";
    peer.Answer(200, R"({"msg":"done","timestamp":1})");
    EXPECT_EQ(Run("gold 3")->Result, "");
}

TEST_F(GMWeb, FailuresBecomeTheResultsError) {
    Qvn::GameApp::I()->SetPlayerInfoProvider(std::make_shared<Player>(7));
    peer.Answer(500, "broken");
    auto refused = Run("gold 1");
    EXPECT_FALSE(refused->Error.empty());
    EXPECT_EQ(refused->Result, "");

    peer.Answer(200, "not json");
    auto task = GMManager::RequestCommandAsync("gold 1");
    ASSERT_TRUE(loop.RunUntil([&] { return task.IsCompleted(); }, 10));
    EXPECT_ANY_THROW(task.Result()) << "an answer that is not JSON throws out of the request";
    peer.Answer(200, std::string(100, '[') + std::string(100, ']'));
    auto deep = GMManager::RequestCommandAsync("gold 1");
    ASSERT_TRUE(loop.RunUntil([&] { return deep.IsCompleted(); }, 10));
    EXPECT_ANY_THROW(deep.Result());

    const size_t sentBefore = peer.Requests().size();
    InstallHosts({{"dev", peer.Url()}});
    Engine::LogCapture log;
    auto noHost = Run("gold 1");
    EXPECT_EQ(noHost->Error, "GM host not found for env: gold");
    EXPECT_EQ(peer.Requests().size(), sentBefore) << "nothing sent";
    EXPECT_TRUE(log.Contains("GM Failed: GM host not found for env: gold, "));

    // Endpoints are checked when the settings are read.
    EXPECT_EQ(Qvn::Settings::SettingsAssetTypes::Decode(std::make_shared<Engine::DataAsset>(
                  "PavorGMAPISettings", "PavorGMAPISettings", R"({"hosts":{"gold":"file:///etc/passwd"}})")),
              nullptr);
}

}  // namespace
