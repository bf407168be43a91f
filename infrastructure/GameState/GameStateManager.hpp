#pragma once
// Which large phase of the client runs: one main game state at a time and a stack of
// additive overlay states. Every transition runs in one sequential task on the main thread;
// requests that arrive meanwhile wait in queues and are carried out in request order.

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.hpp"
#include "engine/Task.hpp"
#include "infrastructure/GameState/GSBase.hpp"

namespace Qvn::GameState {

class GameStateManager {
public:
    static Engine::Event<IGAState*>& OnEnterAdditiveState();
    static Engine::Event<IGAState*>& OnExitAdditiveState();
    static Engine::Event<GSBase*>& OnEnterGameState();

    static GSBase* CurrentState();
    static IGAState* CurrentAdditiveState();

    static void AddState(std::shared_ptr<GSBase> state);
    static void AddState(std::initializer_list<std::shared_ptr<GSBase>> states);
    static void AddStates(const std::vector<std::shared_ptr<GSBase>>& states);
    // Drops the main states not yet switched to; the current one stays.
    static void ClearStates();
    // The current state leaves, is reset, prepared and entered again.
    static void ReenterCurrentStage();
    static void AbortCurrentStage();

    static void PushAdditiveState(std::shared_ptr<IGAState> gaState);
    static void PopAdditiveState();

    static bool IsCurrentState(const std::string& name);
    template <class T>
    static bool IsCurrentState() {
        return dynamic_cast<T*>(CurrentState()) != nullptr;
    }
    static bool IsCurrentAdditiveState(const std::string& name);
    template <class T>
    static bool IsCurrentAdditiveState() {
        return dynamic_cast<T*>(CurrentAdditiveState()) != nullptr;
    }

    static Engine::Task<void> EnterAdditiveState(std::shared_ptr<IGAState> state);
    static Engine::Task<void> ExitAdditiveState();

    // Called once per frame by the app shell.
    static void Update();
    static void LateUpdate();

    static void LogStateInfo(const std::string& msg);
    // "CurState:<type> " and a line break, then "CurAddState:" and "<type> " for each active
    // additive state, top first.
    static std::string Debug();

    static bool IsIterating();
    // Forgets every state and queue (the running task, if any, must have ended).
    static void ResetForTests();
};

}  // namespace Qvn::GameState
