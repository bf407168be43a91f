#pragma once
// The animator interface that animated models talk to, whichever way they are animated:
// the engine animator's operations plus the system's own (event callbacks, animation names,
// current state name and time). Generated from the one slot list, AnimatorSlots.inc.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/AnimatorTypes.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"
#include "engine/SceneObject.hpp"
#include "vertexanim/BakedAnimationData.hpp"

namespace VertexAnimation {

// The neutral answer of `parameters` (a reference to live records): an empty list that
// outlives every reader.
inline const std::vector<AnimationParameterInfo>& NoParameters() {
    static const std::vector<AnimationParameterInfo> none;
    return none;
}

class AnimatorBase {
public:
    using StringEventCallback = std::function<void(const std::string&, const std::string&)>;
    using IntEventCallback = std::function<void(const std::string&, int32_t)>;
    using FloatEventCallback = std::function<void(const std::string&, float)>;

    explicit AnimatorBase(Engine::SceneObject* sceneObject) : mSceneObject(sceneObject) {}
    virtual ~AnimatorBase() = default;
    AnimatorBase(const AnimatorBase&) = delete;
    AnimatorBase& operator=(const AnimatorBase&) = delete;
    Engine::SceneObject* sceneObject() const { return mSceneObject.Get(); }

#define VA_LIFE(Name) virtual void Name() = 0;
#define VA_PROP_R(c, e, T, name, neutral) virtual T name() const = 0;
#define VA_PROP_RW(c, e, T, name, setter, neutral) \
    virtual T name() const = 0;                    \
    virtual void setter(T value) = 0;
#define VA_METHOD(c, e, R, Name, params, args, neutral) virtual R Name params = 0;
#define VA_EVENT_METHOD VA_METHOD
#include "vertexanim/AnimatorSlots.inc"
#include "vertexanim/AnimatorSlotsEnd.inc"

    // The generic forms over the virtuals that take the registered type.
    template <class T>
    T* GetBehaviour() {
        return dynamic_cast<T*>(GetBehaviourOfType(typeid(T)));
    }
    template <class T>
    std::vector<T*> GetBehaviours() {
        std::vector<T*> out;
        for (auto* b : GetBehavioursOfType(typeid(T)))
            if (auto* t = dynamic_cast<T*>(b)) out.push_back(t);
        return out;
    }

protected:
    Engine::Ref<Engine::SceneObject> mSceneObject;
};

}  // namespace VertexAnimation
