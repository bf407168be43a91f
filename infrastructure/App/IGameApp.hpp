#pragma once
// What the downloaded gameplay implements and registers with the app shell (GameApp).

namespace Qvn::GameState {
class GSBase;
}

namespace Qvn {

class IGameApp {
public:
    virtual ~IGameApp() = default;
    // The gameplay is re-establishing its game-server connection.
    virtual bool Reconnecting() const = 0;
    // Decides and queues the state that follows `current`.
    virtual void ResolveGameState(GameState::GSBase* current) = 0;
    virtual void Init() = 0;
    virtual void DeInit() = 0;
    virtual void Quit() = 0;
    virtual void Restart() = 0;
    virtual void LogoutAccount(bool restart) = 0;
};

}  // namespace Qvn
