#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"

#include <cstdio>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/MainThread.hpp"
#include "engine/Time.hpp"

namespace Qvn {

std::string LoopListener::ToString() const {
    if (const auto* name = std::get_if<std::string>(&m_Key)) return *name;
    if (const auto* address = std::get_if<const void*>(&m_Key)) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", *address);
        return text;
    }
    return "null";
}

namespace detail {

void LoopWarning(std::string_view text) { D::Warning(text); }

void LoopInfoExpand(int newLength) {
    D::Log("LoopActionController.CheckForOverflowAndExpand: expand queue size to " +
           std::to_string(newLength));
}

void LoopReportException(std::exception_ptr error) {
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = Engine::DescribeException(std::current_exception());
    }
    D::Error(message + "\r\n" + Engine::CurrentBacktrace(1));
}

void LoopWarnReentrant() {
    D::Warning("LoopActionController.Perform: a pass is already running on this list");
}

}  // namespace detail

namespace {

float GameClock() { return static_cast<float>(Engine::Time::ScaledTime()); }

struct Registry {
    DeltaTimeUpdateController update;
    DeltaTimeUpdateController lateUpdate;
    IntervalUpdateController perSecond{1.0f};
    LabelUpdateController label;
    int currentLabel = 0;
    float timerLabelUpdate = 0;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void IntervalUpdateController::InvokeAction(LoopNodeInterval& node) {
    Invoke(node, IndexOfNode(node), m_PassClock);
}

inline void IntervalUpdateController::Invoke(LoopNodeInterval& node, int index, float clock) {
    // The game clock stands still within a frame: read once per pass. The call and its
    // storage are read before the call: the node array may grow under it.
    const float elapsed = clock - node.LastUpdateTime;
    node.Invoke_(node.Target_, elapsed);
    // Stamped after the callback, on the node stored at that index now (a failing callback
    // leaves the stamp as it was).
    if (index < m_UpperBound) NodeAt(index).LastUpdateTime = clock;
}

void IntervalUpdateController::OnSetValue(LoopNodeInterval& node) { node.LastUpdateTime = GameClock(); }

void IntervalUpdateController::Perform() {
    // The spread's position is the walk's own loop variable: a nested pass would move it under
    // the outer one (skipping nodes), so it is refused.
    PassGuard guard(*this, false);
    if (!guard.Entered()) return;
    if (IntervalTime <= 0 || m_UpperBound == 0) return;
    const int n = m_UpperBound;
    if (m_SplitPerformIndex >= n) m_SplitPerformIndex = 0;
    float acc = m_PerformDeltaTime + DeltaTime;
    if (acc > IntervalTime) acc = IntervalTime;
    m_PerformDeltaTime = acc;
    float ratio = acc / IntervalTime;
    if (ratio < 0) ratio = 0;
    const int k = static_cast<int>(std::floor(ratio * static_cast<float>(n)));
    if (k < 1) return;
    m_PerformDeltaTime = acc - IntervalTime * static_cast<float>(k) / static_cast<float>(n);
    const float clock = GameClock();
    m_PassClock = clock;

    // The walk's position is a local while callbacks run (kept in a register, not stored and
    // reloaded around every call); nested passes are refused, so nothing else moves it.
    int at = m_SplitPerformIndex;
    if (at + k < n) {
        const int end = at + k;
        for (; at < end; ++at) {
            if (at < m_UpperBound) PerformAt(at, clock);
        }
        m_SplitPerformIndex = at;
        return;
    }
    // The cycle wraps this frame: finish the list (including nodes added meanwhile), then
    // compact and carry the remainder into the next cycle.
    const int start = at;
    for (; at < m_UpperBound; ++at) PerformAt(at, clock);
    m_SplitPerformIndex = 0;
    if (m_UpperBound == 0) return;
    int remainder = (start + k) % m_UpperBound;
    if (m_NeedResync) {
        Resync();
        if (m_UpperBound == 0) return;
        remainder %= m_UpperBound;
    }
    for (at = 0; at < remainder; ++at) {
        if (at < m_UpperBound) PerformAt(at, clock);
    }
    m_SplitPerformIndex = at;
}

void FrameUpdateRegistry::RegisterUpdate(const LoopListener& listener, DeltaTimeAction callback) {
    TheRegistry().update.AddAction(listener, std::move(callback));
}
void FrameUpdateRegistry::UnregisterUpdate(const LoopListener& listener) {
    TheRegistry().update.RemoveAction(listener);
}
void FrameUpdateRegistry::RegisterLateUpdate(const LoopListener& listener, DeltaTimeAction callback) {
    TheRegistry().lateUpdate.AddAction(listener, std::move(callback));
}
void FrameUpdateRegistry::UnregisterLateUpdate(const LoopListener& listener) {
    TheRegistry().lateUpdate.RemoveAction(listener);
}
void FrameUpdateRegistry::RegisterPerSecondUpdate(const LoopListener& listener, DeltaTimeAction callback) {
    TheRegistry().perSecond.AddAction(listener, std::move(callback));
}
void FrameUpdateRegistry::UnregisterPerSecondUpdate(const LoopListener& listener) {
    TheRegistry().perSecond.RemoveAction(listener);
}
void FrameUpdateRegistry::RegisterLabelUpdate(const LoopListener& listener, LabelAction callback) {
    TheRegistry().label.AddAction(listener, std::move(callback));
}
void FrameUpdateRegistry::UnregisterLabelUpdate(const LoopListener& listener) {
    TheRegistry().label.RemoveAction(listener);
}

void FrameUpdateRegistry::Update(float deltaTime) {
    QVN_ASSERT_MAIN_THREAD();
    Registry& registry = TheRegistry();
    registry.update.DeltaTime = deltaTime;
    registry.update.Perform();
    registry.perSecond.DeltaTime = deltaTime;
    registry.perSecond.Perform();
    UpdateLabel(deltaTime);
}

void FrameUpdateRegistry::LateUpdate(float deltaTime) {
    QVN_ASSERT_MAIN_THREAD();
    Registry& registry = TheRegistry();
    registry.lateUpdate.DeltaTime = deltaTime;
    registry.lateUpdate.Perform();
}

float FrameUpdateRegistry::LabelWeight(float t) {
    if (t < 2) return t * 0.5f;
    if (t > 4) return (6 - t) * 0.5f;
    return 1;
}

void FrameUpdateRegistry::UpdateLabel(float deltaTime) {
    QVN_ASSERT_MAIN_THREAD();
    Registry& registry = TheRegistry();
    registry.timerLabelUpdate += deltaTime;
    if (registry.timerLabelUpdate >= IntervalLabelUpdate) {
        registry.currentLabel = (registry.currentLabel + 1) % NumLabel;
        registry.timerLabelUpdate = 0;
    }
    registry.label.DeltaTime = LabelWeight(registry.timerLabelUpdate);
    registry.label.CurrentLabel = registry.currentLabel;
    registry.label.Perform();
}

DeltaTimeUpdateController& FrameUpdateRegistry::UpdateController() { return TheRegistry().update; }
DeltaTimeUpdateController& FrameUpdateRegistry::LateUpdateController() { return TheRegistry().lateUpdate; }
IntervalUpdateController& FrameUpdateRegistry::PerSecondUpdateController() { return TheRegistry().perSecond; }
LabelUpdateController& FrameUpdateRegistry::LabelController() { return TheRegistry().label; }
int FrameUpdateRegistry::CurrentLabel() { return TheRegistry().currentLabel; }

}  // namespace Qvn
