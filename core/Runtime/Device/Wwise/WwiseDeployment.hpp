#pragma once
// The audio engine's scene components added and removed by type name, for callers that do
// not link the engine's types (the downloaded gameplay). Names resolve among the engine's
// component types ("AkGameObj", "AkAudioListener"). Main thread only.

#include <string>

namespace Engine {
class Component;
class SceneObject;
}  // namespace Engine

namespace Qvn {

class WwiseDeployment {
public:
    // The object's component of that type, added when missing; none for a name that does not
    // resolve or a missing object.
    static Engine::Component* AddComponent(Engine::SceneObject* gameObject, const std::string& typeName,
                                           bool debugMode = false);
    // Whether a component was there and was destroyed.
    static bool RemoveComponent(Engine::SceneObject* gameObject, const std::string& typeName,
                                bool debugMode = false);
};

}  // namespace Qvn
