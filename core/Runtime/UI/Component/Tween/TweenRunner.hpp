/*
 * Steps a record that satisfies ITweenValue from 0 to 1: the runner supplies only the fraction,
 * and the record turns it into a value and tells its listeners. Init must name the owner before
 * StartTween, which stops the current tween and then either jumps to the end or hands the
 * coroutine Start to the owner. FloatTween is such a record and needs a callback before it is
 * started, as without one it has no target and the tween does nothing.
 */
#pragma once
// One value moved from a start to a target over a duration, one step a frame, on a routine
// of the owner component. A runner runs one tween at a time; starting another stops it.

#include <algorithm>
#include <concepts>
#include <memory>
#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Component.hpp"
#include "engine/Routine.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Selectable.hpp"

namespace Qvn::Utility {

template <class T>
concept ITweenValue = requires(T& t, const T& c, float p) {
    t.TweenValue(p);
    { c.ignoreTimeScale() } -> std::convertible_to<bool>;
    { c.duration() } -> std::convertible_to<float>;
    { c.ValidTarget() } -> std::convertible_to<bool>;
};

class FloatTween {
public:
    using FloatTweenCallback = Engine::UnityEvent<float>;

    float startValue() const { return m_StartValue; }
    void startValue(float v) { m_StartValue = v; }
    float targetValue() const { return m_TargetValue; }
    void targetValue(float v) { m_TargetValue = v; }
    float duration() const { return m_Duration; }
    void duration(float v) { m_Duration = v; }
    bool ignoreTimeScale() const { return m_IgnoreTimeScale; }
    void ignoreTimeScale(bool v) { m_IgnoreTimeScale = v; }

    void TweenValue(float floatPercentage) const {
        if (!ValidTarget()) return;
        const float p = std::clamp(floatPercentage, 0.0f, 1.0f);
        // From 10 to 20 at 0.25 this gives 10 + 10 * 0.25 = 12.5.
        m_Target->Invoke(m_StartValue + (m_TargetValue - m_StartValue) * p);
    }
    void AddOnChangedCallback(std::function<void(float)> callback) {
        // Created with the first callback, so copies made before that keep a null target, while
        // later copies share one event and hear each other's callbacks.
        if (!m_Target) m_Target = std::make_shared<FloatTweenCallback>();
        m_Target->AddListener(std::move(callback));
    }
    bool GetIgnoreTimescale() const { return m_IgnoreTimeScale; }
    float GetDuration() const { return m_Duration; }
    bool ValidTarget() const { return m_Target != nullptr; }

private:
    // Shared between copies: the record is passed by value into the tween routine.
    std::shared_ptr<FloatTweenCallback> m_Target;
    float m_StartValue = 0;
    float m_TargetValue = 0;
    float m_Duration = 0;
    bool m_IgnoreTimeScale = false;
};

template <ITweenValue T>
class TweenRunner {
public:
    void Init(Engine::Component* coroutineContainer) { m_CoroutineContainer = coroutineContainer; }

    void StartTween(T info) {
        Engine::Component* owner = m_CoroutineContainer.Get();
        if (!owner) {
            QVN_D_WARNING("Coroutine container not configured... did you forget to call Init?");
            return;
        }
        StopTween();
        // An inactive owner gets no routine: the target value is reported at once, so listeners
        // still reach the end state.
        if (!owner->GetSceneObject() || !owner->GetSceneObject()->ActiveInHierarchy()) {
            info.TweenValue(1.0f);
            return;
        }
        m_Tween = owner->StartRoutine(Start(std::move(info)));
    }

    void StopTween() {
        if (!m_Tween.IsRunning()) {
            m_Tween = {};
            return;
        }
        if (Engine::Component* owner = m_CoroutineContainer.Get()) owner->StopRoutine(m_Tween);
        m_Tween = {};
    }

    // Whether a tween routine is running (tests, progress queries).
    bool IsRunning() const { return m_Tween.IsRunning(); }

private:
    static Engine::Routine Start(T info) {
        if (!info.ValidTarget()) co_return;
        float elapsed = 0;
        const float length = info.duration();
        // With a duration of 0.25 and frames of 0.1 the steps are 0.4, 0.8 and 1, then 1 again
        // after the loop, so listeners must accept the target value twice. A duration of zero
        // skips the loop, and with it the division by length.
        while (elapsed < length) {
            elapsed += info.ignoreTimeScale() ? Engine::Time::UnscaledDeltaTime() : Engine::Time::DeltaTime();
            info.TweenValue(std::clamp(elapsed / length, 0.0f, 1.0f));
            co_yield nullptr;
        }
        info.TweenValue(1.0f);
    }

    Engine::Ref<Engine::Component> m_CoroutineContainer;
    Engine::RoutineHandle m_Tween;
};

}  // namespace Qvn::Utility
