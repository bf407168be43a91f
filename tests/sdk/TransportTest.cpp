// The HTTP wrapper's progress, streaming and statistics hook, the derived name-service
// address reached on loopback, and HTTP/2 with nginx.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "BackendPeer.hpp"
#include "SdkTestSupport.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Timer.hpp"
#include "sdk/core/Collector/HttpStatsManager.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "support/Nginx.hpp"

namespace {

using Zel::Names;
using Zel::ServerName;
using Zel::Utils::NetStats::CacheHelper;
using Zel::Utils::NetStats::RequestData;

// Drives the SDK's HTTP wrapper, its request statistics and its name lookup against a backend
// process or an nginx started for the test. The fixture starts the backend and clears the shared
// name, switch, throttle and statistics state, because those objects outlive a single test.
// Requests are asynchronous: a test starts one, then turns the loop until the callback has filled
// an optional. Tests that need service addresses run discovery first. Knobs choose what the
// backend answers, and its request log shows what reached it. The record tests use no fixture, as
// they only build and serialise records.
struct Transport : testing::Test {
    // A skip or a fatal failure here keeps the test body from running, so bodies can rely on a
    // started backend and cleared shared state.
    void SetUp() override {
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        // The collector key of the SDK's default setting.
        auto seed = QvnTest::DemoSeed();
        // Taken from the SDK's constant, so the backend's key follows when the default setting
        // changes.
        seed["games"][0]["collector_key"] = std::string(Zel::SdkSettings::kDefaultCollectorSignKey);
        ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend", seed));
        Names::SharedInstance().ResetForTests();
        Zel::ZelSwitch::ResetForTests();
        Zel::Http2::ResetThrottleForTests();
        CacheHelper::Instance().ResetForTests();
    }
    // Runs even when SetUp skipped or failed. The connect override is not held by the fixture, so
    // without this call a redirected host would carry over into the next test.
    void TearDown() override {
        Engine::Http::Testing::SetConnectTo({});
        Names::SharedInstance().ResetForTests();
        Zel::ZelSwitch::ResetForTests();
        CacheHelper::Instance().ResetForTests();
    }
    std::string NameAddress() const { return backend.HttpsUrl(0) + "/zel/name"; }
    // Waits for any answer: the success flag is ignored, and `ready` only says that the callback
    // ran. A timeout is recorded as a failure but leaves just this helper, since a gtest ASSERT
    // returns from the function it stands in.
    void Discover() {
        bool ready = false;
        Names::SharedInstance().Init(
            "demo", "1.0", Names::Env::gold, [&](bool, const std::string&) { ready = true; }, NameAddress(),
            false);
        ASSERT_TRUE(loop.RunUntil([&] { return ready; }, 20));
    }
    // Runs one wrapper GET and answers (success, message, content).
    std::tuple<bool, std::string, std::string> GetOnce(const std::string& url, ServerName name) {
        // Stays empty until the callback runs, which keeps "no answer yet" apart from an answer
        // that reports a failure.
        std::optional<std::tuple<bool, std::string, std::string>> got;
        Zel::Http2::Get(url, name,
                        [&](bool ok, const std::string& m, const std::string& c) { got.emplace(ok, m, c); });
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(loop.RunUntil([&] { return got.has_value(); }, 20)) << url;
        // After a timeout the caller gets (false, "no answer", "") and can still read all three
        // parts.
        return got.value_or(std::make_tuple(false, std::string("no answer"), std::string()));
    }
    // Members are destroyed in reverse order: the loop first, then the backend, and last the scope
    // whose folder the backend was started in.
    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
};

// Five refused starts bring the retry count to 5, and the sixth start then asks the address built
// from the game id and the environment. Its good answer sets the count back to 0, so the seventh
// start uses the given address again.
TEST_F(Transport, SixthStartWithoutAGoodAnswerReachesTheDerivedAddress) {
    auto values = Zel::SdkSettings::Current();
    values.nameServiceDomain = "zel.test";  // the test certificate names *.zel.test
    // The answer of Set tests true when the values are refused, so false here means that they were
    // taken.
    ASSERT_FALSE(Zel::SdkSettings::Set(values));
    auto& names = Names::SharedInstance();
    // Must come after Set, because the address is built with the name service domain stored there.
    const std::string derived = Names::GenerateNameServerAddrInClient("demo", Names::Env::gold);
    ASSERT_TRUE(derived.starts_with("https://") && derived.ends_with(".zel.test/zel/name")) << derived;
    const std::string host = derived.substr(8, derived.find('/', 8) - 8);
    // The entry reads host:port:address:port. A connection meant for the derived host on 443 goes
    // to the backend's port on loopback, while the request keeps the derived name for TLS and for
    // its Host header.
    Engine::Http::Testing::SetConnectTo({host + ":443:127.0.0.1:" + std::to_string(backend.HttpsPort(0))});

    // One call stands for one start of the app. A timeout counts as a refused start in the result,
    // but the EXPECT has then already failed the test.
    auto start = [&] {
        Zel::Http2::ResetThrottleForTests();  // boot retries come seconds apart
        std::optional<bool> ok;
        names.Init(
            "demo", "1.0", Names::Env::gold, [&](bool success, const std::string&) { ok = success; },
            NameAddress(), true);
        EXPECT_TRUE(loop.RunUntil([&] { return ok.has_value(); }, 20));
        return ok.value_or(false);
    };
    // Five refusals at the given address (the knob counts only requests that reach it).
    ASSERT_GE(backend.AddKnob({{"path", "/zel/name/batchlocate"}, {"status", 500}, {"count", 5}}), 0);
    // These five use up the knob's count of 5, so the next request to the path gets the backend's
    // normal answer.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(start()) << "start " << i + 1;
    EXPECT_EQ(names.CurrentRetryCount(), 5);
    EXPECT_TRUE(start()) << "the sixth goes to the derived address, TLS checked for its name";
    EXPECT_EQ(names.CurrentRetryCount(), 0) << "a good answer resets the count";
    const auto log = backend.RequestLog("/batchlocate");
    // Six entries for six starts show that each start sent one request, which also lets log[i]
    // stand for start i + 1 below.
    ASSERT_EQ(log.size(), 6u);
    // The log holds headers as name and value pairs. HTTP header names have no fixed case, hence
    // the comparison without case. An entry with no Host header yields an empty string, which
    // fails the comparisons below.
    auto hostOf = [](const nlohmann::json& entry) {
        for (const auto& pair : entry["headers"])
            if (strcasecmp(pair[0].get<std::string>().c_str(), "host") == 0)
                return pair[1].get<std::string>();
        return std::string();
    };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(hostOf(log[i]), "localhost:" + std::to_string(backend.HttpsPort(0)));
    // No port follows the name here, because 443 is the default for https. The given address uses
    // another port and so shows it.
    EXPECT_EQ(hostOf(log[5]), host);
    EXPECT_TRUE(start());
    // The log is fetched again, as `log` was read before this seventh start and ends with the
    // sixth.
    EXPECT_EQ(hostOf(backend.RequestLog("/batchlocate").back()),
              "localhost:" + std::to_string(backend.HttpsPort(0)))
        << "back to the given address";
}

// Sends a good, a refused and an unanswered request one after the other. Each must add one record
// in memory, and the write must then put the three into the file in the same order.
TEST_F(Transport, EveryWrapperRequestFeedsOneStatisticsRecord) {
    Discover();
    auto& cache = CacheHelper::Instance();
    // Drops whatever discovery left in the cache, so that the three cases below are its only
    // records.
    cache.ResetForTests();
    const std::string gateway = Names::SharedInstance().GetServerUrl(ServerName::GateWay);
    // `arm` runs just before the request to prepare the backend. `httpCode`, `result` and
    // `service` are what the written record must hold.
    struct Case {
        const char* what;
        std::function<void()> arm;
        std::string url;
        ServerName name;
        int httpCode;
        std::optional<std::string> result;
        const char* service;
    };
    // Nothing should be listening on a port that was just found free, so the request ends without
    // an HTTP answer and its record carries code 0.
    const std::string refused = "https://127.0.0.1:" + std::to_string(QvnTest::FreeTcpPort()) + "/zel/x";
    // The 404 case goes to a gateway address under the name Chat and expects "chat2": the record's
    // service follows the ServerName that was passed, not the address.
    const Case cases[] = {
        {"200", [] {}, gateway + "/ping?client_id=demo:1.0&c=1", ServerName::GateWay, 200, "Succeed",
         "gateway2"},
        {"404",
         [&] {
             backend.AddKnob({{"path", "/zel/gateway2/ping"}, {"status", 404}, {"count", 1}});
         },
         gateway + "/ping?c=2", ServerName::Chat, 404, "Not Found", "chat2"},
        // The name service has no endpoints of its own in the table: no fail-over.
        {"no answer", [] {}, refused, ServerName::Name, 0, "Error:", "name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arm();
        // Read before the request is sent. The record may come later than the request's own
        // callback, so its arrival is waited for and not checked at once.
        const size_t before = cache.CachedCount();
        GetOnce(c.url, c.name);
        ASSERT_TRUE(loop.RunUntil([&] { return cache.CachedCount() == before + 1; }, 5));
    }
    // A blacklisted path is not counted.
    const int counted = cache.CollectCount();
    GetOnce(gateway + "/sdklog/batchupload", ServerName::GateWay);
    // That something does not happen cannot be waited for, so the loop runs on for a while to let
    // a wrongly made record show up before the counts are compared.
    loop.Run(3);
    EXPECT_EQ(cache.CollectCount(), counted);
    EXPECT_EQ(cache.CachedCount(), 3u);

    // The wait lasts until the write pass has ended, so the file can be read straight after it.
    // Records that were written leave the cache.
    cache.WriteToFileIfNeed().wait();
    EXPECT_EQ(cache.CachedCount(), 0u);
    std::ifstream file(cache.CurProcessStatsFilePath());
    std::vector<nlohmann::json> lines;
    // The file holds one JSON object per line. A line that does not parse throws, which fails the
    // test.
    for (std::string line; std::getline(file, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 3u);
    // Requests were sent one at a time and the file keeps their order, so line i belongs to case
    // i.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(lines[i]["service"], cases[i].service) << lines[i].dump();
        EXPECT_EQ(lines[i]["http_code"], cases[i].httpCode);
        // The optional can be read without a check because each of the three cases sets a result.
        // A new case without one would need a check here.
        EXPECT_EQ(lines[i]["result"], *cases[i].result);
        EXPECT_EQ(lines[i]["method"], "GET");
        EXPECT_EQ(lines[i]["_ua"], "newLib:True_Android");
        EXPECT_GE(lines[i]["rsp_unix_milli"].get<int64_t>(), lines[i]["req_unix_milli"].get<int64_t>());
        EXPECT_GT(lines[i]["req_unix_milli"].get<int64_t>(), 0) << "start time taken when sending began";
    }
    EXPECT_EQ(lines[0]["host"], "localhost");
    EXPECT_EQ(lines[0]["path"], "/zel/gateway2/ping") << "no query";
    // The order of the members is part of the format. ordered_json keeps them as they stand in the
    // text, whereas plain json sorts its keys and would hide a change.
    std::vector<std::string> order;
    const auto record = nlohmann::ordered_json::parse(
        RequestData::Create("http://h/p", "GET", "s", 1, 200, std::nullopt)->ToJson());
    for (const auto& item : record.items()) order.push_back(item.key());
    EXPECT_EQ(order, (std::vector<std::string>{"service", "host", "method", "path", "sdk_version", "result",
                                               "http_code", "req_unix_milli", "rsp_unix_milli", "_ua"}));
    // With code 0 and no result given, the member reads as null and not as a status text or an
    // empty string.
    EXPECT_TRUE(nlohmann::json::parse(
                    RequestData::Create("http://h/p", "GET", "s", 1, 0, std::nullopt)->ToJson())["result"]
                    .is_null());
}

// A record's line is the JSON nlohmann writes for the same members, for every kind of text:
// quotes, backslashes, control characters, UTF-8, and bytes that are not UTF-8.
TEST(TransportRecord, ARecordLineIsTheJsonOfItsMembers) {
    // The text with a NUL in it is built with its length of 10, since a string made from the bare
    // literal would end at the NUL.
    const std::string texts[] = {
        "plain",
        "q\"uote\\back",
        std::string("nul\0ctl\x01\x1f\x7f", 10),
        "\b\f\n\r\t",
        "é ✓ 😀",
        "\xC3",
        "\xC0\xAF overlong",
        "\xED\xA0\x80 surrogate",
        "\xF4\x90\x80\x80",
        "\xEF\xBF\xBD",
        "",
    };
    for (const std::string& text : texts) {
        // The trace is written as ASCII with bad bytes replaced. A strict dump would throw on the
        // texts that are not UTF-8 before anything was compared.
        SCOPED_TRACE(nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
        // The method and the SDK version are left as constructed, and their members are expected
        // as null.
        RequestData data;
        data.ServiceName = text;
        data.Host = "h";
        data.Path = text;
        data.Result = std::nullopt;
        // Negative numbers here and in RspMilli check that the sign is written too.
        data.HttpCode = -3;
        data.ReqMilli = 1700000000000;
        data.RspMilli = -1;
        data.UserAgent = text;
        // The lines are compared as whole strings, so the members must be added in the order in
        // which the record writes them.
        nlohmann::ordered_json expected;
        expected["service"] = text;
        expected["host"] = "h";
        expected["method"] = nullptr;
        expected["path"] = text;
        expected["sdk_version"] = nullptr;
        expected["result"] = nullptr;
        expected["http_code"] = -3;
        expected["req_unix_milli"] = 1700000000000;
        expected["rsp_unix_milli"] = -1;
        expected["_ua"] = text;
        // An indent of -1 puts everything on one line, `false` leaves valid UTF-8 unescaped, and
        // `replace` puts the replacement character where bytes are not UTF-8. ToJson must match
        // this byte for byte.
        EXPECT_EQ(data.ToJson(), expected.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}

// A record's host (lower-cased, without user and port) and path (without query or fragment)
// for each shape of address; addresses that are not absolute give no record.
TEST(TransportRecord, HostAndPathOfEveryAddressShape) {
    // Empty `parts` mean that Create must give no record for the address.
    struct Case {
        const char* url;
        std::optional<std::pair<std::string, std::string>> parts;
    };
    using Parts = std::pair<std::string, std::string>;
    const Case cases[] = {
        {"https://GW.Zel.Test/zel/Gateway2/x?client_id=1#f", Parts{"gw.zel.test", "/zel/Gateway2/x"}},
        {"http://user:pw@Host:8080/p/q", Parts{"host", "/p/q"}},
        {"http://a@b@C/p", Parts{"c", "/p"}},
        {"http://[::1]:9000/a#b", Parts{"::1", "/a"}},
        {"http://h?x=/y", Parts{"h", "/"}},
        {"http://h#/frag", Parts{"h", "/"}},
        {"http://h", Parts{"h", "/"}},
        {"http://h/", Parts{"h", "/"}},
        {"HTTP://h:1/p?", Parts{"h", "/p"}},
        {"http://[::1/a", std::nullopt},
        {"://h/p", std::nullopt},
        {"h/p", std::nullopt},
        {"ht1p://h/p", std::nullopt},
        {"http:///p", std::nullopt},
        {"http://u@/p", std::nullopt},
        {"http://:80/p", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto data = RequestData::Create(c.url, "GET", "GateWay2", 1, 200, std::nullopt);
        ASSERT_EQ(data.has_value(), c.parts.has_value());
        // Create rightly gave nothing, so there is no host or path left to compare.
        if (!data) continue;
        EXPECT_EQ(data->Host, c.parts->first);
        EXPECT_EQ(data->Path, c.parts->second);
        // The service was passed as "GateWay2": it is lower-cased, just like the host.
        EXPECT_EQ(data->ServiceName, "gateway2");
    }
}

// The first half uploads a body and follows its progress. The second half downloads with a
// fragment callback, which takes the content, so the final callback gets an empty one.
TEST_F(Transport, ProgressAndStreamedFragments) {
    Discover();
    const std::string url = backend.HttpsUrl(0) + "/zel/name/echo?size=1";
    std::string streamed;
    // -1 cannot be mistaken for a report, while 0 could be the first value of a real one.
    int64_t lastDone = -1;
    std::optional<std::tuple<bool, std::string, std::string>> got;
    const std::string body(100000, 'b');
    Zel::Http2::Post(
        url, ServerName::Name, std::vector<uint8_t>(body.begin(), body.end()),
        [&](bool ok, const std::string& m, const std::string& c) { got.emplace(ok, m, c); }, {},
        [&](int64_t done, int64_t total) {
            // Each report must give the size of the whole body as the total, not the size of one
            // piece.
            EXPECT_EQ(total, 100000);
            lastDone = done;
        });
    ASSERT_TRUE(loop.RunUntil([&] { return got.has_value(); }, 20));
    EXPECT_TRUE(std::get<0>(*got)) << std::get<1>(*got);
    EXPECT_EQ(lastDone, 100000);

    // Must be emptied before the second request. Otherwise RunUntil would see the upload's answer
    // and return at once.
    got.reset();
    // Atomic, which lets the progress callback store the value from another thread than the one
    // that reads it below.
    std::atomic<int64_t> downloaded{0};
    Zel::Http2::Get(
        url + "&get=1", ServerName::Name,
        [&](bool ok, const std::string& m, const std::string& c) { got.emplace(ok, m, c); },
        [&](int64_t done, int64_t) { downloaded = done; },
        [&](std::span<const uint8_t> fragment, int length) {
            EXPECT_EQ(static_cast<size_t>(length), fragment.size());
            // Fragments are joined in the order in which they come. The text is complete only once
            // the final callback has run.
            streamed.append(fragment.begin(), fragment.end());
        },
        {});
    ASSERT_TRUE(loop.RunUntil([&] { return got.has_value(); }, 20));
    EXPECT_TRUE(std::get<0>(*got));
    EXPECT_EQ(std::get<2>(*got), "") << "streamed fragments are consumed";
    EXPECT_FALSE(streamed.empty());
    // With exceptions switched off, broken JSON gives a discarded value. A document that parses
    // shows that the joined fragments are whole and in order.
    EXPECT_NE(nlohmann::json::parse(streamed, nullptr, false).is_discarded(), true) << streamed;
    // The download progress must end at the number of bytes that the fragments carried.
    EXPECT_EQ(downloaded.load(), static_cast<int64_t>(streamed.size()));
}

// Runs without the backend. nginx serves one file with a certificate made for this test, and the
// SDK is given the matching CA file. The wrapper's answer holds no protocol version, so HTTP/2 is
// proved from nginx's access log.
TEST(TransportHttp2, NegotiatedWithNginx) {
    if (QvnTest::NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
    ZelTest::SdkScope scope;
    QvnTest::TestCa ca;
    std::string err;
    ASSERT_TRUE(ca.Create(scope.Root() / "ca", &err)) << err;
    std::filesystem::create_directories(scope.Root() / "www");
    QvnTest::WriteFile(scope.Root() / "www" / "hello.txt", "hello");
    QvnTest::NginxConfig config;
    config.root = scope.Root() / "www";
    config.tls = true;
    config.http2 = true;
    config.cert = ca.serverCert;
    config.key = ca.serverKey;
    QvnTest::NginxServer nginx;
    ASSERT_TRUE(nginx.Start(config, scope.Root() / "nginx", &err)) << err;
    // Starts from fresh Values and not from Current(), so only the CA file is set here.
    Zel::SdkSettings::Values values;
    values.caFile = ca.caCert.string();
    ASSERT_FALSE(Zel::SdkSettings::Set(values));
    Zel::Http2::ResetThrottleForTests();
    Engine::Loop loop;
    std::optional<std::tuple<bool, std::string, std::string>> got;
    Zel::Http2::Get(nginx.TlsBaseUrl() + "/hello.txt", ServerName::Undefined,
                    [&](bool ok, const std::string& m, const std::string& c) { got.emplace(ok, m, c); });
    ASSERT_TRUE(loop.RunUntil([&] { return got.has_value(); }, 20));
    EXPECT_EQ(*got, std::make_tuple(true, std::string("Request success"), std::string("hello")));
    // The log repeats the request line with the protocol that was used, so a fall back to HTTP/1.1
    // would not match this text.
    EXPECT_NE(nginx.ReadAccessLog().find("GET /hello.txt HTTP/2.0"), std::string::npos)
        << nginx.ReadAccessLog();
}

// The quit flush returns only once every record then in memory is in the file, even while
// the pass that twenty records started is still running.
TEST_F(Transport, TheQuitFlushWaitsForEveryRecord) {
    auto& cache = CacheHelper::Instance();
    // A file that does not exist yet counts as 0 lines, because getline fails at once on a stream
    // that did not open.
    auto lines = [&] {
        std::ifstream file(cache.CurProcessStatsFilePath());
        size_t count = 0;
        for (std::string line; std::getline(file, line);) ++count;
        return count;
    };
    // Whether the pass started by the twentieth record is still running at quit depends on timing,
    // so the case is repeated to meet different moments.
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        cache.ResetForTests();  // a new process (its file may share a millisecond's name)
        std::filesystem::remove(cache.CurProcessStatsFilePath());
        // The twentieth Put starts a write pass. The five that follow may come too late for it and
        // are then left to the quit flush.
        for (int i = 0; i < 25; ++i)
            cache.Put("https://h.test/zel/x/p" + std::to_string(i), "GET", "Svc", 1, 200, "Succeed");
        Zel::V3SDKManager::Instance().FireEvent(Zel::V3EventType::OnApplicationQuit);
        // Read without any wait, since FireEvent itself must not return before all 25 lines are in
        // the file.
        ASSERT_EQ(lines(), 25u);
        EXPECT_EQ(cache.CachedCount(), 0u);
    }
}

// Follows the file of one process: 19 records stay in memory until the app goes to the background,
// 20 more start a write by themselves, and the cap then stops the count at 10,000. CollectCount
// keeps the total and does not fall after a write, whereas CachedCount covers only what is still
// in memory.
TEST_F(Transport, StatisticsFilesWrittenAtTwentyAtBackgroundAndCapped) {
    auto& cache = CacheHelper::Instance();
    Engine::LogCapture console;
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    auto put = [&](int n) {
        for (int i = 0; i < n; ++i)
            cache.Put("https://h.test/zel/x/p" + std::to_string(i) + "?q=1", "GET", "Svc", 1, 200, "Succeed");
    };
    auto lines = [&] {
        std::ifstream file(cache.CurProcessStatsFilePath());
        size_t count = 0;
        for (std::string line; std::getline(file, line);) ++count;
        return count;
    };
    put(19);
    loop.Run(3);
    EXPECT_EQ(lines(), 0u) << "19 stay in memory";
    Zel::V3SDKManager::Instance().FireEvent(Zel::V3EventType::OnApplicationEnterBackground);
    ASSERT_TRUE(loop.RunUntil([&] { return lines() == 19; }, 5)) << "written at background";
    put(20);
    ASSERT_TRUE(loop.RunUntil([&] { return lines() == 39; }, 5)) << "twenty make a write";
    // The blacklist is not counted; past 10,000 every record is dropped.
    cache.Put("https://h.test/zel/collector/sdklog/batchupload", "POST", "collector", 1, 200, "Succeed");
    EXPECT_EQ(cache.CollectCount(), 39);
    EXPECT_TRUE(console.Contains("hit blackApiList , request api path=/zel/collector/sdklog/batchupload"));
    // 39 records were counted so far, so 9,961 more reach the cap exactly and all of them are
    // kept. The next one is dropped.
    put(10000 - 39);
    EXPECT_EQ(cache.CollectCount(), 10000);
    // Cleared first, so the message found below must come from the one record past the cap.
    console.Clear();
    put(1);
    EXPECT_TRUE(console.Contains("current collect count has over max count."));
    cache.WriteToFileIfNeed().wait();
    // Both conditions are checked, because an empty cache alone does not show that the lines have
    // reached the file.
    ASSERT_TRUE(loop.RunUntil(
        [&] {
            cache.WriteToFileIfNeed().wait();  // a pass that was running left the last ones
            return cache.CachedCount() == 0 && lines() == 10000u;
        },
        20));
    // Everything is written by now, so the quit flush must add no line. The script below still
    // expects 10000 rows.
    Zel::V3SDKManager::Instance().FireEvent(Zel::V3EventType::OnApplicationQuit);
    // The second argument reaches the script as a file named in sys.argv[1]. The first row was put
    // in as "Svc" with "/zel/x/p0?q=1", and comes out as "svc" and without its query.
    const std::string out = ZelTest::RunPython(R"(
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
print(len(rows), rows[0]["service"], rows[0]["host"], rows[0]["path"], rows[0]["result"], rows[0]["_ua"])
)",
                                               QvnTest::ReadFile(cache.CurProcessStatsFilePath()));
    EXPECT_EQ(out, "10000 svc h.test /zel/x/p0 Succeed newLib:True_Android\n");
}

// Lays out five files whose names stand for their age, then moves the clock over the upload delay.
// Files one and six days old must be sent and then deleted, the one of eight days and the one
// without a number deleted unsent, and this process's own file kept.
TEST_F(Transport, OldStatisticsFilesUploadedAfterTheDelay) {
    // The upload names the app's client id: a started SDK.
    Zel::SDKAppInfo info;
    info.GameId = "demo";
    info.GameVersion = "1.0";
    info.NameAddress = NameAddress();
    bool reported = false;
    Zel::V3SDKManager::Instance().Init(
        info, [&](bool, const std::string&, const std::optional<std::string>&) { reported = true; },
        [](bool) {});
    // Only waits until start-up has reported. The flag is set for a failed report as well.
    ASSERT_TRUE(loop.RunUntil([&] { return reported; }, 20));
    // Made once start-up has reported, so the start itself does not depend on a clock that the
    // test has to move.
    ZelTest::ManualClock clock(Engine::DateTime::UtcNow());
    auto& cache = CacheHelper::Instance();
    cache.ResetForTests();  // this process's file named on the driven clock
    // A file name is a time in milliseconds, so as a number it serves as the base for names of any
    // age.
    const int64_t own = std::stoll(cache.CurProcessStatsFileName());
    const std::filesystem::path folder = Zel::Utils::GlobalUtil::sHttpStatsPath();
    std::filesystem::create_directories(folder);
    // 86,400,000 ms. A file named own - 8 * day thus looks like one left by a process started
    // eight days earlier.
    constexpr int64_t day = 24LL * 3600 * 1000;
    const std::string line = R"({"service":"s","path":"/p"})"
                             "\n";
    const std::map<std::string, int64_t> files = {{"abc", 0},
                                                  {std::to_string(own - 8 * day), 0},
                                                  {std::to_string(own - day), 0},
                                                  {std::to_string(own - 6 * day), 0},
                                                  {std::to_string(own), 0}};
    for (const auto& [name, unused] : files) QvnTest::WriteFile(folder / name, line);
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    // The delay runs on the engine clock.
    const int64_t armed = Engine::Timer::NowMs();
    Zel::HttpStatsManager::UploadFileIfNeed();
    // Two clocks are moved by the same amount: this one for dates and file ages, the engine clock
    // below for timers. 179,000 ms is one second short of the delay.
    clock.AdvanceMs(179000);
    ZelTest::StepClockTo(loop, armed + 179000);
    loop.Run(20);
    EXPECT_TRUE(backend.RequestLog("/sdkstats/req").empty()) << "not before 180 s";
    EXPECT_TRUE(std::filesystem::exists(folder / "abc"));
    clock.AdvanceMs(1000);
    // One millisecond more than 180,000 allows for a timer armed slightly after `armed` was read.
    ZelTest::StepClockTo(loop, armed + 180001);
    // The pass runs on a worker in directory order: wait for all of it, then say what is missing.
    loop.RunUntil(
        [&] {
            // The own file has to be left out here, since it stays and the wait would otherwise
            // last until its limit.
            for (const auto& [name, unused] : files)
                if (name != std::to_string(own) && std::filesystem::exists(folder / name)) return false;
            return true;
        },
        20);
    EXPECT_FALSE(std::filesystem::exists(folder / std::to_string(own - 6 * day)));
    EXPECT_FALSE(std::filesystem::exists(folder / "abc")) << "an invalid name is deleted";
    EXPECT_FALSE(std::filesystem::exists(folder / std::to_string(own - 8 * day)))
        << "too old: deleted unsent";
    EXPECT_FALSE(std::filesystem::exists(folder / std::to_string(own - day)));
    EXPECT_TRUE(std::filesystem::exists(folder / std::to_string(own))) << "the own file stays";
    const auto sent = backend.RequestLog("/sdkstats/req");
    // One request each for the files of one and six days. The other two went without being sent.
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& entry : sent) EXPECT_EQ(entry["status"], 200);
    // python recomputes each signature: client id + nonce + key, the body left out.
    const std::string out = ZelTest::RunPython(R"(
import hashlib, json, sys
for entry in json.load(open(sys.argv[1])):
    query = dict(entry["query"])
    text = query["client_id"] + query["nonce"] + "zel-dev-sign-key1"
    print(sorted(query) == ["client_id", "nonce", "sign"], hashlib.md5(text.encode()).hexdigest() == query["sign"],
          entry["note"] or "-")
)",
                                               sent.dump());
    EXPECT_EQ(out, "True True -\nTrue True -\n");

    // A refused upload keeps the file for the next process.
    QvnTest::WriteFile(folder / std::to_string(own - day), line);
    // The refusal is set as an error code and not as an HTTP status, so the uploader has to look
    // into the answer to notice it.
    ASSERT_GE(
        backend.AddKnob({{"path", "/zel/collector/sdkstats/req"}, {"error_code", 1011}, {"error_msg", "no"}}),
        0);
    // Called directly, without the delay, and judged as soon as it returns, so the upload has to
    // be finished by then.
    Zel::Utils::NetStats::UploadHelper::UploadOldFiles(
        Names::SharedInstance().GetServerUrl(ServerName::Collector));
    EXPECT_TRUE(std::filesystem::exists(folder / std::to_string(own - day)));
    // The third request shows that the file stayed because its upload was refused, not because no
    // upload was tried.
    EXPECT_EQ(backend.RequestLog("/sdkstats/req").size(), 3u);
}

}  // namespace
