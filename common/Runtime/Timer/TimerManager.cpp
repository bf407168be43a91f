#include "common/Runtime/Timer/TimerManager.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "common/Runtime/Collection/SlotOrderedMap.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "engine/Backtrace.hpp"
#include "engine/MainThread.hpp"

namespace Qvn {

namespace {

constexpr const char* kListener = "TimerManager";

class Timer;

struct State {
    int64_t counter = 0;
    bool initialized = false;
    // Walked in the platform map's order: insertion, freed slots reused.
    SlotOrderedMap<int64_t, std::shared_ptr<Timer>> timers;
    SlotOrderedMap<int64_t, std::shared_ptr<Timer>> timersToAdd;
    std::vector<int64_t> timersToRemove;
    int walks = 0;  // Update passes under way (a callback may run a nested one)
    bool clearRequested = false;
};

State& S() {
    static State state;
    return state;
}

class Timer final : public TimerManager::TimerHandler {
public:
    int64_t ID = 0;
    float Time = 0;
    float IntervalTime = 0;
    float Interval = 0;
    double EndTime = 0;
    bool IsRepeat = false;
    bool Active = false;
    TimerManager::Callback CallBack;

    void Stop() override {
        Active = false;
        Time = 0;
        IntervalTime = 0;
    }
    void Restart() override {
        Stop();
        Active = true;
    }
    void Destroy() override {
        Stop();
        S().timersToRemove.push_back(ID);
    }
    std::string ToString() const override { return std::to_string(ID); }
};

std::shared_ptr<Timer> CreateTimer() {
    auto timer = std::make_shared<Timer>();
    timer->ID = S().counter++;
    S().timersToAdd.emplace(timer->ID, timer);
    return timer;
}

// "<type>.<method>" of a callback: a function object's type and its call operator, or
// "null" as the target of a plain function.
std::string CallbackOwner(const TimerManager::Callback& callback) {
    if (!callback) return "null.null";
    if (callback.target<void (*)()>() != nullptr) return "null." + Engine::TypeName(callback.target_type());
    return Engine::TypeName(callback.target_type()) + ".operator()";
}

bool Fire(Timer& timer) {
    try {
        // A timer without callback fails like a call through a null reference.
        if (!timer.CallBack)
            throw std::runtime_error("Object reference not set to an instance of an object.");
        timer.CallBack();
        return true;
    } catch (...) {
        const std::string text =
            Engine::DescribeException(std::current_exception()) + "\n" + Engine::CurrentBacktrace(1);
        timer.Destroy();
        D::Error("Exception in timer callback: \nowner: " + CallbackOwner(timer.CallBack) +
                 "\nexception: " + text);
        return false;
    }
}

void DropAll() {
    State& s = S();
    s.timersToRemove.clear();
    s.timersToAdd.clear();
    s.timers.clear();
}

}  // namespace

void TimerManager::Init() {
    QVN_ASSERT_MAIN_THREAD();
    State& s = S();
    if (s.initialized) return;
    FrameUpdateRegistry::RegisterUpdate(kListener, [](float dt) { Update(dt); });
    FrameUpdateRegistry::RegisterLateUpdate(kListener, [](float dt) { LateUpdate(dt); });
    s.initialized = true;
}

void TimerManager::DeInit() {
    QVN_ASSERT_MAIN_THREAD();
    FrameUpdateRegistry::UnregisterUpdate(kListener);
    FrameUpdateRegistry::UnregisterLateUpdate(kListener);
    Clear();
    S().initialized = false;
}

void TimerManager::Clear() {
    QVN_ASSERT_MAIN_THREAD();
    State& s = S();
    if (!s.initialized) return;
    if (s.walks > 0) {
        // The walked map is dropped when the walk ends; timers made after this call live.
        s.timersToRemove.clear();
        s.timersToAdd.clear();
        s.clearRequested = true;
        return;
    }
    DropAll();
}

TimerManager::Handle TimerManager::CountDown(double second, Callback callback) {
    QVN_ASSERT_MAIN_THREAD();
    auto timer = CreateTimer();
    timer->EndTime = std::min(second, static_cast<double>(Inf));
    timer->IsRepeat = false;
    timer->CallBack = std::move(callback);
    timer->Restart();
    return timer;
}

TimerManager::Handle TimerManager::Tick(double second, float interval, Callback callback) {
    QVN_ASSERT_MAIN_THREAD();
    auto timer = CreateTimer();
    timer->EndTime = std::min(second, static_cast<double>(Inf));
    timer->Interval = interval;
    timer->IsRepeat = true;
    timer->CallBack = std::move(callback);
    timer->Restart();
    return timer;
}

void TimerManager::Update(float deltaTime) {
    QVN_ASSERT_MAIN_THREAD();
    State& s = S();
    // A nested pass (a callback calling Update) walks the same map again, as the platform's
    // loop would: nothing here adds to or removes from the walked map.
    ++s.walks;
    const size_t slots = s.timers.end().Slot();
    for (auto it = s.timers.begin(); it.Slot() < slots; ++it) {
        if (s.clearRequested) break;
        std::shared_ptr<Timer> keep = it->second;  // a nested Clear may drop the map's reference
        Timer& timer = *keep;
        if (!timer.Active) continue;
        if (timer.EndTime > static_cast<double>(timer.Time)) {
            if (timer.IsRepeat) {
                if (timer.IntervalTime >= timer.Interval) {
                    if (!Fire(timer)) continue;
                    timer.IntervalTime = 0;
                }
                timer.IntervalTime += deltaTime;
            }
        } else {
            const bool fires = !timer.IsRepeat || timer.IntervalTime >= timer.Interval;
            if (fires && !Fire(timer)) continue;
            timer.Destroy();
        }
        timer.Time += deltaTime;
    }
    if (--s.walks == 0 && s.clearRequested) {
        s.clearRequested = false;
        s.timers.clear();
    }
}

void TimerManager::LateUpdate(float) {
    State& s = S();
    // Merging inside an Update pass would change the map that pass walks (the platform's
    // loop fails there): the merge waits for the next late update.
    if (s.walks > 0) {
        D::Warning("[TimerManager] LateUpdate during an Update pass is deferred");
        return;
    }
    for (auto& [id, timer] : s.timersToAdd) s.timers.emplace(id, std::move(timer));
    s.timersToAdd.clear();
    for (int64_t id : s.timersToRemove) s.timers.erase(id);
    s.timersToRemove.clear();
}

bool TimerManager::IsInitialized() { return S().initialized; }
size_t TimerManager::TimerCount() { return S().timers.size(); }
size_t TimerManager::StagedCount() { return S().timersToAdd.size(); }

}  // namespace Qvn
