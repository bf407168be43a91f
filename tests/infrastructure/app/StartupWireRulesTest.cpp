// The production start-up's own SDK requests on the wire: a game version and a udid holding
// characters that mean something in a URL ("+", "&", "#", a blank) reach the back end
// decoded to exactly what the client was given, in the query and in the "udid" header.
// The app reads its own version as numbers before it asks for the entrance, so a version
// like that only reaches the discovery requests; the entrance is checked with a plain one.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "engine/Browser/SystemBrowser.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Network.hpp"
#include "engine/SceneObject.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/DeepLinkManager.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/App/PlatformInfo.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/Boot/UI/LoginUIProxy.hpp"
#include "infrastructure/GameState/GSHotfix.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"
#include "infrastructure/app/StartupFixture.hpp"
#include "infrastructure/boot/BootWorld.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "sdk/BackendPeer.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdkhost/Analytics/FirebaseAnalytics.hpp"
#include "sdkhost/SDK/SDKHandler.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"
#include "sdkhost/Statistics/SDKStatistics.hpp"

namespace {

using namespace QvnBootTest;
using Qvn::GameApp;
using Qvn::GameBoot;

// What the client is given: a version and a stored device udid that a hand-built URL breaks.
constexpr const char* kOddVersion = "1.2.0+b&x=1#f g";
constexpr const char* kUdid = "u+v&w=1#x y";

class StartupWireRulesTest : public BootWorld {
protected:
    void SetUp() override {
        BootWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ResetShell();
        ASSERT_NO_FATAL_FAILURE(QvnStartupTest::StartServicesAndPhone(m_backend, m_dir->Path() / "backend",
                                                                      BootSeed(CdnUrl(), "1.1")));
        // The device's stored udid, before and after the boot makes the app's own available.
        Engine::Prefs::SetString(Zel::ZqOpenUDID::KVO_UDID, kUdid);
        Engine::Prefs::SetString(Qvn::PlatformInfo::UniversalUdidKey, kUdid);
        Qvn::UI::CommonMsgUIProxy::ShowInternalErrorMessage = [](auto, std::string) {};
        Qvn::UI::CommonMsgUIProxy::ShowNetworkError = [](auto) {};
        Qvn::UI::CommonMsgUIProxy::ShowForceUpdateMessage = [] {};
    }

    void TearDown() override {
        if (m_live) Engine::DestroyImmediate(m_live.get());
        m_live.reset();
        ResetShell();
        QvnStartupTest::ClearStartupLeftovers();
        BootWorld::TearDown();
    }

    static void ResetShell() { QvnStartupTest::ResetAppShell(); }

    // The app at this version, started as the client starts it: the boot component in the
    // first scene, run until the boot ends (however it ends).
    void StartUp(const std::string& version) {
        auto app = Engine::Application::Current();
        app.identifier = "com.qvn.j4client";
        app.version = version;
        ASSERT_FALSE(Engine::Application::Apply(app));
        GameBoot* boot = nullptr;
        m_live = QvnStartupTest::CreateBootScene(&boot);
        ASSERT_TRUE(RunUntil([&] { return boot->Awaked() && boot->StartRun().IsCompleted(); }, 90))
            << "the boot did not end";
        ASSERT_TRUE(GameApp::Initialized());
    }

    // Each request at this path names the client id as often as given and the device's udid.
    void ExpectDiscovery(const std::string& clientId) {
        struct Request {
            const char* path;
            size_t clientIds;  // how often the request names it
        };
        for (const Request request : {Request{"/batchlocate", 2}, Request{"/sdkswitch", 1}})
            ExpectSent(request.path, std::vector<std::string>(request.clientIds, clientId));
    }
    void ExpectSent(const std::string& path, const std::vector<std::string>& clientIds) {
        SCOPED_TRACE(path);
        // A boot that ends in an error may end before the SDK it started has been answered.
        RunUntil([&] { return !m_backend.RequestLog(path).empty(); }, 30);
        const auto log = m_backend.RequestLog(path);
        ASSERT_FALSE(log.empty()) << "not sent by the start-up";
        for (const auto& entry : log) {
            EXPECT_EQ(Values(entry["query"], "client_id"), clientIds) << entry.dump();
            EXPECT_EQ(Values(entry["headers"], "udid"), std::vector<std::string>{kUdid}) << entry.dump();
        }
    }

    // Every value of a name in a logged request's pairs (query or headers; header names
    // ignore case).
    static std::vector<std::string> Values(const nlohmann::json& pairs, const std::string& name) {
        std::vector<std::string> found;
        for (const auto& pair : pairs)
            if (strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0)
                found.push_back(pair[1].get<std::string>());
        return found;
    }

    QvnTest::BackendProcess m_backend;
    std::shared_ptr<Engine::SceneObject> m_live;
};

TEST_F(StartupWireRulesTest, AVersionThatAUrlWouldBreakReachesTheDiscoveryDecoded) {
    StartUp(kOddVersion);
    ExpectDiscovery(std::string("j4:") + kOddVersion);
}

TEST_F(StartupWireRulesTest, TheStartUpsRequestsCarryTheirValuesDecodedAsGiven) {
    StartUp("1.2.0");
    const std::vector<std::string> clientId{"j4:1.2.0"};
    ExpectDiscovery(clientId[0]);
    ExpectSent("/entrance", clientId);
    const auto entrance = m_backend.RequestLog("/entrance");
    ASSERT_FALSE(entrance.empty());
    EXPECT_EQ(Values(entrance.back()["query"], "bundle_id"), std::vector<std::string>{"com.qvn.j4client"});

    // The start-up sends no client-configuration request of its own: the SDK it started asks
    // for one with the udid the start-up gives every request.
    EXPECT_TRUE(m_backend.RequestLog("/client/config").empty());
    ASSERT_EQ(Zel::Http2::CurrentUdid(), kUdid);
    Zel::Http2::ResetThrottleForTests();
    std::optional<bool> answered;
    Zel::V3SDKManager::Instance().GetClientConfig(
        Zel::Http2::CurrentUdid(), [&](bool ok, const std::string&, const auto&) { answered = ok; });
    ASSERT_TRUE(RunUntil([&] { return answered.has_value(); }, 30));
    const auto config = m_backend.RequestLog("/client/config");
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(Values(config[0]["query"], "client_id"), clientId);
    EXPECT_EQ(Values(config[0]["query"], "udid"), std::vector<std::string>{kUdid});
}

}  // namespace
