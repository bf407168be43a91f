/*
 * Copies templates into scene objects, either at once or spread over frames. A spread request
 * becomes a pooled task in a priority queue; the frame update pops tasks and finishes them within
 * a time budget, while the requesting coroutine waits frame by frame for its task to be done. The
 * manager and the update registry are tied only by a weak token, so either may go first.
 */
#include "resources/Runtime/Asset/InstantiateMgr.hpp"

#include <chrono>
#include <cmath>
#include <string>

#include "common/Runtime/Collection/ListPool.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/MainThread.hpp"
#include "resources/Runtime/Asset/Asset.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn {

// ---- InstantiateTask ------------------------------------------------------------------------

void InstantiateTask::Set(int32_t priority, std::shared_ptr<Engine::Object> target, Handler handler) {
    m_Priority = priority;
    m_Target = std::move(target);
    m_Handler = std::move(handler);
    Result = nullptr;
    m_IsDone = false;
}

// Drops the target, result and handler, so a task resting in the pool keeps neither a template nor
// the handler's captures alive.
void InstantiateTask::Clear() {
    m_Priority = 0;
    m_IsDone = false;
    m_Target = nullptr;
    Result = nullptr;
    m_Handler = nullptr;
}

void InstantiateTask::Finish() {
    Result = InstantiateObject(m_Target);
    // The handler may queue further copies; the task is done before it runs.
    m_IsDone = true;
    // A template destroyed while queued gives no copy, so the handler is skipped, yet the task
    // still counts as done and its waiter can go on.
    if (Result && m_Handler) m_Handler(Result);
}

std::shared_ptr<Engine::SceneObject> InstantiateObject(const std::shared_ptr<Engine::Object>& target) {
    if (!Engine::IsAlive(target)) return nullptr;
    // Scene objects are tried first; only other targets are tested as stored template assets.
    if (auto* sceneObject = dynamic_cast<Engine::SceneObject*>(target.get()))
        return Engine::Instantiate(*sceneObject);
    if (auto asset = std::dynamic_pointer_cast<Engine::AssetObject>(target))
        return ResourceManagement::InstantiateTemplate(asset);
    return nullptr;
}

// ---- InstantiateMgr -------------------------------------------------------------------------

namespace {

double SteadyMilliseconds() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

InstantiateMgr::InstantiateMgr() : m_TaskWatcher(SteadyMilliseconds) {
    m_Settings = ::Qvn::Settings::ProjectSettings::Get<ResourceManagement::ResourceSettings>();
    if (!m_Settings) m_Settings = std::make_shared<ResourceManagement::ResourceSettings>();
    // The process-wide instance may outlive the registry at exit, so the destructor never
    // touches it: a registration whose manager is gone removes itself at its next call.
    static int s_Registrations = 0;
    // The running number gives each manager its own key, so an old registration removing itself
    // cannot take out a newer manager's.
    std::string key = "InstantiateMgr#" + std::to_string(++s_Registrations);
    std::weak_ptr<InstantiateMgr*> alive = m_Alive;
    FrameUpdateRegistry::RegisterUpdate(key, [alive, key](float dt) {
        if (auto self = alive.lock()) {
            (*self)->Update(dt);
        } else {
            FrameUpdateRegistry::UnregisterUpdate(key);
        }
    });
}

InstantiateMgr::~InstantiateMgr() = default;

void InstantiateMgr::SetStopwatchForTests(Stopwatch stopwatch) {
    m_TaskWatcher = stopwatch ? std::move(stopwatch) : Stopwatch(SteadyMilliseconds);
}

Engine::Task<std::shared_ptr<Engine::SceneObject>> InstantiateMgr::Add(std::shared_ptr<Engine::Object> obj,
                                                                       InstantiateTask::Handler onOver,
                                                                       bool framing, int32_t priority) {
    QVN_ASSERT_MAIN_THREAD();
    if (!Engine::IsAlive(obj)) co_return nullptr;
    // Both the caller and the settings must allow spreading; otherwise the copy is made now and
    // priority has no effect.
    if (!framing || !m_Settings->frameInstantiate) {
        auto copy = InstantiateObject(obj);
        if (copy && onOver) onOver(copy);
        co_return copy;
    }
    auto task = Utility::Pool<InstantiateTask>::Get();
    task->Set(priority, std::move(obj), std::move(onOver));
    // The queue and this coroutine share the task, so it outlives its removal from the queue until
    // the result is read.
    m_TaskQueue.Push(task);
    while (task->MoveNext()) co_await Engine::NextFrame();
    // The result has to be taken before Clear, which resets it, and the task goes back to the pool
    // only once cleared.
    auto result = std::move(task->Result);
    task->Clear();
    Utility::Pool<InstantiateTask>::Release(std::move(task));
    co_return result;
}

void InstantiateMgr::Update(float) {
    QVN_ASSERT_MAIN_THREAD();
    if (m_TaskQueue.Empty()) return;
    const double start = m_TaskWatcher();
    // With instantiateTime at 5, 5.9 ms elapsed counts as 5 and another copy follows, while 6.0 ms
    // ends the loop. What is left waits for the next frame.
    while (!m_TaskQueue.Empty()) {
        auto task = m_TaskQueue.Pop();
        task->Finish();
        // Whole milliseconds, checked after each copy: a frame with work makes one at least.
        if (std::floor(m_TaskWatcher() - start) > static_cast<double>(m_Settings->instantiateTime)) break;
    }
}

}  // namespace Qvn
