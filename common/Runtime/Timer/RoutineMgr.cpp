/*
 * Runs named coroutines on one shared engine component and caches wait objects by duration. Awake
 * records the component and its scene object in process-wide state; every start goes through
 * LiveRunner, and without a live runner the routine or callback is dropped with a logged error.
 * StartRoutine wraps a coroutine in the name registry before handing it to the component, so the
 * stop, suspend, resume and count calls work on the registry alone. End-of-frame calls skip that
 * registry.
 */
#include "common/Runtime/Timer/RoutineMgr.hpp"

#include <climits>
#include <cmath>
#include <list>
#include <stdexcept>
#include <unordered_map>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/MainThread.hpp"
#include "engine/NamedRoutines.hpp"
#include "engine/Object.hpp"

namespace Qvn {

namespace {

struct State {
    // Weak references: this state never keeps the runner or its scene object alive.
    std::weak_ptr<Engine::SceneObject> m_RoutineObject;
    std::weak_ptr<RoutineMgr> m_Instance;
    // A routine whose step throws is over: its name is freed and the engine's runner logs
    // the error.
    Engine::NamedRoutines m_Routines{{[](const std::string& text) { D::Error(text); }, nullptr}};
};

// Lives as long as the process, like the wrappers that step through it.
State& S() {
    static State* state = new State();
    return *state;
}

// The shared pointer is released on return, so the result is non-owning: use it at once and don't
// store it.
RoutineMgr* LiveRunner() {
    auto runner = S().m_Instance.lock();
    return Engine::IsAlive(runner) ? runner.get() : nullptr;
}

// The callback is taken by value so that it lives in the coroutine frame; a reference could dangle
// once the delay suspends.
Engine::Routine DelayCallImp(float delay, std::function<void()> callback) {
    co_yield Engine::WaitForSeconds{delay};
    try {
        if (callback) callback();
    } catch (...) {
        std::string message;
        try {
            // Rethrows the exception being handled only to sort it by type; the handlers here turn
            // it into text.
            throw;
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
            message = Engine::DescribeException(std::current_exception());
        }
        throw std::runtime_error("DelayCallImp: " + message + ":" + Engine::CurrentBacktrace());
    }
}

Engine::Routine EndOfFrameImp(std::function<void()> callback) {
    co_yield Engine::WaitForEndOfFrame{};
    if (callback) callback();
}

}  // namespace

void RoutineMgr::Awake() {
    State& s = S();
    s.m_Instance =
        std::static_pointer_cast<RoutineMgr>(Engine::Weak(static_cast<Engine::Component*>(this)).lock());
    s.m_RoutineObject = Engine::Weak(GetSceneObject());
}

void RoutineMgr::OnDisable() {
    // The second test still matches when this component is the recorded one but no longer counts
    // as alive. A runner that is not the recorded one stops nothing.
    if (LiveRunner() == this || S().m_Instance.lock().get() == this) StopAllRoutines();
}

RoutineMgr* RoutineMgr::Runner() { return LiveRunner(); }

RoutineMgr* RoutineMgr::CreateRunner() {
    // Repeated calls return the live runner instead of making a second one.
    if (auto* runner = LiveRunner()) return runner;
    auto object = Engine::SceneObject::Create("RoutineMgr");
    if (!object) return nullptr;
    Engine::DontDestroyOnLoad(object.get());
    return object->AddComponent<RoutineMgr>();
}

Engine::RoutineHandle RoutineMgr::StartRoutine(Engine::Routine i, std::string name,
                                               Engine::SceneObject* owner) {
    QVN_ASSERT_MAIN_THREAD();
    State& s = S();
    RoutineMgr* runner = LiveRunner();
    if (runner == nullptr) {
        D::Error("RoutineMgr.StartRoutine: no runner; the routine is not started");
        return {};
    }
    // A null or dead owner falls back to the runner's own scene object.
    std::weak_ptr<Engine::SceneObject> ownerRef =
        Engine::IsAlive(owner) ? Engine::Weak(owner) : s.m_RoutineObject;
    return runner->Component::StartRoutine(
        s.m_Routines.Register(std::move(i), std::move(name), std::move(ownerRef)));
}

void RoutineMgr::StopRoutine(std::string_view name) {
    QVN_ASSERT_MAIN_THREAD();
    S().m_Routines.Stop(name);
}

void RoutineMgr::StopAllRoutines() {
    QVN_ASSERT_MAIN_THREAD();
    S().m_Routines.StopAll();
}

void RoutineMgr::SuspendRoutine(std::string_view name) {
    QVN_ASSERT_MAIN_THREAD();
    S().m_Routines.Suspend(name);
}

void RoutineMgr::ResumeRoutine(std::string_view name) {
    QVN_ASSERT_MAIN_THREAD();
    S().m_Routines.Resume(name);
}

bool RoutineMgr::HasRoutine(std::string_view name) { return S().m_Routines.Has(name); }

size_t RoutineMgr::RoutineCount() { return S().m_Routines.Count(); }

void RoutineMgr::DelayCall(float delay, std::function<void()> callback) {
    QVN_ASSERT_MAIN_THREAD();
    StartRoutine(DelayCallImp(delay, std::move(callback)));
}

void RoutineMgr::CallEndOfFrame(std::function<void()> callback) {
    QVN_ASSERT_MAIN_THREAD();
    RoutineMgr* runner = LiveRunner();
    if (runner == nullptr) {
        D::Error("RoutineMgr.CallEndOfFrame: no runner; the call is dropped");
        return;
    }
    // Started directly on the component, so HasRoutine, RoutineCount and StopAllRoutines don't see
    // it.
    runner->Component::StartRoutine(EndOfFrameImp(std::move(callback)));
}

namespace {

// The list and the map hold the same keys; Wait changes both together.
struct WaitCache {
    std::list<int> cacheQueue;  // most recently used first
    std::unordered_map<int, std::shared_ptr<const Engine::WaitForSeconds>> cache;
    WaitCache() { cache.reserve(DelayWaitCache::cacheSize); }
};

WaitCache& Waits() {
    static WaitCache waits;
    return waits;
}

int WaitKey(float waitingTime) {
    // Single precision on purpose: 0.53 keys as 52, as the original keying does.
    const float scaled = waitingTime * static_cast<float>(DelayWaitCache::fractionalPartMultiplicand);
    // Converting an out-of-range float to int is undefined, so such values are clamped first. NaN
    // fails both comparisons and gets INT32_MIN.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return scaled > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int>(scaled);
}

}  // namespace

std::shared_ptr<const Engine::WaitForSeconds> DelayWaitCache::Wait(float waitingTime) {
    WaitCache& w = Waits();
    const int key = WaitKey(waitingTime);
    std::shared_ptr<const Engine::WaitForSeconds> result;
    if (auto found = w.cache.find(key); found != w.cache.end()) {
        result = found->second;
    } else {
        // Evicts the least recently used key before inserting, which keeps the map within
        // cacheSize entries. Callers still holding the evicted wait keep it alive through their
        // shared pointer.
        if (w.cache.size() > static_cast<size_t>(cacheSize - 1) && !w.cacheQueue.empty()) {
            w.cache.erase(w.cacheQueue.back());
            w.cacheQueue.pop_back();
        }
        result = std::make_shared<const Engine::WaitForSeconds>(Engine::WaitForSeconds{waitingTime});
        w.cache.emplace(key, result);
    }
    for (auto it = w.cacheQueue.begin(); it != w.cacheQueue.end(); ++it) {
        if (*it == key) {
            // Splicing relinks the existing list node at the front, with no allocation. A new key
            // isn't found by this loop and is pushed after it.
            w.cacheQueue.splice(w.cacheQueue.begin(), w.cacheQueue, it);
            return result;
        }
    }
    w.cacheQueue.push_front(key);
    return result;
}

size_t DelayWaitCache::Count() { return Waits().cache.size(); }

}  // namespace Qvn
