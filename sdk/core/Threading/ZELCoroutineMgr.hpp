#pragma once
// Named step routines on the SDK's hidden host object (made by the SDK pump's registration,
// "ZELCoroutineMgr"), plus delayed and end-of-frame calls. Main thread only.
//
// A routine runs until it ends, is stopped by name, or its owner object is destroyed; a
// suspended routine does not advance. Starting under a name in use stops the old routine
// (it ends at its next step). Without the host object nothing starts (an error line).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/Component.hpp"
#include "engine/Routine.hpp"
#include "engine/SceneObject.hpp"

namespace Zel {

class ZELCoroutineMgr : public Engine::Component {
public:
    // Starts a named routine (an empty name gets GetUniqueName("AnonymousCoroutine")); its
    // first step runs inside this call. owner null: the host object.
    static Engine::RoutineHandle StartCoroutine(Engine::Routine i, const std::string& name = {},
                                                Engine::SceneObject* owner = nullptr);
    static void StopCoroutine(const std::string& name);
    static void StopAllCoroutines();
    static void SuspendCoroutine(const std::string& name);
    static void ResumeCoroutine(const std::string& name);
    static bool HasCoroutine(const std::string& name);
    static void DelayCall(double delay, std::function<void()> action);
    static void CallEndOfFrame(std::function<void()> action);
    static std::string GetUniqueName(const std::string& prefix);
    static size_t Count();

    static Engine::SceneObject* HostObject();
    static ZELCoroutineMgr* Instance();

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace Zel
