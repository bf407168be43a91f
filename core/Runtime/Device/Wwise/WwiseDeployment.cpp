#include "core/Runtime/Device/Wwise/WwiseDeployment.hpp"

#include <fmt/format.h>

#include <functional>

#include "engine/Audio/SoundEngine.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"

namespace Qvn {

namespace {

struct ComponentType {
    const char* name;
    std::function<Engine::Component*(Engine::SceneObject&)> find;
    std::function<Engine::Component*(Engine::SceneObject&)> add;
};

template <class T>
ComponentType Entry(const char* name) {
    return {name, [](Engine::SceneObject& o) -> Engine::Component* { return o.GetComponent<T>(); },
            [](Engine::SceneObject& o) -> Engine::Component* { return o.AddComponent<T>(); }};
}

const ComponentType* Resolve(const std::string& typeName) {
    static const ComponentType types[] = {Entry<Engine::Audio::AkGameObj>("AkGameObj"),
                                          Entry<Engine::Audio::AkAudioListener>("AkAudioListener")};
    for (const auto& t : types)
        if (typeName == t.name) return &t;
    return nullptr;
}

bool Missing(Engine::SceneObject* o) { return o == nullptr || o->Destroyed(); }

}  // namespace

Engine::Component* WwiseDeployment::AddComponent(Engine::SceneObject* gameObject, const std::string& typeName,
                                                 bool debugMode) {
    const auto* type = Resolve(typeName);
    if (debugMode) {
        Engine::Log::Info(fmt::format(
            "=========================Wwise-AddComponent=======type:{0},typeName:{1},gameObject:{2}:",
            type ? type->name : "null", typeName, gameObject ? gameObject->Name() : "null"));
    }
    if (type == nullptr || Missing(gameObject)) return nullptr;
    if (auto* existing = type->find(*gameObject)) {
        if (debugMode) Engine::Log::Info("已增加指定组件无需再次增加:" + typeName);
        return existing;
    }
    return type->add(*gameObject);
}

bool WwiseDeployment::RemoveComponent(Engine::SceneObject* gameObject, const std::string& typeName,
                                      bool debugMode) {
    const auto* type = Resolve(typeName);
    if (debugMode) {
        Engine::Log::Info(fmt::format(
            "=========================Wwise-RemoveComponent=======type:{0},typeName:{1},gameObject:{2}:",
            type ? type->name : "null", typeName, gameObject ? gameObject->Name() : "null"));
    }
    if (type == nullptr || Missing(gameObject)) return false;
    auto* existing = type->find(*gameObject);
    if (existing == nullptr) {
        if (debugMode) Engine::Log::Info("已删除指定组件无需再次删除:" + typeName);
        return false;
    }
    if (debugMode) Engine::Log::Info("删除指定组件");
    Engine::Destroy(existing);
    return true;
}

}  // namespace Qvn
