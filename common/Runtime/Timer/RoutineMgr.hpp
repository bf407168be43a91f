#pragma once
// Named routines on one shared runner component, so that code which is not a component
// can run multi-frame work. A routine is registered under a unique name (generated when
// none is given) and ends by itself when its owner object is destroyed. Main thread only.
//
// The runner is a component on a scene object of its own (CreateRunner makes one that
// survives scene loads); it registers itself when the engine wakes it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Component.hpp"
#include "engine/Routine.hpp"
#include "engine/SceneObject.hpp"

namespace Qvn {

using IYieldObject = Engine::IYieldObject;

class RoutineMgr : public Engine::Component {
public:
    // Registers and starts a routine; its first step runs inside this call. Without a
    // runner nothing starts: an error is logged and an empty handle returned.
    static Engine::RoutineHandle StartRoutine(Engine::Routine i, std::string name = {},
                                              Engine::SceneObject* owner = nullptr);
    // Marks the routine finished and frees its name; it ends at its next step.
    static void StopRoutine(std::string_view name);
    static void StopAllRoutines();
    static void SuspendRoutine(std::string_view name);
    static void ResumeRoutine(std::string_view name);
    static bool HasRoutine(std::string_view name);
    static size_t RoutineCount();
    // Runs callback after `delay` seconds of game time, in an anonymous routine.
    static void DelayCall(float delay, std::function<void()> callback);
    // Runs callback at the end of the current frame (unregistered).
    static void CallEndOfFrame(std::function<void()> callback);

    // A runner on a new scene object "RoutineMgr" that scene loads keep; the existing
    // runner when one is alive.
    static RoutineMgr* CreateRunner();
    static RoutineMgr* Runner();

protected:
    void Awake() override;
    // The engine stops every routine of a disabled component: their names are freed.
    void OnDisable() override;
};

// Shared delay-wait instructions, keyed by hundredths of a second (truncated), the 64
// most recently used kept.
class DelayWaitCache {
public:
    static constexpr int cacheSize = 64;
    static constexpr int fractionalPartMultiplicand = 100;

    static std::shared_ptr<const Engine::WaitForSeconds> Wait(float waitingTime);
    static size_t Count();
};

}  // namespace Qvn
