/*
 * Drives the engine's main-thread frame: Frame advances the clock, then runs actions, Start,
 * Update, routines, tasks, LateUpdate, the UI and destruction in a fixed order. UpdateLive feeds
 * it by giving a component a slot in three parallel lists when it goes live and leaving a hole
 * when it stops; Compact closes the holes once the passes are over. Pending waits sit in lists
 * that RunTasks turns into resumptions. One World may exist at a time, and Shutdown takes its
 * contents down in an order that matters.
 */
#include "engine/World.hpp"

#include <algorithm>
#include <atomic>

#include "engine/Backtrace.hpp"
#include "engine/Gui/ImmediateGui.hpp"
#include "engine/Log.hpp"
#include "engine/MainThreadQueue.hpp"
#include "engine/Task.hpp"
#include "engine/ThreadPool.hpp"
#include "engine/Time.hpp"
#include "engine/Timer.hpp"
#include "engine/UI/CanvasUpdateRegistry.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Tween.hpp"

namespace Engine::detail {
namespace {
World* g_world = nullptr;  // main thread
// Atomic because threads other than the main one may read it.
std::atomic<std::thread::id> g_mainThread{};
}  // namespace

// The gate belongs to the process and not to a World, so its mutex and open flag can still be used
// when no loop exists.
Gate& GetGate() {
    static Gate gate;
    return gate;
}

constinit thread_local World* t_mainWorld = nullptr;
constinit FrameList g_noLoopFrames;
// Never null: a thread without a loop points at the shared fallback list, so code that adds a wait
// needs no test.
constinit thread_local FrameList* t_nextFrames = &g_noLoopFrames;

// The null test matters: with no loop both pointers are null, and comparing them alone would make
// any thread the main one.
bool OnMainThread() { return t_mainWorld != nullptr && t_mainWorld == g_world; }

std::thread::id MainThreadId() { return g_mainThread.load(); }

void LogCaught(std::string_view context, const std::exception_ptr& error) {
    Log::Exception(std::string(context) + ": " + DescribeException(error), CaptureBacktrace());
}

World::World(Loop::Options opts) : options(std::move(opts)) {
    // Checked before any global is touched, so a refused second loop leaves the first one
    // undisturbed.
    if (g_world) throw std::logic_error("Only one Engine::Loop may exist at a time");
    mainThread = std::this_thread::get_id();
    g_mainThread = mainThread;
    g_world = this;
    t_mainWorld = this;
    t_nextFrames = &nextFrame;
    TimeReset(options.realClock);
    scenes.push_back(std::make_unique<Scene>(""));
    activeScene = scenes.back().get();
    dontDestroyScene = std::make_unique<Scene>("DontDestroyOnLoad");
    TimersLoopStarted();
    MainThreadQueue::Open(MainThreadQueue::Lane::Loop);
    auto& gate = GetGate();
    // Opened last, when the rest of the world is set up, and emptied of resumptions left from an
    // earlier loop.
    std::lock_guard lock(gate.mutex);
    gate.open = true;
    gate.resumes.clear();
}

World::~World() {
    g_world = nullptr;
    t_mainWorld = nullptr;
    t_nextFrames = &g_noLoopFrames;
    g_mainThread = std::thread::id();
}

World* World::Get() { return g_world; }

// The per-frame hooks the component's type overrides, as plain functions of the component.
// The loop passes over entries whose hook is the base no-op (the engine, too, calls only the
// hooks a script defines) and calls the others without reading the component's vtable. g++
// names the final overrider through its bound member function extension; elsewhere each
// hook goes through a virtual call.
World::UpdateEntry World::MakeUpdateEntry(Component& c) {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
#pragma GCC diagnostic ignored "-Wpedantic"
    auto update = reinterpret_cast<HookFn>(c.*(&Component::Update));
    auto lateUpdate = reinterpret_cast<HookFn>(c.*(&Component::LateUpdate));
    // A hook equal to the base no-op becomes null. It is then left out of the hook counts, which
    // lets RunUpdates skip a pass nobody needs.
    if (update == reinterpret_cast<HookFn>(&Component::Update)) update = nullptr;
    if (lateUpdate == reinterpret_cast<HookFn>(&Component::LateUpdate)) lateUpdate = nullptr;
#pragma GCC diagnostic pop
#else
    // These are never null, so here every live component counts as having both hooks.
    HookFn update = [](Component* x) { x->Update(); };
    HookFn lateUpdate = [](Component* x) { x->LateUpdate(); };
#endif
    return {&c, update, lateUpdate, c.m_started};
}

std::int64_t World::NowNs(DelayType type) {
    switch (type) {
        case DelayType::DeltaTime:
            return ScaledNs();
        case DelayType::UnscaledDeltaTime:
            return UnscaledNs();
        case DelayType::Realtime:
            return RealNs();
    }
    return RealNs();
}

// ---- lifecycle ------------------------------------------------------------------------

void World::Call(Component& c, void (Component::*hook)(), std::string_view name) {
    try {
        (c.*hook)();
    } catch (...) {
        LogCaught(name, std::current_exception());
    }
}

// Compares the state the component should have with m_live and runs the hooks for the difference,
// so a call that finds nothing changed does nothing. Awake runs once, on the first call that finds
// the object active, even if the component is disabled; OnEnable and OnDisable follow later
// changes.
void World::UpdateLive(Component& c) {
    SceneObject* o = c.m_object;
    if (!o || c.Destroyed()) return;
    if (!c.m_awoken && o->m_activeInHierarchy && !c.m_destroying) {
        c.m_awoken = true;
        Call(c, &Component::Awake, "Awake");
        // Awake may have destroyed the component or taken it off its object, so both are read
        // again.
        o = c.m_object;
        if (!o || c.Destroyed()) return;
    }
    const bool should = c.m_enabled && c.m_awoken && o->m_activeInHierarchy && !c.m_destroying;
    if (should && !c.m_live) {
        // Set before OnEnable runs, so a hook that leads back here does not enter the component a
        // second time.
        c.m_live = true;
        // The slot indexes updateList, updateCalls and lateUpdateCalls alike; the three must grow
        // and shrink together.
        c.m_updateSlot = static_cast<std::int64_t>(updateList.size());
        const UpdateEntry& e = updateList.emplace_back(MakeUpdateEntry(c));
        updateHooks += e.update != nullptr;
        lateUpdateHooks += e.lateUpdate != nullptr;
        updateCalls.emplace_back();
        lateUpdateCalls.emplace_back();
        SetPassCalls(updateList.size() - 1);
        if (!c.m_started && !c.m_startQueued) {
            c.m_startQueued = true;
            startQueue.push_back(std::static_pointer_cast<Component>(c.shared_from_this()));
        }
        Call(c, &Component::OnEnable, "OnEnable");
    } else if (!should && c.m_live) {
        c.m_live = false;
        if (c.m_updateSlot >= 0) {
            UpdateEntry& e = updateList[static_cast<std::size_t>(c.m_updateSlot)];
            // The entry is blanked and not erased, because erasing would shift the slots of later
            // components and the positions of a pass that is under way. SetPassCalls must come
            // after this line to see the null and install NoHook.
            e.component = nullptr;
            updateHooks -= e.update != nullptr;
            lateUpdateHooks -= e.lateUpdate != nullptr;
            SetPassCalls(static_cast<std::size_t>(c.m_updateSlot));
            ++updateHoles;
            c.m_updateSlot = -1;
        }
        StopRoutinesOf(c);
        Call(c, &Component::OnDisable, "OnDisable");
    }
}

void World::RefreshActive(SceneObject& o) {
    // A root has no parent to ask, so being in a scene takes the place of an active parent.
    const bool parentActive = o.m_parent ? o.m_parent->m_activeInHierarchy : o.m_scene != nullptr;
    const bool active =
        o.m_activeSelf && parentActive && !o.Destroyed() && !o.m_isTemplate && o.m_scene != nullptr;
    o.m_activeInHierarchy = active;
    // Hooks may add or remove components and children: walk by index over what is there.
    for (std::size_t i = 0; i < o.m_components.size(); ++i) {
        auto keep = o.m_components[i];
        UpdateLive(*keep);
        // If a hook deactivates the object, the nested refresh has already handled the components
        // and children. Going on with the old value of active would undo its work.
        if (o.m_activeInHierarchy != active) return;  // a hook changed it and refreshed again
    }
    auto children = o.m_children;
    // The walk uses a copy of the list, so a hook may have moved a child elsewhere meanwhile; such
    // a child is skipped.
    for (auto& child : children)
        if (child->m_parent == &o) RefreshActive(*child);
}

std::uint64_t World::NextRoutineId() {
    static std::atomic<std::uint64_t> next{1};
    // Relaxed order is enough, as only uniqueness matters. Ids start at 1, which leaves 0 to mean
    // no routine.
    return next.fetch_add(1, std::memory_order_relaxed);
}

RoutineState* World::FindRoutine(std::uint64_t id) const {
    if (id == 0) return nullptr;
    // The binary search needs routines sorted by ascending id. Compact's erase keeps that order,
    // and anything that adds a routine must do so too.
    auto it = std::lower_bound(
        routines.begin(), routines.end(), id,
        [](const std::shared_ptr<RoutineState>& r, std::uint64_t key) { return r->id < key; });
    return it != routines.end() && (*it)->id == id ? it->get() : nullptr;
}

void World::StopRoutinesOf(Component& c) {
    // Routines are only marked here, since one of them may be running or RunRoutines may be
    // walking the list; Compact removes them later.
    for (auto& weak : c.m_routines)
        if (auto r = weak.lock()) r->stopped = true;
    c.m_routines.clear();
}

template <class Fn>
void World::ForEachLive(Fn&& fn) {
    // Walking by index up to the starting size stays valid when a hook makes the list grow.
    // Components that go live during the walk are not visited.
    const std::size_t n = updateList.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = updateList[i].component;
        if (c && c->m_live) fn(*c);
    }
}

void World::SendQuit() {
    if (quitSent) return;
    // Set before the hooks run, so a quit requested from one of them is not sent again.
    quitSent = true;
    ForEachLive([this](Component& c) { Call(c, &Component::OnApplicationQuit, "OnApplicationQuit"); });
}

// Every live component hears the new state; one that throws is logged and the rest go on.
void World::SendState(bool& state, bool value, void (Component::*hook)(bool), std::string_view name) {
    if (state == value) return;
    state = value;
    ForEachLive([&](Component& c) {
        try {
            (c.*hook)(value);
        } catch (...) {
            LogCaught(name, std::current_exception());
        }
    });
}

void World::SendPause(bool p) { SendState(paused, p, &Component::OnApplicationPause, "OnApplicationPause"); }

void World::SendFocus(bool f) { SendState(focused, f, &Component::OnApplicationFocus, "OnApplicationFocus"); }

// ---- the frame ------------------------------------------------------------------------

void World::Frame(double unscaledDelta) {
    if (phase != Loop::Phase::Idle) {
        Log::Error("Loop::Step called from inside a frame");
        return;
    }
    phase = Loop::Phase::Time;
    // Seconds become whole nanoseconds: 0.016 gives 16000000. A negative delta counts as zero, so
    // it cannot turn the clock back.
    TimeAdvance(std::llround(std::max(0.0, unscaledDelta) * 1e9));
    // Every next-frame wait made so far was made in an earlier frame.
    if (nextFrameDue.Empty()) {
        // After the swap nextFrame is free to collect the waits made during this frame, which then
        // come due in the next one.
        nextFrameDue.Swap(nextFrame);
    } else {
        nextFrameDue.Append(nextFrame);
        nextFrame.Clear();
    }

    phase = Loop::Phase::Actions;
    RunActions();
    phase = Loop::Phase::Start;
    RunStart();
    phase = Loop::Phase::Update;
    // Pointer input is delivered first in the per-frame updates.
    EventSystem::ProcessCurrent();
    RunUpdates(&World::updateCalls, updateHooks, "Update");
    phase = Loop::Phase::Routines;
    RunRoutines(false);
    phase = Loop::Phase::Tasks;
    RunTasks();
    phase = Loop::Phase::LateUpdate;
    RunUpdates(&World::lateUpdateCalls, lateUpdateHooks, "LateUpdate");
    // Tweens, then the UI stage: canvases, layout, then graphics.
    Tween::Update();
    CanvasUpdateRegistry::PerformUpdate();
    // The immediate-mode GUI draws on top of the frame.
    ImmediateGui::RunPass();
    phase = Loop::Phase::EndOfFrame;
    // Destruction runs twice: first for what the frame queued, so end-of-frame routines find it
    // gone, then for what those routines queued themselves.
    RunDestroys();
    RunRoutines(true);
    RunDestroys();
    // Moves slots and drops routines, so it has to wait until no pass is walking the lists.
    Compact();
    phase = Loop::Phase::Idle;
    Log::EndFrame();
    if (quitRequested) SendQuit();
}

void World::RunActions() {
    Log::PumpMainThread();
    MainThreadQueue::Drain(MainThreadQueue::Lane::Loop, MainThreadQueue::Pass::Snapshot);
    RunTimers();
}

void World::RunStart() {
    std::vector<std::weak_ptr<Component>> queue;
    // Components that go live during a Start hook land in the emptied queue and start in the next
    // frame.
    queue.swap(startQueue);
    for (auto& weak : queue) {
        auto c = weak.lock();
        if (!c) continue;
        // Cleared even when Start is not run below, so a component disabled before its Start is
        // queued again once it is enabled.
        c->m_startQueued = false;
        if (c->m_started || !c->m_live || c->Destroyed()) continue;
        // Marking and slot updates come before the hook: Start may disable the component and give
        // up its slot. A component whose Start throws still counts as started and gets its
        // updates.
        c->m_started = true;
        updateList[static_cast<std::size_t>(c->m_updateSlot)].started = true;
        SetPassCalls(static_cast<std::size_t>(c->m_updateSlot));
        Call(*c, &Component::Start, "Start");
    }
}

namespace {
// Stands in for a hook an entry does not call, so that a pass calls every entry without a test.
void NoHook(Component*) {}
}  // namespace

// Recomputes both calls of a slot and must run whenever its component or started flag changes. For
// a component that overrides only Update, both calls are NoHook until it has started; then the
// update call becomes real and the late one stays NoHook.
void World::SetPassCalls(std::size_t slot) {
    const UpdateEntry& e = updateList[slot];
    const bool calls = e.component != nullptr && e.started;
    updateCalls[slot] = {calls && e.update ? e.update : &NoHook, e.component};
    lateUpdateCalls[slot] = {calls && e.lateUpdate ? e.lateUpdate : &NoHook, e.component};
}

void World::RunUpdates(std::vector<PassCall> World::*calls, std::size_t hooks, std::string_view name) {
    if (hooks == 0) return;
    const std::vector<PassCall>& list = this->*calls;
    // The size is fixed at the start. A component disabled and enabled again during the pass gets
    // a new slot past n, so it is not updated twice.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Read afresh each time: a hook may add components and so move the list.
        const PassCall& call = list.data()[i];
        try {
            call.hook(call.component);
        } catch (...) {
            LogCaught(name, std::current_exception());
        }
    }
}

// Runs a routine until it waits, ends or is stopped. The stack holds the nested routines with the
// innermost at the back, and only that one is advanced; when it ends, the one below continues in
// the same call. An exception at any depth finishes the whole stack.
void World::StepRoutine(RoutineState& r) {
    const std::int64_t frame = Time::FrameCount();
    while (r.Alive()) {
        Routine& top = r.stack.back();
        bool more = false;
        try {
            more = top.MoveNext();
        } catch (...) {
            LogCaught("Routine", std::current_exception());
            r.finished = true;
            break;
        }
        if (!r.Alive()) break;  // stopped from inside the step
        if (!more) {
            r.stack.pop_back();
            if (r.stack.empty()) r.finished = true;
            continue;  // the outer routine goes on in this step
        }
        const Yield& y = r.stack.back().Current();
        r.custom.reset();
        // The default for all waits, even one of zero seconds: a routine that yields in frame 10
        // is looked at again in frame 11 at the earliest.
        r.readyFrame = frame + 1;
        switch (y.GetKind()) {
            case Yield::Kind::NextFrame:
                r.wait = RoutineState::Wait::NextFrame;
                break;
            case Yield::Kind::Seconds:
                r.wait = RoutineState::Wait::Seconds;
                // With the scaled clock at 2000000000 ns, a wait of 0.5 seconds is due at
                // 2500000000. It ends in the first later routine pass that finds the clock there
                // or beyond.
                r.dueNs = ScaledNs() + std::llround(y.Seconds() * 1e9);
                break;
            case Yield::Kind::SecondsRealtime:
                r.wait = RoutineState::Wait::Realtime;
                r.dueNs = RealNs() + std::llround(y.Seconds() * 1e9);
                break;
            case Yield::Kind::EndOfFrame:
                r.wait = RoutineState::Wait::EndOfFrame;
                // Yielded during the update of frame 10, this resumes at the end of frame 10.
                // Yielded at the end of frame 10, it resumes at the end of frame 11, so a loop of
                // such waits turns once per frame.
                r.readyFrame = phase == Loop::Phase::EndOfFrame ? frame + 1 : frame;
                break;
            case Yield::Kind::Custom:
                r.wait = RoutineState::Wait::Custom;
                r.custom = y.Custom();
                break;
            case Yield::Kind::Nested: {
                auto nested = y.Nested();
                if (nested && *nested) {
                    // Moved out before push_back, which may relocate the stack's entries. An empty
                    // nested routine adds nothing, and the current one simply steps on.
                    Routine inner = std::move(*nested);
                    r.stack.push_back(std::move(inner));
                }
                continue;  // step the nested routine at once
            }
        }
        return;
    }
}

void World::RunRoutines(bool endOfFrame) {
    const std::int64_t frame = Time::FrameCount();
    const std::size_t n = routines.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto r = routines[i];  // keeps it while it runs
        if (!r->Alive() || frame < r->readyFrame) continue;
        const bool isEnd = r->wait == RoutineState::Wait::EndOfFrame;
        // Each of the frame's two passes takes its own kind of wait: end-of-frame waits in the
        // second, all others in the first.
        if (isEnd != endOfFrame) continue;
        bool due = true;
        switch (r->wait) {
            case RoutineState::Wait::Seconds:
                due = ScaledNs() >= r->dueNs;
                break;
            case RoutineState::Wait::Realtime:
                due = RealNs() >= r->dueNs;
                break;
            case RoutineState::Wait::Custom:
                try {
                    // A missing wait object counts as done, so the routine cannot hang on it. One
                    // that throws finishes the routine.
                    due = !r->custom || r->custom->IsDone();
                } catch (...) {
                    LogCaught("Routine wait", std::current_exception());
                    r->finished = true;
                    due = false;
                }
                break;
            default:
                break;
        }
        if (due) StepRoutine(*r);
    }
}

void World::RunTasks() {
    const std::int64_t frame = Time::FrameCount();
    {
        auto& gate = GetGate();
        std::lock_guard lock(gate.mutex);
        // Resumptions from the gate are copied out under the lock and run later without it, so a
        // resumed frame can use the gate itself.
        for (const auto id : gate.resumes) ready.push_back({id, {}});
        gate.resumes.clear();
    }
    // Waits registered in earlier frames that are over now. Each list is detached while it
    // is examined, so that a predicate or cancellation callback may register new waits.
    // The due next-frame waits resume after the resumptions queued so far and before those
    // queued below.
    const std::size_t readyBeforeDue = ready.size();
    {
        auto timers = std::move(cancelTimers);
        cancelTimers.clear();
        std::vector<CancelTimer> keep;
        std::vector<CancelTimer> due;
        for (auto& t : timers) (NowNs(t.type) >= t.dueNs ? due : keep).push_back(std::move(t));
        cancelTimers.insert(cancelTimers.end(), keep.begin(), keep.end());
        // Fired after the unexpired timers are back in place, so a callback may add more. Firing
        // ahead of the two scans below lets them see a cancellation in this same frame.
        for (auto& t : due) FireCancelTimer(t.state, t.generation);
    }
    {
        auto waits = std::move(delays);
        delays.clear();
        for (auto& w : waits) {
            // A wait made in this frame cannot end in it, even when cancelled or of zero length.
            if (w.frame < frame && (w.token.IsCancellationRequested() || NowNs(w.type) >= w.dueNs)) {
                ready.push_back({w.id, {}});
            } else {
                delays.push_back(std::move(w));
            }
        }
    }
    {
        auto waits = std::move(predicates);
        predicates.clear();
        for (auto& w : waits) {
            // Cancellation is tested first, so the predicate of a cancelled wait is not called
            // again.
            bool done = w.frame >= frame ? false : w.token.IsCancellationRequested();
            if (w.frame < frame && !done) {
                try {
                    done = w.predicate();
                } catch (...) {
                    *w.error = std::current_exception();
                    done = true;
                }
            }
            if (done) {
                ready.push_back({w.id, {}});
            } else {
                predicates.push_back(std::move(w));
            }
        }
    }
    readyScratch.clear();
    readyScratch.swap(ready);
    ResolveFrames(readyScratch);
    // With three resumptions queued before the scans and two waits found over, the order is
    // entries 0 to 2, the due next-frame waits, then entries 3 and 4.
    ResumeResolved(readyScratch, 0, readyBeforeDue);
    // Nothing else adds to this list during the frame: new waits go to nextFrame.
    ResumeDue(nextFrameDue);
    nextFrameDue.Clear();
    ResumeResolved(readyScratch, readyBeforeDue, readyScratch.size());
    // A resumed frame may make others ready, so this repeats until none are left and a chain
    // completes within one frame.
    while (!ready.empty()) {
        readyScratch.clear();
        readyScratch.swap(ready);
        ResumeFrames(readyScratch);
    }
}

void World::RunDestroys() {
    // Destroying an object may queue further ones, hence the loop. An object that is already gone
    // is skipped through its weak pointer.
    while (!destroyQueue.empty()) {
        auto queue = std::move(destroyQueue);
        destroyQueue.clear();
        for (auto& weak : queue)
            if (auto o = weak.lock()) DestroyImmediate(o.get());
    }
}

// Slides entries down over the holes in order and tells each component its new slot. With A, a
// hole and C, C moves from slot 2 to slot 1. The hook counts need no change, as UpdateLive lowered
// them when it made the hole.
void World::Compact() {
    if (updateHoles > 0) {
        std::size_t out = 0;
        for (std::size_t i = 0; i < updateList.size(); ++i) {
            const UpdateEntry e = updateList[i];
            if (!e.component) continue;
            e.component->m_updateSlot = static_cast<std::int64_t>(out);
            updateCalls[out] = updateCalls[i];
            lateUpdateCalls[out] = lateUpdateCalls[i];
            updateList[out++] = e;
        }
        updateList.resize(out);
        updateCalls.resize(out);
        lateUpdateCalls.resize(out);
        updateHoles = 0;
    }
    std::erase_if(routines, [](const std::shared_ptr<RoutineState>& r) { return !r->Alive(); });
    graveyard.clear();
}

// Ends the loop in dependent steps: components hear the quit while all is still in place, then
// objects go, then the queues and waits, and the task frames last.
void World::Shutdown() {
    if (!quitSent) SendQuit();
    // No task frame may run on a worker while frames are torn down below.
    ThreadPool::ShutdownDefault();
    // Any phase but Idle makes Frame refuse to run, so a hook called during the teardown cannot
    // start one.
    phase = Loop::Phase::EndOfFrame;
    auto destroyAll = [](Scene& s) {
        // A copy, because destroying a root may change the scene's own list.
        auto roots = s.m_roots;
        for (auto& root : roots) DestroyImmediate(root.get());
    };
    for (auto& s : scenes) destroyAll(*s);
    destroyAll(*dontDestroyScene);
    RunDestroys();
    for (auto& r : routines) r->stopped = true;
    routines.clear();
    graveyard.clear();
    startQueue.clear();
    updateList.clear();
    updateCalls.clear();
    lateUpdateCalls.clear();
    updateHooks = 0;
    lateUpdateHooks = 0;
    {
        auto& gate = GetGate();
        std::lock_guard lock(gate.mutex);
        // Closed under the mutex, so another thread holding it sees the gate either open or
        // already closed and emptied.
        gate.open = false;
        gate.resumes.clear();
    }
    // Actions still queued are dropped; later posts are refused. Armed timers keep the time
    // they had left for the next loop.
    MainThreadQueue::Close(MainThreadQueue::Lane::Loop);
    TimersLoopEnded();
    ready.clear();
    nextFrame.Clear();
    nextFrameDue.Clear();
    delays.clear();
    predicates.clear();
    cancelTimers.clear();
    g_world = nullptr;  // from here on, waits drop their frames
    t_mainWorld = nullptr;
    t_nextFrames = &g_noLoopFrames;
    // Comes after the wait lists are emptied and the globals reset, so no list still refers to a
    // frame that is destroyed here.
    DestroyAllFrames();
    for (auto& s : scenes) s->m_loaded = false;
    dontDestroyScene->m_loaded = false;
    phase = Loop::Phase::Idle;
}

}  // namespace Engine::detail
