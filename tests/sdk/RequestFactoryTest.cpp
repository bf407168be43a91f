// The SDK's one request factory and its one fail-over rule: the settings reach every request
// (CA file, connect and whole-transfer limits), and Http2 tries the next endpoint only
// without an answer or on a gateway error, never the same URL again.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "SdkTestSupport.hpp"
#include "engine/Loop.hpp"
#include "sdk/core/Http/FailOver.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Http/SdkRequests.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "support/Nginx.hpp"
#include "support/SilentListener.hpp"
#include "support/UploadPeer.hpp"

namespace {

using Engine::Http::RequestState;
using Zel::FailOver;
using Zel::Names;
using Zel::ServerName;

// Sends requests over the local network to check the factory that puts the SDK settings on a
// request and the rule that picks the next endpoint. Both tests are tables: a row sets its limits
// or endpoints, sends one request, and compares the final state, or the answer and the URLs the
// server logged. Settings, names and throttle are reached through statics, so each test opens an
// SdkScope and the second one also resets names and throttle before every row. A test is skipped
// when the programs it starts are not installed.
TEST(SdkRequestFactory, EveryRequestCarriesTheSdkSettings) {
    ZelTest::SdkScope scope;
    if (QvnTest::PythonPath().empty() || QvnTest::FindProgram("openssl").empty())
        GTEST_SKIP() << "python3 or openssl missing";
    QvnTest::UploadPeer peer;
    std::string why;
    ASSERT_TRUE(peer.Start(scope.Root(), true, &why)) << why;
    QvnTest::SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    const std::string ca = peer.Ca().caCert.string();
    struct Case {
        const char* what;
        std::string url;
        std::string caFile;
        int connectMs, totalS;
        RequestState state;
        int maxSeconds;
    };
    // The first two rows differ only in the CA file, so the second row's Error comes from
    // certificate checking. The last two shorten one limit each and leave the other long, so
    // TimedOut and ConnectionTimedOut can be told apart.
    const Case cases[] = {
        {"the CA file verifies the peer", peer.Base() + "/echo", ca, 15000, 60, RequestState::Finished, 10},
        {"without it the system store refuses the test CA", peer.Base() + "/echo", "", 15000, 60,
         RequestState::Error, 10},
        {"the whole-transfer limit", peer.Base() + "/hold?s=8", ca, 15000, 1, RequestState::TimedOut, 5},
        {"the connect limit", "https://127.0.0.1:" + std::to_string(silent.Port()) + "/", ca, 300, 60,
         RequestState::ConnectionTimedOut, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Zel::SdkSettings::Values values;
        values.caFile = c.caFile;
        values.connectTimeoutMs = c.connectMs;
        values.totalTimeoutS = c.totalS;
        // Set answers something true when it refuses the values, so false here means they were
        // taken.
        ASSERT_FALSE(Zel::SdkSettings::Set(values));
        const auto start = std::chrono::steady_clock::now();
        auto request = Zel::SdkRequests::Get(c.url);
        ASSERT_TRUE(request->Send());
        ASSERT_TRUE(request->WaitForCompletion(20000));
        EXPECT_EQ(request->State(), c.state) << request->Error();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(c.maxSeconds));
    }
    EXPECT_THROW(Zel::SdkRequests::Create("GE T", peer.Base()), std::invalid_argument);
}

TEST(SdkFailOver, OnlyWithoutAnAnswerOrOnAGatewayErrorAndNeverTheSameUrl) {
    // Status, aborted, and whether a next endpoint may be tried. Status 0 means no answer came.
    // 500 is left out although it is a server error, and an abort overrides even a 503.
    const std::tuple<int, bool, bool> rule[] = {
        {0, false, true},    {502, false, true},  {503, false, true}, {504, false, true}, {500, false, false},
        {404, false, false}, {200, false, false}, {0, true, false},   {503, true, false},
    };
    for (const auto& [status, aborted, next] : rule)
        EXPECT_EQ(FailOver::MayTryNext(status, aborted), next) << status << (aborted ? " aborted" : "");

    ZelTest::SdkScope scope;
    if (QvnTest::NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
    std::filesystem::create_directories(scope.Root() / "www");
    QvnTest::NginxConfig config;
    config.root = scope.Root() / "www";
    config.locations =
        "    location /down/ { return 503 'down'; }\n"
        "    location /gone/ { return 404 'gone'; }\n"
        "    location /up/ { default_type text/plain; return 200 'up'; }\n";
    QvnTest::NginxServer nginx;
    std::string err;
    ASSERT_TRUE(nginx.Start(config, scope.Root() / "nginx", &err)) << err;
    const std::string port = std::to_string(nginx.Port());
    // All three endpoints share one port and differ only by path. An empty path also empties the
    // host, which stands for a service without that endpoint.
    auto endpoint = [&](const std::string& path) {
        return nlohmann::json{{"host", path.empty() ? "" : "127.0.0.1"},
                              {"https_port", port},
                              {"port", port},
                              {"path", path},
                              {"schema", "http"}};
    };
    struct Case {
        const char* what;
        std::vector<std::string> paths;  // the gateway's three endpoints
        bool success;
        std::string message;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"a gateway error moves on", {"/down", "/up", ""}, true, "Request success", {"/down/x", "/up/x"}},
        {"the same URL again ends the chain",
         {"/down", "/down", "/up"},
         false,
         "Request failed: Service Unavailable",
         {"/down/x"}},
        {"another answer goes to the caller",
         {"/gone", "/up", ""},
         false,
         "Request failed: Not Found",
         {"/gone/x"}},
    };
    Engine::Loop loop;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Each row parses its own servers from a fresh start, so an endpoint chosen in one row is
        // not carried into the next.
        Names::SharedInstance().ResetForTests();
        Zel::Http2::ResetThrottleForTests();
        nlohmann::json service = nlohmann::json::object();
        for (size_t k = 0; k < 3; ++k) {
            const auto e = endpoint(c.paths[k]);
            // The first endpoint's keys have no suffix and the others carry their number: "path",
            // "path2", "path3".
            for (auto it = e.begin(); it != e.end(); ++it)
                service[it.key() + (k == 0 ? "" : std::to_string(k + 1))] = it.value();
        }
        ASSERT_TRUE(Names::SharedInstance().ParseServers(
            nlohmann::json{{"servers", {{"gateway2", service}}}}.dump()));
        // The access log is shared by all rows; the row number in the query picks out this row's
        // requests.
        const std::string query = "?case=" + std::to_string(i);
        std::optional<std::pair<bool, std::string>> got;
        Zel::Http2::Get(
            nginx.BaseUrl() + c.paths[0] + "/x" + query, ServerName::GateWay,
            [&](bool ok, const std::string& message, const std::string&) { got.emplace(ok, message); });
        ASSERT_TRUE(loop.RunUntil([&] { return got.has_value(); }, 20));
        EXPECT_EQ(got->first, c.success);
        EXPECT_EQ(got->second, c.message);
        std::vector<std::string> asked;
        const std::string log = nginx.ReadAccessLog();
        // The blank after the query keeps "?case=1" from matching a longer number. From "GET
        // /down/x?case=0 " the search back to "GET " and the 4 skipped characters leave "/down/x",
        // in the order the server answered.
        for (size_t at = log.find(query + " "); at != std::string::npos; at = log.find(query + " ", at + 1)) {
            const size_t start = log.rfind("GET ", at) + 4;
            asked.push_back(log.substr(start, at - start));
        }
        EXPECT_EQ(asked, c.asked);
    }
    EXPECT_EQ(FailOver::NextUrl(ServerName::GateWay, ""), "") << "a blank URL has no next";
}

}  // namespace
