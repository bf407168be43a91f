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

struct TimerState {
    float Time = 0;
    float IntervalTime = 0;
    float Interval = 0;
    bool IsRepeat = false;
    bool Active = false;
    bool Used = false;  // a merged slot that holds a timer
    double EndTime = 0;
    TimerManager::Callback CallBack;

    void Stop() {
        Active = false;
        Time = 0;
        IntervalTime = 0;
    }
};

using TimerMap = SlotOrderedMap<int64_t, TimerState>;

// The merged timers. The slot map decides each timer's slot (the platform map's order); the
// states sit in a flat array by slot, one cache line each, so the per-frame walk streams
// through one array instead of chasing a heap object per timer.
class MergedTimers {
public:
    struct alignas(64) Record {
        int64_t ID = 0;
        TimerState State;
    };

    void Add(int64_t id, TimerState&& state) {
        auto [it, added] = m_Slots.emplace(id, Unit{});
        if (!added) return;
        const size_t slot = it.Slot();
        if (slot >= m_Records.size()) m_Records.resize(slot + 1);
        Record& record = m_Records[slot];
        record.ID = id;
        record.State = std::move(state);
        record.State.Used = true;
    }
    void Remove(int64_t id) {
        auto it = m_Slots.find(id);
        if (it == m_Slots.end()) return;
        Record& record = m_Records[it.Slot()];
        m_Slots.erase(it);
        record = Record{};
    }
    TimerState* Find(int64_t id) {
        auto it = m_Slots.find(id);
        return it == m_Slots.end() ? nullptr : &m_Records[it.Slot()].State;
    }
    void Clear() {
        m_Slots.clear();
        m_Records.clear();
    }
    size_t Size() const { return m_Slots.size(); }
    // Walk by slot: a record not Used is a free slot. Slots stay put until the next Add.
    size_t SlotCount() const { return m_Records.size(); }
    Record& At(size_t slot) { return m_Records[slot]; }

private:
    struct Unit {};
    SlotOrderedMap<int64_t, Unit> m_Slots;
    std::vector<Record> m_Records;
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

State& S() {
    static State state;
    return state;
}

// The timer's state while it is staged or merged; null once it was merged away or dropped.
TimerState* Find(int64_t id) {
    State& s = S();
    if (TimerState* merged = s.timers.Find(id)) return merged;
    auto staged = s.timersToAdd.find(id);
    if (staged != s.timersToAdd.end()) return &staged->second;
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
    TimerState state;
    state.EndTime = std::min(second, static_cast<double>(TimerManager::Inf));
    state.Interval = interval;
    state.IsRepeat = repeat;
    state.CallBack = std::move(callback);
    state.Active = true;
    s.timersToAdd.emplace(timer->ID, std::move(state));
    return timer;
}

// "<type>.<method>" of a callback: a function object's type and its call operator, or
// "null" as the target of a plain function.
std::string CallbackOwner(const TimerManager::Callback& callback) {
    if (!callback) return "null.null";
    if (callback.target<void (*)()>() != nullptr) return "null." + Engine::TypeName(callback.target_type());
    return Engine::TypeName(callback.target_type()) + ".operator()";
}

[[gnu::noinline]] bool Failed(int64_t id, TimerState& timer, std::exception_ptr error) {
    const std::string text = Engine::DescribeException(error) + "\n" + Engine::CurrentBacktrace(2);
    DestroyTimer(id, &timer);
    D::Error("Exception in timer callback: \nowner: " + CallbackOwner(timer.CallBack) +
             "\nexception: " + text);
    return false;
}

inline bool Fire(int64_t id, TimerState& timer) {
    try {
        // A timer without callback fails like a call through a null reference.
        if (!timer.CallBack)
            throw std::runtime_error("Object reference not set to an instance of an object.");
        timer.CallBack();
        return true;
    } catch (...) {
        return Failed(id, timer, std::current_exception());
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
    for (size_t slot = 0; slot < slots; ++slot) {
        if (s.clearRequested) break;
        // Nothing adds to or removes from the walked timers during a pass (a nested Clear only
        // asks for the drop, merges wait for the late update), so the record stays put.
        MergedTimers::Record& record = s.timers.At(slot);
        const int64_t id = record.ID;
        TimerState& timer = record.State;
        if (!timer.Active || !timer.Used) continue;
        if (timer.EndTime > static_cast<double>(timer.Time)) {
            if (timer.IsRepeat) {
                if (timer.IntervalTime >= timer.Interval) {
                    if (!Fire(id, timer)) continue;
                    timer.IntervalTime = 0;
                }
                timer.IntervalTime += deltaTime;
            }
        } else {
            const bool fires = !timer.IsRepeat || timer.IntervalTime >= timer.Interval;
            if (fires && !Fire(id, timer)) continue;
            DestroyTimer(id, &timer);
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
