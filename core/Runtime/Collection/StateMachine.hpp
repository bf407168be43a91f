#pragma once
// Drives an owner through states: a current state, the state before it, and an optional
// global state executed before the current one on every Update. States are compared by
// identity and are not owned: whoever makes them keeps them alive and calls their Init
// and DeInit; the machine never does.

namespace Qvn {

template <class T>
class IState {
public:
    virtual ~IState() = default;
    virtual void Init() = 0;
    virtual void DeInit() = 0;
    virtual void Enter(T owner) = 0;
    virtual void Execute(T owner) = 0;
    virtual void Exit(T owner) = 0;
};

template <class T>
class StateMachine {
public:
    explicit StateMachine(T owner) : m_Owner(owner) {}
    virtual ~StateMachine() = default;

    const T& Owner() const { return m_Owner; }

    // Direct access: the setters call no Enter or Exit.
    IState<T>* CurrentState() const { return m_CurrentState; }
    void CurrentState(IState<T>* state) { m_CurrentState = state; }
    IState<T>* PreviousState() const { return m_PreviousState; }
    void PreviousState(IState<T>* state) { m_PreviousState = state; }
    IState<T>* GlobalState() const { return m_GlobalState; }
    void GlobalState(IState<T>* state) { m_GlobalState = state; }

    void Update() {
        if (m_GlobalState) m_GlobalState->Execute(m_Owner);
        if (m_CurrentState) m_CurrentState->Execute(m_Owner);
    }

    // A failing Exit leaves the old state current with the previous state already
    // replaced; a failing Enter leaves the new state current.
    void ChangeState(IState<T>* newState) {
        if (newState == m_CurrentState) return;
        m_PreviousState = m_CurrentState;
        if (m_CurrentState) m_CurrentState->Exit(m_Owner);
        m_CurrentState = newState;
        if (m_CurrentState) m_CurrentState->Enter(m_Owner);
    }

    void RevertToPreviousState() { ChangeState(m_PreviousState); }

    bool IsInState(const IState<T>* state) const { return state == m_CurrentState; }

private:
    T m_Owner;
    IState<T>* m_CurrentState = nullptr;
    IState<T>* m_PreviousState = nullptr;
    IState<T>* m_GlobalState = nullptr;
};

}  // namespace Qvn
