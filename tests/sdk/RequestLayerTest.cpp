// The native HTTP bridge (with the network library's stand-in) and the request layer,
// against the local back end.

#include <gtest/gtest.h>
#include <strings.h>

#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "BackendPeer.hpp"
#include "SdkTestSupport.hpp"
#include "apps/DemoPhone/NetworkFakes.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Text/Base64.hpp"
#include "engine/Time.hpp"
#include "engine/Timer.hpp"
#include "sdk/core/Collector/CollectorServerUtil.hpp"
#include "sdk/core/Collector/HttpStatsManager.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Manager/EntranceResult.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Manager/ZelGameTime.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

using Zel::Names;
using Zel::SDKCore;
using Zel::ServerName;
using Zel::V3SDKManager;
using namespace Zel::Network::Http;

// Checks the SDK's network layers from the bottom up: building a request's description and parsing
// an answer without a server, then whole round trips against a local back-end process. The Bridge
// fixture starts the back end and the SDK; Gateway adds sign-in, character and record helpers, and
// the fixtures derived from it change the seed or the game id. A round trip stores its callback's
// answer in an optional, steps the loop until it is filled, and compares it with what the back end
// logged. Much of the SDK's state sits in singletons and statics, so it is reset around tests and
// often between the rows of a table.
const std::regex kGuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

// Bad input gives a marker text instead of an empty string, so a failed comparison shows that
// decoding was the trouble and not an empty body.
std::string Decode64(const std::string& text) {
    auto bytes = Engine::Base64::Decode(text);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(not base64)");
}

TEST(BridgeDescription, EachParameterKind) {
    ZelTest::SdkScope scope;
    auto request = std::make_shared<ZelHttpRequest>(SDKCore::Method::Put);
    request->AddField("a", "1");
    request->AddHeader("X-Form", "f");
    Zel::ObjectMap values;
    // A number, a flag and an absent value cover the three ways a value turns into part text
    // below: "5", "True" and nothing at all.
    values.InsertOrAssign("n", Zel::Object(5));
    values.InsertOrAssign("b", Zel::Object(true));
    values.InsertOrAssign("z", Zel::Object());
    struct Case {
        const char* what;
        SDKCore::Method method;
        RequestParam param;
        std::string expected;  // "" = checked below
    };
    // An absent parameter leaves "paramsBytesBase64" out, while an absent other value keeps the
    // member with empty text. The bytes FB FF 00 encode to "+/8A", which holds both characters
    // that a URL-safe alphabet would replace. Text is taken as already encoded, but 2.5 is first
    // written as "2.5" and then encoded to "Mi41", just as the form "a=1" becomes "YT0x".
    const Case cases[] = {
        {"absent", SDKCore::Method::Get, std::monostate{},
         R"({"url":"u","method":"Get","headers":{"h":"1"}})"},
        {"bytes", SDKCore::Method::Post, std::vector<uint8_t>{0xFB, 0xFF, 0x00},
         R"({"url":"u","method":"Post","paramsBytesBase64":"+/8A","headers":{"h":"1"}})"},
        {"text as given", SDKCore::Method::Post, std::string("already=encoded"),
         R"({"url":"u","method":"Post","paramsBytesBase64":"already=encoded","headers":{"h":"1"}})"},
        {"other value", SDKCore::Method::Delete, OtherParam{Zel::Object(2.5)},
         R"({"url":"u","method":"Delete","paramsBytesBase64":"Mi41","headers":{"h":"1"}})"},
        {"absent other value", SDKCore::Method::Delete, OtherParam{Zel::Object()},
         R"({"url":"u","method":"Delete","paramsBytesBase64":"","headers":{"h":"1"}})"},
        {"a request with its form", SDKCore::Method::Put, request,
         R"({"url":"u","method":"Put","paramsBytesBase64":"YT0x","headers":{"h":"1","X-Form":"f","Content-Type":"application/x-www-form-urlencoded"}})"},
        {"text table", SDKCore::Method::Post, SDKCore::TextTable{{"k", "v"}}, ""},
        {"value table", SDKCore::Method::Post, values, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZelHttpRequest::HeaderTable headers;
        // Two values under one name: the expected descriptions hold just the first, so a second
        // value never reaches the bridge.
        headers["h"] = {"1", "2"};
        const std::string description = ZelHttpManager::BuildDescription("u", c.method, headers, c.param);
        // Rows with a fixed result end here. A multipart body has a boundary that is not known
        // beforehand, so the last two rows are taken apart instead of compared as text.
        if (!c.expected.empty()) {
            EXPECT_EQ(description, c.expected);
            continue;
        }
        // The ordered JSON type keeps members as they were written; the plain one sorts its keys,
        // and the check of the member order would then prove nothing.
        const auto json = nlohmann::ordered_json::parse(description);
        std::vector<std::string> keys;
        for (const auto& item : json.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"url", "method", "paramsBytesBase64", "headers"}));
        const std::string type = json["headers"]["Content-Type"];
        // This must stop the test before the substr(30) below: the prefix is 30 characters long,
        // and a shorter type would make substr throw. What follows the prefix is the boundary, and
        // the body has to open with "--", that boundary and a line end.
        ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=")) << "a POST is multipart: " << type;
        const std::string body = Decode64(json["paramsBytesBase64"]);
        EXPECT_TRUE(body.starts_with("--" + type.substr(30) + "\r\n")) << body;
        if (std::holds_alternative<Zel::ObjectMap>(c.param)) {
            // Content-Length counts the value's bytes: 1 for "5", 4 for "True". The absent value
            // still gets a part of its own, with length 0 and an empty line as its content.
            for (const char* part :
                 {"name=\"n\"\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 1\r\n\r\n5\r\n",
                  "name=\"b\"\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                  "4\r\n\r\nTrue\r\n",
                  "name=\"z\"\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n\r\n\r\n"})
                EXPECT_NE(body.find(part), std::string::npos) << part;
        }
    }
    // The form's Content-Type already among the caller's headers: one failure, nothing sent.
    ZelHttpRequest::HeaderTable clash;
    clash["Content-Type"] = {"text/plain"};
    EXPECT_THROW(ZelHttpManager::BuildDescription("u", SDKCore::Method::Put, clash, request),
                 std::invalid_argument);
}

TEST(BridgeAnswers, ParseResponseTable) {
    ZelTest::SdkScope scope;
    struct Case {
        const char* text;
        bool parsed, succeed;
        int code;
        std::optional<std::string> message, body;
    };
    // Flags and numbers may also arrive as text, so "True" and "503" are read as true and 503. A
    // missing "success" counts as false. Data that cannot be decoded, or is empty, gives no body
    // but does not spoil the rest of the answer. Anything other than a complete JSON object gives
    // no response at all.
    const Case cases[] = {
        {R"({"success":true,"httpCode":200,"message":"OK","data":"aGk="})", true, true, 200, "OK", "hi"},
        {R"({"success":true,"httpCode":200})", true, true, 200, std::nullopt, std::nullopt},
        {R"({"success":"True","httpCode":"503","message":"busy"})", true, true, 503, "busy", std::nullopt},
        {R"({"success":true,"httpCode":200,"data":"%%%"})", true, true, 200, std::nullopt, std::nullopt},
        {R"({"httpCode":404,"data":""})", true, false, 404, std::nullopt, std::nullopt},
        {R"(not json)", false, false, 0, std::nullopt, std::nullopt},
        {R"([1,2])", false, false, 0, std::nullopt, std::nullopt},
        {"", false, false, 0, std::nullopt, std::nullopt},
        {R"({"success":)", false, false, 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto response = ZelHttpManager::ParseResponse(c.text);
        ASSERT_EQ(response != nullptr, c.parsed);
        // A null response is the expected result for the rows that do not parse, and there is
        // nothing more to look at in them.
        if (!response) continue;
        EXPECT_EQ(response->Succeed, c.succeed);
        EXPECT_EQ(response->HttpCode, c.code);
        EXPECT_EQ(response->Message, c.message);
        EXPECT_EQ(response->GetDataAsText(), c.body);
    }
    // Header values are brought to one shape, a list of texts: a single text becomes a list of
    // one, an array stays a list, a number becomes its text, and null keeps the name with an empty
    // list.
    auto withHeaders = ZelHttpManager::ParseResponse(
        R"({"success":true,"httpCode":200,"responseHeaders":{"A":"1","B":["x","y"],"C":null,"D":7}})");
    ASSERT_TRUE(withHeaders && withHeaders->GetHeadersList());
    const auto list = *withHeaders->GetHeadersList();
    EXPECT_EQ(list.at("A"), std::vector<std::string>{"1"});
    EXPECT_EQ(list.at("B"), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(list.at("C").empty());
    EXPECT_EQ(list.at("D"), std::vector<std::string>{"7"});
}

// ---- against the back end ----

std::optional<std::string> Pair(const nlohmann::json& pairs, const std::string& name) {
    // Letter case is ignored because header names have none that matters. The last pair with the
    // name wins, and no pair gives nullopt, so a test can tell an absent header from one sent
    // empty.
    std::optional<std::string> found;
    for (const auto& pair : pairs)
        if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0)
            found = pair[1].get<std::string>();
    return found;
}

struct Bridge : testing::Test {
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but googletest still calls TearDown,
        // which therefore has to work without a running back end.
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        // The seed is handed over at the start of the process, so a derived fixture changes the
        // back end's content by overriding Seed, not by calling something later.
        ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend", Seed()));
        ZelTest::ResetSdkNetwork(backend, 3);
        // The manager is a singleton: tokens left by an earlier test are dropped before the SDK is
        // started for this one.
        V3SDKManager::Instance().Logout();
        Zel::SDKAppInfo info;
        info.GameId = GameId();
        info.GameVersion = "1.0";
        ASSERT_TRUE(ZelTest::StartSdk(loop, backend, info));
        // The tests build their URLs from the discovered gateway. If discovery gave nothing,
        // stopping here is clearer than a row of failed requests later.
        ASSERT_FALSE(Names::SharedInstance().GetServerUrl(ServerName::GateWay).empty());
    }
    void TearDown() override {
        V3SDKManager::Instance().Logout();
        Engine::JavaBridge::Clear();
        ZelHttpManager::ResetForTests();
    }
    // Seed and GameId are called from SetUp, when the object is complete, so the most derived
    // override is used. Called from a constructor, the base version would run.
    virtual nlohmann::json Seed() const { return QvnTest::DemoSeed(); }
    virtual std::string GameId() const { return "demo"; }
    std::string Echo(ServerName name) { return Names::SharedInstance().GetServerUrl(name) + "/echo"; }
    std::shared_ptr<Engine::JavaNativeClass> NetClass() {
        return Engine::JavaBridge::Find(DemoPhone::NetworkFakes::NetworkManagerClass);
    }
    // Steps the loop (and with it the SDK pump) until the callback ran once.
    template <class T>
    void Wait(const std::optional<T>& got) {
        ASSERT_TRUE(loop.RunUntil([&] { return got.has_value(); }, 20));
        // The extra stepping gives a second, unwanted callback the chance to run, so that the
        // tests which count calls would see it.
        loop.Run(3);
    }
    using Answer = std::tuple<bool, std::string, std::string>;
    // The callback holds a reference to the caller's optional, so that variable has to live until
    // the answer is in. A later answer replaces an earlier one; pass a counter to notice that more
    // than one came.
    SDKCore::RequestCallBack Into(std::optional<Answer>& got, int* calls = nullptr) {
        return [&got, calls](bool ok, const std::string& m, const std::string& c) {
            if (calls) ++*calls;
            got.emplace(ok, m, c);
        };
    }
    // Declared first and so destroyed last: the back end keeps its files under this scope's root,
    // and the loop and the process are gone before the scope is.
    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
};

TEST_F(Bridge, CommonHeadersRequestIdAndTheDescription) {
    // Both sources are set to known values, so the defaults can be recognised among the headers
    // the back end echoes.
    Zel::Utils::GlobalUtil::sDeviceId.Set("dev-9");
    Zel::Http2::SetUdidSource([] { return std::string("udid-1"); });
    struct Case {
        const char* what;
        std::string url;
        RequestHeaders headers;
        // The check gets two views of one request: what the back end received, and the URL in the
        // description that was handed to the Java side.
        std::function<void(const nlohmann::json& echo, const std::string& url)> check;
    };
    const std::string base = Echo(ServerName::GateWay);
    const Case cases[] = {
        {"defaults, a query gets &zelReqId", base + "?x=1", SDKCore::TextTable{},
         [](const nlohmann::json& e, const std::string& url) {
             EXPECT_TRUE(Pair(e["headers"], "User-Agent")
                             .value_or("")
                             .starts_with("ZELNetwork/4.11.14-7-g1ae1b8ea (Android)"));
             EXPECT_EQ(Pair(e["headers"], "udid"), "udid-1");
             EXPECT_EQ(Pair(e["headers"], "Device-Id"), "dev-9");
             EXPECT_TRUE(Pair(e["headers"], "Bundle-Id").has_value());
             // The id differs on each run, so just its form is compared.
             EXPECT_TRUE(std::regex_match(Pair(e["query"], "zelReqId").value_or(""), kGuid));
             EXPECT_NE(url.find("?x=1&zelReqId="), std::string::npos) << url;
         }},
        {"the caller's own kept, a URL without a query gets ?zelReqId", base,
         SDKCore::TextTable{{"User-Agent", "mine"}, {"udid", "u"}, {"Bundle-Id", "b"}, {"Device-Id", "d"}},
         [](const nlohmann::json& e, const std::string& url) {
             EXPECT_EQ(Pair(e["headers"], "User-Agent"), "mine");
             EXPECT_EQ(Pair(e["headers"], "udid"), "u");
             EXPECT_EQ(Pair(e["headers"], "Bundle-Id"), "b");
             EXPECT_EQ(Pair(e["headers"], "Device-Id"), "d");
             EXPECT_NE(url.find("/echo?zelReqId="), std::string::npos) << url;
         }},
        {"an id already there stays", base + "?zelReqId=keep-me", std::monostate{},
         [](const nlohmann::json& e, const std::string& url) {
             EXPECT_EQ(Pair(e["query"], "zelReqId"), "keep-me");
             // The second search starts one character after the first hit, so finding nothing
             // proves that the URL holds a single id.
             EXPECT_EQ(url.find("zelReqId=", url.find("zelReqId=") + 1), std::string::npos);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake class collects calls across the rows; without clearing them the count of 1
        // below would fail from the second row on.
        NetClass()->ClearCalls();
        // Two levels of absence are kept apart: the outer optional says whether the callback ran,
        // and the pointer inside it whether there was a response.
        std::optional<std::shared_ptr<ZelHttpResponse>> got;
        EXPECT_TRUE(ZelHttpManager::Instance().ZelRequest(c.url, ServerName::GateWay, SDKCore::Method::Get,
                                                          c.headers, std::monostate{},
                                                          [&](const auto& response) { got = response; }));
        Wait(got);
        ASSERT_TRUE(*got);
        EXPECT_TRUE((*got)->Succeed);
        EXPECT_EQ((*got)->HttpCode, 200);
        const auto echo = nlohmann::json::parse((*got)->GetDataAsText().value_or("{}"));
        const auto calls = NetClass()->Calls();
        ASSERT_EQ(NetClass()->CallCount("zelRequestTextHttp"), 1u);
        // The first argument of the Java call is the whole description as JSON text, so the URL
        // read from it already has the request id added.
        const auto description = nlohmann::json::parse(std::get<std::string>(calls.back().args[0]));
        c.check(echo, description["url"]);
        EXPECT_FALSE(description.contains("paramsBytesBase64"));
    }
    // The journal never shows the description (it carries bearer tokens).
    for (const auto& entry : Engine::JavaBridge::Journal())
        if (entry.method == "zelRequestTextHttp") {
            EXPECT_EQ(entry.args[0], "***");
        }
    // Without login parameters "udid" goes out empty, and a blank one as it is: not left out
    // (the request factory leaves them out).
    for (const auto& [source, sent] :
         {std::pair<std::function<std::string()>, std::string>{nullptr, ""},
          std::pair<std::function<std::string()>, std::string>{[] { return std::string(" "); }, " "}}) {
        SCOPED_TRACE("udid \"" + sent + "\"");
        Zel::Http2::SetUdidSource(source);
        std::optional<std::shared_ptr<ZelHttpResponse>> got;
        ZelHttpManager::Instance().ZelRequest(base + "?empty=1", ServerName::GateWay, SDKCore::Method::Get,
                                              std::monostate{}, std::monostate{},
                                              [&](const auto& response) { got = response; });
        Wait(got);
        ASSERT_TRUE(*got);
        // The description handed to the network library (which may trim a blank value).
        const auto description =
            nlohmann::json::parse(std::get<std::string>(NetClass()->Calls().back().args[0]));
        // The fallback "(none)" separates a header that was left out from one that is there but
        // empty, which is the difference this check is about.
        EXPECT_EQ(description["headers"].value("udid", "(none)"), sent);
        if (sent.empty()) {
            EXPECT_EQ(Pair(nlohmann::json::parse((*got)->GetDataAsText().value_or("{}"))["headers"], "udid"),
                      "");
        }
    }
    // The source is static and would otherwise go on supplying the blank value to whatever runs
    // next.
    Zel::Http2::SetUdidSource({});
}

TEST_F(Bridge, RequestFromAWorkerIsSentAtTheNextPump) {
    NetClass()->ClearCalls();
    std::optional<std::shared_ptr<ZelHttpResponse>> got;
    std::thread worker([&] {
        // True from a worker thread means that the request was accepted, not that it was sent: the
        // call count is still 0 after the worker has ended.
        EXPECT_TRUE(ZelHttpManager::Instance().ZelRequest(Echo(ServerName::GateWay), ServerName::GateWay,
                                                          SDKCore::Method::Get, std::monostate{},
                                                          std::monostate{}, [&](const auto& response) {
                                                              // The request comes from a worker, but its callback
                                                              // has to run on the main thread, so callers need no
                                                              // locking of their own.
                                                              EXPECT_TRUE(Engine::Loop::IsMainThread());
                                                              got = response;
                                                          }));
    });
    // Joining first makes the count of 0 meaningful, because the request has surely been queued by
    // then and just the pump is missing.
    worker.join();
    EXPECT_EQ(NetClass()->CallCount("zelRequestTextHttp"), 0u)
        << "not before the main-thread queue is pumped";
    // One pump by hand, without the loop, shows that this step alone sends the queued request.
    Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
    EXPECT_EQ(NetClass()->CallCount("zelRequestTextHttp"), 1u);
    Wait(got);
    EXPECT_TRUE(*got && (*got)->Succeed);
}

TEST_F(Bridge, FailOverWalksEachEndpointOnceAndOnlyForGatewayErrors) {
    // The ports name the first two endpoints. Knobs are tied to a port, so a row can spoil one
    // endpoint and leave the others answering normally.
    const int p0 = backend.HttpsPort(0), p1 = backend.HttpsPort(1);
    struct Case {
        const char* what;
        std::vector<nlohmann::json> knobs;
        int code;
        size_t tried;
    };
    // In the first row the endpoints answer 503, 502 and then 200, so three are tried. A 404 or a
    // 201 is an answer for the caller, and the walk stops at the first endpoint although the code
    // is not 200.
    const Case cases[] = {
        {"503 then 502 then the third",
         {{{"status", 503}, {"port", p0}}, {{"status", 502}, {"port", p1}}},
         200,
         3},
        {"no answer (time-out) moves on", {{{"hang", true}, {"port", p0}}}, 200, 2},
        {"404 at once", {{{"status", 404}, {"port", p0}}}, 404, 1},
        {"201 at once", {{{"status", 201}, {"port", p0}}}, 201, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Names::SharedInstance().ResetForTests();
        Zel::Http2::ResetThrottleForTests();
        bool ready = false;
        // Discovery is run again for each row, so that the walk starts at the first endpoint, the
        // one the knobs expect, and not where the previous row ended.
        Names::SharedInstance().Init(
            "demo", "1.0", Names::Env::gold, [&](bool, const std::string&) { ready = true; },
            backend.HttpsUrl(0) + "/zel/name", false);
        ASSERT_TRUE(loop.RunUntil([&] { return ready; }, 20));
        // The knob is copied because path and count are added to it. With a count of 1 it is used
        // up by one request, so a wrong second visit to that port would get an ordinary answer and
        // show up in the counts below.
        for (auto knob : c.knobs) {
            knob["path"] = "/zel/gateway2/echo";
            knob["count"] = 1;
            ASSERT_GE(backend.AddKnob(knob), 0);
        }
        // The back end's log grows through all the rows; this size marks where the current row's
        // entries begin.
        const size_t before = backend.RequestLog("/zel/gateway2/echo").size();
        int calls = 0;
        std::optional<std::shared_ptr<ZelHttpResponse>> got;
        ZelHttpManager::Instance().ZelRequest(
            Echo(ServerName::GateWay) + "?case=" + std::to_string(&c - cases), ServerName::GateWay,
            SDKCore::Method::Post, std::monostate{}, SDKCore::TextTable{{"k", "v"}},
            [&](const auto& response) {
                ++calls;
                got = response;
            });
        Wait(got);
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(*got);
        EXPECT_EQ((*got)->HttpCode, c.code);
        const auto log = backend.RequestLog("/zel/gateway2/echo");
        ASSERT_EQ(log.size() - before, c.tried);
        // Sets drop duplicates: three requests over three different ports give 3, while a second
        // visit to one port would give fewer ports than requests. For the request ids the aim is
        // the opposite, one id over all tries.
        std::set<int> ports;
        std::set<std::string> ids;
        for (size_t i = before; i < log.size(); ++i) {
            ports.insert(log[i]["port"].get<int>());
            ids.insert(Pair(log[i]["query"], "zelReqId").value_or(""));
            EXPECT_EQ(log[i]["fields"].size(), 1u) << "the same form each time: " << log[i]["fields"].dump();
        }
        EXPECT_EQ(ports.size(), c.tried) << "each endpoint at most once";
        EXPECT_EQ(ids.size(), 1u) << "the request id stays";
    }
}

TEST_F(Bridge, RequestLayerUrlsFormsAndTokens) {
    using M = SDKCore::Method;
    auto params = [](std::initializer_list<std::pair<const char*, Zel::Object>> items) {
        Zel::ObjectMap map;
        for (const auto& [k, v] : items) map.InsertOrAssign(k, v);
        return map;
    };
    struct Case {
        const char* what;
        std::string path;
        M method;
        Zel::ObjectMap param;
        std::vector<std::pair<std::string, std::string>> query;   // without zelReqId
        std::vector<std::pair<std::string, std::string>> fields;  // name, value
    };
    // The layer sets client_id itself, after the caller's parameters, so a caller's "replaced"
    // becomes "demo:1.0". A GET or DELETE with a=1 ends in "?a=1&client_id=demo:1.0"; a POST puts
    // just client_id in the query and both values in the form. A flag is sent as "True", with a
    // capital letter.
    const Case cases[] = {
        {"GET: parameters then the client id in the query",
         "/echo",
         M::Get,
         params({{"a", 1}}),
         {{"a", "1"}, {"client_id", "demo:1.0"}},
         {}},
        {"POST: the client id in the query, the form holds both",
         "/echo",
         M::Post,
         params({{"a", 1}}),
         {{"client_id", "demo:1.0"}},
         {{"a", "1"}, {"client_id", "demo:1.0"}}},
        {"POST on a path with a query",
         "/echo?x=2",
         M::Post,
         params({{"a", true}}),
         {{"x", "2"}, {"client_id", "demo:1.0"}},
         {{"a", "True"}, {"client_id", "demo:1.0"}}},
        {"values with blanks and & arrive as given",
         "/echo",
         M::Get,
         params({{"q", "a b&c=d"}, {"client_id", "replaced"}}),
         {{"q", "a b&c=d"}, {"client_id", "demo:1.0"}},
         {}},
        {"DELETE sends everything in the query",
         "/echo",
         M::Delete,
         params({{"d", "1"}}),
         {{"d", "1"}, {"client_id", "demo:1.0"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Answer> got;
        SDKCore::ZELResuest(ServerName::GateWay, c.path, c.method, c.param, Into(got));
        Wait(got);
        ASSERT_TRUE(std::get<0>(*got)) << std::get<1>(*got);
        const auto echo = nlohmann::json::parse(std::get<2>(*got));
        std::vector<std::pair<std::string, std::string>> query;
        // The request id is random and is matched by its form below; the other pairs must arrive
        // in exactly the expected order.
        for (const auto& pair : echo["query"])
            if (pair[0] != "zelReqId") query.emplace_back(pair[0], pair[1]);
        EXPECT_EQ(query, c.query);
        EXPECT_TRUE(std::regex_match(Pair(echo["query"], "zelReqId").value_or(""), kGuid));
        std::vector<std::pair<std::string, std::string>> fields;
        for (const auto& field : echo["fields"]) fields.emplace_back(field["name"], field["value"]);
        EXPECT_EQ(fields, c.fields);
        if (!c.fields.empty()) {
            EXPECT_EQ(echo["body_kind"], "multipart");
        }
        // The plain request carries no bearer; the account and character variants tested next add
        // one.
        EXPECT_FALSE(Pair(echo["headers"], "Authorization"));
    }

    // Bearers: the account token on account calls, the character token on character calls.
    const size_t sent = backend.RequestLog("/echo").size();
    std::optional<Answer> got;
    SDKCore::ZELAccountRequest(ServerName::GateWay, "/echo", M::Get, std::nullopt, Into(got));
    // No loop is stepped before this check: a missing token is answered inside the call itself,
    // before it returns.
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, Answer(false, "error : Authorization V3SDKManager.Instance.AccountToken is null!", ""));
    got.reset();
    SDKCore::ZELCharacterRequest(ServerName::GateWay, "/echo", M::Post, std::nullopt, Into(got));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, Answer(false, "error : Authorization GlobalUtil.sCharacterJwtToken is null! ", ""));
    got.reset();
    SDKCore::Request(ServerName::GateWay, "/echo", M::Get, std::nullopt, Into(got));
    ASSERT_TRUE(got);
    EXPECT_FALSE(std::get<0>(*got));
    // Stepping the loop gives a request that was wrongly queued the time to go out, so the equal
    // log size below means something.
    loop.Run(5);
    EXPECT_EQ(backend.RequestLog("/echo").size(), sent) << "refusals send nothing";

    // The tokens are written straight into their two stores, without a sign-in. Different texts
    // make it visible which store a call takes its bearer from.
    V3SDKManager::Instance().AuthResultInfo()->jwt = "account-token";
    Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("character-token");
    struct Bearer {
        std::function<void(SDKCore::RequestCallBack)> send;
        const char* expected;
    };
    const Bearer bearers[] = {
        {[](auto cb) { SDKCore::ZELAccountRequest(ServerName::GateWay, "/echo", M::Get, std::nullopt, cb); },
         "Bearer account-token"},
        {[](auto cb) {
             SDKCore::ZELCharacterRequest(ServerName::GateWay, "/echo", M::Post, std::nullopt, cb);
         },
         "Bearer character-token"},
        {[](auto cb) { SDKCore::Request(ServerName::GateWay, "/echo?legacy=1", M::Get, std::nullopt, cb); },
         "Bearer character-token"},
    };
    for (const Bearer& b : bearers) {
        SCOPED_TRACE(b.expected);
        got.reset();
        b.send(Into(got));
        Wait(got);
        ASSERT_TRUE(std::get<0>(*got)) << std::get<1>(*got);
        const auto echo = nlohmann::json::parse(std::get<2>(*got));
        EXPECT_EQ(Pair(echo["headers"], "Authorization"), b.expected);
    }
    // After a log-out the account token is gone; the character token stays until the next
    // gateway answer, so character calls go on with it.
    V3SDKManager::Instance().Logout();
    EXPECT_EQ(V3SDKManager::Instance().AccountToken(), "");
    got.reset();
    // The account call is refused at once again, as before the tokens were set, so it is checked
    // without waiting for the loop.
    SDKCore::ZELAccountRequest(ServerName::GateWay, "/echo", M::Get, std::nullopt, Into(got));
    ASSERT_TRUE(got);
    EXPECT_FALSE(std::get<0>(*got));
    got.reset();
    SDKCore::ZELCharacterRequest(ServerName::GateWay, "/echo", M::Get, std::nullopt, Into(got));
    Wait(got);
    ASSERT_TRUE(std::get<0>(*got)) << std::get<1>(*got);
    EXPECT_EQ(Pair(nlohmann::json::parse(std::get<2>(*got))["headers"], "Authorization"),
              "Bearer character-token");
}

// The account authorisation's form and the refresh form, posted through the request layer
// as the login layer sends them, and the answers read into the login records.
TEST_F(Bridge, AuthorisationAndRefreshFormsEndToEnd) {
    // Without a discovered server the URL would be just "/authorize", so a leading slash in the
    // next line reveals that discovery did not supply the service.
    const std::string authorize = Names::SharedInstance().GetServerUrl(ServerName::Auth) + "/authorize";
    ASSERT_FALSE(authorize.starts_with("/")) << "discovery gave the Auth service";
    const std::string clientId = SDKCore::ClientId();
    // The client id is the game id and the version joined by a colon, both given to the SDK in
    // SetUp.
    ASSERT_EQ(clientId, "demo:1.0");
    const std::string bundle = Zel::Utils::CommonUtil::GetBundleId();
    // The login layer binds the "udid" header to its init parameter.
    Zel::Http2::SetUdidSource([] { return std::string("udid-e2e"); });
    // The order of these fields matters: the names the back end logged are compared with this
    // table one by one.
    const SDKCore::TextTable signIn = {
        {"client_id", clientId},       {"user", "facebook:80417"},  {"password", "fb-token-secret"},
        {"scope", "auth,pay,message"}, {"device_id", "device-e2e"}, {"udid", "udid-e2e"},
        {"iso_country_code", ""},      {"bundle_id", bundle},       {"revoke_old_refresh_tokens", "false"}};
    // Sign-in and refresh go to the same address and differ only in the form. The client id is
    // sent twice, in the query and among the fields.
    auto post = [&](const SDKCore::TextTable& form) {
        std::optional<Answer> got;
        SDKCore::Post(authorize + "?client_id=" + clientId, ServerName::Auth, form, Into(got));
        Wait(got);
        return *got;
    };
    auto names = [](const nlohmann::json& fields) {
        std::vector<std::string> out;
        for (const auto& field : fields) out.push_back(field["name"]);
        return out;
    };
    auto namesOf = [](const SDKCore::TextTable& form) {
        std::vector<std::string> out;
        for (const auto& [name, value] : form) out.push_back(name);
        return out;
    };

    const auto [signedIn, message, content] = post(signIn);
    ASSERT_TRUE(signedIn) << message << " " << content;
    auto& manager = V3SDKManager::Instance();
    // The answer's text fills the login records, and the token, account and refresh accessors
    // checked next read from them. Until this call they know nothing of the new sign-in.
    manager.AuthResultInfo()->SetAuth2Info(Zel::Login::Platform::Facebook, content);
    EXPECT_FALSE(manager.AccountToken().empty());
    EXPECT_FALSE(manager.AccountId().empty());
    EXPECT_GT(manager.AuthResultInfo()->expire_at, 0);
    EXPECT_EQ(manager.AuthResultInfo()->account_name, "facebook:80417");
    // Kept as a copy, because the refresh further down replaces the token in the records, and the
    // spent one is needed for the form and for the comparison.
    const std::string firstRefresh = manager.RefreshToken();
    EXPECT_FALSE(firstRefresh.empty());
    auto log = backend.RequestLog("/authorize");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(names(log[0]["fields"]), namesOf(signIn)) << "the fields in the login layer's order";
    EXPECT_EQ(log[0]["body_kind"], "multipart");
    EXPECT_EQ(Pair(log[0]["query"], "client_id"), clientId);
    EXPECT_FALSE(Pair(log[0]["headers"], "Authorization")) << "no bearer on a sign-in";

    // A refresh gives the refresh token in place of user and password, and asks for the old
    // refresh tokens to be revoked.
    const SDKCore::TextTable refresh = {{"client_id", clientId},       {"refresh_token", firstRefresh},
                                        {"scope", "auth,pay,message"}, {"device_id", "device-e2e"},
                                        {"udid", "udid-e2e"},          {"iso_country_code", ""},
                                        {"bundle_id", bundle},         {"revoke_old_refresh_tokens", "true"}};
    const std::string firstJwt = manager.AccountToken();
    const auto [refreshed, refreshMessage, refreshContent] = post(refresh);
    ASSERT_TRUE(refreshed) << refreshMessage << " " << refreshContent;
    manager.AuthResultInfo()->SetAuth2Info(Zel::Login::Platform::Facebook, refreshContent);
    EXPECT_NE(manager.RefreshToken(), firstRefresh) << "every refresh answers a new one";
    EXPECT_FALSE(manager.AccountToken().empty());
    EXPECT_NE(manager.AccountToken(), firstJwt);
    log = backend.RequestLog("/authorize");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(names(log[1]["fields"]), namesOf(refresh));

    // The spent refresh token is refused; the account token opens an account route.
    const auto [reused, reusedMessage, reusedContent] = post(refresh);
    const auto reusedJson = nlohmann::json::parse(reusedContent, nullptr, false);
    EXPECT_EQ(reusedJson.value("error_code", 0), 6018) << reusedContent;
    std::optional<Answer> realName;
    Zel::ObjectMap param;
    // The account id comes from the records filled by the sign-in, and the bearer for this call is
    // taken from there as well.
    param.InsertOrAssign("account_id", Zel::Object(manager.AuthResultInfo()->account_id));
    SDKCore::ZELAccountRequest(ServerName::Antiaddiction, "/account/idcard/authentication",
                               SDKCore::Method::Get, param, Into(realName));
    Wait(realName);
    ASSERT_TRUE(std::get<0>(*realName)) << std::get<1>(*realName) << std::get<2>(*realName);
    EXPECT_TRUE(manager.AuthResultInfo()->SetRealNameInfo(std::get<2>(*realName))) << std::get<2>(*realName);
    const auto bearer = backend.RequestLog("/account/idcard/authentication");
    ASSERT_EQ(bearer.size(), 1u);
    // Presence is all that is checked, since the back end's log keeps a digest of this header
    // instead of its text.
    EXPECT_TRUE(Pair(bearer[0]["headers"], "Authorization").has_value());
    EXPECT_EQ(bearer[0]["status"], 200);
    Zel::Http2::SetUdidSource({});
}

// ---- the gateway client and the collector ----

struct Gateway : Bridge {
    void SetUp() override {
        Bridge::SetUp();
        // A skip or a failed ASSERT in the base SetUp returns from that function alone, so without
        // this line the code below would run on a fixture that was never finished.
        if (IsSkipped() || HasFatalFailure()) return;
        // The heartbeat belongs to a singleton. One left running by an earlier test would add
        // beats and spoil the checks on when it starts.
        Zel::Utils::CommonUtil::Instance().ResetLogHeartBeatForTests();
        Zel::SDKGateway::ResetForTests();
        Zel::Http2::SetUdidSource([] { return std::string("udid-gw"); });
    }
    // The collector key of the SDK's default setting.
    nlohmann::json Seed() const override {
        auto seed = QvnTest::DemoSeed();
        // The back end checks upload signatures with the key in its seed. It has to equal the key
        // the SDK signs with, or every collector upload would be refused.
        seed["games"][0]["collector_key"] = std::string(Zel::SdkSettings::kDefaultCollectorSignKey);
        return seed;
    }
    void TearDown() override {
        // The heartbeat is stopped before the base class logs out and clears the Java bridge, so
        // no beat can start on state that is being taken down.
        Zel::Utils::CommonUtil::Instance().ResetLogHeartBeatForTests();
        Zel::Http2::SetUdidSource({});
        Bridge::TearDown();
    }
    // Signs in through the Auth service and keeps the account answer.
    void SignIn() {
        // Later calls find their bearer in the records this fills, so it has to come before any
        // call on behalf of the account.
        std::optional<Answer> got;
        const std::string clientId = V3SDKManager::Instance().appInfo().ClientId();
        SDKCore::Post(
            Names::SharedInstance().GetServerUrl(ServerName::Auth) + "/authorize?client_id=" + clientId,
            ServerName::Auth,
            {{"client_id", clientId},
             {"user", "facebook:80417"},
             {"password", "fb-token-secret"},
             {"scope", "auth,pay,message"},
             {"device_id", "device-gw"},
             {"udid", "udid-gw"},
             {"iso_country_code", ""},
             {"bundle_id", Zel::Utils::CommonUtil::GetBundleId()},
             {"revoke_old_refresh_tokens", "false"}},
            Into(got));
        Wait(got);
        V3SDKManager::Instance().AuthResultInfo()->SetAuth2Info(Zel::Login::Platform::Facebook,
                                                                std::get<2>(*got));
        ASSERT_FALSE(V3SDKManager::Instance().AccountToken().empty()) << std::get<2>(*got);
    }
    // The caller supplies a function that starts a request with the callback it is given. The
    // answer is returned as a copy, so nothing refers to the local optional once the call is over.
    Answer Call(const std::function<void(Zel::SDKGateway::GatewayCallback)>& send) {
        std::optional<Answer> got;
        send(Into(got));
        Wait(got);
        return *got;
    }
    // Signs in, makes a character and authorises it (which starts the heartbeat).
    void AuthorizeNewCharacter() {
        SignIn();
        // The account id exists only after the sign-in, and the character id is read from the
        // answer to its creation, so these steps cannot change places.
        const std::string account = V3SDKManager::Instance().AccountId();
        auto [ok, message, content] =
            Call([&](auto cb) { Zel::SDKGateway::CharacterCreate(account, "s1", cb); });
        ASSERT_TRUE(ok) << message;
        const std::string characterId = nlohmann::json::parse(content).value("character_id", "");
        ASSERT_FALSE(characterId.empty()) << content;
        std::tie(ok, message, content) = Call([&](auto cb) { Authorize(characterId, cb); });
        ASSERT_TRUE(ok) << message;
        // Tests that use this helper drive the clock afterwards; if the timer were not running
        // they would wait for beats that never come.
        ASSERT_TRUE(Zel::Utils::CommonUtil::Instance().LogHeartBeatRunning());
    }
    // The character login reads the answer in its callback, before the extra info goes out.
    static void Authorize(const std::string& characterId, Zel::SDKGateway::GatewayCallback cb) {
        // The callback is captured by value, because it is needed when the answer arrives, long
        // after this function has returned.
        Zel::SDKGateway::CharacterAuthorize(
            characterId, "auth,pay,message",
            [cb](bool success, const std::string& m, const std::string& c) {
                // The gateway records are filled on success alone, and before the caller's
                // callback, so the caller already sees the new character token when it is told.
                if (success) V3SDKManager::Instance().GateWayResultInfo()->SetGateway2Info(c);
                cb(success, m, c);
            },
            false, "device-gw");
    }
    // The single records the collector received, oldest first.
    std::vector<nlohmann::json> SingleRecords() {
        // The whole log is parsed again on each call, so this can be polled inside RunUntil, and
        // indexes into the result stay valid as the log grows.
        std::vector<nlohmann::json> out;
        for (const auto& entry : backend.RequestLog("/sdklog/upload"))
            out.push_back(nlohmann::json::parse(entry["body"].get<std::string>()));
        return out;
    }
    // Sets the server switches as a new start would.
    static void Switches(const std::map<std::string, std::string>& values) {
        Zel::ZelSwitch::ResetForTests();
        Zel::ObjectMap map;
        // The batch switch goes in first as off and the caller's values after it, so a test can
        // still turn it on by naming it.
        map.InsertOrAssign("enable_batchlog", Zel::Object("false"));
        for (const auto& [name, value] : values) map.InsertOrAssign(name, Zel::Object(value));
        Zel::ZelSwitch::UpdateSwitchFromServer(&map);
    }
};

TEST_F(Gateway, CharactersWithTheirBearersAndOneHeartbeat) {
    SignIn();
    const std::string account = V3SDKManager::Instance().AccountId();
    // With both the account id and the account name empty the call is refused with a message, and
    // the empty log below shows that no request was made.
    auto [ok, message, content] = Call([](auto cb) { Zel::SDKGateway::CharacterList("", cb, ""); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "AccountID 和 AccountName 不能同时为空,必须有一个参数");
    EXPECT_TRUE(backend.RequestLog("/characters").empty()) << "refused without a request";

    std::tie(ok, message, content) =
        Call([&](auto cb) { Zel::SDKGateway::CharacterCreate(account, "s1", cb, R"({"k":"v"})"); });
    ASSERT_TRUE(ok) << message;
    const auto created = nlohmann::json::parse(content);
    std::tie(ok, message, content) = Call([&](auto cb) { Zel::SDKGateway::CharacterList(account, cb); });
    ASSERT_TRUE(ok) << message;
    EXPECT_NE(content.find("s1"), std::string::npos) << content;

    // The caller's own client_id must lose against the SDK's, while server_id and the unknown
    // "extra" are passed on.
    Zel::ObjectMap clientInfo;
    clientInfo.InsertOrAssign("client_id", Zel::Object("caller-own"));
    clientInfo.InsertOrAssign("server_id", Zel::Object("s1"));
    clientInfo.InsertOrAssign("extra", Zel::Object("x"));
    std::tie(ok, message, content) =
        Call([&](auto cb) { Zel::SDKGateway::CharacterQueryOrCreate(cb, clientInfo); });
    ASSERT_TRUE(ok) << message;
    const auto query = backend.RequestLog("/characters/query/or/create").back()["query"];
    EXPECT_EQ(Pair(query, "client_id"), "demo:1.0") << "the caller's client_id dropped: " << query.dump();
    EXPECT_EQ(Pair(query, "server_id"), "s1");
    EXPECT_EQ(Pair(query, "extra"), "x");

    std::string characterId =
        created.contains("character_id") ? created["character_id"].get<std::string>() : "";
    // If the creation's answer gave no id, it is taken from the last call, which finds or creates
    // the character on the same server.
    if (characterId.empty()) characterId = nlohmann::json::parse(content).value("character_id", "");
    ASSERT_FALSE(characterId.empty()) << content;
    // Neither signing in nor creating a character starts the heartbeat, so the authorisation that
    // follows is what does.
    EXPECT_FALSE(Zel::Utils::CommonUtil::Instance().LogHeartBeatRunning());
    auto authorize = [&](auto cb) { Authorize(characterId, cb); };
    // The heartbeat's timer runs on the engine clock and is armed within this span.
    const int64_t beforeBeat = Engine::Timer::NowMs();
    std::tie(ok, message, content) = Call(authorize);
    ASSERT_TRUE(ok) << message;
    EXPECT_FALSE(Zel::Utils::GlobalUtil::sCharacterJwtToken.Get().empty()) << content;
    EXPECT_EQ(V3SDKManager::Instance().GateWayResultInfo()->device_token_duration, 90);
    // The extra info is a second request, sent after the authorisation has been answered, so it
    // needs a wait of its own.
    ASSERT_TRUE(
        loop.RunUntil([&] { return backend.RequestLog("/authorize/character/extrainfo").size() == 1; }, 10));
    const auto extra = backend.RequestLog("/authorize/character/extrainfo")[0];
    EXPECT_TRUE(Pair(extra["headers"], "Authorization").has_value());
    for (const auto& f : extra["fields"])
        if (f["name"] == "extra_info") {
            // The field's value is itself JSON written as text and needs a second parse.
            const auto info = nlohmann::json::parse(f["value"].get<std::string>());
            EXPECT_EQ(info["device_name"], Zel::Foundation::DeviceInfo()) << "the device summary";
        }
    const auto authorizeFields = backend.RequestLog("/authorize/character")[0]["fields"];
    std::vector<std::string> names;
    for (const auto& f : authorizeFields) names.push_back(f["name"]);
    // The whole list is compared, so a missing, added or moved form field is noticed; client_id
    // comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"current_character_id", "need_character_ids", "scope",
                                               "device_id", "bundle_id", "client_id"}));
    EXPECT_TRUE(Zel::Utils::CommonUtil::Instance().LogHeartBeatRunning());
    const int64_t afterBeat = Engine::Timer::NowMs();

    // A second authorisation makes no second heartbeat; on the driven clock one beat per 30 s.
    ZelTest::ManualClock clock(Engine::DateTime::UtcNow());
    std::tie(ok, message, content) = Call(authorize);
    ASSERT_TRUE(ok);
    // With the server time cleared here, the time checked at the end can come only from the
    // heartbeat answers that follow.
    Zel::ZelGameTime::ResetForTests();
    for (size_t beat = 1; beat <= 2; ++beat) {
        SCOPED_TRACE(beat);
        const auto interval = static_cast<int64_t>(beat) * 30000;
        // The device clock and the engine's timer are moved apart from each other. For beat 2 the
        // timer is first put at beforeBeat plus 59 s, where nothing may be sent, and then at
        // afterBeat plus 60.2 s, where the beat is due. The added 100 ms a beat allow for a timer
        // that is armed again slightly late.
        clock.AdvanceMs(29000);
        ZelTest::StepClockTo(loop, beforeBeat + interval - 1000);
        loop.Run(10);
        EXPECT_EQ(backend.RequestLog("/character/heartbeat").size(), beat - 1) << "not before 30 s";
        clock.AdvanceMs(1000);
        ZelTest::StepClockTo(loop, afterBeat + interval + 100 * static_cast<int64_t>(beat));
        ASSERT_TRUE(
            loop.RunUntil([&] { return backend.RequestLog("/character/heartbeat").size() == beat; }, 10));
    }
    // A second timer would have sent its own beats by now; the extra stepping lets them arrive
    // before they are counted.
    loop.Run(20);
    const auto beats = backend.RequestLog("/character/heartbeat");
    ASSERT_EQ(beats.size(), 2u) << "one timer for two authorisations";
    EXPECT_TRUE(Pair(beats[0]["headers"], "Authorization").has_value());
    EXPECT_EQ(beats[0]["fields"][0]["name"], "locale_country");
    // The device's clock ran 60 s ahead on the driven clock; the server clock follows the
    // back end's answer.
    EXPECT_GE(Zel::ZelGameTime::GetUtcTimestamp() - std::time(nullptr), 55);
    EXPECT_LT(std::abs(Zel::ZelGameTime::Time() - std::time(nullptr)), 5) << "server time from the heartbeat";

    // A log-out keeps the last character token until the next gateway answer: the heartbeat
    // goes on with it (the log keeps a digest of the header).
    V3SDKManager::Instance().Logout();
    // Both clocks move by another 30 s, so that one further beat falls due after the log-out.
    clock.AdvanceMs(30000);
    ZelTest::StepClockTo(loop, Engine::Timer::NowMs() + 30000);
    ASSERT_TRUE(loop.RunUntil([&] { return backend.RequestLog("/character/heartbeat").size() == 3u; }, 10));
    EXPECT_EQ(Pair(backend.RequestLog("/character/heartbeat").back()["headers"], "Authorization"),
              Pair(beats[1]["headers"], "Authorization"));
}

TEST_F(Gateway, AFailedAuthorisationStartsTheHeartbeatWithoutExtraInfo) {
    // An invented token gets past the SDK's check for a missing bearer, so the refusal comes from
    // the back end and the path of a failed answer is tested.
    V3SDKManager::Instance().AuthResultInfo()->jwt = "not-a-token";
    auto [ok, message, content] =
        Call([](auto cb) { Zel::SDKGateway::CharacterAuthorize("c-1", "auth", cb, false, "device-gw"); });
    EXPECT_FALSE(ok) << "401 for an unknown bearer";
    loop.Run(20);
    // The extra info follows a successful authorisation only, but the heartbeat runs on after a
    // refusal as well.
    EXPECT_TRUE(backend.RequestLog("/authorize/character/extrainfo").empty());
    EXPECT_TRUE(Zel::Utils::CommonUtil::Instance().LogHeartBeatRunning());
    std::tie(ok, message, content) = Call([](auto cb) { Zel::SDKGateway::SwitchCharacter("", "", cb); });
    EXPECT_EQ(message, "serverId and characterId cannot both be empty and must have a value");
}

// A game whose heartbeat answers badly while "enable_upload_character_heartbeat_error" is on:
// the "r8v5" game (any letter case) uploads one error record for the process; another game
// only logs, at every such beat.
struct HeartBeatError : Gateway, testing::WithParamInterface<const char*> {
    // The parameter is used as the game id on both sides, in the SDK's start and in the back end's
    // seed; if they differed, the game would not be found.
    std::string GameId() const override { return GetParam(); }
    nlohmann::json Seed() const override {
        auto seed = Gateway::Seed();
        seed["games"][0]["id"] = GetParam();
        seed["games"][0]["switches"]["enable_upload_character_heartbeat_error"] = "true";
        return seed;
    }
    // The parameter is given in capitals on purpose: the SDK has to recognise the game whatever
    // the letter case, while the test can compare exactly.
    bool IsR8v5() const { return std::string(GetParam()) == "R8V5"; }
};

TEST_P(HeartBeatError, OneRecordForTheR8v5GameOnTheDrivenClock) {
    AuthorizeNewCharacter();
    auto& util = Zel::UploadLogUtil::Instance();
    util.IsEnableLog = false;  // the error record is forced through
    // The knob is set before the clock moves, so the very first beat already gets the malformed
    // answer, and "always" keeps it for the later ones.
    ASSERT_GE(backend.AddKnob(
                  {{"path", "/zel/gateway2/character/heartbeat"}, {"malformed", true}, {"always", true}}),
              0);
    // The errors are counted from the captured console, so the SDK's internal log is turned on
    // before the capture begins.
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture console;
    auto errorLines = [&] {
        size_t n = 0;
        // Each comparison adds 0 or 1, so the sum is the number of captured lines that contain the
        // text.
        for (const auto& entry : console.Entries())
            n += entry.message.find("doing character heartbeat error log") != std::string::npos;
        return n;
    };
    ZelTest::ManualClock clock(Engine::DateTime::UtcNow());
    for (size_t beat = 1; beat <= 3; ++beat) {
        SCOPED_TRACE(beat);
        clock.AdvanceMs(30000);
        // The target is counted from the present time in each round, so every round makes one beat
        // due and not several at once.
        ZelTest::StepClockTo(loop, Engine::Timer::NowMs() + 30000);
        ASSERT_TRUE(
            loop.RunUntil([&] { return backend.RequestLog("/character/heartbeat").size() == beat; }, 10));
        // Only a game that has not uploaded its record logs the error again.
        if (!IsR8v5()) {
            // Waiting for the line in each round makes sure that the answer to this beat was dealt
            // with before the clock moves on.
            ASSERT_TRUE(loop.RunUntil([&] { return errorLines() == beat; }, 10));
        }
    }
    if (IsR8v5()) {
        ASSERT_TRUE(loop.RunUntil([&] { return !SingleRecords().empty(); }, 10));
    }
    loop.Run(20);
    // Three bad answers give three lines in an ordinary game. The game that uploads logs a single
    // one, because its record has already been sent at the second and third beat.
    EXPECT_EQ(errorLines(), IsR8v5() ? 1u : 3u);
    const auto records = SingleRecords();
    if (!IsR8v5()) {
        // The message after the check is evaluated only if the check fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(records.empty()) << records.front().dump();
        return;
    }
    ASSERT_EQ(records.size(), 1u) << "once per process";
    EXPECT_EQ(records[0]["action"], "CharacterHeartBeatError");
    EXPECT_EQ(records[0]["code"], "");
    // rfind with position 0 tests for a prefix. What follows comes from the parser's error and is
    // left open.
    EXPECT_EQ(records[0]["msg"].get<std::string>().rfind("errMsg: ", 0), 0u) << records[0].dump();
    // The common parameters travel as JSON text inside the record, so they are parsed on their
    // own. The extension quotes the malformed answer word for word, followed by the country code.
    const auto common = nlohmann::json::parse(records[0]["common_param"].get<std::string>());
    EXPECT_EQ(common["log_type"], "UploadCallback");
    EXPECT_EQ(common["extension_param"],
              "data: {\"servers\": [unterminated, countryCode: " + Zel::Foundation::LocaleCountryCode());

    // The game-id record goes out in this game while enable_log is off, and not once the
    // server turns on "disable_upload_fail_log".
    util.UploadCallbackByGameIdWithDefaultSwitchOn(Zel::UploadLogUtil::V3SdkManagerInit, "",
                                                   "init fail msg: x", "");
    ASSERT_TRUE(loop.RunUntil([&] { return SingleRecords().size() == 2; }, 10));
    EXPECT_EQ(SingleRecords()[1]["action"], "V3SdkManager_Init");
    Switches({{"disable_upload_fail_log", "true"}});
    util.UploadCallbackByGameIdWithDefaultSwitchOn(Zel::UploadLogUtil::V3SdkManagerInit, "", "again", "");
    // This record ignores the switches and marks the end. With the suppressed one before it there
    // would be four records, so a total of three proves that "again" was not sent.
    util.UploadCallbackIgnoreEnableLogSwitch("sentinel", "", "", "", "");
    ASSERT_TRUE(loop.RunUntil([&] { return SingleRecords().size() >= 3; }, 10));
    loop.Run(10);
    const auto last = SingleRecords();
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[2]["action"], "sentinel");
}

// One game for each branch: the first uploads a record once, the second just logs.
INSTANTIATE_TEST_SUITE_P(Games, HeartBeatError, testing::Values("R8V5", "k5"));

TEST_F(Gateway, CollectorRecordsAreSignedAsPythonComputesThem) {
    std::optional<Answer> single;
    Zel::SDKGateway::UploadLogInfo("act", "2000", "m", "default", R"({"client_id":"demo:1.0"})",
                                   Into(single));
    Wait(single);
    EXPECT_TRUE(std::get<0>(*single)) << std::get<2>(*single);
    // The collector reports a refusal inside an ordinary answer, so the flag in the body is
    // checked as well as the result.
    EXPECT_EQ(nlohmann::json::parse(std::get<2>(*single)).value("success", false), true)
        << std::get<2>(*single);

    using Record = Zel::SDKGateway::BatchRecord;
    const std::vector<Record> records = {{{"action", "a1"}, {"timestamp", "1"}},
                                         {{"action", "a2"}, {"timestamp", "2"}}};
    std::optional<Answer> batch;
    Zel::SDKGateway::UploadBatchLog(records, Into(batch));
    Wait(batch);
    EXPECT_TRUE(std::get<0>(*batch)) << std::get<2>(*batch);
    // A refused signature: HTTP 200 with success false is a failure.
    auto values = Zel::SdkSettings::Current();
    // The key is changed only in the SDK. The back end still has its own, so the signature no
    // longer matches, and the batch fails although the HTTP exchange works.
    values.collectorSignKey = "wrong-key-0123456";
    ASSERT_FALSE(Zel::SdkSettings::Set(values));
    batch.reset();
    Zel::SDKGateway::UploadBatchLog(records, Into(batch));
    Wait(batch);
    EXPECT_FALSE(std::get<0>(*batch)) << std::get<2>(*batch);
    batch.reset();
    // An empty list is answered as a failure before the call returns, and no request is made; the
    // three logged entries counted below confirm it.
    Zel::SDKGateway::UploadBatchLog({}, Into(batch));
    ASSERT_TRUE(batch);
    EXPECT_FALSE(std::get<0>(*batch));

    // python recomputes each signature from the logged query and body.
    nlohmann::json logged = nlohmann::json::array();
    // Single uploads are collected before batches, whatever the order in time, which gives these
    // positions: 0 the single record, 1 the accepted batch, 2 the batch with the changed key.
    for (const char* path : {"/sdklog/upload", "/sdklog/batchupload"})
        for (const auto& entry : backend.RequestLog(path)) logged.push_back(entry);
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(logged[1]["body"].get<std::string>()).size(), 2u)
        << "an array of two objects";
    // The script works out the signature independently of the SDK: values of a repeated name are
    // joined by a comma, "sign" itself is taken out, and the values in the order of their names,
    // the body and the key are hashed together. Comparing SDK code with itself would not reveal a
    // wrong rule.
    const std::string out = ZelTest::RunPython(R"(
import hashlib, json, sys
for entry in json.load(open(sys.argv[1])):
    pairs = {}
    for name, value in entry["query"]:
        pairs[name] = pairs[name] + "," + value if name in pairs else value
    sign = pairs.pop("sign")
    text = "".join(pairs[k] for k in sorted(pairs)) + entry["body"] + "zel-dev-sign-key1"
    print(hashlib.md5(text.encode()).hexdigest() == sign)
# the worked example: b=2, a=1, body {} signs "12{}" + key
print(hashlib.md5(("12{}" + "zel-dev-sign-key1").encode()).hexdigest())
)",
                                               logged.dump());
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Three logged requests give a line each, and the worked example gives the fourth.
    ASSERT_EQ(lines.size(), 4u) << out;
    EXPECT_EQ(lines[0], "True");
    EXPECT_EQ(lines[1], "True");
    EXPECT_EQ(lines[2], "False") << "the batch signed with the wrong key";
    const std::string example = lines[3];
    // The key is put back first, because the signatures computed below use the current setting and
    // are compared with one made from the default key.
    values.collectorSignKey = std::string(Zel::SdkSettings::kDefaultCollectorSignKey);
    ASSERT_FALSE(Zel::SdkSettings::Set(values));
    EXPECT_EQ(Zel::CollectorServerUtil::GenerateReqSign("https://h/p?b=2&a=1", std::nullopt, "{}"), example);
    // The two values of b join to "2,3", and the extra table's a=9 takes the place of the URL's
    // a=1. In the order of the names this gives "9" and "2,3", hence "92,3".
    EXPECT_EQ(Zel::CollectorServerUtil::GenerateReqSign("https://h/p?b=2&a=1&b=3",
                                                        std::map<std::string, std::string>{{"a", "9"}}, ""),
              Zel::CollectorServerUtil::GenerateSign("92,3", ""));
    EXPECT_EQ(Zel::CollectorServerUtil::GenerateReqSign(" ", std::nullopt, "{}"), "");
}

// Which record each kind sends, with which fields, under which switches.
TEST_F(Gateway, SingleRecordsFollowTheirSwitches) {
    using Util = Zel::UploadLogUtil;
    struct Sent {
        std::string action, code, msg, platform;
        std::vector<std::string> common;  // the member names of common_param, in order
    };
    struct Case {
        const char* what;
        std::map<std::string, std::string> switches;
        std::function<void(Util&)> send;
        // No value here means that the switches must hold the record back.
        std::optional<Sent> sent;
    };
    // Records built as a callback or an API call share this list; the other kinds carry shorter
    // lists of their own and no log_type.
    const std::vector<std::string> withType = {"client_id",    "device_id", "log_type",    "account_id",
                                               "character_id", "bundle_id", "sdk_version", "device_info"};
    auto plus = [](std::vector<std::string> names, const std::string& last) {
        names.push_back(last);
        return names;
    };
    // The first row also shows that a token inside the message is masked before it is sent. Most
    // kinds appear twice, with the switch on and with it off or absent, so that a record sent
    // regardless of its switch would be noticed.
    const Case cases[] = {
        {"a milestone while enable_log is on",
         {{"enable_log", "true"}},
         [](Util& u) {
             u.UploadCallback(Util::SdkLogin, "2000", R"(answer {"jwt":"secret-jwt-2"})", "facebook", "");
         },
         Sent{"sdk_login", "2000", R"(answer {"jwt":"***"})", "facebook", withType}},
        {"a milestone while enable_log is off",
         {{"enable_log", "false"}},
         [](Util& u) { u.UploadCallback(Util::SdkLogin, "2000", "m", "facebook", ""); },
         std::nullopt},
        {"an API record: its message comes before its code",
         {{"enable_log", "true"}},
         [](Util& u) { u.UploadApiInvoke(Util::CN_CHAT_API_LOGIN, "ok", "200", "", "ext"); },
         Sent{"chat_api_login", "200", "ok", "", plus(withType, "extension_param")}},
        {"the forced record while enable_log is off",
         {{"enable_log", "false"}},
         [](Util& u) { u.UploadCallbackIgnoreEnableLogSwitch("forced", "c", "m", "p", ""); },
         Sent{"forced", "c", "m", "p", withType}},
        {"the game-id record in a game other than r8v5",
         {{"enable_log", "true"}},
         [](Util& u) { u.UploadCallbackByGameIdWithDefaultSwitchOn(Util::V3SdkManagerInit, "", "m", ""); },
         std::nullopt},
        {"a translation error while its switch is on",
         {{"enable_translation_error", "true"}},
         [](Util& u) { u.UploadTranslationError("E1", "no translation"); },
         Sent{"translation_error",
              "E1",
              "no translation",
              "default",
              {"client_id", "device_id", "account_id", "character_id", "bundle_id", "sdk_version",
               "device_info"}}},
        {"a translation error while its switch is off",
         {},
         [](Util& u) { u.UploadTranslationError("E1", "no translation"); },
         std::nullopt},
        {"the session-list cache while its switch is on",
         {{"enable_upload_sessionList", "true"}},
         [](Util& u) { u.UploadSessionListCache(R"([{"session":"s1"}])"); },
         Sent{"upload_session_cache",
              "",
              "",
              "default",
              {"client_id", "account_id", "character_id", "sdk_version", "cache_content"}}},
        {"the session-list cache while its switch is off",
         {},
         [](Util& u) { u.UploadSessionListCache("[]"); },
         std::nullopt},
    };
    auto& util = Util::Instance();
    // The number of log entries that earlier rows have accounted for; entries before it are not
    // taken as new.
    size_t seen = 0;
    int sentinels = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The switches are cleared and set again for each row, so a row that names none really
        // runs with its switch absent.
        Switches(c.switches);
        c.send(util);
        // A forced record behind it marks the end of what this case sent (the two requests
        // may arrive in either order).
        util.UploadCallbackIgnoreEnableLogSwitch("sentinel", "", "", "", "");
        ++sentinels;
        std::vector<nlohmann::json> fresh;
        size_t total = 0;
        ASSERT_TRUE(loop.RunUntil(
            [&] {
                // Everything is worked out anew at each poll. Markers are counted over the whole
                // log, since one more is expected per row, but other records only from this row's
                // start. The row is complete when its marker is in and, if a record is expected,
                // that record too, because either may arrive first.
                const auto records = SingleRecords();
                fresh.clear();
                int marks = 0;
                for (size_t i = 0; i < records.size(); ++i) {
                    if (records[i]["action"] == "sentinel")
                        ++marks;
                    else if (i >= seen)
                        fresh.push_back(records[i]);
                }
                total = records.size();
                return marks == sentinels && (!c.sent || !fresh.empty());
            },
            20));
        seen = total;
        if (!c.sent) {
            EXPECT_TRUE(fresh.empty()) << fresh.front().dump();
            continue;
        }
        ASSERT_EQ(fresh.size(), 1u);
        const auto& record = fresh[0];
        EXPECT_EQ(record["action"], c.sent->action);
        EXPECT_EQ(record["code"], c.sent->code);
        EXPECT_EQ(record["msg"], c.sent->msg);
        EXPECT_EQ(record["platform"], c.sent->platform);
        // The member order is part of what is checked, which needs the ordered JSON type here too.
        const auto common = nlohmann::ordered_json::parse(record["common_param"].get<std::string>());
        std::vector<std::string> names;
        for (const auto& [name, value] : common.items()) names.push_back(name);
        EXPECT_EQ(names, c.sent->common);
        EXPECT_EQ(common["client_id"], "demo:1.0");
        if (common.contains("log_type")) {
            // The log type names the way a record was made, and the API call is the one row that
            // differs.
            EXPECT_EQ(common["log_type"],
                      c.sent->action == "chat_api_login" ? "UploadApiInvoke" : "UploadCallback");
        }
        if (common.contains("extension_param")) {
            EXPECT_EQ(common["extension_param"], "ext");
        }
        if (common.contains("cache_content")) {
            EXPECT_EQ(common["cache_content"], R"([{"session":"s1"}])");
        }
    }
}

// Every URL the SDK builds carries the values it was given, escaped once: the back end
// decodes them back, and the collector's signature over the decoded values holds.
TEST_F(Gateway, EveryUrlCarriesItsValuesDecodedAsGiven) {
    struct Case {
        std::string version, udid;
    };
    // Each text would break if it were escaped wrongly: a bare "&" starts a new parameter, "#"
    // ends the query, and "+" may be read as a blank. "%41 100%" shows double decoding, since
    // "%41" would turn into "A", and the last rows bring characters outside ASCII and the
    // separators of a URL.
    const std::vector<Case> cases = {{"1.0+b", "ab cd#e"},
                                     {"1.0&x=1", "u+v&w=z"},
                                     {"1.0#frag", "%41 100%"},
                                     {"1.0 beta", "é-漢字"},
                                     {"1.0-ü", "a/b:c@d?e"}};
    const std::filesystem::path stats = scope.Root() / "stats-file";
    QvnTest::WriteFile(stats, R"({"service":"s","path":"/p"})"
                              "\n");
    // With nothing logged this gives a null value, in which Pair finds no entry, so the check
    // fails normally instead of calling back() on an empty list.
    auto last = [&](const std::string& path) {
        const auto log = backend.RequestLog(path);
        return log.empty() ? nlohmann::json() : log.back();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version + " / " + c.udid);
        // The SDK has already been started in SetUp; its start is undone so that it can take the
        // new version, which becomes part of the client id.
        V3SDKManager::Instance().ResetInitForTests();
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = c.version;
        ASSERT_TRUE(ZelTest::StartSdk(loop, backend, info));
        const std::string clientId = "demo:" + c.version;

        // The same addresses are asked again for each row, so the throttle is cleared before these
        // calls.
        Zel::Http2::ResetThrottleForTests();
        EXPECT_TRUE(std::get<0>(Call([&](auto cb) { Zel::SDKGateway::GetEntrance(cb, "udid-gw"); })));
        EXPECT_EQ(Pair(last("/entrance")["query"], "client_id"), clientId);
        EXPECT_EQ(Pair(last("/entrance")["query"], "bundle_id"), Zel::Utils::CommonUtil::GetBundleId());

        Zel::Http2::ResetThrottleForTests();
        Call([&](auto cb) { Zel::SDKGateway::GetClientConfig(c.udid, cb); });
        EXPECT_EQ(Pair(last("/client/config")["query"], "client_id"), clientId);
        EXPECT_EQ(Pair(last("/client/config")["query"], "udid"), c.udid);

        auto [ok, message, content] =
            Call([&](auto cb) { Zel::SDKGateway::UploadLogInfo("a", "1", "m", "p", "{}", cb); });
        EXPECT_EQ(Pair(last("/sdklog/upload")["query"], "client_id"), clientId);
        EXPECT_EQ(last("/sdklog/upload")["status"], 200) << content;
        // Status 200 alone does not mean that the record was taken; the flag in the body is true
        // only if the collector accepted the signature.
        EXPECT_TRUE(Zel::SDKGateway::SuccessFlag(content)) << "signature accepted: " << content;

        std::tie(ok, message, content) = Call([&](auto cb) {
            Zel::SDKGateway::UploadBatchLog({{{"action", "a1"}, {"timestamp", "1"}}}, cb);
        });
        EXPECT_EQ(Pair(last("/sdklog/batchupload")["query"], "client_id"), clientId);
        EXPECT_TRUE(ok) << "signature accepted: " << content;

        // No loop is stepped here: the upload is over when the call returns, and the log can be
        // read straight away.
        EXPECT_TRUE(Zel::Utils::NetStats::UploadHelper::UploadFile(
            stats.string(), Names::SharedInstance().GetServerUrl(ServerName::Collector)));
        const auto upload = last("/sdkstats/req");
        EXPECT_EQ(Pair(upload["query"], "client_id"), clientId);
        EXPECT_EQ(upload["status"], 200);
        EXPECT_FALSE(Pair(upload["headers"], "Content-Type")) << "no content type";
    }
}

// A POST that a reused connection lost without an answer may have been read: it goes to
// the next endpoint, never again to the same one.
TEST_F(Gateway, APostCutOnAReusedConnectionReachesThatEndpointOnce) {
    const std::string url = Names::SharedInstance().GetServerUrl(ServerName::GateWay) + "/echo";
    // The throttle is cleared inside the helper because the same address is posted to twice in a
    // row.
    auto post = [&](const std::string& body) {
        std::optional<Answer> got;
        Zel::Http2::ResetThrottleForTests();
        Zel::Http2::Post(url, ServerName::GateWay, body, Into(got), {{"Content-Type", "text/plain"}});
        Wait(got);
        return *got;
    };
    // The first post leaves an open connection behind. Without it the second would open a new one,
    // and the case of a reused connection would not be reached.
    ASSERT_TRUE(std::get<0>(post("warm"))) << "a connection to reuse";
    const int port = backend.RequestLog("/echo").back()["port"];
    // The knob is tied to the port that answered the first post, so that endpoint alone cuts the
    // connection and the others still work.
    ASSERT_GE(backend.AddKnob({{"path", "/zel/gateway2/echo"}, {"port", port}, {"close_early", true}}), 0);
    // The answer is not looked at, since the test is about how often the first endpoint received
    // this body.
    post("cut");
    int atPort = 0;
    for (const auto& entry : backend.RequestLog("/echo"))
        if (entry["port"] == port && entry["body"] == "cut") ++atPort;
    EXPECT_EQ(atPort, 1) << backend.RequestLog("/echo").dump();
}

// A URL the HTTP client refuses is never sent: it fails at once, and the endpoint in use
// stays.
TEST_F(Gateway, ARefusedUrlSendsNothingAndKeepsTheEndpoint) {
    const std::string before = Names::SharedInstance().GetServerUrl(ServerName::GateWay);
    // An empty path selects the whole log, so a request to any address would change the number.
    const size_t logged = backend.RequestLog("").size();
    int calls = 0;
    std::optional<Answer> got;
    Zel::Http2::ResetThrottleForTests();
    // The blank and the "#" are deliberately left unescaped, which is what makes the client refuse
    // the URL.
    Zel::Http2::Get(before + "/client/config?udid=a b#c", ServerName::GateWay, Into(got, &calls));
    Wait(got);
    EXPECT_FALSE(std::get<0>(*got));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(backend.RequestLog("").size(), logged) << "nothing reached the back end";
    // A refusal says nothing about the endpoint, so it must not count as a reason to move to the
    // next one.
    EXPECT_EQ(Names::SharedInstance().GetServerUrl(ServerName::GateWay), before);
}

TEST_F(Gateway, EntranceAndClientConfiguration) {
    auto& manager = V3SDKManager::Instance();
    using Entrance = std::tuple<bool, std::string, std::optional<sdkzel::Runtime::Manager::EntranceResult>>;
    // The helper also checks that one request leads to exactly one callback, so the calls that use
    // it need not count for themselves.
    auto entrance = [&] {
        Zel::Http2::ResetThrottleForTests();
        std::optional<Entrance> got;
        int calls = 0;
        manager.GetPackagedEntrance(
            [&](bool ok, const std::string& m, const auto& result) {
                ++calls;
                got.emplace(ok, m, result);
            },
            "udid-gw");
        Wait(got);
        EXPECT_EQ(calls, 1);
        return *got;
    };
    auto [ok, message, result] = entrance();
    ASSERT_TRUE(ok) << message;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->BundleId, "com.zel.demo");
    EXPECT_GT(result->NowTs, 0) << "the back end's clock";
    EXPECT_EQ(Pair(backend.RequestLog("/entrance").back()["headers"], "udid"), "udid-gw");
    // The knob makes the back end answer with an error of its own; the caller then gets the
    // error's message and no result, not even a partly filled one.
    backend.AddKnob(
        {{"path", "/zel/gateway2/entrance"}, {"error_code", 1001}, {"error_msg", "no such game"}});
    std::tie(ok, message, result) = entrance();
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "no such game");
    EXPECT_FALSE(result);

    // A callback that throws hears of its exception as a failed answer (a second throw
    // escapes to the loop, which logs it).
    std::vector<std::pair<bool, std::string>> calls;
    Zel::Http2::ResetThrottleForTests();
    manager.GetPackagedEntrance(
        [&](bool success, const std::string& m, const auto&) {
            calls.emplace_back(success, m);
            throw std::runtime_error("the game's own fault");
        },
        "udid-gw");
    ASSERT_TRUE(loop.RunUntil([&] { return !calls.empty(); }, 20));
    // RunUntil stops as soon as the first call is in; this stepping allows for the second, which
    // brings the exception's text.
    loop.Run(5);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].first);
    EXPECT_EQ(calls[1],
              (std::pair<bool, std::string>{false, "get entrance cause exception, e=the game's own fault"}));

    struct Case {
        const char* what;
        std::optional<nlohmann::json> knob;
        bool ok;
        std::string message;
    };
    // The last row's knob applies "always", so a row added after it would get no answer either;
    // new rows belong before it. For an error answer the message is the back end's whole body,
    // while no answer at all gives "null content".
    const Case cases[] = {
        {"the seeded configuration", std::nullopt, true, "Request success"},
        {"an error_code answer", nlohmann::json{{"error_code", 1003}, {"error_msg", "bad"}}, false,
         R"({"error_code":1003,"error_msg":"bad"})"},
        {"no answer from any endpoint (the last case)", nlohmann::json{{"reset", true}, {"always", true}},
         false, "null content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Zel::Http2::ResetThrottleForTests();
        if (c.knob) {
            auto knob = *c.knob;
            knob["path"] = "/zel/gateway2/client/config";
            ASSERT_GE(backend.AddKnob(knob), 0);
        }
        std::optional<std::tuple<bool, std::string, std::optional<Zel::ClientConfig>>> got;
        // The capture starts before the request, so that anything logged on the way is searched
        // for the secret values as well.
        Engine::LogCapture console;
        manager.GetClientConfig("udid-gw", [&](bool success, const std::string& m, const auto& config) {
            got.emplace(success, m, config);
        });
        Wait(got);
        EXPECT_EQ(std::get<0>(*got), c.ok);
        if (c.ok) {
            ASSERT_TRUE(std::get<2>(*got));
            const auto& config = *std::get<2>(*got);
            EXPECT_EQ(config.S3AK, "ak-demo");
            EXPECT_EQ(config.S3SK, "sk-demo");
            EXPECT_EQ(config.S3SessionToken, "st-demo");
            EXPECT_EQ(config.Config, R"({"upload_bucket":"logs"})");
            // The text form of the configuration is what ends up in logs, so it must leave the
            // secret key out, although the field itself holds it.
            EXPECT_EQ(config.ToString().find("sk-demo"), std::string::npos);
        } else {
            EXPECT_EQ(std::get<1>(*got), c.message);
            EXPECT_FALSE(std::get<2>(*got));
        }
        EXPECT_FALSE(console.Contains("sk-demo")) << "secrets never reach a log";
        EXPECT_FALSE(console.Contains("st-demo"));
    }
}

struct PartialConfig : Gateway {
    nlohmann::json Seed() const override {
        auto seed = Gateway::Seed();
        // One field is taken from the answer and the rest stays, so the configuration is readable
        // JSON but lacks a part the SDK needs.
        seed["games"][0]["client_config"].erase("s3_sk");
        return seed;
    }
};

TEST_F(PartialConfig, AnIncompleteConfigurationAnswersOnce) {
    int calls = 0;
    std::optional<std::pair<bool, std::string>> got;
    V3SDKManager::Instance().GetClientConfig("udid-gw",
                                             [&](bool ok, const std::string& m, const auto& config) {
                                                 // The count shows that the failure is reported a
                                                 // single time and is not followed by a second answer
                                                 // with a partial configuration.
                                                 ++calls;
                                                 got.emplace(ok, m);
                                                 EXPECT_FALSE(config);
                                             });
    Wait(got);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(*got, (std::pair<bool, std::string>{false, "incomplete client config"}));
}

TEST_F(Gateway, BatchLogStoreAndItsUploads) {
    auto& util = Zel::UploadLogUtil::Instance();
    // The store belongs to a singleton, so it is brought back to its starting state before the
    // records are counted.
    util.ResetBatchLogForTests();
    util.IsEnableBatchLog = true;
    {
        // With the time standing still, a store that told records apart by their time alone would
        // lose all but one.
        ZelTest::ManualClock frozen(Engine::DateTime::UtcNow());  // every record in one millisecond
        for (int i = 0; i < 11; ++i) util.SaveBatchLog("act" + std::to_string(i), "m", "default");
        util.SaveBatchLog("act11", R"(answer {"jwt":"secret-jwt-1"})", "default");
    }
    auto stored = util.StoredBatchLogs();
    // Eleven records from the loop and the one holding a token make 12, which later go out as
    // batches of 5, 5 and 2.
    ASSERT_EQ(stored.size(), 12u) << "records of one millisecond are all kept";
    for (const auto& [name, value] : stored.back())
        EXPECT_EQ(value.find("secret-jwt-1"), std::string::npos) << name;
    // A record is a list of name and value pairs in a fixed order: the trace id is first and the
    // action second, which is why record[1].second is read below.
    EXPECT_EQ(stored[0][0].first, "trace_id");
    EXPECT_EQ(stored[0][0].second, Zel::UploadLogUtil::TraceId());

    // Two of the three batches refused: only the accepted one leaves the store.
    ASSERT_GE(
        backend.AddKnob({{"path", "/zel/collector/sdklog/batchupload"}, {"error_code", 1007}, {"count", 2}}),
        0);
    util.UploadBatchLog();
    util.UploadBatchLog();  // one upload at a time: records in flight are not sent again
    ASSERT_TRUE(loop.RunUntil([&] { return !util.BatchUploadRunning(); }, 20));
    const auto sent = backend.RequestLog("/sdklog/batchupload");
    // Twelve records need three requests. Had the second call started a run of its own, there
    // would be more.
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& entry : sent)
        for (const auto& record : nlohmann::json::parse(entry["body"].get<std::string>()))
            EXPECT_FALSE(record.contains("id")) << "the internal id is never sent";
    stored = util.StoredBatchLogs();
    std::set<std::string> left;
    for (const auto& record : stored) left.insert(record[1].second);
    // The batches are cut in the order of saving. The test does not know which of them was
    // accepted, so it checks all three against what is left.
    const std::vector<std::set<std::string>> batches = {{"act0", "act1", "act2", "act3", "act4"},
                                                        {"act5", "act6", "act7", "act8", "act9"},
                                                        {"act10", "act11"}};
    int removedBatches = 0;
    for (const auto& batch : batches) {
        bool all = true, none = true;
        // Each action still in the store disproves "none", and each missing one disproves "all".
        // With act0 left and act1 gone both flags are false, which means that a batch was split.
        for (const auto& action : batch) (left.count(action) ? none : all) = false;
        EXPECT_TRUE(all || none) << "a batch leaves whole or not at all";
        removedBatches += none ? 1 : 0;
    }
    // The knob refused two of the three requests, so exactly one batch may have left, whichever it
    // was.
    EXPECT_EQ(removedBatches, 1);

    // A new process reads the same store; the next run sends the rest.
    util.ResetBatchLogForTests();
    EXPECT_EQ(util.StoredBatchLogs().size(), stored.size());
    // The knob's count is used up by now, so this run meets no refusal and empties the store.
    util.UploadBatchLog();
    ASSERT_TRUE(loop.RunUntil([&] { return !util.BatchUploadRunning(); }, 20));
    EXPECT_TRUE(util.StoredBatchLogs().empty());

    // The store is capped by a setting: the oldest records go.
    auto values = Zel::SdkSettings::Current();
    values.batchLogMaxRecords = 3;
    ASSERT_FALSE(Zel::SdkSettings::Set(values));
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture console;
    // Five records against a limit of 3: cap0 and cap1 are dropped one at a time, as the logged
    // count of 1 shows, and cap2 to cap4 remain.
    for (int i = 0; i < 5; ++i) util.SaveBatchLog("cap" + std::to_string(i), "m", "default");
    stored = util.StoredBatchLogs();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0][1].second, "cap2");
    EXPECT_EQ(stored[2][1].second, "cap4");
    EXPECT_TRUE(console.Contains("Batch log store full, dropped the oldest.count=1"));
    util.ResetBatchLogForTests();
    // Equal content after the reset shows that the shortened list was written out and not just
    // trimmed in memory.
    EXPECT_EQ(util.StoredBatchLogs(), stored) << "the dropped ones stay dropped after a restart";
    values.batchLogMaxRecords = 0;
    EXPECT_TRUE(Zel::SdkSettings::Set(values)) << "a count of 0 is refused";
    // The utility is a singleton, so the flag is turned off again for whatever runs after this
    // test.
    util.IsEnableBatchLog = false;
}

}  // namespace
