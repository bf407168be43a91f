#pragma once
// Plays baked vertex animation for one scene object: collects the renderers tagged with
// RendererTag, builds the state machine from the wrapper's baked data, places the CPU-driven
// bones while a renderer is visible, and publishes the game time as "_AnimGlobalTime".
// Without baked data (or with data that does not hold together) there is no machine: one
// error line, and the queries answer 0, false or "". Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/Animation/Animator.hpp"
#include "engine/Component.hpp"
#include "engine/Object.hpp"
#include "vertexanim/AnimatorBase.hpp"
#include "vertexanim/CustomAnimationStateMachine.hpp"

namespace Engine {
class SceneObject;
class MeshRenderer;
}  // namespace Engine

namespace VertexAnimation {

class AnimatorWrapper;

// Marks a child object whose mesh renderer the custom animator drives.
class RendererTag : public Engine::Component {};

class CustomAnimator : public AnimatorBase {
public:
    explicit CustomAnimator(Engine::SceneObject* sceneObject) : AnimatorBase(sceneObject) {}

#define VA_LIFE(Name) void Name() override;
#define VA_R_Impl(T, name, neutral) T name() const override;
#define VA_R_NiP(T, name, neutral) \
    T name() const override {      \
        NotImplemented();          \
        return neutral;            \
    }
#define VA_RW_Impl(T, name, setter, neutral) \
    T name() const override;                 \
    void setter(T value) override;
#define VA_RW_NiP(T, name, setter, neutral) \
    T name() const override {               \
        NotImplemented();                   \
        return neutral;                     \
    }                                       \
    void setter(T) override { NotImplemented(); }
#define VA_M_Impl(R, Name, params, neutral) R Name params override;
#define VA_M_NiP(R, Name, params, neutral) \
    R Name params override {               \
        NotImplemented();                  \
        return neutral;                    \
    }
#define VA_M_NiM(R, Name, params, neutral) \
    R Name params override {               \
        NotImplementedMethod();            \
        return neutral;                    \
    }
#define VA_PROP_R(c, e, T, name, neutral) VA_R_##c(T, name, neutral)
#define VA_PROP_RW(c, e, T, name, setter, neutral) VA_RW_##c(T, name, setter, neutral)
#define VA_METHOD(c, e, R, Name, params, args, neutral) VA_M_##c(R, Name, params, neutral)
#define VA_EVENT_METHOD VA_METHOD
#include "vertexanim/AnimatorSlots.inc"
#include "vertexanim/AnimatorSlotsEnd.inc"

    const CustomAnimationStateMachine* stateMachine() const { return mStateMachine.get(); }
    const RendererList& renderers() const { return mRenderers; }
    static int AnimGlobalTime();

private:
    // The two messages of the operations this animator does not play.
    static void NotImplemented();
    static void NotImplementedMethod();
    void UpdateBones();

    std::unique_ptr<CustomAnimationStateMachine> mStateMachine;
    // The data the machine was built from: the bone step reads it, whatever the wrapper
    // holds later.
    std::shared_ptr<const BakedAnimationData> mData;
    Engine::Ref<AnimatorWrapper> mWrapper;
    RendererList mRenderers;
    std::vector<Engine::Ref<Engine::MeshRenderer>> mRendererRefs;
    std::vector<Engine::Ref<Engine::SceneObject>> mBoneRefs;
    bool mReported = false;
};

// The engine's own animator (the animation controller, Engine::Animator) behind the interface.
// Parameters, playback, state names and the manual update go to the component (the parameter
// snapshot is taken at construction); its other operations are journalled on it and answer
// what a property was last given, or neutrally. Without a component: an empty snapshot, no
// names, nothing playing, and one error line for every operation that needs it.
class EngineAnimator : public AnimatorBase {
public:
    explicit EngineAnimator(Engine::SceneObject* sceneObject);

#define VA_LIFE(Name) \
    void Name() override {}
#define VA_R_Impl(T, name, neutral) T name() const override;
#define VA_R_Err(T, name, neutral) \
    T name() const override {      \
        Touch(#name);              \
        return neutral;            \
    }
#define VA_RW_Err(T, name, setter, neutral)   \
    T name() const override {                 \
        Touch(#name);                         \
        return m_##name;                      \
    }                                         \
    void setter(T value) override {           \
        if (Touch(#setter)) m_##name = value; \
    }                                         \
                                              \
private:                                      \
    T m_##name = neutral;                     \
                                              \
public:
#define VA_M_Impl(R, Name, params, neutral) R Name params override;
#define VA_M_Err(R, Name, params, neutral) \
    R Name params override {               \
        Touch(#Name);                      \
        return neutral;                    \
    }
#define VA_PROP_R(c, e, T, name, neutral) VA_R_##e(T, name, neutral)
#define VA_PROP_RW(c, e, T, name, setter, neutral) VA_RW_##e(T, name, setter, neutral)
#define VA_METHOD(c, e, R, Name, params, args, neutral) VA_M_##e(R, Name, params, neutral)
#define VA_EVENT_METHOD VA_METHOD
#include "vertexanim/AnimatorSlots.inc"
#include "vertexanim/AnimatorSlotsEnd.inc"

private:
    // Journals the operation on the component; without one, one error line. True with one.
    bool Touch(const char* operation) const;
    Engine::Animator* Component() const { return mAnimator.Get(); }

    std::vector<AnimationParameterInfo> mParameters;
    Engine::Ref<Engine::Animator> mAnimator;
};

// The scene component the gameplay holds for an animated model: it creates the custom
// animator (useCustomAnimator) or the engine adapter when it wakes, drives it from the
// engine's hooks, and forwards every other operation of the interface unchanged.
class AnimatorWrapper : public Engine::Component {
public:
    bool useCustomAnimator = true;

    // A flag unlike the current one replaces the animator, not enabled yet.
    void InitInEditor(bool customAnimator, Engine::SceneObject* sceneObject);
    // The engine adapter, enabled, whatever useCustomAnimator says.
    void InitInGame();
    void SetAnimationData(std::shared_ptr<const BakedAnimationData> data) {
        mAnimationData = std::move(data);
    }
    const std::shared_ptr<const BakedAnimationData>& animationData() const { return mAnimationData; }
    AnimatorBase* animator() const { return mAnimator.get(); }
    // Replaces the implementation as it is, not enabled (tests give a recording one).
    void SetAnimatorForTests(std::unique_ptr<AnimatorBase> animator) { mAnimator = std::move(animator); }

    void RegisterAnimationEventCallback(AnimatorBase::StringEventCallback stringEventCallback,
                                        AnimatorBase::IntEventCallback intEventCallback,
                                        AnimatorBase::FloatEventCallback floatEventCallback) {
        if (mAnimator)
            mAnimator->RegisterAnimationEventCallback(stringEventCallback, intEventCallback,
                                                      floatEventCallback);
    }
    void UnregisterAnimationEventCallback() {
        if (mAnimator) mAnimator->UnregisterAnimationEventCallback();
    }
    template <class T>
    T* GetBehaviour() {
        return mAnimator->GetBehaviour<T>();
    }
    template <class T>
    std::vector<T*> GetBehaviours() {
        return mAnimator->GetBehaviours<T>();
    }

    using StringEventCallback = AnimatorBase::StringEventCallback;
    using IntEventCallback = AnimatorBase::IntEventCallback;
    using FloatEventCallback = AnimatorBase::FloatEventCallback;
#define VA_LIFE(Name)
#define VA_PROP_R(c, e, T, name, neutral) \
    T name() const { return mAnimator->name(); }
#define VA_PROP_RW(c, e, T, name, setter, neutral) \
    T name() const { return mAnimator->name(); }   \
    void setter(T value) { mAnimator->setter(value); }
#define VA_EVENT_METHOD(c, e, R, Name, params, args, neutral)
#define VA_METHOD(c, e, R, Name, params, args, neutral) \
    R Name params { return mAnimator->Name args; }
#include "vertexanim/AnimatorSlots.inc"
#include "vertexanim/AnimatorSlotsEnd.inc"

protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    std::shared_ptr<Engine::Component> Clone() const override;

private:
    std::unique_ptr<AnimatorBase> mAnimator;
    std::shared_ptr<const BakedAnimationData> mAnimationData;
};

}  // namespace VertexAnimation

// Carries nothing; the animator does not read it.
class RendererLayer : public Engine::Component {};
