/*
 * Puts a static front on a registry of named routines that run on one host component. Awake
 * records that component and its scene object, and OnDestroy clears them; in between,
 * StartCoroutine registers a routine under its name and lets the host run it. Stop, suspend,
 * resume and the queries go to the registry by name and need no host. End-of-frame calls go to the
 * host directly.
 */
#include "sdk/core/Threading/ZELCoroutineMgr.hpp"

#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/NamedRoutines.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

using Zel::Utils::LogUtil;

// The line is dropped when there is no LogUtil instance.
void LogError(const std::string& text) {
    if (auto* log = LogUtil::I()) log->LogError(text);
}

struct Registry {
    std::weak_ptr<Engine::SceneObject> m_CoroutineObject;
    ZELCoroutineMgr* m_Instance = nullptr;
    // A routine whose step throws is logged and ends; its name is freed.
    Engine::NamedRoutines m_Coroutines{{LogError, [](const std::string& name, std::exception_ptr error) {
                                            LogError("[ZELCoroutineMgr] " + name +
                                                     " failed: " + Engine::DescribeException(error));
                                        }}};
};

// Allocated once and never freed, so it stays valid for calls made during static destruction.
Registry& Reg() {
    static Registry* registry = new Registry();
    return *registry;
}

}  // namespace

void ZELCoroutineMgr::Awake() {
    Reg().m_CoroutineObject = Engine::Weak(GetSceneObject());
    Reg().m_Instance = this;
}

void ZELCoroutineMgr::OnDestroy() {
    // A component that is no longer the recorded one must not clear the registration of its
    // successor.
    if (Reg().m_Instance == this) {
        Reg().m_Instance = nullptr;
        Reg().m_CoroutineObject.reset();
        Reg().m_Coroutines.Forget();
    }
}

// The lock is given up on return, so the pointer does not keep the object alive; ask again instead
// of storing it.
Engine::SceneObject* ZELCoroutineMgr::HostObject() {
    auto host = Reg().m_CoroutineObject.lock();
    return host && !host->Destroyed() ? host.get() : nullptr;
}

ZELCoroutineMgr* ZELCoroutineMgr::Instance() { return HostObject() ? Reg().m_Instance : nullptr; }

Engine::RoutineHandle ZELCoroutineMgr::StartCoroutine(Engine::Routine i, const std::string& name,
                                                      Engine::SceneObject* owner) {
    ZELCoroutineMgr* host = Instance();
    if (auto* log = LogUtil::I()) log->Assert(host != nullptr, "[ZELCoroutineMgr] 协程管理器没有初始化.");
    if (!host) {
        // Refused instead of the original's crash on the missing host.
        Engine::Log::Error("[ZELCoroutineMgr] 协程管理器没有初始化.");
        // Callers get an empty handle here, and the routine passed in is discarded without a step.
        return {};
    }
    return host->StartRoutine(
        Reg().m_Coroutines.Register(std::move(i), name, Engine::Weak(owner ? owner : HostObject())));
}

void ZELCoroutineMgr::StopCoroutine(const std::string& name) { Reg().m_Coroutines.Stop(name); }

void ZELCoroutineMgr::StopAllCoroutines() { Reg().m_Coroutines.StopAll(); }

void ZELCoroutineMgr::SuspendCoroutine(const std::string& name) { Reg().m_Coroutines.Suspend(name); }

void ZELCoroutineMgr::ResumeCoroutine(const std::string& name) { Reg().m_Coroutines.Resume(name); }

bool ZELCoroutineMgr::HasCoroutine(const std::string& name) { return Reg().m_Coroutines.Has(name); }

size_t ZELCoroutineMgr::Count() { return Reg().m_Coroutines.Count(); }

namespace {
// Parameters are taken by value because they must live in the coroutine's own frame across the
// wait; a reference could dangle by the time the action runs.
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

// Bypasses the registry: the call has no name, so StopAllCoroutines does not reach it and Count
// does not include it.
void ZELCoroutineMgr::CallEndOfFrame(std::function<void()> action) {
    ZELCoroutineMgr* host = Instance();
    if (!host) {
        Engine::Log::Error("[ZELCoroutineMgr] 协程管理器没有初始化.");
        return;
    }
    host->StartRoutine(AtEndOfFrame(std::move(action)));
}

std::string ZELCoroutineMgr::GetUniqueName(const std::string& prefix) {
    return Reg().m_Coroutines.UniqueName(prefix);
}

}  // namespace Zel
