#include "sdk/core/Threading/ZELCoroutineMgr.hpp"

#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/Text/DateTime.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

using Zel::Utils::LogUtil;

struct Registry {
    std::weak_ptr<Engine::SceneObject> m_CoroutineObject;
    ZELCoroutineMgr* m_Instance = nullptr;
    int32_t m_IDCounter = 0;
    std::map<std::string, std::shared_ptr<ZELCoroutineMgr::CoroutineProxy>> m_Coroutines;
};

Registry& Reg() {
    static Registry* registry = new Registry();
    return *registry;
}

void LogError(const std::string& text) {
    if (auto* log = LogUtil::I()) log->LogError(text);
}

constexpr size_t kManyRoutines = 1000;

}  // namespace

bool ZELCoroutineMgr::CoroutineProxy::Finished() const {
    if (m_IsFinished) return true;
    auto owner = m_Owner.lock();
    return !owner || owner->Destroyed();
}

void ZELCoroutineMgr::Awake() {
    Reg().m_CoroutineObject = Engine::Weak(GetSceneObject());
    Reg().m_Instance = this;
}

void ZELCoroutineMgr::OnDestroy() {
    if (Reg().m_Instance == this) {
        Reg().m_Instance = nullptr;
        Reg().m_CoroutineObject.reset();
        Reg().m_Coroutines.clear();
    }
}

Engine::SceneObject* ZELCoroutineMgr::HostObject() {
    auto host = Reg().m_CoroutineObject.lock();
    return host && !host->Destroyed() ? host.get() : nullptr;
}

ZELCoroutineMgr* ZELCoroutineMgr::Instance() { return HostObject() ? Reg().m_Instance : nullptr; }

Engine::Routine ZELCoroutineMgr::Step(std::shared_ptr<CoroutineProxy> proxy) {
    for (;;) {
        if (!proxy->Finished() && proxy->IsRunning) {
            const Engine::Yield& current = proxy->Enumerator.Current();
            const bool waiting = current.GetKind() == Engine::Yield::Kind::Custom && current.Custom() &&
                                 !current.Custom()->IsDone();
            if (!waiting) {
                bool more = false;
                try {
                    more = proxy->Enumerator.MoveNext();
                } catch (...) {
                    LogError("[ZELCoroutineMgr] " + proxy->m_Name +
                             " failed: " + Engine::DescribeException(std::current_exception()));
                }
                if (!more) proxy->m_IsFinished = true;
            }
        }
        if (proxy->Finished()) {
            auto& table = Reg().m_Coroutines;
            auto it = table.find(proxy->m_Name);
            if (it != table.end() && it->second == proxy) table.erase(it);
            co_return;
        }
        co_yield proxy->Enumerator.Current();
    }
}

Engine::RoutineHandle ZELCoroutineMgr::StartCoroutine(Engine::Routine i, const std::string& name,
                                                      Engine::SceneObject* owner) {
    ZELCoroutineMgr* host = Instance();
    if (auto* log = LogUtil::I()) log->Assert(host != nullptr, "[ZELCoroutineMgr] 协程管理器没有初始化.");
    if (!host) {
        // Refused instead of the original's crash on the missing host.
        Engine::Log::Error("[ZELCoroutineMgr] 协程管理器没有初始化.");
        return {};
    }
    auto& table = Reg().m_Coroutines;
    if (table.size() > kManyRoutines) LogError("Coroutine数量太多!");
    const std::string key = name.empty() ? GetUniqueName("AnonymousCoroutine") : name;
    if (table.contains(key)) {
        LogError(key + ", 失败!");
        StopCoroutine(key);
    }
    auto proxy = std::make_shared<CoroutineProxy>();
    proxy->m_Name = key;
    proxy->Enumerator = std::move(i);
    proxy->m_Owner = Engine::Weak(owner ? owner : HostObject());
    table[key] = proxy;
    return host->StartRoutine(Step(proxy));
}

void ZELCoroutineMgr::StopCoroutine(const std::string& name) {
    auto& table = Reg().m_Coroutines;
    auto it = table.find(name);
    if (it == table.end()) return;
    it->second->m_IsFinished = true;
    table.erase(it);
}

void ZELCoroutineMgr::StopAllCoroutines() {
    for (auto& [name, proxy] : Reg().m_Coroutines) proxy->m_IsFinished = true;
    Reg().m_Coroutines.clear();
}

void ZELCoroutineMgr::SuspendCoroutine(const std::string& name) {
    auto it = Reg().m_Coroutines.find(name);
    if (it != Reg().m_Coroutines.end()) it->second->IsRunning = false;
}

void ZELCoroutineMgr::ResumeCoroutine(const std::string& name) {
    auto it = Reg().m_Coroutines.find(name);
    if (it != Reg().m_Coroutines.end()) it->second->IsRunning = true;
}

bool ZELCoroutineMgr::HasCoroutine(const std::string& name) { return Reg().m_Coroutines.contains(name); }

size_t ZELCoroutineMgr::Count() { return Reg().m_Coroutines.size(); }

namespace {
Engine::Routine Delayed(double delay, std::function<void()> action) {
    co_yield Engine::WaitForSeconds{delay};
    if (action) action();
}
Engine::Routine AtEndOfFrame(std::function<void()> action) {
    co_yield Engine::WaitForEndOfFrame{};
    if (action) action();
}
}  // namespace

void ZELCoroutineMgr::DelayCall(double delay, std::function<void()> action) {
    StartCoroutine(Delayed(delay, std::move(action)));
}

void ZELCoroutineMgr::CallEndOfFrame(std::function<void()> action) {
    ZELCoroutineMgr* host = Instance();
    if (!host) {
        Engine::Log::Error("[ZELCoroutineMgr] 协程管理器没有初始化.");
        return;
    }
    host->StartRoutine(AtEndOfFrame(std::move(action)));
}

std::string ZELCoroutineMgr::GetUniqueName(const std::string& prefix) {
    const int32_t counter = Reg().m_IDCounter++;
    return Engine::Format("{0}_{1}_{2}", prefix, counter, Engine::DateTime::Now().Ticks());
}

}  // namespace Zel
