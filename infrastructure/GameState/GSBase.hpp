#pragma once
// The base of every main game state: its lifecycle mark, the default prepare and enter waits
// and the faked loading progress of states that show one.

#include <memory>
#include <string>
#include <utility>

#include "core/Runtime/UI/Window/AppShellSeam.hpp"
#include "engine/Routine.hpp"
#include "engine/Task.hpp"

namespace Qvn::GameState {

enum class GSStatus { Hang = 0, Prepared = 1, Enter = 2, Exit = 3 };

class IGState {
public:
    virtual ~IGState() = default;
    virtual Engine::Task<void> Prepare() = 0;
    virtual bool Prepared() const = 0;
    virtual bool NeedLoading() const = 0;
    virtual Engine::Task<void> Enter() = 0;
    virtual void Update() = 0;
    virtual void LateUpdate() = 0;
    virtual void Exit() = 0;
    virtual void ResetGS() = 0;
    virtual void Abort() = 0;
};

class GSBase : public IGState {
public:
    explicit GSBase(bool needLoading);

    // Makes a state and then gives it its construction's progress report (OnProgressing(0)
    // for a state that shows loading): a base constructor would reach only the base hook.
    template <class T, class... Args>
    static std::shared_ptr<T> Create(Args&&... args) {
        auto state = std::make_shared<T>(std::forward<Args>(args)...);
        state->ReportProgressAfterConstruction();
        return state;
    }

    // The cached display name; the runtime type's simple name unless a subclass set one.
    virtual std::string Name();
    void Abort() override;
    void ResetGS() override;
    Engine::Task<void> Enter() override;
    void Exit() override;
    Engine::Task<void> Prepare() override;
    void LateUpdate() override;
    void Update() override {}
    // Hook for loading displays.
    virtual void OnProgressing(float progress) {}

    bool Prepared() const final { return m_Prepared; }
    bool NeedLoading() const final { return m_NeedLoading; }
    GSStatus Status() const { return status; }
    float Progress() const { return m_Progress; }

protected:
    void Init();
    void ReportProgressAfterConstruction();
    void SetPrepared(bool prepared) { m_Prepared = prepared; }

    bool m_Prepared = false;
    GSStatus status = GSStatus::Hang;
    std::string m_Name;

private:
    void ResetState();

    bool m_NeedLoading = false;
    float m_Progress = 0;
    float m_Step = 0;
};

// An overlay phase pushed and popped beside the main state.
class IGAState {
public:
    virtual ~IGAState() = default;
    virtual std::string Name() const = 0;
    virtual Engine::Routine Enter() = 0;
    virtual Engine::Routine Exit() = 0;
};

class AdditiveState : public IGAState {
public:
    // The runtime type's simple name.
    std::string Name() const override;
};

// The runtime type's name without namespaces ("GSHotfix" for Qvn::GameState::GSHotfix).
std::string SimpleTypeName(const std::type_info& type);

class GameStateUtility {
public:
    // Set by the gameplay while the player is in the newbie first-time experience; the
    // window framework's flag itself, so both read one value.
    static inline bool& IsInNewbieFTE = AppShellSeam::IsInNewbieFTE;
};

}  // namespace Qvn::GameState
