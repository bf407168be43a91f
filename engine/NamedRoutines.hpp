#pragma once
// Routines registered under unique names, stepped by one wrapper each: the table and the
// step loop behind the framework's and the SDK's routine managers, which start the wrapper
// on their runner component. A routine is stopped, suspended and resumed by name, and ends
// by itself when its owner object is gone. Main thread only.
//
// Each wrapper step: while running and not finished, the routine advances unless its
// current yield is a custom wait that is not done; a finished routine leaves the table
// (when the entry is still its own) and the wrapper ends; otherwise the wrapper yields the
// routine's current value to the engine. What a throwing step does is the manager's rule.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Routine.hpp"
#include "engine/SceneObject.hpp"

namespace Engine {

class NamedRoutines {
public:
    struct Rules {
        // Where "Coroutine数量太多!" and "<name>, 失败!" are written.
        std::function<void(const std::string&)> logError;
        // Called with the routine's name and what its step threw; the routine then ends.
        // None: the name is freed and the exception goes on to the engine's routine runner.
        std::function<void(const std::string&, std::exception_ptr)> onStepError;
    };

    explicit NamedRoutines(Rules rules);
    NamedRoutines(const NamedRoutines&) = delete;
    NamedRoutines& operator=(const NamedRoutines&) = delete;

    // Registers `routine` under `name` ("" = UniqueName("AnonymousCoroutine")); a routine of
    // that name already registered is logged and stopped. Answers the wrapper to start.
    Routine Register(Routine routine, std::string name, std::weak_ptr<SceneObject> owner);
    // Marks the routine finished and frees its name; it ends at its next step.
    void Stop(std::string_view name);
    void StopAll();
    void Suspend(std::string_view name);
    void Resume(std::string_view name);
    bool Has(std::string_view name) const;
    size_t Count() const;
    // Forgets every name without touching the routines.
    void Forget();
    // "{prefix}_{counter}_{local ticks}", the counter then increased by one.
    std::string UniqueName(std::string_view prefix);

private:
    struct Proxy;
    static Routine Step(NamedRoutines* table, std::shared_ptr<Proxy> proxy);
    void Finish(const std::shared_ptr<Proxy>& proxy);

    const Rules m_rules;
    std::map<std::string, std::shared_ptr<Proxy>, std::less<>> m_routines;
    int32_t m_idCounter = 0;
};

}  // namespace Engine
