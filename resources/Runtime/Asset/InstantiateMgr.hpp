#pragma once
// Turns loaded templates into scene objects. With frame spreading on (the resource
// settings' frameInstantiate), copies are queued by priority and made once per frame within
// instantiateTime milliseconds: the budget is checked after each copy, so every frame that
// has work makes at least one. Otherwise a copy is made at once.
//
// A template is a template scene object (copied with the engine's instantiate) or a stored
// template asset (built into the active scene). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "common/Runtime/Collection/PriorityQueue.hpp"
#include "common/Runtime/Collection/Singleton.hpp"
#include "engine/Object.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"

namespace Qvn {

class InstantiateTask {
public:
    using Handler = std::function<void(std::shared_ptr<Engine::SceneObject>)>;

    InstantiateTask() = default;
    InstantiateTask(int32_t priority, std::shared_ptr<Engine::Object> target, Handler handler) {
        Set(priority, std::move(target), std::move(handler));
    }

    void Set(int32_t priority, std::shared_ptr<Engine::Object> target, Handler handler);
    void Clear();
    // Copies the template into Result (nothing when it is gone by now), calls the handler
    // with the copy when there is one, and marks the task done.
    void Finish();

    // Sign of the priority difference, never overflowing (a plain int32 subtraction would
    // for priorities far apart).
    int CompareTo(const InstantiateTask& other) const {
        return m_Priority < other.m_Priority ? -1 : (m_Priority > other.m_Priority ? 1 : 0);
    }
    // Enumerator face: stepping goes on while the copy is not made.
    bool MoveNext() const { return !m_IsDone; }
    std::nullptr_t Current() const { return nullptr; }
    void Reset() {}

    int32_t Priority() const { return m_Priority; }
    bool IsDone() const { return m_IsDone; }
    const std::shared_ptr<Engine::Object>& Target() const { return m_Target; }

    std::shared_ptr<Engine::SceneObject> Result;

private:
    int32_t m_Priority = 0;
    bool m_IsDone = false;
    Handler m_Handler;
    std::shared_ptr<Engine::Object> m_Target;
};

// A copy of `target`: the engine's instantiate for a template scene object, a build of the
// stored tree for a template asset; nothing for anything else or a destroyed object.
std::shared_ptr<Engine::SceneObject> InstantiateObject(const std::shared_ptr<Engine::Object>& target);

class InstantiateMgr : public Singleton<InstantiateMgr> {
public:
    static constexpr int QueueCapacity = 100;
    // Milliseconds since an arbitrary start, read by the per-frame budget.
    using Stopwatch = std::function<double()>;

    // Registers Update with the frame update registry (for as long as the manager lives).
    InstantiateMgr();
    ~InstantiateMgr();
    InstantiateMgr(const InstantiateMgr&) = delete;
    InstantiateMgr& operator=(const InstantiateMgr&) = delete;

    // The copy of `obj`, also handed to onOver (at copy time, inside Update, when queued).
    // A missing or destroyed template yields nothing and onOver is not called; a template
    // destroyed while its copy waits yields nothing either.
    Engine::Task<std::shared_ptr<Engine::SceneObject>> Add(std::shared_ptr<Engine::Object> obj,
                                                           InstantiateTask::Handler onOver, bool framing,
                                                           int32_t priority);

    // The frame's share of queued copies.
    void Update(float deltaTime);

    int QueuedCount() const { return m_TaskQueue.Count(); }
    // The resource settings taken at construction (defaults when there are none);
    // frameInstantiate and instantiateTime are read at each use.
    ResourceManagement::ResourceSettings& Settings() { return *m_Settings; }
    // Replaces the clock of the budget (a steady clock by default); empty restores it.
    void SetStopwatchForTests(Stopwatch stopwatch);

private:
    PriorityQueue<std::shared_ptr<InstantiateTask>> m_TaskQueue{QueueCapacity};
    Stopwatch m_TaskWatcher;
    std::shared_ptr<ResourceManagement::ResourceSettings> m_Settings;
    std::shared_ptr<InstantiateMgr*> m_Alive = std::make_shared<InstantiateMgr*>(this);
};

}  // namespace Qvn
