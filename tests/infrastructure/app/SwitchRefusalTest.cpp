// The production start-up against a back end that refuses the switch request: the start
// goes on, the chat transport stays XMPP and the refusal is no error; with the switch
// answered the same start-up selects the WebSocket transport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/app/StartupFixture.hpp"
#include "infrastructure/boot/BootWorld.hpp"
#include "sdk/BackendPeer.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"

namespace {

using namespace QvnBootTest;

class SwitchRefusalTest : public BootWorld {
protected:
    void SetUp() override {
        BootWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        QvnStartupTest::ResetAppShell();
        ASSERT_NO_FATAL_FAILURE(QvnStartupTest::StartServicesAndPhone(m_backend, m_dir->Path() / "backend",
                                                                      BootSeed(CdnUrl(), "1.1")));
        Qvn::UI::CommonMsgUIProxy::ShowInternalErrorMessage = [](auto, std::string) {};
        Qvn::UI::CommonMsgUIProxy::ShowNetworkError = [](auto) {};
        Qvn::UI::CommonMsgUIProxy::ShowForceUpdateMessage = [] {};
        Zel::Utils::GlobalUtil::sIsWebsocketChat = false;
    }

    void TearDown() override {
        if (m_live) Engine::DestroyImmediate(m_live.get());
        m_live.reset();
        QvnStartupTest::ResetAppShell();
        QvnStartupTest::ClearStartupLeftovers();
        Zel::Utils::GlobalUtil::sIsWebsocketChat = false;
        BootWorld::TearDown();
    }

    // The start-up as the client runs it, until the boot ends and the switch was answered.
    void StartUp() {
        auto app = Engine::Application::Current();
        app.identifier = "com.qvn.j4client";
        app.version = "1.2.0";
        ASSERT_FALSE(Engine::Application::Apply(app));
        Qvn::GameBoot* boot = nullptr;
        m_live = QvnStartupTest::CreateBootScene(&boot);
        ASSERT_TRUE(RunUntil([&] { return boot->Awaked() && boot->StartRun().IsCompleted(); }, 90))
            << "the boot did not end";
        ASSERT_TRUE(Qvn::GameApp::Initialized());
        ASSERT_TRUE(RunUntil([&] { return !m_backend.RequestLog("/zel/name/sdkswitch").empty(); }, 30));
        RunUntil([] { return false; }, 0.5);
    }

    // The error and warning lines of the start that speak of the switch request or its
    // refusal (the fixture's content lacks assets the start-up asks for: those lines are not
    // the refusal's).
    std::vector<std::string> SwitchComplaints() const {
        std::vector<std::string> out;
        for (const auto& e : m_log.Entries()) {
            if (e.type == Engine::LogType::Log) continue;
            for (const char* word : {"witch", "503", "Unavailable", "/zel/name"})
                if (e.message.find(word) != std::string::npos) {
                    out.push_back(e.message);
                    break;
                }
        }
        return out;
    }

    // The statuses the back end answered the switch requests with.
    std::vector<int> SwitchStatuses() {
        std::vector<int> out;
        for (const auto& row : m_backend.RequestLog("/zel/name/sdkswitch"))
            out.push_back(row.value("status", 0));
        return out;
    }

    Engine::LogCapture m_log;
    QvnTest::BackendProcess m_backend;
    std::shared_ptr<Engine::SceneObject> m_live;
};

TEST_F(SwitchRefusalTest, ARefusedSwitchRequestKeepsXmppWithoutAnError) {
    // The knob the demo's second start uses.
    m_backend.AddKnob({{"path", "/zel/name/sdkswitch"}, {"always", true}, {"status", 503}});
    StartUp();
    EXPECT_EQ(SwitchStatuses(), std::vector<int>{503}) << "asked once, not retried";
    EXPECT_FALSE(m_backend.RequestLog("/zel/name/batchlocate").empty());
    EXPECT_FALSE(Zel::Utils::GlobalUtil::sIsWebsocketChat) << "the refusal selected the WebSocket transport";
    EXPECT_EQ(SwitchComplaints(), std::vector<std::string>{});
}

TEST_F(SwitchRefusalTest, AnAnsweredSwitchRequestSelectsTheWebSocketTransport) {
    StartUp();
    EXPECT_EQ(SwitchStatuses(), std::vector<int>{200});
    EXPECT_TRUE(Zel::Utils::GlobalUtil::sIsWebsocketChat);
    EXPECT_EQ(SwitchComplaints(), std::vector<std::string>{});
}

}  // namespace
