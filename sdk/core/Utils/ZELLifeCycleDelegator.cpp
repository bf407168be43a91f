#include "sdk/core/Utils/ZELLifeCycleDelegator.hpp"

#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "sdk/core/Utils/LogCache.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::Utils {
namespace {
ZELLifeCycleDelegator* g_instance = nullptr;
bool g_created = false;
}  // namespace

bool ZELLifeCycleDelegator::IsCreated() { return g_created && g_instance; }
ZELLifeCycleDelegator* ZELLifeCycleDelegator::Instance() { return g_instance; }

void ZELLifeCycleDelegator::CheckInstance() {
    if (IsCreated()) return;
    try {
        Engine::SceneObject* found = Engine::SceneObject::Find(ObjectName);
        if (found) {
            g_instance = found->GetComponent<ZELLifeCycleDelegator>();
        }
        if (!g_instance) {
            auto object = Engine::SceneObject::Create(ObjectName);
            if (!object) throw std::runtime_error("no scene to hold the object");
            Engine::DontDestroyOnLoad(object.get());
            g_instance = object->AddComponent<ZELLifeCycleDelegator>();
        }
        g_created = true;
        if (auto* log = LogUtil::I()) log->Log("ZELLifeCycleDelegator Instance Created!");
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("ZELLifeCycleDelegator Instance Created Failed,Error is ") + e.what());
    }
}

void ZELLifeCycleDelegator::OnApplicationQuit() {
    LogCache::Instance().FlushAndWait(std::chrono::seconds(2));
}

void ZELLifeCycleDelegator::OnDestroy() {
    if (g_instance == this) {
        g_instance = nullptr;
        g_created = false;
    }
}

}  // namespace Zel::Utils
