#pragma once
// Engine-internal: the state a live Loop owns (scenes, the update list, routines, task
// waits, the destroy queue) and the lifecycle rules that act on it. Not for use outside
// engine/.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/Cancellation.hpp"
#include "engine/Component.hpp"
#include "engine/Loop.hpp"
#include "engine/Routine.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Task.hpp"

namespace Engine::detail {

struct CancelState;

struct RoutineState {
    enum class Wait { NextFrame, Seconds, Realtime, EndOfFrame, Custom };

    std::uint64_t id = 0;  // what its handles name; rises in start order
    Component* owner = nullptr;
    std::vector<Routine> stack;  // [0] is the started routine, back() the innermost nested one
    Wait wait = Wait::NextFrame;
    std::int64_t readyFrame = 0;  // may step from this frame on
    std::int64_t dueNs = 0;
    std::shared_ptr<IYieldObject> custom;
    bool stopped = false;
    bool finished = false;
    bool Alive() const { return !stopped && !finished; }
};

// Logs an exception caught at an engine boundary: message and backtrace.
void LogCaught(std::string_view context, const std::exception_ptr& error);

class World {
public:
    explicit World(Loop::Options options);
    ~World();

    // The live loop's world; nullptr without one. Main thread.
    static World* Get();

    Loop::Options options;
    Loop::Phase phase = Loop::Phase::Idle;
    std::thread::id mainThread;
    bool quitRequested = false;
    bool quitSent = false;
    bool paused = false;
    bool focused = true;

    // ---- scenes
    std::vector<std::unique_ptr<Scene>> scenes;  // loaded, in load order
    std::vector<std::unique_ptr<Scene>> retiredScenes;
    std::unique_ptr<Scene> dontDestroyScene;
    Scene* activeScene = nullptr;

    // ---- components
    // Live components in enable order; a removed one leaves a null entry until Compact.
    // The entry holds what the passes need, so that a pass reads the component only through
    // its own hooks: a component with an entry is live, and the hooks are the type's own
    // (null where the type keeps the base no-op).
    using HookFn = void (*)(Component*);
    struct UpdateEntry {
        Component* component;
        HookFn update;
        HookFn lateUpdate;
        bool started;  // mirrors m_started
    };
    std::vector<UpdateEntry> updateList;
    // What the Update and LateUpdate passes call, entry by entry beside updateList: the hook,
    // a no-op until the component has started, once it has left, and where its type has none.
    // Two words an entry, so that a pass over thousands of components reads half the bytes.
    struct PassCall {
        HookFn hook;
        Component* component;
    };
    std::vector<PassCall> updateCalls;
    std::vector<PassCall> lateUpdateCalls;
    std::size_t updateHoles = 0;
    // Entries with a component and an Update (a LateUpdate) of its type's own: a pass with
    // nothing to call is skipped whole.
    std::size_t updateHooks = 0;
    std::size_t lateUpdateHooks = 0;
    std::vector<std::weak_ptr<Component>> startQueue;

    // ---- objects
    std::vector<std::weak_ptr<Object>> destroyQueue;
    std::vector<std::shared_ptr<void>> graveyard;

    // ---- routines
    // In start order, so by rising id; ended ones leave at the end of the frame.
    std::vector<std::shared_ptr<RoutineState>> routines;
    // A new routine's id (process-wide: a handle from an earlier loop names nothing here).
    static std::uint64_t NextRoutineId();
    // The routine a handle names while it is listed; nullptr once it has left the list.
    RoutineState* FindRoutine(std::uint64_t id) const;

    // ---- task waits (main thread)
    struct DelayWait {
        std::uint64_t id;
        std::int64_t frame;
        std::int64_t dueNs;
        DelayType type;
        CancellationToken token;
    };
    struct PredicateWait {
        std::uint64_t id;
        std::int64_t frame;
        std::function<bool()> predicate;
        CancellationToken token;
        std::exception_ptr* error;
    };
    struct CancelTimer {
        std::weak_ptr<CancelState> state;
        std::uint64_t generation;
        std::int64_t dueNs;
        DelayType type;
    };
    std::vector<ReadyFrame> ready;
    // Next-frame waits in the order they were made: those of this frame, and those made
    // earlier (due in this frame's task phase); the lists change roles when a frame begins.
    FrameList nextFrame;
    FrameList nextFrameDue;
    std::vector<DelayWait> delays;
    std::vector<PredicateWait> predicates;
    std::vector<CancelTimer> cancelTimers;
    std::vector<ReadyFrame> readyScratch;

    // ---- lifecycle
    // Re-evaluates Awake / OnEnable / OnDisable for one component.
    void UpdateLive(Component& c);
    // Recomputes ActiveInHierarchy for the subtree and delivers the resulting calls.
    void RefreshActive(SceneObject& root);
    void Call(Component& c, void (Component::*hook)(), std::string_view name);
    void StopRoutinesOf(Component& c);
    void Bury(std::shared_ptr<void> p) { graveyard.push_back(std::move(p)); }

    void Frame(double unscaledDelta);
    void SendQuit();
    void SendPause(bool paused);
    void SendFocus(bool focused);
    void SendState(bool& state, bool value, void (Component::*hook)(bool), std::string_view name);
    void Shutdown();

    // Now, in nanoseconds, on the clock a delay of `type` counts.
    static std::int64_t NowNs(DelayType type);
    void StepRoutine(RoutineState& r);

private:
    static UpdateEntry MakeUpdateEntry(Component& c);
    void RunActions();
    void RunStart();
    void RunUpdates(std::vector<PassCall> World::*calls, std::size_t hooks, std::string_view name);
    // Sets both passes' calls for the entry from what it holds now.
    void SetPassCalls(std::size_t slot);
    void RunRoutines(bool endOfFrame);
    void RunTasks();
    void RunDestroys();
    void Compact();
    template <class Fn>
    void ForEachLive(Fn&& fn);
};

// What other threads reach besides the main-thread queue: the live world's resumptions.
struct Gate {
    std::mutex mutex;
    bool open = false;                   // a loop is live
    std::vector<std::uint64_t> resumes;  // task frames to resume
};
Gate& GetGate();
bool OnMainThread();
// The live world on the thread that created it, nullptr on every other thread and from the
// shutdown on (so that the per-frame paths ask "main thread?" without reading the shared
// thread id). A loop is created, driven and destroyed on one thread.
extern constinit thread_local World* t_mainWorld;
// The live loop's thread; a default id while no loop lives. Any thread.
std::thread::id MainThreadId();

// ---- the clock behind Engine::Time
void TimeReset(std::function<double()> realClock);
void TimeAdvance(std::int64_t unscaledNs);
std::int64_t ScaledNs();
std::int64_t UnscaledNs();
std::int64_t RealNs();

// ---- task frames
// Takes every frame out of the registry and destroys it (loop shutdown).
void DestroyAllFrames();
// Resumes the batch in order; entries without a handle are looked up by id first (one pass
// under the registry's lock), and those no longer registered are skipped.
void ResumeFrames(std::vector<ReadyFrame>& batch);
// ResumeFrames in three steps, for a batch with next-frame waits in the middle: the lookup
// of the whole batch, then a range of it.
void ResolveFrames(std::vector<ReadyFrame>& batch);
void ResumeResolved(const std::vector<ReadyFrame>& batch, std::size_t begin, std::size_t end);
// Resumes the due next-frame waits in order.
void ResumeDue(const FrameList& batch);
// Cancellation time-outs due by now fire; called in the task phase.
void FireCancelTimer(const std::weak_ptr<CancelState>& state, std::uint64_t generation);

}  // namespace Engine::detail
