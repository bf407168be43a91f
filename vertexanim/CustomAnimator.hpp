#pragma once
// Plays baked vertex animation for one scene object: collects the renderers tagged with
// RendererTag, builds the state machine from the wrapper's baked data, places the CPU-driven
// bones while a renderer is visible, and publishes the game time as "_AnimGlobalTime".
// Without baked data (or with data that does not hold together) there is no machine: one
// error line, and the queries answer 0, false or "". Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Object.hpp"
#include "vertexanim/CustomAnimationStateMachine.hpp"

namespace Engine {
class SceneObject;
class MeshRenderer;
}  // namespace Engine

namespace VertexAnimation {

class AnimatorWrapper;

// Marks a child object whose mesh renderer the custom animator drives.
class RendererTag : public Engine::Component {};

class CustomAnimator {
public:
    explicit CustomAnimator(Engine::SceneObject* sceneObject) : mSceneObject(sceneObject) {}
    Engine::SceneObject* sceneObject() const { return mSceneObject.Get(); }

    void OnEnable();
    void OnDisable() {}
    void OnDestroy();
    void Update();
    void UpdateAnimator(float) {}

    void RegisterAnimationEventCallback(CustomAnimationStateMachine::StringEventCallback stringEventCallback,
                                        CustomAnimationStateMachine::IntEventCallback intEventCallback,
                                        CustomAnimationStateMachine::FloatEventCallback floatEventCallback);
    void UnregisterAnimationEventCallback();

    void Play(const std::string& stateName, float normalizedStartOffset);
    void Play(int32_t stateNameHash, float normalizedStartOffset);
    void PlayInFixedTime(const std::string& stateName, float normalizedStartOffset);
    // An immediate switch, exactly Play: nothing fades.
    void CrossFade(const std::string& stateName, float normalizedTimeOffset) {
        Play(stateName, normalizedTimeOffset);
    }
    void CrossFade(int32_t stateHashName, float normalizedTimeOffset) {
        Play(stateHashName, normalizedTimeOffset);
    }

    void SetBool(const std::string& name, bool value);
    void SetBool(int32_t id, bool value);
    void SetFloat(const std::string& name, float value);
    void SetFloat(int32_t id, float value);
    // Damping is ignored: the value is set at once.
    void SetFloat(const std::string& name, float value, float, float) { SetFloat(name, value); }
    void SetFloat(int32_t id, float value, float, float) { SetFloat(id, value); }
    void SetInteger(const std::string& name, int32_t value);
    void SetInteger(int32_t id, int32_t value);
    void SetTrigger(const std::string& name);
    void SetTrigger(int32_t id);
    void ResetTrigger(const std::string& name);
    void ResetTrigger(int32_t id);
    bool GetBool(const std::string& name) const;
    bool GetBool(int32_t id) const;
    float GetFloat(const std::string& name) const;
    float GetFloat(int32_t id) const;
    int32_t GetInteger(const std::string& name) const;
    int32_t GetInteger(int32_t id) const;

    std::vector<AnimationParameterInfo> parameters() const;
    int parameterCount() const;
    const AnimationParameterInfo* GetParameter(int index) const;
    float speed() const;
    void setSpeed(float value);
    bool HasState(int layerIndex, int32_t stateID) const;
    int layerCount() const { return 1; }
    std::string GetCurrentStateName() const;
    std::string GetNextStateName() const;
    float GetCurrentNormalizedTime() const;
    bool IsPlayingAnimation(const std::string& animStateName) const;
    std::vector<std::string> GetAnimationNames() const;
    bool logWarnings() const { return false; }
    bool isInitialized() const;

    const CustomAnimationStateMachine* stateMachine() const { return mStateMachine.get(); }
    const RendererList& renderers() const { return mRenderers; }
    static int AnimGlobalTime();

private:
    void UpdateBones();

    Engine::Ref<Engine::SceneObject> mSceneObject;
    std::unique_ptr<CustomAnimationStateMachine> mStateMachine;
    // The data the machine was built from: the bone step reads it, whatever the wrapper
    // holds later.
    std::shared_ptr<const BakedAnimationData> mData;
    Engine::Ref<AnimatorWrapper> mWrapper;
    RendererList mRenderers;
    std::vector<Engine::Ref<Engine::MeshRenderer>> mRendererRefs;
    std::vector<Engine::SceneObject*> mCPUDrivenBones;
    std::vector<Engine::Ref<Engine::SceneObject>> mBoneRefs;
    bool mReported = false;
};

// The scene component the gameplay holds for an animated model. This build plays baked
// vertex animation only: it creates the custom animator when it wakes (baked data must be
// set by then), steps it each frame, and forwards the calls.
class AnimatorWrapper : public Engine::Component {
public:
    bool useCustomAnimator = true;

    void SetAnimationData(std::shared_ptr<const BakedAnimationData> data) {
        mAnimationData = std::move(data);
    }
    const std::shared_ptr<const BakedAnimationData>& animationData() const { return mAnimationData; }
    CustomAnimator* animator() const { return mAnimator.get(); }

protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;
    std::shared_ptr<Engine::Component> Clone() const override;

private:
    std::unique_ptr<CustomAnimator> mAnimator;
    std::shared_ptr<const BakedAnimationData> mAnimationData;
};

}  // namespace VertexAnimation

// Carries nothing; the animator does not read it.
class RendererLayer : public Engine::Component {};
