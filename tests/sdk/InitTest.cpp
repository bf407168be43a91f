// The SDK's start-up chain against the local back end: one report per case.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "BackendPeer.hpp"
#include "SdkTestSupport.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/Time.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

using Zel::Names;
using Zel::V3SDKManager;
using Zel::ZelSwitch;

struct Report {
    bool success;
    std::string message;
    std::optional<std::string> data;
};

struct Startup : testing::Test {
    void SetUp() override {
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend"));
        Engine::JavaBridge::Clear();
        Fresh();
    }
    void TearDown() override {
        V3SDKManager::SetInitStepHookForTests({});
        Fresh();
    }
    // A new process for the SDK, the preferences kept.
    void Fresh() {
        Names::SharedInstance().ResetForTests();
        ZelSwitch::ResetForTests();
        Zel::Http2::ResetThrottleForTests();
        Zel::ZqOpenUDID::ResetForTests();
        Zel::Foundation::ResetIdsForTests();
    }
    Zel::SDKAppInfo Info() const {
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0";
        info.NameAddress = backend.HttpsUrl(0) + "/zel/name";
        return info;
    }
    std::vector<Report> Start(const Zel::SDKAppInfo& info, double afterSeconds = 0.5) {
        std::vector<Report> reports;
        V3SDKManager::Instance().Init(
            info,
            [&](bool ok, const std::string& m, const std::optional<std::string>& d) {
                reports.push_back({ok, m, d});
            },
            [&](bool ok) { foundation.push_back(ok); });
        if (!loop.RunUntil([&] { return !reports.empty(); }, 20)) {
            ADD_FAILURE() << "no report; back end saw " << backend.RequestLog("").dump();
        }
        const double until = Engine::Time::RealtimeSinceStartup() + afterSeconds;
        loop.RunUntil([&] { return Engine::Time::RealtimeSinceStartup() > until; }, afterSeconds + 5);
        return reports;
    }
    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
    std::vector<bool> foundation;
};

TEST_F(Startup, EachCaseReportsOnce) {
    {
        SCOPED_TRACE("blank address");
        auto info = Info();
        info.NameAddress = "  ";
        std::vector<Report> reports;
        V3SDKManager::Instance().Init(
            info,
            [&](bool ok, const std::string& m, const std::optional<std::string>& d) {
                reports.push_back({ok, m, d});
            },
            [&](bool ok) { foundation.push_back(ok); });
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].success);
        EXPECT_EQ(reports[0].message, "Name address 参数为空,请检查并传入合法的地址。");
        EXPECT_FALSE(reports[0].data.has_value());
        EXPECT_EQ(foundation, (std::vector<bool>{false}));
    }
    {
        SCOPED_TRACE("fresh answer");
        foundation.clear();
        auto reports = Start(Info());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].success) << reports[0].message;
        EXPECT_EQ(reports[0].message, "Request success");
        ASSERT_TRUE(reports[0].data);
        EXPECT_TRUE(nlohmann::json::parse(*reports[0].data).contains("servers"));
        EXPECT_TRUE(V3SDKManager::Instance().isInit());
        EXPECT_EQ(foundation.size(), 1u);
        EXPECT_TRUE(V3SDKManager::HasRegisterUpdate());
    }
    {
        SCOPED_TRACE("cached answer while the name service fails");
        Fresh();
        backend.AddKnob({{"path", "/zel/name/batchlocate"}, {"status", 500}, {"count", 1}});
        auto reports = Start(Info());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].success);
        EXPECT_EQ(reports[0].message, "Names init finished with cached data.");
        EXPECT_EQ(reports[0].data, Engine::Prefs::GetString("namesServerResult_demo_gold"));
    }
    Engine::Prefs::DeleteKey("namesServerResult_demo_gold");
    {
        SCOPED_TRACE("failing name service");
        Fresh();
        backend.AddKnob({{"path", "/zel/name/batchlocate"}, {"status", 500}, {"count", 1}});
        auto reports = Start(Info());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].success);
        EXPECT_EQ(reports[0].message, "Request failed: Internal Server Error");
        EXPECT_EQ(reports[0].data, "");
        EXPECT_FALSE(V3SDKManager::Instance().isInit());
    }
    {
        SCOPED_TRACE("an answer that is not usable");
        Fresh();
        backend.AddKnob({{"path", "/zel/name/batchlocate"}, {"malformed", true}, {"count", 1}});
        auto reports = Start(Info());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].success);
        const auto message = nlohmann::json::parse(reports[0].message, nullptr, false);
        ASSERT_TRUE(message.is_object()) << reports[0].message;
        EXPECT_EQ(message["message"], "Request success");
        EXPECT_EQ(reports[0].data, "");
    }
    {
        SCOPED_TRACE("a throwing step");
        Fresh();
        V3SDKManager::SetInitStepHookForTests([] { throw std::runtime_error("step failed"); });
        auto reports = Start(Info());
        V3SDKManager::SetInitStepHookForTests({});
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_FALSE(reports[0].success);
        EXPECT_EQ(reports[0].message, "Init Exception!");
        EXPECT_EQ(reports[0].data, "step failed");
    }
    {
        SCOPED_TRACE("time-out");
        Fresh();
        Engine::Prefs::DeleteKey("namesServerResult_demo_gold");
        nlohmann::json seed = QvnTest::DemoSeed();
        seed["games"][0]["switches"] = {{"enable_log", "false"}, {"enable_hotupdate", "true"}};
        ASSERT_EQ(backend.Admin("POST", "/admin/seed", seed).status, 200);
        backend.AddKnob({{"path", "/zel/name/sdkswitch"}, {"delay_ms", 2500}, {"count", 1}});
        auto info = Info();
        info.InitTimeOut = std::chrono::milliseconds(500);
        auto reports = Start(info, 4.0);
        ASSERT_EQ(reports.size(), 1u) << "the late answer reports nothing";
        EXPECT_FALSE(reports[0].success);
        EXPECT_EQ(reports[0].message, "V3SDKManager Init timeout.");
        EXPECT_EQ(reports[0].data, "");
        // The time-out aborted the switch request: its late answer is never applied.
        EXPECT_FALSE(ZelSwitch::GetSwitch(ZelSwitch::Key_HotUpdate, false));
    }
}

// The time-out ends this call's own requests only, and leaves its milestone also when the
// host gave no callback.
// The report carries the stored answer byte for byte, whichever read it takes: escapes,
// text beyond ASCII and control characters in the answer, endpoint members as strings (the
// quick read) or as numbers (the full read).
TEST_F(Startup, TheCachedAnswerIsReportedByteForByte) {
    auto entry = [](const std::string& port) {
        std::string e = "{";
        for (const char* suffix : {"", "2", "3"}) {
            const std::string s = suffix;
            e += std::string(e.size() > 1 ? "," : "") + "\"host" + s + "\":\"localhost\",\"https_port" + s +
                 "\":" + port + ",\"port" + s + "\":" + port + ",\"path" + s +
                 "\":\"/zel/\\\"q\\\"\\u00e9\xc3\xa9\\t\",\"schema" + s + "\":\"http\"";
        }
        return e + "}";
    };
    for (const std::string port : {"\"1\"", "1"}) {
        SCOPED_TRACE(port);
        Fresh();
        const std::string stored = "{\"servers\":{\"auth2\":" + entry(port) + "}, \"note\":\"\\\\ \\n\"}";
        Engine::Prefs::SetString("namesServerResult_demo_gold", stored);
        Engine::Prefs::Save();
        backend.AddKnob({{"path", "/zel/name/batchlocate"}, {"status", 500}, {"count", 1}});
        auto reports = Start(Info(), 0);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].success);
        EXPECT_EQ(reports[0].message, "Names init finished with cached data.");
        EXPECT_EQ(reports[0].data, stored);
        EXPECT_EQ(Names::SharedInstance().GetServerUrl(Zel::ServerName::Auth),
                  "http://localhost:1/zel/\"q\"\xc3\xa9\xc3\xa9\t");
    }
    Engine::Prefs::DeleteKey("namesServerResult_demo_gold");
}

TEST_F(Startup, TheTimeOutAbortsItsOwnRequestsAndAlwaysLeavesItsMilestone) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    auto info = Info();
    info.GameId = "r8v5";
    info.InitTimeOut = std::chrono::milliseconds(300);
    {
        SCOPED_TRACE("another caller's name-service request");
        backend.AddKnob({{"path", "/zel/name/sdkswitch"}, {"delay_ms", 1500}, {"count", 2}});
        std::optional<std::pair<bool, std::string>> other;
        Zel::Http2::Get(
            Info().NameAddress + "/sdkswitch?client_id=other", Zel::ServerName::Name,
            [&](bool ok, const std::string& message, const std::string&) { other.emplace(ok, message); });
        auto reports = Start(info, 0.1);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].message, "V3SDKManager Init timeout.");
        ASSERT_TRUE(loop.RunUntil([&] { return other.has_value(); }, 10));
        EXPECT_EQ(*other, (std::pair<bool, std::string>{true, "Request success"})) << "not aborted";
    }
    {
        SCOPED_TRACE("no callback");
        Fresh();
        Engine::LogCapture console;
        V3SDKManager::Instance().Init(info, nullptr, nullptr);
        loop.RunUntil([&] { return console.Contains("msg:V3SDKManager Init timeout."); }, 3);
        EXPECT_TRUE(console.Contains(
            "Upload log to server. action:V3SdkManager_Init code: msg:V3SDKManager Init timeout."));
    }
}

TEST_F(Startup, GameIdSwitchTable) {
    struct Case {
        const char* stored;  // "" = none
        nlohmann::json switches;
        const char* gameId;
        bool clearsCache;
        const char* storedAfter;  // "-" = deleted
    };
    const Case cases[] = {
        {"", {}, "demo", false, ""},
        {"", {{"enable_switch_gameid_to_k5", "true"}}, "k5", true, "k5"},
        {"", {{"enable_switch_gameid_to_k5cn", "true"}}, "k5cn", true, "k5cn"},
        {"k5", {{"enable_switch_gameid_to_k5", "true"}}, "k5", false, "k5"},
        {"k5", {{"enable_switch_gameid_to_k5cn", "true"}}, "k5cn", true, "k5cn"},
        {"k5", {{"enable_clear_switch_gameid", "true"}}, "demo", true, "-"},
        {"k5cn", {}, "k5cn", false, "k5cn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches.dump() + " stored " + c.stored);
        Fresh();
        if (std::string(c.stored).empty()) {
            Engine::Prefs::DeleteKey(V3SDKManager::KeySwitchGameIdCache);
        } else {
            Engine::Prefs::SetString(V3SDKManager::KeySwitchGameIdCache, c.stored);
        }
        nlohmann::json seed = QvnTest::DemoSeed();
        nlohmann::json switches = {{"enable_log", "false"}};
        for (auto it = c.switches.begin(); it != c.switches.end(); ++it) switches[it.key()] = it.value();
        seed["games"][0]["switches"] = switches;
        ASSERT_EQ(backend.Admin("POST", "/admin/seed", seed).status, 200);
        const size_t before = backend.RequestLog("/batchlocate").size();
        auto reports = Start(Info(), 0.2);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(V3SDKManager::Instance().appInfo().GameId, c.gameId);
        EXPECT_EQ(V3SDKManager::Instance().OriginGameId(), "demo");
        const auto log = backend.RequestLog("/batchlocate");
        ASSERT_GT(log.size(), before);
        EXPECT_NE(log.back()["query"].dump().find(std::string(c.gameId) + ":1.0"), std::string::npos)
            << log.back()["query"].dump();
        if (std::string(c.storedAfter) == "-") {
            EXPECT_FALSE(Engine::Prefs::HasKey(V3SDKManager::KeySwitchGameIdCache));
        } else {
            EXPECT_EQ(Engine::Prefs::GetString(V3SDKManager::KeySwitchGameIdCache), c.storedAfter);
        }
    }
}

}  // namespace

namespace {

// The earlier start: its four values kept, discovery without an address, so only the cached
// answer of an earlier start can succeed; either way its callback hears one report.
TEST_F(Startup, TheEarlierStartReportsDiscoveryOnce) {
    auto& manager = V3SDKManager::Instance();
    struct Got {
        bool ok;
        std::string message;
    };
    auto legacy = [&](const std::string& version) {
        std::vector<Got> got;
        manager.Init(
            "demo", "key-1", version,
            [&](bool ok, const std::string& m) {
                got.push_back({ok, m});
            },
            Names::Env::dev);
        loop.Run(10);
        return got;
    };
    Engine::Prefs::DeleteAll();
    auto got = legacy("1.0");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].ok);
    EXPECT_EQ(got[0].message,
              "Fail init zel names,Name address is null or empty,Please check it in init args.");
    EXPECT_EQ(manager.ClientID, "demo");
    EXPECT_EQ(manager.ClientKey, "key-1");
    EXPECT_EQ(manager.ClientVersion, "1.0");
    EXPECT_EQ(manager.Env, Names::Env::dev);
    EXPECT_TRUE(manager.IsInit);
    EXPECT_TRUE(backend.RequestLog("/batchlocate").empty()) << "no address, nothing sent";

    // A start with an address leaves its answer cached; the earlier start then reads it.
    auto info = Info();
    info.Env = Names::Env::dev;
    const auto reports = Start(info);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].success) << reports[0].message;
    manager.ResetInitForTests();
    Fresh();
    const size_t sent = backend.RequestLog("/batchlocate").size();
    got = legacy("1.0");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].ok) << got[0].message;
    EXPECT_NE(got[0].message.find("Names init finished with cached data."), std::string::npos);
    EXPECT_FALSE(Names::SharedInstance().GetServerUrl(Zel::ServerName::GateWay).empty());
    EXPECT_EQ(backend.RequestLog("/batchlocate").size(), sent);
    EXPECT_FALSE(manager.isInit()) << "the start-up chain's own flag is not the earlier one's";
    manager.ResetInitForTests();
}

}  // namespace
