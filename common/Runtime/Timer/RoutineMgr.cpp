#include "common/Runtime/Timer/RoutineMgr.hpp"

#include <climits>
#include <cmath>
#include <list>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/MainThread.hpp"
#include "engine/Object.hpp"
#include "engine/Text/DateTime.hpp"
#include "engine/Text/Format.hpp"

namespace Qvn {

namespace {

constexpr size_t kManyRoutines = 1000;

struct RoutineProxy {
    RoutineProxy(std::string name, Engine::Routine routine, std::weak_ptr<Engine::SceneObject> owner)
        : Enumerator(std::move(routine)), m_Name(std::move(name)), m_Owner(std::move(owner)) {}

    bool IsFinished() const { return m_IsFinished || !Engine::IsAlive(m_Owner); }

    Engine::Routine Enumerator;
    bool IsRunning = true;
    std::string m_Name;
    std::weak_ptr<Engine::SceneObject> m_Owner;
    bool m_IsFinished = false;
};

struct State {
    std::weak_ptr<Engine::SceneObject> m_RoutineObject;
    std::weak_ptr<RoutineMgr> m_Instance;
    int m_IDCounter = 0;
    std::map<std::string, std::shared_ptr<RoutineProxy>, std::less<>> m_Routines;
};

State& S() {
    static State state;
    return state;
}

RoutineMgr* LiveRunner() {
    auto runner = S().m_Instance.lock();
    return Engine::IsAlive(runner) ? runner.get() : nullptr;
}

std::string GetUniqueName(std::string_view prefix) {
    const int id = S().m_IDCounter++;
    return Engine::Format("{0}_{1}_{2}", prefix, id, Engine::DateTime::Now().Ticks());
}

void Finish(const std::shared_ptr<RoutineProxy>& proxy) {
    proxy->m_IsFinished = true;
    auto& routines = S().m_Routines;
    auto found = routines.find(proxy->m_Name);
    // A newer routine of the same name keeps its entry.
    if (found != routines.end() && found->second == proxy) routines.erase(found);
}

Engine::Routine StartRoutineInternal(std::shared_ptr<RoutineProxy> proxy) {
    for (;;) {
        if (!proxy->IsFinished() && proxy->IsRunning) {
            const Engine::Yield& current = proxy->Enumerator.Current();
            const bool waiting = current.GetKind() == Engine::Yield::Kind::Custom && current.Custom() &&
                                 !current.Custom()->IsDone();
            if (!waiting) {
                bool more = false;
                try {
                    more = proxy->Enumerator.MoveNext();
                } catch (...) {
                    // A routine that threw is over: its name is freed, the engine logs the error.
                    Finish(proxy);
                    throw;
                }
                if (!more) proxy->m_IsFinished = true;
            }
        }
        if (proxy->IsFinished()) {
            Finish(proxy);
            co_return;
        }
        co_yield proxy->Enumerator.Current();
    }
}

Engine::Routine DelayCallImp(float delay, std::function<void()> callback) {
    co_yield Engine::WaitForSeconds{delay};
    try {
        if (callback) callback();
    } catch (...) {
        std::string message;
        try {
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
    if (LiveRunner() == this || S().m_Instance.lock().get() == this) StopAllRoutines();
}

RoutineMgr* RoutineMgr::Runner() { return LiveRunner(); }

RoutineMgr* RoutineMgr::CreateRunner() {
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
    if (s.m_Routines.size() > kManyRoutines) D::Error("Coroutine数量太多!");
    if (name.empty()) name = GetUniqueName("AnonymousCoroutine");
    if (s.m_Routines.find(name) != s.m_Routines.end()) {
        D::Error(name + ", 失败!");
        StopRoutine(name);
    }
    std::weak_ptr<Engine::SceneObject> ownerRef =
        Engine::IsAlive(owner) ? Engine::Weak(owner) : s.m_RoutineObject;
    auto proxy = std::make_shared<RoutineProxy>(name, std::move(i), std::move(ownerRef));
    s.m_Routines[name] = proxy;
    return runner->Component::StartRoutine(StartRoutineInternal(proxy));
}

void RoutineMgr::StopRoutine(std::string_view name) {
    QVN_ASSERT_MAIN_THREAD();
    auto& routines = S().m_Routines;
    auto found = routines.find(name);
    if (found == routines.end()) return;
    found->second->m_IsFinished = true;
    routines.erase(found);
}

void RoutineMgr::StopAllRoutines() {
    QVN_ASSERT_MAIN_THREAD();
    auto routines = std::move(S().m_Routines);
    S().m_Routines.clear();
    for (auto& [name, proxy] : routines) proxy->m_IsFinished = true;
}

void RoutineMgr::SuspendRoutine(std::string_view name) {
    QVN_ASSERT_MAIN_THREAD();
    auto& routines = S().m_Routines;
    if (auto found = routines.find(name); found != routines.end()) found->second->IsRunning = false;
}

void RoutineMgr::ResumeRoutine(std::string_view name) {
    QVN_ASSERT_MAIN_THREAD();
    auto& routines = S().m_Routines;
    if (auto found = routines.find(name); found != routines.end()) found->second->IsRunning = true;
}

bool RoutineMgr::HasRoutine(std::string_view name) {
    auto& routines = S().m_Routines;
    return routines.find(name) != routines.end();
}

size_t RoutineMgr::RoutineCount() { return S().m_Routines.size(); }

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
    runner->Component::StartRoutine(EndOfFrameImp(std::move(callback)));
}

namespace {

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
        if (w.cache.size() > static_cast<size_t>(cacheSize - 1) && !w.cacheQueue.empty()) {
            w.cache.erase(w.cacheQueue.back());
            w.cacheQueue.pop_back();
        }
        result = std::make_shared<const Engine::WaitForSeconds>(Engine::WaitForSeconds{waitingTime});
        w.cache.emplace(key, result);
    }
    for (auto it = w.cacheQueue.begin(); it != w.cacheQueue.end(); ++it) {
        if (*it == key) {
            w.cacheQueue.splice(w.cacheQueue.begin(), w.cacheQueue, it);
            return result;
        }
    }
    w.cacheQueue.push_front(key);
    return result;
}

size_t DelayWaitCache::Count() { return Waits().cache.size(); }

}  // namespace Qvn
