// The native HTTP bridge with a request that never went out: no fail-over, one answer,
// the service's endpoint in use unchanged.

#include <gtest/gtest.h>

#include "BackendPeer.hpp"
#include "SdkTestSupport.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Loop.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

using Zel::Names;
using Zel::SDKCore;
using Zel::ServerName;
using namespace Zel::Network::Http;

// Sends requests that fail before they leave the client and checks that each gets a single answer
// marked NeverSent, with code 0, no new entry in the back end's log and the gateway endpoint kept.
// A last request does reach the back end but is left hanging there, and it must succeed through
// another endpoint. That request comes last because it changes the endpoint against which the
// refusals are compared. The back end and the SDK have to be running before the endpoint is read.
TEST(BridgeRefusal, ARequestNeverSentIsAnsweredAtOnceOnTheSameEndpoint) {
    if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
    ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend"));
    ASSERT_TRUE(ZelTest::StartDemoSdk(loop, backend, 3));
    const std::string endpoint = Names::SharedInstance().GetServerUrl(ServerName::GateWay);
    ASSERT_FALSE(endpoint.empty());
    struct Case {
        const char* what;
        std::string url;
        RequestHeaders headers;
    };
    const Case cases[] = {
        {"a URL the HTTP client refuses", endpoint + "/client/config?udid=a b#c", std::monostate{}},
        {"a URL the library refuses", "ftp" + endpoint.substr(endpoint.find(':')) + "/client/config",
         std::monostate{}},
        {"headers of a type the bridge refuses", endpoint + "/client/config", OtherParam{Zel::Object(2.5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t logged = backend.RequestLog("").size();
        int calls = 0;
        std::optional<std::shared_ptr<ZelHttpResponse>> got;
        ZelHttpManager::Instance().ZelRequest(c.url, ServerName::GateWay, SDKCore::Method::Get, c.headers,
                                              std::monostate{}, [&](const auto& response) {
                                                  ++calls;
                                                  got = response;
                                              });
        ASSERT_TRUE(loop.RunUntil([&] { return got.has_value(); }, 20));
        // The loop runs on after the first answer, so that a second callback would have time to
        // arrive and be counted.
        loop.Run(5);
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(*got);
        EXPECT_FALSE((*got)->Succeed);
        EXPECT_EQ((*got)->HttpCode, 0);
        EXPECT_TRUE((*got)->NeverSent);
        EXPECT_EQ(backend.RequestLog("").size(), logged) << "nothing reached the back end";
        EXPECT_EQ(Names::SharedInstance().GetServerUrl(ServerName::GateWay), endpoint) << "no fail-over";
    }
    // An answer lost on the way still moves on to the next endpoint.
    const int port = backend.HttpsPort(0);
    // With a count of 1 the knob holds up a single request to this path on the first port. The
    // repeated request then finds an endpoint that answers, which is why the final result is a
    // success.
    ASSERT_GE(backend.AddKnob({{"path", "/zel/gateway2/echo"}, {"count", 1}, {"hang", true}, {"port", port}}),
              0);
    std::optional<std::shared_ptr<ZelHttpResponse>> got;
    ZelHttpManager::Instance().ZelRequest(endpoint + "/echo", ServerName::GateWay, SDKCore::Method::Get,
                                          std::monostate{}, std::monostate{},
                                          [&](const auto& response) { got = response; });
    ASSERT_TRUE(loop.RunUntil([&] { return got.has_value(); }, 20));
    ASSERT_TRUE(*got);
    EXPECT_TRUE((*got)->Succeed);
    EXPECT_FALSE((*got)->NeverSent);
    EXPECT_NE(Names::SharedInstance().GetServerUrl(ServerName::GateWay), endpoint);
    Zel::V3SDKManager::Instance().Logout();
    Engine::JavaBridge::Clear();
    ZelHttpManager::ResetForTests();
}

}  // namespace
