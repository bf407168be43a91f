/*
 * Puts the process-wide app shell into a known state for one test and clears it again afterwards.
 * The constructor resets GameApp, registers a recording gameplay and a settable player with it,
 * then clears the Java bridge and installs its fakes. The setters write into those same shared
 * objects, so a change shows at the next query, while FaqPagesOpened reads the bridge's journal.
 * Because the state is global, two scopes must not overlap: the end of one resets what the other
 * uses.
 */
#include "tests/infrastructure/bootui/ShellFakes.hpp"

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "sdk/core/Aics/SDKAicsManager.hpp"
#include "sdkhost/CustomerService/CustomerServices.hpp"

namespace QvnBootUITest {

namespace {

struct RecordingGameApp : Qvn::IGameApp {
    std::vector<std::string>* log = nullptr;
    bool reconnecting = false;
    bool Reconnecting() const override { return reconnecting; }
    void ResolveGameState(Qvn::GameState::GSBase*) override {}
    void Init() override {}
    void DeInit() override {}
    void Quit() override {}
    void Restart() override { log->push_back("restart"); }
    void LogoutAccount(bool restart) override { log->push_back(restart ? "logout:restart" : "logout"); }
};

struct TestPlayer : Qvn::IPlayerInfoProvider {
    bool login = false;
    int64_t PlayerID() const override { return 7; }
    int32_t ServerID() const override { return 1; }
    bool IsLogin() const override { return login; }
    float PayTotal() const override { return 0; }
};

void ResetCustomerService() {
    Qvn::CustomerServices::ResetForTests();
    Zel::SDK::AICS::SDKAicsManager::Instance().ResetForTests();
}

}  // namespace

struct ShellScope::Impl {
    std::shared_ptr<RecordingGameApp> app = std::make_shared<RecordingGameApp>();
    std::shared_ptr<TestPlayer> player = std::make_shared<TestPlayer>();
};

ShellScope::ShellScope(std::vector<std::string>& log) : m_impl(std::make_unique<Impl>()) {
    Qvn::GameApp::ResetForTests();
    // Set before the app is registered, since Restart and LogoutAccount use the pointer unchecked.
    // The caller's vector has to outlive this scope.
    m_impl->app->log = &log;
    Qvn::GameApp::I()->Register(m_impl->app);
    Qvn::GameApp::I()->SetPlayerInfoProvider(m_impl->player);
    Engine::JavaBridge::Clear();
    DemoPhone::JavaFakes::InstallPlayer();
    DemoPhone::ChannelFakes::InstallAics();
    ResetCustomerService();
}

ShellScope::~ShellScope() {
    // Lets work on the Java threads finish before the bridge and the app are reset under it.
    Engine::JavaThreads::WaitIdle();
    ResetCustomerService();
    Engine::JavaBridge::Clear();
    Qvn::GameApp::ResetForTests();
}

void ShellScope::SetLogin(bool login) { m_impl->player->login = login; }
void ShellScope::SetReconnecting(bool reconnecting) { m_impl->app->reconnecting = reconnecting; }

std::size_t ShellScope::FaqPagesOpened() {
    // Waits first so that a page still being opened on a Java thread is counted.
    Engine::JavaThreads::WaitIdle();
    std::size_t n = 0;
    for (const auto& entry : Engine::JavaBridge::Journal())
        if (entry.className == DemoPhone::ChannelFakes::AicsClass && entry.method == "openAiCustomService")
            ++n;
    return n;
}

}  // namespace QvnBootUITest
