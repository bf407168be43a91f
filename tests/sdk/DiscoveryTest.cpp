// Server switches, service discovery and the HTTP wrapper, against the local back end.

#include <gtest/gtest.h>
#include <strings.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "BackendPeer.hpp"
#include "SdkTestSupport.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/Time.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Http/HttpResponseParser.hpp"
#include "sdk/core/Http/QueryBuilder.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/UploadLogCacheData.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

using Zel::Names;
using Zel::ServerName;
using Zel::ServersNameModel;
using Zel::ZelSwitch;

Zel::ObjectMap Json(const std::string& text) { return *Qvn::TMiniJSON::Deserialize(text).GetMap(); }

struct Switches : testing::Test {
    void SetUp() override {
        ZelSwitch::ResetForTests();
        Zel::Utils::LogCacheUploads::Clear();
        Zel::Utils::GlobalUtil::sIsWebsocketChat = false;
    }
    void TearDown() override { ZelSwitch::ResetForTests(); }
    ZelTest::SdkScope scope;
};

TEST_F(Switches, FlagsAndFirstAnswersKept) {
    EXPECT_TRUE(ZelSwitch::GetSwitch("enable_hotupdate", true)) << "before any answer: the default";
    const auto first = Json(R"({"json_true":true,"caps":"TRUE","one":"1","yes":"yes","on":"on","nul":null,
                                "enable_hotupdate":false,"num":1})");
    ZelSwitch::UpdateSwitchFromServer(&first);
    struct Case {
        const char* key;
        bool def, expected;
    };
    for (Case c : {Case{"json_true", false, true},
                   {"caps", false, true},
                   {"one", true, false},
                   {"yes", true, false},
                   {"on", true, false},
                   {"nul", true, true},
                   {"num", true, false},
                   {"absent", true, true},
                   {"absent", false, false},
                   {"enable_hotupdate", true, false}}) {
        EXPECT_EQ(ZelSwitch::GetSwitch(c.key, c.def), c.expected) << c.key;
    }
    const auto second = Json(R"({"enable_hotupdate":"true","absent":"true"})");
    ZelSwitch::UpdateSwitchFromServer(&second);
    EXPECT_FALSE(ZelSwitch::GetSwitch("enable_hotupdate", false)) << "the first answer stays for the process";
    EXPECT_TRUE(ZelSwitch::GetSwitch("absent", false)) << "an absent key was not remembered";
    EXPECT_TRUE(ZelSwitch::GetSwitch("nul", false)) << "a null value remembered the default read first";
}

TEST_F(Switches, LogConfiguration) {
    const int uploads = Zel::UploadLogUtil::Instance().UploadBatchLogCount();
    // A JSON flag in a log key no longer cuts the rest of the configuration off.
    const auto dict = Json(R"({"enable_log":true,"enable_batchlog":"FALSE","enable_collectlog":"True",
        "enable_upload_logcache":"{\"data\":[{\"id\":\"t1\",\"date\":\"20240301\",\"upload_url\":\"https://127.0.0.1:9/u\"}]}"})");
    ZelSwitch::UpdateSwitchFromServer(&dict);
    EXPECT_TRUE(Zel::UploadLogUtil::Instance().IsEnableLog);
    EXPECT_FALSE(Zel::UploadLogUtil::Instance().IsEnableBatchLog);
    EXPECT_TRUE(Zel::Utils::LogUtil::GetCollectLogEnable());
    auto tasks = Zel::Utils::LogCacheUploads::LastTasks();
    ASSERT_TRUE(tasks);
    EXPECT_EQ(*tasks,
              (std::vector<Zel::Utils::UploadLogCacheData>{{"t1", "20240301", "https://127.0.0.1:9/u"}}));
    EXPECT_TRUE(Zel::Utils::GlobalUtil::sIsWebsocketChat);
    EXPECT_EQ(Zel::UploadLogUtil::Instance().UploadBatchLogCount(), uploads + 1);

    Zel::Utils::LogCacheUploads::Clear();
    const auto empty = Json(R"({"enable_upload_logcache":"{\"data\": []}"})");
    ZelSwitch::UpdateSwitchFromServer(&empty);
    ASSERT_TRUE(Zel::Utils::LogCacheUploads::LastTasks());
    EXPECT_TRUE(Zel::Utils::LogCacheUploads::LastTasks()->empty()) << "an upload call with an empty list";
    Zel::Utils::LogCacheUploads::Clear();
    const auto none = Json(R"({"enable_log":"false"})");
    ZelSwitch::UpdateSwitchFromServer(&none);
    EXPECT_FALSE(Zel::Utils::LogCacheUploads::LastTasks()) << "no key, no upload call";
    Zel::Utils::LogUtil::SetCollectLogEnable(false);
}

TEST(NamesTables, UrlsRetriesAndChat) {
    ZelTest::SdkScope scope;
    struct UrlCase {
        ServersNameModel model;
        const char* url;
        bool valid;
    };
    const UrlCase urls[] = {
        {{"h.test", "443", "80", "/zel/a", "https"}, "https://h.test/zel/a", true},
        {{"h.test", "8443", "80", "/zel/a", "https"}, "https://h.test:8443/zel/a", true},
        {{"", "8443", "", "/p", "https"}, "https://:8443/p", false},
        {{"h", "", "", "", ""}, "h", false},
        {{"h", " ", "", "", "tcp"}, "tcp://h", true},
    };
    for (const auto& c : urls) {
        EXPECT_EQ(c.model.GetURL(), c.url);
        EXPECT_EQ(c.model.IsValid(), c.valid) << c.url;
    }

    auto& names = Names::SharedInstance();
    names.ResetForTests();
    auto endpoint = [](const std::string& host, const std::string& schema = "https") {
        return nlohmann::json{
            {"host", host}, {"https_port", "443"}, {"port", "80"}, {"path", "/g"}, {"schema", schema}};
    };
    auto service = [&](const nlohmann::json& e1, const nlohmann::json& e2, const nlohmann::json& e3) {
        nlohmann::json s = nlohmann::json::object();
        for (auto [k, e] : {std::pair{"", e1}, std::pair{"2", e2}, std::pair{"3", e3}}) {
            for (auto it = e.begin(); it != e.end(); ++it) s[it.key() + k] = it.value();
        }
        return s;
    };
    nlohmann::json answer = {
        {"servers",
         {{"gateway2", service(endpoint("one"), endpoint("", "https"), endpoint("three"))},
          {"auth2", service(endpoint("a1"), endpoint("a2"), endpoint("", ""))},
          {"collector", service(endpoint("c1"), endpoint("c2"), endpoint("c3"))},
          {"cproxyws", service(endpoint("ws", "wss"), endpoint(""), endpoint(""))}}}};
    ASSERT_TRUE(names.ParseServers(answer.dump()));
    // A request built on an endpoint the mark has already left moves its path, not its address.
    EXPECT_EQ(names.RetryGetServerUrl(ServerName::Collector, "https://c1/g/x"), "https://c2/g/x");
    EXPECT_EQ(names.RetryGetServerUrl(ServerName::Collector, "https://c1/g/late?y=2"),
              "https://c3/g/late?y=2");
    EXPECT_EQ(names.GetServerUrl(ServerName::GateWay), "https://one/g");
    EXPECT_EQ(names.RetryGetServerUrl(ServerName::GateWay, "https://one/g/characters?x=1"),
              "https://three/g/characters?x=1")
        << "endpoint 2 is not valid: on to 3";
    EXPECT_EQ(names.RetryGetServerUrl(ServerName::GateWay, "https://three/g/ping"), "") << "no wrap-around";
    EXPECT_EQ(names.GetServerUrl(ServerName::GateWay), "https://three/g") << "the mark stays";
    EXPECT_EQ(names.RetryGetServerUrl(ServerName::Auth, "https://a1/g/x"), "https://a2/g/x");
    EXPECT_EQ(names.RetryGetServerUrl(ServerName::Auth, "https://a2/g/x"), "");
    EXPECT_EQ(names.GetServerUrl(ServerName::Auth), "https://a2/g");
    for (ServerName n : {ServerName::Name, ServerName::Undefined, ServerName::Pay}) {
        EXPECT_EQ(names.GetServerUrl(n), "") << Names::ServerNameText(n);
    }
    EXPECT_EQ(names.ConvertServiceName(ServerName::Collector), "collector");
    EXPECT_EQ(names.ConvertServiceName(ServerName::Name), "Name");
    EXPECT_EQ(names.ConvertServiceName(ServerName::ChatServer), "chat2server_zelchat");
    EXPECT_EQ(names.ServersList().back(), "cproxyws");

    auto ws = names.GetChatServer(true);
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->at("host"), Zel::Object("ws"));
    EXPECT_EQ(ws->at("schema"), Zel::Object("wss"));
    auto xmpp = names.GetChatServer(false);  // not in the table: the fallback
    ASSERT_TRUE(xmpp);
    EXPECT_EQ(xmpp->at("host"), Zel::Object("127.0.0.1"));
    EXPECT_EQ(xmpp->at("https_port"), Zel::Object("7666"));
    EXPECT_EQ(xmpp->at("schema"), Zel::Object("tcp"));
    auto using_ = names.GetUsingServers();
    ASSERT_TRUE(using_);
    EXPECT_EQ(using_->at("gateway2"), (std::vector<std::string>{"https://three/g"}));

    // A bad service entry: the table keeps the ones read before it.
    nlohmann::json bad = answer;
    bad["servers"]["zz_broken"] = {{"host", "x"}};
    names.ResetForTests();
    EXPECT_FALSE(names.ParseServers(bad.dump()));
    ASSERT_TRUE(names.ServicesDict());
    EXPECT_EQ(names.ServicesDict()->size(), 4u);
    // Read in the answer's order, not sorted: a bad entry that sorts first still keeps the
    // services written before it, and the table and its in-use list keep that order.
    const std::string good = service(endpoint("z"), endpoint(""), endpoint("")).dump();
    names.ResetForTests();
    EXPECT_FALSE(names.ParseServers(R"({"servers":{"zeta":)" + good + R"(,"mid":)" + good +
                                    R"(,"aa_broken":{"host":"x"},"beta":)" + good + "}}"));
    ASSERT_TRUE(names.ServicesDict());
    std::vector<std::string> read;
    for (const auto& [name, endpoints] : *names.ServicesDict()) read.push_back(name);
    EXPECT_EQ(read, (std::vector<std::string>{"zeta", "mid"}));
    ASSERT_TRUE(names.ParseServers(R"({"servers":{"zeta":)" + good + R"(,"alpha":)" + good + "}}"));
    read.clear();
    const auto inUse = names.GetUsingServers();
    ASSERT_TRUE(inUse);
    for (const auto& [name, addresses] : *inUse) read.push_back(name);
    EXPECT_EQ(read, (std::vector<std::string>{"zeta", "alpha"}));
    // Nested beyond the bound: refused, not a crash.
    EXPECT_FALSE(names.ParseServers(R"({"servers":{"zeta":)" + std::string(200000, '[') + "}}"));
    names.ResetForTests();
    EXPECT_FALSE(names.ParseServers("{\"nothing\":1}"));
    EXPECT_TRUE(names.ParseServers("{\"servers\":5}"));
    EXPECT_TRUE(names.ServicesDict()->empty());

    Zel::SdkSettings::Values values;
    values.fallbackChatHost = "192.168.1.5";
    EXPECT_TRUE(Zel::SdkSettings::Set(values).has_value()) << "no private-range fallback";
    names.ResetForTests();
}

TEST(NamesTables, LabelsAgainstPython) {
    if (!ZelTest::HavePython()) GTEST_SKIP() << "python3 missing";
    ZelTest::SdkScope scope;
    const std::string out = ZelTest::RunPython(R"(
import hashlib, json
salt = "zel"
def label(game):
    clean = game.lower().replace("_", "").replace("-", "")
    return (hashlib.sha1((salt + clean).encode()).hexdigest() + clean).lower()[-16:]
def prefix(game, service):
    return (hashlib.sha1((salt + game + service).encode()).hexdigest() + game + service)[-16:]
print(json.dumps({"my": label("My_Game-1"), "k5": label("k5"), "p1": prefix("k5", "chat2"),
                  "p2": prefix("Demo", "gateway2")}))
)");
    const auto expected = nlohmann::json::parse(out);
    EXPECT_EQ(Names::GenerateNameServerAddrInClient("My_Game-1", Names::Env::gold),
              "https://" + expected["my"].get<std::string>() + ".zelgame.example/zel/name");
    EXPECT_TRUE(expected["my"].get<std::string>().ends_with("mygame1"));
    EXPECT_EQ(Names::GenerateNameServerAddrInClient("k5", Names::Env::beta),
              "https://" + expected["k5"].get<std::string>() + ".beta.zelgame.example/zel/name");
    EXPECT_EQ(Names::GenerateNameServerAddrInClient("anything", Names::Env::dev),
              "https://dev.zelgame.example/zel/name");
    EXPECT_EQ(Names::GenerateNameServerAddrInClient("  ", Names::Env::gold), "");
    EXPECT_EQ(Names::GetPrefix("k5", "chat2"), expected["p1"].get<std::string>());
    EXPECT_EQ(Names::GetPrefix("Demo", "gateway2"), expected["p2"].get<std::string>());
}

TEST(QueryBuilderTest, EscapesValuesThatWouldChangeTheUrl) {
    EXPECT_EQ(Zel::QueryBuilder::Append("https://h/p", {{"client_id", "game:1.0"}, {"v", "a b&c=d+e#f%g"}}),
              "https://h/p?client_id=game:1.0&v=a%20b%26c%3Dd%2Be%23f%25g");
    EXPECT_EQ(Zel::QueryBuilder::Append("https://h/p?x=1", {{"user", "game:mytype"}}),
              "https://h/p?x=1&user=game:mytype");
    EXPECT_EQ(Zel::QueryBuilder::Escape("\xC3\xA9/@~"), "%C3%A9/@~");
}

// ---- against the back end ----

struct Discovery : testing::Test {
    void SetUp() override {
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend"));
        Names::SharedInstance().ResetForTests();
        ZelSwitch::ResetForTests();
        Zel::Http2::ResetThrottleForTests();
    }
    void TearDown() override {
        Names::SharedInstance().ResetForTests();
        ZelSwitch::ResetForTests();
    }
    std::string NameAddress(size_t port = 0) const { return backend.HttpsUrl(port) + "/zel/name"; }
    // Fills the service table from the back end.
    void Discover() {
        bool ready = false;
        Names::SharedInstance().Init(
            "demo", "1.0", Names::Env::gold, [&](bool, const std::string&) { ready = true; }, NameAddress(),
            false);
        RunUntil([&] { return ready; });
    }
    template <class F>
    void RunUntil(F&& done) {
        ASSERT_TRUE(loop.RunUntil([&] { return done(); }, 20));
    }
    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
};

TEST_F(Discovery, FreshAnswerFillsTheTableAndTheCache) {
    auto& names = Names::SharedInstance();
    std::optional<std::pair<bool, std::string>> report;
    ASSERT_TRUE(names.Init(
        "demo", "1.0", Names::Env::gold,
        [&](bool ok, const std::string& message) {
            report = {ok, message};
        },
        NameAddress(), false));
    RunUntil([&] { return report.has_value(); });
    ASSERT_TRUE(report->first) << report->second;
    const auto message = nlohmann::json::parse(report->second);
    EXPECT_EQ(message["message"], "Request success");
    EXPECT_EQ(names.GetServerUrl(ServerName::GateWay),
              "https://localhost:" + std::to_string(backend.HttpsPort(0)) + "/zel/gateway2");
    EXPECT_FALSE(Engine::Prefs::GetString("namesServerResult_demo_gold").empty());
    EXPECT_EQ(names.CurrentRetryCount(), 0);
    const auto log = backend.RequestLog("/batchlocate");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["tls"], true);

    // The next start reports from the cache before the name service answers.
    std::vector<std::pair<bool, std::string>> reports;
    backend.AddKnob({{"path", "/zel/name/batchlocate"}, {"delay_ms", 1500}, {"count", 1}});
    Zel::Http2::ResetThrottleForTests();  // boot retries come seconds apart
    ASSERT_TRUE(names.Init(
        "demo", "1.0", Names::Env::gold, [&](bool ok, const std::string& m) { reports.emplace_back(ok, m); },
        NameAddress(), false));
    ASSERT_EQ(reports.size(), 1u) << "at once, from the cache";
    EXPECT_TRUE(reports[0].first);
    EXPECT_EQ(nlohmann::json::parse(reports[0].second)["message"], "Names init finished with cached data.");
    RunUntil(
        [&] { return backend.RequestLog("/batchlocate").size() == 2 && names.CurrentRetryCount() == 0; });
    EXPECT_EQ(reports.size(), 1u) << "the fresh answer replaces the table without a second report";
}

TEST_F(Discovery, FailuresAndTheSwitchRequest) {
    auto& names = Names::SharedInstance();
    std::optional<std::pair<bool, std::string>> report;
    auto record = [&](bool ok, const std::string& message) { report = {ok, message}; };
    EXPECT_FALSE(names.Init("demo", "1.0", Names::Env::gold, record, "  ", false));
    ASSERT_TRUE(report);
    EXPECT_EQ(*report,
              (std::pair<bool, std::string>{
                  false, "Fail init zel names,Name address is null or empty,Please check it in init args."}));

    report.reset();
    backend.AddKnob({{"path", "/zel/name/batchlocate"}, {"status", 404}, {"count", 1}});
    ASSERT_TRUE(names.Init("demo", "1.0", Names::Env::gold, record, NameAddress(), false));
    RunUntil([&] { return report.has_value(); });
    EXPECT_EQ(*report, (std::pair<bool, std::string>{false, "Request failed: Not Found"}));
    EXPECT_EQ(names.CurrentRetryCount(), 1);

    // The switch request applies the switches and reports the content.
    report.reset();
    ASSERT_TRUE(names.GetSDKSwitch("demo", "1.0", Names::Env::gold, record, NameAddress()));
    RunUntil([&] { return report.has_value(); });
    EXPECT_TRUE(report->first);
    EXPECT_TRUE(nlohmann::json::parse(report->second).contains("switch"));
    EXPECT_TRUE(ZelSwitch::GetSwitch("enable_sdkstats", false));
    EXPECT_FALSE(ZelSwitch::GetSwitch("enable_hotupdate", true));
    const auto log = backend.RequestLog("/sdkswitch");
    ASSERT_EQ(log.size(), 1u);
    const std::string query = log[0]["query"].dump();
    EXPECT_NE(query.find("4.11.14-7-g1ae1b8ea"), std::string::npos) << "the version without its v: " << query;
    EXPECT_NE(query.find("ANDROID"), std::string::npos) << query;

    report.reset();
    EXPECT_FALSE(names.GetSDKSwitch("demo", "1.0", Names::Env::gold, record, ""));
    EXPECT_EQ(*report, (std::pair<bool, std::string>{
                           false, "Fail get zel switch while name address is null or empty."}));
}

TEST_F(Discovery, FailOverOnlyWithoutAnAnswerOr5xxGateways) {
    auto& names = Names::SharedInstance();
    Discover();
    struct Case {
        const char* what;
        std::vector<nlohmann::json> knobs;  // per endpoint port index
        int expectedStatus;                 // what the caller sees
        size_t endpointsTried;
    };
    const int p0 = backend.HttpsPort(0), p1 = backend.HttpsPort(1);
    const Case cases[] = {
        {"503 then 502 then the third",
         {{{"status", 503}, {"port", p0}}, {{"status", 502}, {"port", p1}}},
         200,
         3},
        {"404 at once", {{{"status", 404}, {"port", p0}}}, 404, 1},
        {"201 at once", {{{"status", 201}, {"port", p0}}}, 201, 1},
        {"304 at once", {{{"status", 304}, {"port", p0}}}, 304, 1},
        {"no answer from the first (time-out)", {{{"hang", true}, {"port", p0}}}, 200, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        names.ResetForTests();
        Zel::Http2::ResetThrottleForTests();
        Discover();
        Zel::SdkSettings::Values values = Zel::SdkSettings::Current();
        values.totalTimeoutS = 2;  // a hanging endpoint ends as "no answer"
        ASSERT_FALSE(Zel::SdkSettings::Set(values));
        for (auto knob : c.knobs) {
            knob["path"] = "/zel/gateway2/ping";
            knob["count"] = 1;
            ASSERT_GE(backend.AddKnob(knob), 0);
        }
        const size_t before = backend.RequestLog("/zel/gateway2/ping").size();
        int calls = 0;
        bool success = false;
        std::string message;
        const std::string url = names.GetServerUrl(ServerName::GateWay) +
                                "/ping?client_id=demo:1.0&case=" + std::to_string(&c - cases);
        Zel::Http2::Get(url, ServerName::GateWay, [&](bool ok, const std::string& m, const std::string&) {
            ++calls;
            success = ok;
            message = m;
        });
        RunUntil([&] { return calls > 0; });
        loop.Run(5);
        EXPECT_EQ(calls, 1);
        const bool ok = (c.expectedStatus >= 200 && c.expectedStatus < 300) || c.expectedStatus == 304;
        EXPECT_EQ(success, ok) << message;
        const auto log = backend.RequestLog("/zel/gateway2/ping");
        EXPECT_EQ(log.size() - before, c.endpointsTried);
        std::set<int> ports;
        for (size_t i = before; i < log.size(); ++i) ports.insert(log[i]["port"].get<int>());
        EXPECT_EQ(ports.size(), c.endpointsTried) << "each endpoint at most once";
    }
}

// A header of a logged request (names ignore case), or nothing.
std::optional<std::string> LoggedHeader(const nlohmann::json& entry, const std::string& name) {
    std::optional<std::string> found;
    for (const auto& pair : entry["headers"])
        if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0)
            found = pair[1].get<std::string>();
    return found;
}

TEST_F(Discovery, GlobalHeadersAndPostBodies) {
    Zel::Utils::GlobalUtil::sDeviceId.Set("dev-7");
    const std::string path = "/zel/name/ping";
    const std::string base = backend.HttpsUrl(0) + path + "?client_id=demo:1.0&n=";
    struct Case {
        const char* what;
        std::function<std::string()> udid;  // empty = no source
        std::function<void(const std::string& url, const Zel::Http2::RequestCallBack&)> send;
        std::function<void(const nlohmann::json& entry)> check;
    };
    const Case cases[] = {
        {"udid from its source", [] { return std::string("u-1"); },
         [](const std::string& url, const Zel::Http2::RequestCallBack& cb) {
             Zel::Http2::Get(url, ServerName::Name, cb);
         },
         [](const nlohmann::json& e) {
             EXPECT_EQ(e["method"], "GET");
             EXPECT_EQ(LoggedHeader(e, "udid"), "u-1");
             EXPECT_EQ(LoggedHeader(e, "Bundle-Id"), Zel::Utils::CommonUtil::GetBundleId());
             EXPECT_EQ(LoggedHeader(e, "Device-Id"), "dev-7");
             EXPECT_FALSE(LoggedHeader(e, "User-Agent").value_or("").starts_with("ZELNetwork/"));
         }},
        {"a blank udid is left out, the caller's headers win", [] { return std::string(" "); },
         [](const std::string& url, const Zel::Http2::RequestCallBack& cb) {
             Zel::Http2::Get(url, ServerName::Name, cb, {{"device-id", "mine"}});
         },
         [](const nlohmann::json& e) {
             EXPECT_FALSE(LoggedHeader(e, "udid").has_value());
             EXPECT_EQ(LoggedHeader(e, "Device-Id"), "mine");
         }},
        {"form fields, URL-encoded, blank names left out", nullptr,
         [](const std::string& url, const Zel::Http2::RequestCallBack& cb) {
             Zel::Http2::Post(
                 url, ServerName::Name,
                 Zel::Http2::Fields{{"a", "x&y=z+1 %"}, {" ", "dropped"}, {"b", ""}, {"c", "\xC3\xA9"}}, cb);
         },
         [](const nlohmann::json& e) {
             EXPECT_EQ(e["method"], "POST");
             EXPECT_EQ(e["body_kind"], "urlencoded");
             EXPECT_FALSE(LoggedHeader(e, "udid").has_value());
             std::vector<std::pair<std::string, std::string>> fields;
             for (const auto& f : e["fields"]) fields.emplace_back(f["name"], f["value"]);
             const std::vector<std::pair<std::string, std::string>> expected{
                 {"a", "x&y=z+1 %"}, {"b", ""}, {"c", "\xC3\xA9"}};
             EXPECT_EQ(fields, expected);
         }},
        {"raw body with the caller's content type", nullptr,
         [](const std::string& url, const Zel::Http2::RequestCallBack& cb) {
             Zel::Http2::Post(url, ServerName::Name, std::string(R"({"k":[1,2]})"), cb,
                              {{"Content-Type", "application/json"}});
         },
         [](const nlohmann::json& e) {
             EXPECT_EQ(e["method"], "POST");
             EXPECT_EQ(e["body_kind"], "json");
             EXPECT_EQ(e["body"], R"({"k":[1,2]})");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Zel::Http2::SetUdidSource(c.udid);
        const size_t before = backend.RequestLog(path).size();
        std::optional<bool> done;
        c.send(base + std::to_string(&c - cases),
               [&](bool, const std::string&, const std::string&) { done = true; });
        RunUntil([&] { return done.has_value(); });
        const auto log = backend.RequestLog(path);
        ASSERT_EQ(log.size(), before + 1);
        c.check(log.back());
    }
    Zel::Http2::SetUdidSource(nullptr);
}

TEST_F(Discovery, PostFailOverSendsTheSameBodyToTheNextEndpoint) {
    auto& names = Names::SharedInstance();
    Discover();
    ASSERT_GE(
        backend.AddKnob(
            {{"path", "/zel/gateway2/ping"}, {"status", 503}, {"count", 1}, {"port", backend.HttpsPort(0)}}),
        0);
    ASSERT_GE(
        backend.AddKnob(
            {{"path", "/zel/gateway2/ping"}, {"status", 200}, {"count", 1}, {"port", backend.HttpsPort(1)}}),
        0);
    int calls = 0;
    bool success = false;
    Zel::Http2::Post(names.GetServerUrl(ServerName::GateWay) + "/ping?client_id=demo:1.0",
                     ServerName::GateWay, Zel::Http2::Fields{{"f", "v 1"}},
                     [&](bool ok, const std::string&, const std::string&) {
                         ++calls;
                         success = ok;
                     });
    RunUntil([&] { return calls > 0; });
    loop.Run(5);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(success);
    const auto log = backend.RequestLog("/zel/gateway2/ping");
    ASSERT_EQ(log.size(), 2u);
    for (const auto& e : log) {
        EXPECT_EQ(e["method"], "POST");
        ASSERT_EQ(e["fields"].size(), 1u);
        EXPECT_EQ(e["fields"][0]["value"], "v 1");
    }
    EXPECT_NE(log[0]["port"], log[1]["port"]);
}

TEST_F(Discovery, AbortEndsEveryRequestOfTheServiceWithoutFailOver) {
    ASSERT_GE(backend.AddKnob({{"path", "/zel/name/ping"}, {"delay_ms", 3000}, {"count", 1}}), 0);
    std::optional<std::string> message;
    Zel::Http2::Get(backend.HttpsUrl(0) + "/zel/name/ping?client_id=demo:1.0", ServerName::Name,
                    [&](bool ok, const std::string& m, const std::string&) {
                        EXPECT_FALSE(ok);
                        message = m;
                    });
    loop.Run(5);
    const double start = Engine::Time::RealtimeSinceStartup();
    Zel::Http2::AbortRequests(ServerName::GateWay);  // another service: untouched
    Zel::Http2::AbortRequests(ServerName::Name);
    RunUntil([&] { return message.has_value(); });
    EXPECT_EQ(*message, "Request Aborted!");
    EXPECT_LT(Engine::Time::RealtimeSinceStartup() - start, 2.0);
}

TEST_F(Discovery, GetWithDownloadDataAnswersTheBodyBytes) {
    const std::string url = backend.HttpsUrl(0) + "/zel/name/ping?client_id=demo:1.0";
    struct Outcome {
        bool success;
        std::string message;
        std::vector<uint8_t> data;
    };
    std::vector<Outcome> outcomes;
    auto record = [&](bool ok, const std::string& m, const std::vector<uint8_t>& d) {
        outcomes.push_back({ok, m, d});
    };
    EXPECT_FALSE(Zel::Http2::GetWithDownloadData("ftp://x/y", record));
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].message, "error : url error -> url = ftp://x/y");
    // No throttle: the same URL twice at once makes both requests.
    ASSERT_TRUE(Zel::Http2::GetWithDownloadData(url, record));
    ASSERT_TRUE(Zel::Http2::GetWithDownloadData(url, record));
    RunUntil([&] { return outcomes.size() == 3; });
    for (size_t i : {1u, 2u}) {
        EXPECT_TRUE(outcomes[i].success);
        EXPECT_EQ(outcomes[i].message, "Request success");
        EXPECT_FALSE(outcomes[i].data.empty());
    }
    ASSERT_GE(backend.AddKnob({{"path", "/zel/name/ping"}, {"status", 404}, {"count", 1}}), 0);
    ASSERT_TRUE(Zel::Http2::GetWithDownloadData(url, record));
    RunUntil([&] { return outcomes.size() == 4; });
    EXPECT_FALSE(outcomes[3].success);
    EXPECT_EQ(outcomes[3].message, R"({"error":"injected status"})") << "the body as the message";
    EXPECT_TRUE(outcomes[3].data.empty());
}

TEST_F(Discovery, ThrottleAndRefusals) {
    ZelTest::ManualClock clock(Engine::DateTime(2024, 3, 1, 12, 0, 0, Engine::DateTimeKind::Utc));
    std::vector<std::string> messages;
    auto record = [&](bool, const std::string& m, const std::string&) { messages.push_back(m); };
    const std::string url = backend.HttpsUrl(0) + "/zel/name/ping?client_id=demo:1.0";
    EXPECT_FALSE(Zel::Http2::Get("ftp://x/y", ServerName::Name, record));
    EXPECT_EQ(messages.back(), "error : url error -> url = ftp://x/y");
    EXPECT_TRUE(Zel::Http2::Get(url, ServerName::Name, record));
    clock.AdvanceMs(50);
    EXPECT_FALSE(Zel::Http2::Get(url, ServerName::Name, record));
    EXPECT_EQ(messages.back(), "error : less than 0.1s since the last request");
    clock.AdvanceMs(80);
    EXPECT_FALSE(Zel::Http2::Get(url, ServerName::Name, record)) << "the window restarts with a refusal";
    EXPECT_TRUE(Zel::Http2::Get(url + "&other=1", ServerName::Name, record)) << "another URL";
    clock.AdvanceMs(100);
    EXPECT_TRUE(Zel::Http2::Get(url, ServerName::Name, record));
    RunUntil([&] { return messages.size() == 6; });
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Request success"), 3);
    // A refusal's callback may ask again at once (it used to run under the throttle's lock).
    bool askedAgain = false;
    EXPECT_FALSE(Zel::Http2::Get(url, ServerName::Name, [&](bool, const std::string& m, const std::string&) {
        messages.push_back(m);
        askedAgain = !Zel::Http2::Get(url + "&again=1", ServerName::Name, record);
    }));
    EXPECT_FALSE(askedAgain) << "another URL goes out from inside the callback";
    RunUntil([&] { return messages.size() == 8; });
    EXPECT_EQ(messages[6], "error : less than 0.1s since the last request");
    EXPECT_EQ(messages[7], "Request success");
}

TEST_F(Discovery, HttpsRefusedWithoutTheCa) {
    Zel::SdkSettings::Values values;  // no CA file: the system store does not know the test CA
    ASSERT_FALSE(Zel::SdkSettings::Set(values));
    std::optional<std::string> message;
    Zel::Http2::Get(backend.HttpsUrl(0) + "/zel/name/ping", ServerName::Name,
                    [&](bool ok, const std::string& m, const std::string&) {
                        EXPECT_FALSE(ok);
                        message = m;
                    });
    RunUntil([&] { return message.has_value(); });
    EXPECT_TRUE(message->starts_with("Request Finished with Error! ")) << *message;
    EXPECT_TRUE(backend.RequestLog("/zel/name/ping").empty());
}

}  // namespace

namespace {

TEST(HttpResponseParserTest, StatesToResults) {
    using Zel::HttpOutcome;
    using Zel::HttpRequestState;
    using Zel::HttpResponse;
    // The request gives the state and error, the answer beside it the status and body.
    struct Case {
        HttpOutcome req;
        std::optional<HttpResponse> resp;
        bool success;
        int code;
        std::string message;
        bool gotObject;
    };
    const HttpOutcome finished{HttpRequestState::Finished, "", false, {}};
    const Case cases[] = {
        {finished, HttpResponse{200, "OK", R"({"a":1})"}, true, 2000, "success", true},
        {finished, HttpResponse{304, "Not Modified", ""}, true, 2000, "success", false},
        {finished, HttpResponse{500, "Internal Server Error", "not json"}, false, 2001,
         "Internal Server Error", false},
        {finished, HttpResponse{404, "Not Found", R"({"error_code":1})"}, false, 2001, "Not Found", true},
        {{HttpRequestState::Finished, "", false, {200, "OK", R"({"a":1})"}},
         HttpResponse{503, "Service Unavailable", "[]"},
         false,
         2001,
         "Service Unavailable",
         false},
        {finished, std::nullopt, false, 2001, "", false},
        {{HttpRequestState::Error, "Couldn't connect", false, {}},
         std::nullopt,
         false,
         2001,
         "Request Finished with Error! Couldn't connect\n",
         false},
        {{HttpRequestState::Error, "", false, {}},
         HttpResponse{200, "OK", R"({"a":1})"},
         false,
         2001,
         "Request Finished with Error! No Exception",
         false},
        {{HttpRequestState::Aborted, "", false, {}}, std::nullopt, false, 2001, "Request Aborted!", false},
        {{HttpRequestState::ConnectionTimedOut, "", false, {}},
         std::nullopt,
         false,
         2008,
         "Connection Timed Out!",
         false},
        {{HttpRequestState::TimedOut, "", false, {}},
         std::nullopt,
         false,
         2008,
         "Processing the request Timed Out!",
         false},
        {{HttpRequestState::Processing, "", false, {}},
         std::nullopt,
         false,
         2001,
         "Parse http2 unknown error!",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        bool parsedObject = false;
        int calls = 0;
        std::tuple<bool, int, std::string, int> got;
        EXPECT_TRUE(Zel::HttpResponseParser::Parse<int>(
            c.req, c.resp ? &*c.resp : nullptr,
            [&](const Zel::ObjectMap* object) {
                parsedObject = object != nullptr;
                return 7;
            },
            [&](bool ok, int code, const std::string& message, int data) {
                ++calls;
                got = {ok, code, message, data};
            }));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got, std::make_tuple(c.success, c.code, c.message, 7)) << "the parser is always called";
        EXPECT_EQ(parsedObject, c.gotObject);
    }
    ZelTest::SdkScope scope;
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture console;
    int calls = 0;
    EXPECT_FALSE(Zel::HttpResponseParser::Parse<int>({}, nullptr, nullptr,
                                                     [&](bool, int, const std::string&, int) { ++calls; }));
    EXPECT_TRUE(console.Contains("Fail parse HTTP response while convertor is null."));
    EXPECT_FALSE(Zel::HttpResponseParser::Parse<int>(
        {}, nullptr, [](const Zel::ObjectMap*) { return 1; }, nullptr));
    EXPECT_TRUE(console.Contains("Not need parse HTTP response while callback is null."));
    EXPECT_EQ(calls, 0);
}

}  // namespace

namespace {

struct RetryCount : Discovery {};

TEST_F(RetryCount, FiveFailuresBeforeTheDerivedAddressAndAGoodAnswerResets) {
    auto& names = Names::SharedInstance();
    auto failOnce = [&] {
        ASSERT_GE(backend.AddKnob({{"path", "/zel/name/batchlocate"}, {"status", 500}, {"count", 1}}), 0);
        Zel::Http2::ResetThrottleForTests();
        bool done = false;
        names.Init(
            "demo", "1.0", Names::Env::gold, [&](bool, const std::string&) { done = true; }, NameAddress(),
            true);
        RunUntil([&] { return done; });
    };
    for (int i = 0; i < 4; ++i) failOnce();
    EXPECT_EQ(names.CurrentRetryCount(), 4);
    bool done = false;
    Zel::Http2::ResetThrottleForTests();
    names.Init(
        "demo", "1.0", Names::Env::gold, [&](bool, const std::string&) { done = true; }, NameAddress(),
        false);
    RunUntil([&] { return done; });
    EXPECT_EQ(names.CurrentRetryCount(), 0) << "a good answer resets the count";
    for (int i = 0; i < 5; ++i) failOnce();
    // The sixth request goes to the derived address (sent on loopback in TransportTest).
    const std::string derived = Names::GenerateNameServerAddrInClient("demo", Names::Env::gold);
    EXPECT_TRUE(names.BatchLocateUrl("demo", "1.0", Names::Env::gold, NameAddress())
                    .starts_with(derived + "/batchlocate?"));
    names.MaxRetryCount = 100;
    EXPECT_TRUE(
        names.BatchLocateUrl("demo", "1.0", Names::Env::gold, NameAddress()).starts_with(NameAddress()));
}

struct UpdatedSdk : Zel::IV3SDKManager {
    std::string HotUpdateVersion() override { return "v9.9.9"; }
};

TEST(SdkVersion, UpdatedVersionOnlyWithTheSwitch) {
    ZelTest::SdkScope scope;
    ZelSwitch::ResetForTests();
    auto& manager = Zel::V3SDKManager::Instance();
    manager.ISDKManager = std::make_shared<UpdatedSdk>();
    EXPECT_EQ(manager.GetSDKVersion(), "v4.11.14-7-g1ae1b8ea") << "switch off by default";
    ZelSwitch::ResetForTests();
    const auto on = Json(R"({"enable_hotupdate":"true","enable_log":"false"})");
    ZelSwitch::UpdateSwitchFromServer(&on);
    EXPECT_EQ(manager.GetSDKVersion(), "v9.9.9");
    manager.ISDKManager.reset();
    EXPECT_EQ(manager.GetSDKVersion(), "v4.11.14-7-g1ae1b8ea");
    EXPECT_EQ(Zel::V3SDKManager::GetOriginSDKVersion(), "v4.11.14-7-g1ae1b8ea");
    ZelSwitch::ResetForTests();
}

}  // namespace
