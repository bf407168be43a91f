/*
 * Runs the client's states from one static Machine record: a request goes into a queue or raises a
 * counter, and then Iterate is started unless it is already running. Iterate works in rounds, each
 * taking at most one main state, then the pending pops, then at most one push, with a frame
 * between working rounds. A main switch empties the additive stack before the old main state
 * exits. Exceptions from a state's own steps are caught and logged, so one failing state does not
 * stop the loop.
 */
#include "infrastructure/GameState/GameStateManager.hpp"

#include <exception>
#include <typeinfo>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"

namespace Qvn::GameState {
namespace {

// All shared state of the manager. states and gasStates hold requests not yet started, while
// current and additiveStates hold what is active now. Pops are kept as a count, because the state
// to remove is decided when the pop is carried out.
struct Machine {
    std::shared_ptr<GSBase> current;
    std::vector<std::shared_ptr<IGAState>> additiveStates;  // back = top
    bool iterating = false;
    std::deque<std::shared_ptr<GSBase>> states;
    std::deque<std::shared_ptr<IGAState>> gasStates;
    int32_t needExitGasStateCnt = 0;
};

// The one instance is reset by assignment and never moved, so references to it stay valid while a
// coroutine is suspended.
Machine& M() {
    static Machine machine;
    return machine;
}

template <class T>
std::string TypeOf(const T* object) {
    // typeid on the dereferenced object gives its run-time type, so a GSBase pointer is logged
    // under the concrete state's name.
    return object ? SimpleTypeName(typeid(*object)) : "Null";
}

// "Type: message" and the stack where it was caught.
std::string FullText(const std::exception_ptr& error) {
    return Engine::DescribeException(error) + "\n" + Engine::CurrentBacktrace(1);
}

// The exception's own message, without its type.
std::string MessageOf(const std::exception_ptr& error) {
    // An exception_ptr cannot be read directly, so it is rethrown to reach what(). The pointer
    // must not be null. Something not derived from std::exception falls back to DescribeException.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return Engine::DescribeException(std::current_exception());
    }
}

void Info(const std::string& text, std::string_view member) {
    // Without a D instance the text is dropped.
    if (const auto* d = D::I()) d->Log(text, member);
}

// Steps a routine once per frame until it ends; nested routines and waits are honoured.
Engine::Task<void> RunRoutine(std::shared_ptr<Engine::Routine> routine) {
    // The routine is held by value for the whole run, so it outlives every wait. An exception from
    // a step or a nested routine passes through co_await to whoever awaits this task.
    while (routine->MoveNext()) {
        const Engine::Yield& y = routine->Current();
        switch (y.GetKind()) {
            case Engine::Yield::Kind::Nested:
                // The nested routine runs to its end before the outer one takes its next step.
                co_await RunRoutine(y.Nested());
                break;
            case Engine::Yield::Kind::Seconds:
                // The wait is cut to whole milliseconds: 1.5 seconds becomes 1500, and 0.0005
                // becomes 0.
                co_await Engine::Delay(static_cast<int>(y.Seconds() * 1000), Engine::DelayType::DeltaTime);
                break;
            case Engine::Yield::Kind::SecondsRealtime:
                co_await Engine::Delay(static_cast<int>(y.Seconds() * 1000), Engine::DelayType::Realtime);
                break;
            case Engine::Yield::Kind::Custom: {
                // The condition is first asked after one full frame, even if it is already met. A
                // null condition counts as met.
                auto custom = y.Custom();
                co_await Engine::NextFrame();
                // Named first: g++ 12 releases the captures of a lambda written inside a
                // co_await twice (scripts/check-await-captures).
                auto done = [custom] { return !custom || custom->IsDone(); };
                co_await Engine::WaitUntil(done);
                break;
            }
            default:
                co_await Engine::NextFrame();
                break;
        }
    }
}

Engine::Task<void> Iterate();

void StartIteration() {
    // Callers must change a queue or the counter first, since Iterate ends at once when it finds
    // no work. With a loop already running, the request waits for one of its rounds.
    if (!M().iterating) Iterate().Forget();
}

Engine::Task<void> Iterate() {
    auto& m = M();
    while (!m.states.empty() || !m.gasStates.empty() || m.needExitGasStateCnt > 0) {
        m.iterating = true;
        if (!m.states.empty()) {
            if (!m.gasStates.empty()) {
                std::string text = "Clear ";
                for (const auto& s : m.gasStates) text += TypeOf(s.get()) + ",";
                GameStateManager::LogStateInfo(text);
            }
            // Pushes and pops not yet carried out are cancelled by a main switch. The whole stack
            // is emptied below, so a pop left over from before would remove a state pushed later.
            m.gasStates.clear();
            m.needExitGasStateCnt = 0;

            // From here on ClearStates no longer affects this state, as it has left the queue.
            auto next = m.states.front();
            m.states.pop_front();
            // A null entry leaves the current state and the active additive states in place.
            if (!next) {
                Engine::Log::Error("Null state");
                continue;
            }
            while (!m.additiveStates.empty()) co_await GameStateManager::ExitAdditiveState();
            // The old state stays current during its Exit and the frame after it. A failed Exit is
            // logged and the switch goes on.
            if (m.current) {
                std::exception_ptr failure;
                try {
                    Info("State Exit: " + TypeOf(m.current.get()) + ".", "IterationState");
                    m.current->Exit();
                    co_await Engine::NextFrame();
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure) Engine::Log::Error(FullText(failure));
            }
            // The same object was queued again, as ReenterCurrentStage does. It has already exited
            // above, so it is reset before it is prepared and entered anew.
            if (next == m.current) {
                try {
                    m.current->ResetGS();
                } catch (...) {
                    Engine::Log::Error(FullText(std::current_exception()));
                }
            } else {
                // Becomes current before Prepare, so CurrentState and the per-frame calls reach
                // the new state while it is still preparing.
                m.current = next;
            }
            if (m.current) {
                // Held here: a request made meanwhile may replace the current state.
                const auto state = m.current;
                std::exception_ptr failure;
                try {
                    Info("Prepare State: " + TypeOf(state.get()) + ".", "IterationState");
                    co_await state->Prepare();
                } catch (...) {
                    failure = std::current_exception();
                }
                // A failed Prepare does not prevent Enter, so a state must cope with being entered
                // half prepared.
                if (failure) Engine::Log::Error(FullText(failure));
                failure = nullptr;
                try {
                    Info("Enter State: " + TypeOf(state.get()) + ".", "IterationState");
                    co_await state->Enter();
                    // Reached when Enter ran to its end; after a failed Enter the state stays
                    // current but the event is not raised.
                    GameStateManager::OnEnterGameState().Raise(state.get());
                } catch (...) {
                    failure = std::current_exception();
                }
                if (failure) Engine::Log::Error(FullText(failure));
            }
        }
        // The count drops after each exit has finished, so pops requested during an exit are
        // handled in this same loop.
        while (m.needExitGasStateCnt > 0) {
            co_await GameStateManager::ExitAdditiveState();
            --m.needExitGasStateCnt;
        }
        if (!m.gasStates.empty()) {
            auto state = m.gasStates.front();
            m.gasStates.pop_front();
            if (!state) {
                Engine::Log::Error("Null GAS state");
                continue;
            }
            co_await GameStateManager::EnterAdditiveState(state);
        }
        // Requests made during this frame are seen by the loop condition before iterating is
        // cleared.
        co_await Engine::NextFrame();
    }
    m.iterating = false;
}

// typeid of a named reference: no call inside the operand.
bool SameType(const IGAState& a, const IGAState& b) { return typeid(a) == typeid(b); }

}  // namespace

Engine::Event<IGAState*>& GameStateManager::OnEnterAdditiveState() {
    static Engine::Event<IGAState*> event;
    return event;
}
Engine::Event<IGAState*>& GameStateManager::OnExitAdditiveState() {
    static Engine::Event<IGAState*> event;
    return event;
}
Engine::Event<GSBase*>& GameStateManager::OnEnterGameState() {
    static Engine::Event<GSBase*> event;
    return event;
}

GSBase* GameStateManager::CurrentState() { return M().current.get(); }
IGAState* GameStateManager::CurrentAdditiveState() {
    const auto& stack = M().additiveStates;
    return stack.empty() ? nullptr : stack.back().get();
}

// A null state is accepted here and is logged when its turn comes.
void GameStateManager::AddState(std::shared_ptr<GSBase> state) {
    QVN_ASSERT_MAIN_THREAD();
    M().states.push_back(std::move(state));
    StartIteration();
}
void GameStateManager::AddState(std::initializer_list<std::shared_ptr<GSBase>> states) {
    // Queued states are not collapsed: with a and b, a is prepared and entered completely before b
    // replaces it.
    for (const auto& s : states) AddState(s);
}
void GameStateManager::AddStates(const std::vector<std::shared_ptr<GSBase>>& states) {
    for (const auto& s : states) AddState(s);
}

void GameStateManager::ClearStates() { M().states.clear(); }

void GameStateManager::ReenterCurrentStage() {
    QVN_ASSERT_MAIN_THREAD();
    auto& m = M();
    if (!m.current) return;
    // Goes behind states already waiting. With A current and B queued the queue becomes B, A; when
    // A's turn comes B is current, so A is entered as a normal switch without ResetGS.
    m.states.push_back(m.current);
    StartIteration();
}

void GameStateManager::AbortCurrentStage() {
    if (auto* state = CurrentState()) state->Abort();
}

void GameStateManager::PushAdditiveState(std::shared_ptr<IGAState> gaState) {
    QVN_ASSERT_MAIN_THREAD();
    // Logged before the move below, which leaves gaState empty.
    LogStateInfo("LogStateInfo: PushAdditiveState " + TypeOf(gaState.get()));
    M().gasStates.push_back(std::move(gaState));
    StartIteration();
}

void GameStateManager::PopAdditiveState() {
    QVN_ASSERT_MAIN_THREAD();
    // A pop that finds the stack empty uses up its count and does nothing else.
    ++M().needExitGasStateCnt;
    StartIteration();
    LogStateInfo("LogStateInfo: PopAdditiveState " + TypeOf(CurrentAdditiveState()));
}

bool GameStateManager::IsCurrentState(const std::string& name) {
    auto* state = CurrentState();
    // Compares the state's own Name(), whereas the template overload tests the C++ type.
    return state && state->Name() == name;
}

bool GameStateManager::IsCurrentAdditiveState(const std::string& name) {
    auto* state = CurrentAdditiveState();
    return state && state->Name() == name;
}

Engine::Task<void> GameStateManager::EnterAdditiveState(std::shared_ptr<IGAState> state) {
    LogStateInfo("EnterAdditiveState => " + TypeOf(state.get()));
    auto& stack = M().additiveStates;
    const IGAState& entering = *state;
    // Compares exact types and looks at the top alone: A on A is refused, A on B on A is allowed.
    // The state must not be null, as it is dereferenced just above.
    if (!stack.empty() && SameType(*stack.back(), entering)) {
        Engine::Log::Error("PushAdditiveState Error . Additive Same State." +
                           Engine::TypeName(typeid(entering)));
        co_return;
    }
    // Pushed before its Enter routine runs, so it is the current additive state meanwhile. If
    // Enter throws, it stays on the stack and the event is not raised.
    stack.push_back(state);
    std::exception_ptr failure;
    try {
        co_await RunRoutine(std::make_shared<Engine::Routine>(state->Enter()));
        OnEnterAdditiveState().Raise(state.get());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) Engine::Log::Error(FullText(failure));
}

Engine::Task<void> GameStateManager::ExitAdditiveState() {
    auto& stack = M().additiveStates;
    if (stack.empty()) co_return;
    const auto state = stack.back();
    // Removed before its Exit routine runs, so the state beneath is already on top during the
    // exit. The local pointer keeps the leaving state alive until the event is raised.
    stack.pop_back();
    const std::string name = TypeOf(state.get());
    LogStateInfo("LogStateInfo: ExitAdditiveState " + name);
    std::exception_ptr failure;
    try {
        co_await RunRoutine(std::make_shared<Engine::Routine>(state->Exit()));
        LogStateInfo("LogStateInfo: ExitedAdditiveState " + name);
        OnExitAdditiveState().Raise(state.get());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::string text = FullText(failure);
        Engine::Log::Error(text);
        LogStateInfo("LogStateInfo: " + MessageOf(failure) + ":" + Engine::CurrentBacktrace());
    }
}

void GameStateManager::Update() {
    // Also called while the state's Prepare or Enter is still waiting, so Update must not assume
    // that they have finished.
    if (auto* state = CurrentState()) state->Update();
}
void GameStateManager::LateUpdate() {
    if (auto* state = CurrentState()) state->LateUpdate();
}

void GameStateManager::LogStateInfo(const std::string& msg) { Info("LogStateInfo: " + msg, "LogStateInfo"); }

std::string GameStateManager::Debug() {
    // Without any states the main part reads "CurState:Null " and nothing follows "CurAddState:".
    std::string text = "CurState:" + TypeOf(CurrentState()) + " \n" + "CurAddState:";
    const auto& stack = M().additiveStates;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) text += TypeOf(it->get()) + " ";
    return text;
}

bool GameStateManager::IsIterating() { return M().iterating; }

void GameStateManager::ResetForTests() { M() = Machine{}; }

}  // namespace Qvn::GameState
