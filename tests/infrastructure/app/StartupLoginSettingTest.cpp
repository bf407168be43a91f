// The production start-up tells a sign-in that is configured without a setting it needs: the
// domestic channel's WeChat sign-in without its OAuth address is an error line of the SDK's
// start, before any sign-in is started.
#include <gtest/gtest.h>

#include <string>

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "engine/Log.hpp"
#include "engine/Network.hpp"
#include "engine/SceneObject.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "infrastructure/app/StartupFixture.hpp"
#include "infrastructure/boot/BootWorld.hpp"
#include "sdk/BackendPeer.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/login/Channels/AndroidLoginProxy.hpp"
#include "sdk/login/SDKAuthParameterTool.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"

namespace {

using namespace QvnBootTest;

// Runs the whole start-up on an emulated phone with a local back end, then searches the captured
// log for the message below. Each case scripts the channel and its configuration before the boot
// scene is created, because the SDK reads them during its start. The log is captured from before
// the boot and serves both as the sign that the configuration was read and as the result. The
// message is matched as part of a line, so text around it does not matter.
constexpr const char* kMissing = "WeChat is configured but wechat_oauth_address is not set";

class StartupLoginSettingTest : public BootWorld {
protected:
    void SetUp() override {
        BootWorld::SetUp();
        // A skip or a fatal failure in the base set-up only returns from that function, so it has
        // to be checked here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        // The test body is then left out, but TearDown still runs and has to cope with a boot
        // object that was never created.
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ResetShell();
        auto app = Engine::Application::Current();
        app.identifier = "com.qvn.j4client";
        app.version = "1.2.0";
        ASSERT_FALSE(Engine::Application::Apply(app));
        // The helper uses ASSERT internally, which leaves only the helper. The macro around it
        // passes the failure on and stops the set-up.
        ASSERT_NO_FATAL_FAILURE(QvnStartupTest::StartServicesAndPhone(m_backend, m_dir->Path() / "backend",
                                                                      BootSeed(CdnUrl(), "1.1")));
        Zel::SDKAuthParameterTool::ResetForTests();
    }

    void TearDown() override {
        // The boot object goes before the shell it started is reset.
        if (m_live) Engine::DestroyImmediate(m_live.get());
        m_live.reset();
        ResetShell();
        QvnStartupTest::ClearStartupLeftovers();
        Zel::SDKAuthParameterTool::ResetForTests();
        BootWorld::TearDown();
    }

    // Adds the hot-fix manager and the SDK gateway to the common shell reset. It runs before and
    // after each case, so neither inherits state from the other.
    static void ResetShell() {
        QvnStartupTest::ResetAppShell();
        HotFix::HotFixMgr::ResetForTests();
        Zel::SDKGateway::ResetForTests();
    }

    // The first scene as the client loads it; true once the SDK's start read the login
    // configuration.
    bool StartUntilTheConfigurationIsRead(const Engine::LogCapture& console) {
        Qvn::GameBoot* boot = nullptr;
        m_live = QvnStartupTest::CreateBootScene(&boot);
        // Progress is read from the log alone. If the line does not come within the limit of 60,
        // the result is false and the test stops with its own message.
        return RunUntil([&] { return console.Contains("V3SDKManager Init success"); }, 60);
    }

    QvnTest::BackendProcess m_backend;
    std::shared_ptr<Engine::SceneObject> m_live;
};

struct SettingCase {
    const char* what;
    const char* ccn;
    const char* config;
    // Whether the start has to log the error for this combination of channel and configuration.
    bool told;
};

// The base is already a test fixture, so only the parameter interface is added to it.
class StartupWechatSettingTest : public StartupLoginSettingTest,
                                 public ::testing::WithParamInterface<SettingCase> {};

// Each case is one start-up of a fresh process state (the SDK starts once per process).
TEST_P(StartupWechatSettingTest, WechatWithoutItsOAuthAddressIsAnErrorOfTheStart) {
    const SettingCase& c = GetParam();
    SCOPED_TRACE(c.what);
    // Set-up has already installed default fakes. These scripts replace them and must be in place
    // before the boot scene exists.
    DemoPhone::ChannelFakes::ZelSdkScript channel;
    channel.ccn = c.ccn;
    DemoPhone::ChannelFakes::InstallZelSdk(channel);
    DemoPhone::ChannelFakes::GlobalScript global;
    global.xmlConfig = c.config;
    DemoPhone::ChannelFakes::InstallGlobalSDK(global);
    Engine::LogCapture console;
    ASSERT_TRUE(StartUntilTheConfigurationIsRead(console))
        << "the SDK's start did not read the configuration";
    // One more frame, so that an error logged just after the awaited line is counted too.
    m_loop->Step(0.02);
    bool error = false;
    // The level counts as well as the text: the same message logged as a warning leaves the flag
    // false. If it appears more than once, the last entry decides.
    for (const auto& entry : console.Entries())
        if (entry.message.find(kMissing) != std::string::npos) error = entry.type == Engine::LogType::Error;
    EXPECT_EQ(error, c.told);
    EXPECT_FALSE(console.Contains("AndroidLoginProxy...Init")) << "told before any sign-in starts";
}

// Only the first case expects the error: an app id on the "internal" channel without the address.
// Adding the address, leaving out the app id or using the "global" channel each removes it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupWechatSettingTest,
    ::testing::Values(SettingCase{"domestic, WeChat configured, no address", "internal",
                                  R"({"wechat_app_id":"wx-app-1"})", true},
                      SettingCase{"domestic, WeChat configured with its address", "internal",
                                  R"({"wechat_app_id":"wx-app-1","wechat_oauth_address":"https://wx.test"})",
                                  false},
                      SettingCase{"domestic, no WeChat", "internal", R"({"support_platform":"3"})", false},
                      SettingCase{"global channel: no WeChat token refresh", "global",
                                  R"({"wechat_app_id":"wx-app-1"})", false}));

}  // namespace
