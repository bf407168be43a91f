/*
 * Hosts the SDK modules: keeps them in a list, starts them in order, and passes frames, focus,
 * pause and context changes on to them. A component on a scene object that survives scene loads
 * drives it, calling Update every frame. Update runs the modules first and then the actions other
 * threads have queued. The list, context and root belong to the main thread; the action queue has
 * its own lock.
 */
#include "sdkhost/SDK/SDKManager.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <typeinfo>

#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "engine/Object.hpp"
#include "engine/SceneObject.hpp"

namespace SDK {
namespace {

struct HostState {
    std::unique_ptr<std::vector<std::shared_ptr<SDKBase>>> instances;  // null until the first Register
    ISDKContext* context = nullptr;
    std::shared_ptr<Engine::SceneObject> root;
};

HostState& Host() {
    static HostState state;
    return state;
}

// The queue is the one state other threads touch.
struct ActionQueue {
    // Held just to add, take or clear actions, not while one runs.
    std::mutex lock;
    std::deque<SDKAction> actions;
};

ActionQueue& Queue() {
    static ActionQueue queue;
    return queue;
}

}  // namespace

void SDKBase::RunOnMainThread(SDKAction action) { SDKManager::RunOnMainThread(std::move(action)); }

void SDKBehaviour::Update() { SDKManager::Update(); }
void SDKBehaviour::OnApplicationPause(bool paused) { SDKManager::OnApplicationPause(paused); }
void SDKBehaviour::OnApplicationFocus(bool isFocus) { SDKManager::OnApplicationFocus(isFocus); }

// Before the first Register this is a shared empty list, so callers need no null check. The
// reference follows the live list, which is why loops that call into modules copy it first.
const std::vector<std::shared_ptr<SDKBase>>& SDKManager::Instances() {
    static const std::vector<std::shared_ptr<SDKBase>> none;
    const auto& list = Host().instances;
    return list ? *list : none;
}

bool SDKManager::Register(std::shared_ptr<SDKBase> baseSDK) {
    QVN_ASSERT_MAIN_THREAD();
    if (!baseSDK) return false;
    Engine::Log::Info("Register SDK: [" + baseSDK->Name() + "]");
    auto& list = Host().instances;
    if (!list) list = std::make_unique<std::vector<std::shared_ptr<SDKBase>>>();
    // Compares pointers, so two separate objects of the same class both get in. A module
    // registered after Init is listed and updated but not started.
    if (std::find(list->begin(), list->end(), baseSDK) != list->end()) {
        Engine::Log::Error("SDK instance: [" + baseSDK->Name() + "] already registered");
        return false;
    }
    list->push_back(std::move(baseSDK));
    return true;
}

bool SDKManager::Unregister(const std::shared_ptr<SDKBase>& baseSDK) {
    QVN_ASSERT_MAIN_THREAD();
    auto& list = Host().instances;
    if (!list) return false;
    const auto it = std::find(list->begin(), list->end(), baseSDK);
    if (it == list->end()) return false;
    // Only takes the module off the list; its Release is not called.
    list->erase(it);
    return true;
}

ISDKContext* SDKManager::Context() { return Host().context; }

void SDKManager::SetContext(ISDKContext* context) {
    QVN_ASSERT_MAIN_THREAD();
    auto& host = Host();
    if (host.context == context) return;
    // Stored before the modules are told, so one that asks for Context() while handling the change
    // sees the new one.
    host.context = context;
    Trigger<ISDKContextChanged>([context](ISDKContextChanged* m) { m->OnContextChanged(context); });
}

void SDKManager::Init(ISDKContext* context) {
    QVN_ASSERT_MAIN_THREAD();
    // Comes before the start loop, so modules listening for context changes hear of a new context
    // before their own Init.
    SetContext(context);
    auto& host = Host();
    // A second Init reuses a living root but calls Init on the listed modules again.
    if (!Engine::IsAlive(host.root)) {
        host.root = Engine::SceneObject::Create("SDKRoot");
        host.root->AddComponent<SDKBehaviour>();
        Engine::DontDestroyOnLoad(host.root.get());
    }
    if (!host.instances) return;
    // Equal orders keep their registration order.
    std::stable_sort(host.instances->begin(), host.instances->end(),
                     [](const auto& a, const auto& b) { return a->Order() < b->Order(); });
    // A module that throws stops the start: later ones are not started.
    const auto modules = *host.instances;
    // Modules A, B and C with orders 0, -1 and 0 start as B, A, C. The loop walks a copy, so a
    // module registered by another's Init is not started in this pass.
    for (const auto& m : modules) {
        Engine::Log::Info("[SDKManager] Initialize SDK: " + m->Name());
        m->Init(context);
    }
}

void SDKManager::Update() {
    QVN_ASSERT_MAIN_THREAD();
    // A copy: a module may register or unregister another from its Update.
    const auto modules = Instances();
    for (const auto& m : modules)
        if (m) m->Update();
    // One action at a time taken under the lock and run outside it, so a worker handing
    // over an action never waits for the main thread's actions; actions queued meanwhile
    // (also by a running action) run in this drain.
    auto& queue = Queue();
    // Ends when the queue is empty, so an action that queues itself again every time would hold up
    // the frame for good.
    for (;;) {
        // Optional because SDKAction has no default constructor and the value must outlive the
        // locked block.
        std::optional<SDKAction> next;
        {
            std::lock_guard lock(queue.lock);
            if (queue.actions.empty()) break;
            next.emplace(std::move(queue.actions.front()));
            queue.actions.pop_front();
        }
        // The action is already off the queue: if it throws, it is not repeated, and the rest wait
        // for the next Update.
        next->Run();
    }
}

// Callable from any thread, hence no main-thread assert. A call from the main thread is queued
// too, not run on the spot.
void SDKManager::RunOnMainThread(SDKAction action) {
    auto& queue = Queue();
    std::lock_guard lock(queue.lock);
    queue.actions.push_back(std::move(action));
}

void SDKManager::OnApplicationFocus(bool isFocus) {
    Trigger<IApplicationFocus>([isFocus](IApplicationFocus* m) { m->OnApplicationFocus(isFocus); });
}

void SDKManager::OnApplicationPause(bool isPause) {
    Trigger<IApplicationPause>([isPause](IApplicationPause* m) { m->OnApplicationPause(isPause); });
}

// Runs in reverse start order, so later modules let go before those started ahead of them. The
// modules stay registered afterwards.
void SDKManager::Release() {
    QVN_ASSERT_MAIN_THREAD();
    const auto modules = Instances();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        if (*it) (*it)->Release();
}

Engine::SceneObject* SDKManager::RootObject() { return Host().root.get(); }

void SDKManager::ResetForTests() {
    auto& host = Host();
    host.instances.reset();
    host.context = nullptr;
    if (Engine::IsAlive(host.root)) Engine::DestroyImmediate(host.root.get());
    host.root.reset();
    std::lock_guard lock(Queue().lock);
    // Waiting actions are discarded without being run.
    Queue().actions.clear();
}

}  // namespace SDK
