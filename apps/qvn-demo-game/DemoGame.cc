// The demo game's gameplay, loaded by the hot-update state from downloaded content: its
// entry registers the game with the app shell (the game-state resolver and the player
// facts), and the resolver moves on from the hot-update state to the lobby, where the
// session is played (DemoSession.cpp) when the program running the game gives it a host.

#include <memory>
#include <string>

#include "apps/qvn-demo-game/DemoHost.hpp"
#include "apps/qvn-demo-game/DemoScreens.hpp"
#include "apps/qvn-demo-game/DemoSession.hpp"
#include "engine/Log.hpp"
#include "engine/Module/ModuleAbi.hpp"
#include "engine/Module/ModuleTypes.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/GameState/GSBase.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"

// Absent from a process that runs the game without a host.
#pragma weak qvn_demo_host

namespace {

DemoGame::Host* TheHost() { return qvn_demo_host ? qvn_demo_host() : nullptr; }

// The state the demo plays its session in.
class GSLobby : public Qvn::GameState::GSBase {
public:
    GSLobby() : GSBase(false) {}
    std::string Name() override { return "GSLobby"; }
    Engine::Task<void> Enter() override {
        co_await GSBase::Enter();
        if (auto* host = TheHost()) DemoGame::StartSession(*host);
    }
};

class DemoPlayer : public Qvn::IPlayerInfoProvider {
public:
    int64_t PlayerID() const override { return 0; }
    int32_t ServerID() const override { return 1; }
    bool IsLogin() const override { return false; }
    float PayTotal() const override { return 0; }
};

class DemoGameApp : public Qvn::IGameApp {
public:
    bool Reconnecting() const override { return false; }
    void ResolveGameState(Qvn::GameState::GSBase* current) override {
        if (current && current->Name() == "GSLobby") return;
        Qvn::GameState::GameStateManager::AddState(std::make_shared<GSLobby>());
    }
    void Init() override { Engine::Log::Info("DemoGame: the gameplay is registered"); }
    void DeInit() override {}
    void Quit() override {
        Engine::Log::Info("DemoGame: quit");
        DemoGame::OnQuit();
    }
    void Restart() override {}
    void LogoutAccount(bool) override {}
};

struct HotFixLogicMain {
    void Main() {
        auto& app = *Qvn::GameApp::I();
        app.Register(std::make_shared<DemoGameApp>());
        app.SetPlayerInfoProvider(std::make_shared<DemoPlayer>());
        DemoGame::InitLoadingScreen();
    }
};

}  // namespace

extern "C" QVN_MODULE_EXPORT const Engine::ModuleTypeTable* qvn_module_types() {
    static const Engine::ModuleTypeTable table{{
        Engine::TypeBuilder<HotFixLogicMain>("HotFix.HotFixLogicMain")
            .Constructor<>()
            .Method("Main", &HotFixLogicMain::Main)
            .Build(),
    }};
    return &table;
}
