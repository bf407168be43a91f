#include "common/Runtime/Timer/TimerManager.hpp"

#include <algorithm>
#include <exception>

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
    std::map<int64_t, std::shared_ptr<Timer>> timers;
    std::map<int64_t, std::shared_ptr<Timer>> timersToAdd;
    std::vector<int64_t> timersToRemove;
    bool walking = false;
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
        if (timer.CallBack) timer.CallBack();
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
    if (s.walking) {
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
    if (s.walking) return;  // a nested walk would see the map it walks change
    s.walking = true;
    for (auto& [id, timerPtr] : s.timers) {
        if (s.clearRequested) break;
        Timer& timer = *timerPtr;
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
    s.walking = false;
    if (s.clearRequested) {
        s.clearRequested = false;
        s.timers.clear();
    }
}

void TimerManager::LateUpdate(float) {
    State& s = S();
    // Node handles move the staged entries without allocating.
    while (!s.timersToAdd.empty()) {
        auto node = s.timersToAdd.extract(s.timersToAdd.begin());
        s.timers.insert(std::move(node));
    }
    for (int64_t id : s.timersToRemove) s.timers.erase(id);
    s.timersToRemove.clear();
}

bool TimerManager::IsInitialized() { return S().initialized; }
size_t TimerManager::TimerCount() { return S().timers.size(); }
size_t TimerManager::StagedCount() { return S().timersToAdd.size(); }

}  // namespace Qvn
