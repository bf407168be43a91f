#include "common/Runtime/Timer/TimerManager.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

#include "common/Runtime/Collection/SlotOrderedMap.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "engine/Backtrace.hpp"
#include "engine/MainThread.hpp"

namespace Qvn {

namespace {

constexpr const char* kListener = "TimerManager";

// The least float at or above `end`: for every float t, (double)t < end exactly when
// t < EndAsFloat(end) (NaN stays NaN), so the walk compares floats and gives the same answer
// as comparing the timer's time with the double end time.
float EndAsFloat(double end) {
    float f = static_cast<float>(end);
    if (static_cast<double>(f) < end) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// The part of a timer the per-frame walk reads and the handles change, 20 bytes; the
// callback is kept apart and touched only when the timer fires.
struct TimerState {
    float Time = 0;
    float IntervalTime = 0;
    float Interval = 0;
    float EndTime = 0;  // EndAsFloat of the end time in seconds
    bool IsRepeat = false;
    bool Active = false;  // only ever set on a timer that is staged or merged
    bool Used = false;    // a merged slot that holds a timer

    void Stop() {
        Active = false;
        Time = 0;
        IntervalTime = 0;
    }
};

struct StagedTimer {
    TimerState State;
    TimerManager::Callback CallBack;
};

using TimerMap = SlotOrderedMap<int64_t, StagedTimer>;

// The merged timers. The slot map decides each timer's slot (the platform map's order); the
// states, ids and callbacks sit in flat arrays by slot.
class MergedTimers {
public:
    void Add(int64_t id, StagedTimer&& timer) {
        auto [it, added] = m_Slots.emplace(id, Unit{});
        if (!added) return;
        const size_t slot = it.Slot();
        if (slot >= m_States.size()) {
            m_States.resize(slot + 1);
            m_IDs.resize(slot + 1);
            m_CallBacks.resize(slot + 1);
        }
        m_States[slot] = timer.State;
        m_States[slot].Used = true;
        m_IDs[slot] = id;
        m_CallBacks[slot] = std::move(timer.CallBack);
    }
    void Remove(int64_t id) {
        auto it = m_Slots.find(id);
        if (it == m_Slots.end()) return;
        const size_t slot = it.Slot();
        m_Slots.erase(it);
        m_States[slot] = TimerState{};
        m_IDs[slot] = 0;
        m_CallBacks[slot] = nullptr;
    }
    TimerState* Find(int64_t id) {
        auto it = m_Slots.find(id);
        return it == m_Slots.end() ? nullptr : &m_States[it.Slot()];
    }
    void Clear() {
        m_Slots.clear();
        m_States.clear();
        m_IDs.clear();
        m_CallBacks.clear();
    }
    size_t Size() const { return m_Slots.size(); }
    // Walk by slot: a state not Used is a free slot. Slots stay put until the next Add.
    size_t SlotCount() const { return m_States.size(); }
    TimerState* States() { return m_States.data(); }
    int64_t IDAt(size_t slot) const { return m_IDs[slot]; }
    TimerManager::Callback* CallBacks() { return m_CallBacks.data(); }

private:
    struct Unit {};
    SlotOrderedMap<int64_t, Unit> m_Slots;
    std::vector<TimerState> m_States;
    std::vector<int64_t> m_IDs;
    std::vector<TimerManager::Callback> m_CallBacks;
};

struct State {
    int64_t counter = 0;
    bool initialized = false;
    // Walked in the platform map's order: insertion, freed slots reused.
    MergedTimers timers;
    TimerMap timersToAdd;
    std::vector<int64_t> timersToRemove;
    int walks = 0;  // Update passes under way (a callback may run a nested one)
    bool clearRequested = false;
};

// Lives for the process: owners of timers destroyed at exit (singletons of higher layers)
// still reach it from their destructors.
State& S() {
    static State* state = new State();
    return *state;
}

// The timer's state while it is staged or merged; null once it was merged away or dropped.
TimerState* Find(int64_t id) {
    State& s = S();
    if (TimerState* merged = s.timers.Find(id)) return merged;
    auto staged = s.timersToAdd.find(id);
    if (staged != s.timersToAdd.end()) return &staged->second.State;
    return nullptr;
}

void DestroyTimer(int64_t id, TimerState* state) {
    if (state) state->Stop();
    S().timersToRemove.push_back(id);
}

// The handle: the timer's id, its state found in the manager's maps.
class Timer final : public TimerManager::TimerHandler {
public:
    explicit Timer(int64_t id) : ID(id) {}
    const int64_t ID;

    void Stop() override {
        if (TimerState* state = Find(ID)) state->Stop();
    }
    void Restart() override {
        if (TimerState* state = Find(ID)) {
            state->Stop();
            state->Active = true;
        }
    }
    void Destroy() override { DestroyTimer(ID, Find(ID)); }
    std::string ToString() const override { return std::to_string(ID); }
};

TimerManager::Handle CreateTimer(double second, bool repeat, float interval,
                                 TimerManager::Callback callback) {
    State& s = S();
    auto timer = std::make_shared<Timer>(s.counter++);
    StagedTimer staged;
    staged.State.EndTime = EndAsFloat(std::min(second, static_cast<double>(TimerManager::Inf)));
    staged.State.Interval = interval;
    staged.State.IsRepeat = repeat;
    staged.State.Active = true;
    staged.CallBack = std::move(callback);
    s.timersToAdd.emplace(timer->ID, std::move(staged));
    return timer;
}

// "<type>.<method>" of a callback: a function object's type and its call operator, or
// "null" as the target of a plain function.
std::string CallbackOwner(const TimerManager::Callback& callback) {
    if (!callback) return "null.null";
    if (callback.target<void (*)()>() != nullptr) return "null." + Engine::TypeName(callback.target_type());
    return Engine::TypeName(callback.target_type()) + ".operator()";
}

[[gnu::noinline]] bool Failed(int64_t id, TimerState& timer, const TimerManager::Callback& callback,
                              std::exception_ptr error) {
    const std::string text = Engine::DescribeException(error) + "\n" + Engine::CurrentBacktrace(2);
    DestroyTimer(id, &timer);
    D::Error("Exception in timer callback: \nowner: " + CallbackOwner(callback) + "\nexception: " + text);
    return false;
}

// The callback stays where it is while it runs: nothing moves the merged arrays during a walk.
inline bool Fire(size_t slot, TimerState& timer, TimerManager::Callback& callback) {
    try {
        // A timer without callback fails like a call through a null reference.
        if (!callback) throw std::runtime_error("Object reference not set to an instance of an object.");
        callback();
        return true;
    } catch (...) {
        return Failed(S().timers.IDAt(slot), timer, callback, std::current_exception());
    }
}

void DropAll() {
    State& s = S();
    s.timersToRemove.clear();
    s.timersToAdd.clear();
    s.timers.Clear();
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
    return CreateTimer(second, false, 0, std::move(callback));
}

TimerManager::Handle TimerManager::Tick(double second, float interval, Callback callback) {
    QVN_ASSERT_MAIN_THREAD();
    return CreateTimer(second, true, interval, std::move(callback));
}

void TimerManager::Update(float deltaTime) {
    QVN_ASSERT_MAIN_THREAD();
    State& s = S();
    // A nested pass (a callback calling Update) walks the same map again, as the platform's
    // loop would: nothing here adds to or removes from the walked map.
    ++s.walks;
    const size_t slots = s.timers.SlotCount();
    // Nothing adds to or removes from the walked timers during a pass (a nested Clear only
    // asks for the drop, merges wait for the late update), so the arrays stay put.
    TimerState* const states = s.timers.States();
    TimerManager::Callback* const callbacks = s.timers.CallBacks();
    for (size_t slot = 0; slot < slots; ++slot) {
        if (s.clearRequested) break;
        TimerState& timer = states[slot];
        if (!timer.Active) continue;  // a free slot is never active
        if (timer.EndTime > timer.Time) [[likely]] {
            if (timer.IsRepeat) {
                if (timer.IntervalTime >= timer.Interval) [[likely]] {
                    if (!Fire(slot, timer, callbacks[slot])) continue;
                    timer.IntervalTime = 0;
                }
                timer.IntervalTime += deltaTime;
            }
        } else {
            const bool fires = !timer.IsRepeat || timer.IntervalTime >= timer.Interval;
            if (fires && !Fire(slot, timer, callbacks[slot])) continue;
            DestroyTimer(s.timers.IDAt(slot), &timer);
        }
        timer.Time += deltaTime;
    }
    if (--s.walks == 0 && s.clearRequested) {
        s.clearRequested = false;
        s.timers.Clear();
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
    for (auto& [id, timer] : s.timersToAdd) s.timers.Add(id, std::move(timer));
    s.timersToAdd.clear();
    for (int64_t id : s.timersToRemove) s.timers.Remove(id);
    s.timersToRemove.clear();
}

bool TimerManager::IsInitialized() { return S().initialized; }
size_t TimerManager::TimerCount() { return S().timers.Size(); }
size_t TimerManager::StagedCount() { return S().timersToAdd.size(); }

}  // namespace Qvn
