/*
 * Declares the parts of the state machine and how they hold on to each other. The machine owns the
 * states, the parameters and the updater; a state owns its transitions, which point to states by
 * raw pointer and so depend on the machine keeping them alive. The updater tracks the current and
 * the pending state. A caller builds the machine, runs Update once per frame, as each call adds
 * the frame's delta time, and may set parameters or call Play in between, passing the renderers in
 * the same order each time.
 */
#pragma once
// The baked state machine of one animated object, run on the CPU: the current state's
// clip time and frame, animation events, transitions against the animator parameters, and
// immediate state switches, each of which writes the new clip's values into every animated
// renderer's property block (the shader plays the clip from them). One layer, no blending.
// Main thread only. Built from data that passed BakedAnimationData::Validate.
//
// Operations that can switch states take the animator's renderer list; a null slot (a
// tagged object without a mesh renderer) and a renderer without a material entry for the
// clip are skipped.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.hpp"
#include "engine/UI/Material.hpp"
#include "vertexanim/BakedAnimationData.hpp"

namespace Engine {
class MeshRenderer;
}

namespace VertexAnimation {

using RendererList = std::vector<Engine::MeshRenderer*>;
using Parameters = std::vector<AnimationParameterInfo>;

class CustomAnimationStateMachine;
class CustomAnimationState;

// One test of a transition, tied to its parameter by name. The name is resolved at each match, so
// an unknown one shows up as a failed condition, not as an error at load.
class CustomAnimStateTransitionCondition {
public:
    TransitionConditionMode mode = TransitionConditionMode::If;
    std::string parameter;
    // Read for Float and Int parameters; Bool and Trigger tests depend on the mode alone.
    float threshold = 0;
};

class CustomAnimStateTransition {
public:
    // The duration is kept in seconds. A fixed one is taken as given, otherwise it is a fraction
    // of the from state's clip: 0.25 of a 2 second clip becomes 0.5. That case reads from, which
    // must then not be null.
    CustomAnimStateTransition(CustomAnimationState* from, CustomAnimationState* to,
                              std::vector<CustomAnimStateTransitionCondition> conditions, bool hasExitTime,
                              float exitTime, float transitionOffset, float transitionDuration,
                              bool fixedTransitionDuration);
    // All conditions hold (and the exit time is reached); triggers it tested are then unset.
    bool Match(float normalizedTime, Parameters& parameters);
    // Ignores the conditions, so the caller must check that there are none. Without an exit time
    // it holds at once.
    bool MatchExitTimeOnly(float normalizedTime) const {
        return !mHasExitTime || normalizedTime >= mExitTime;
    }
    CustomAnimationState* toState() const { return mTo; }
    const std::vector<CustomAnimStateTransitionCondition>& conditions() const { return mConditions; }
    float transitionDuration() const { return mTransitionDuration; }

private:
    CustomAnimationState* mFrom;
    CustomAnimationState* mTo;
    std::vector<CustomAnimStateTransitionCondition> mConditions;
    // Scratch list for Match, empty between calls; being a member, it keeps its memory from one
    // match to the next.
    std::vector<AnimationParameterInfo*> mMatchedTriggers;
    bool mHasExitTime;
    // A fraction of the clip length, not seconds: 0.75 on a 2 second clip means 1.5 seconds.
    float mExitTime;
    float mTransitionDuration;
};

// One state with its own copy of the clip data, clock and event flags. It only reports which state
// should follow; the updater does the switching. PostInit has to run before transitions can be
// found.
class CustomAnimationState {
public:
    CustomAnimationState(int32_t id, const AnimationStateInfo& stateInfo, const AnimationInfo& animInfo,
                         std::map<int, MaterialInfo> materialInfos);
    void PostInit(CustomAnimationStateMachine& stateMachine);
    // Advances the clock; the state a transition names at the clip's end, or nullptr.
    CustomAnimationState* Update(float animatorSpeed, Parameters& parameters, bool useBlending,
                                 CustomAnimationStateMachine& stateMachine, float& transitionDuration,
                                 float& startTransitionTime);
    // Not a pure query: a match unsets the triggers it tested, so calling it and dropping the
    // result loses them.
    CustomAnimationState* CheckTransition(Parameters& parameters, float& transitionDuration);
    void Reset(float startTime);
    float GetNormalizedCurrentTime() const;
    // Floor of time over the time step, saturated; NaN gives 0.
    int32_t GetFrame(float time) const;

    float currentFrame() const { return static_cast<float>(mCurrentFrame); }
    float currentTime() const { return mCurrentTime; }
    const AnimationInfo& animInfo() const { return mAnimInfo; }
    const AnimationStateInfo& animStateInfo() const { return mAnimStateInfo; }
    int32_t id() const { return mID; }
    const std::map<int, MaterialInfo>& materialInfos() const { return mMaterialInfos; }

private:
    friend class CustomAnimationStateMachine;
    void UpdateEvents(CustomAnimationStateMachine& stateMachine);
    float StateSpeed(Parameters& parameters);
    void Rearm();

    // Keyed by the renderer's index in the list. A missing key means that renderer has no data for
    // this clip.
    std::map<int, MaterialInfo> mMaterialInfos;
    int32_t mID;
    AnimationInfo mAnimInfo;
    AnimationStateInfo mAnimStateInfo;
    // Seconds into the clip. It can run past the clip length until the last frame's step is over.
    float mCurrentTime = 0;
    int32_t mCurrentFrame = 0;
    // Clip length over totalFrames - 1, so the last frame falls exactly on the clip's end: 2
    // seconds and 5 frames give 0.5.
    float mTimeStep;
    // One flag per event, at the same index; set once the event has fired.
    std::vector<bool> mTriggeredEvents;
    bool mSpeedParameterActive;
    float mSpeed;
    // Index into the machine's parameters, looked up on first use (-2: not yet, -1: none).
    int mSpeedParameter = -2;
    std::vector<CustomAnimStateTransition> mTransitions;
};

// Holds which state plays and which comes next. A switch is a hard cut: the old state is reset,
// the new one starts, and the renderers get its values in the same step.
class CustomAnimatorSimpleStateTransitionUpdater {
public:
    CustomAnimatorSimpleStateTransitionUpdater(CustomAnimationState* initial, const RendererList& renderers);
    void Update(float playSpeed, Parameters& parameters, CustomAnimationStateMachine& stateMachine,
                const RendererList& renderers);
    void SetState(CustomAnimationState* state, float nextStateStartOffset, const RendererList& renderers);
    CustomAnimationState* currentState() const { return mCurrentState; }
    CustomAnimationState* nextState() const { return mNextState; }
    Engine::Vector4 animationData() const { return _animationData; }

    static int AnimationData();
    static int AnimSampleOffset();
    static int BoundMin();
    static int BoundRange();

private:
    void SwitchToNextState(const RendererList& renderers);
    void SetMaterialAnimationData(const RendererList& renderers);

    Engine::MaterialPropertyBlock mProps;
    // The values last written to a renderer. The end ratio in w can differ per renderer, so after
    // a switch it is that of the last one written.
    Engine::Vector4 _animationData{0, 0, 0, 0};
    CustomAnimationState* mCurrentState;
    // Null when nothing is queued. Not owned, like the current state; both belong to the machine.
    CustomAnimationState* mNextState = nullptr;
    // Seconds. It must be set before a switch, which uses it for the new state's clock and for the
    // start time sent to the renderers.
    float mNextStateStartOffset = 0;
};

class CustomAnimationStateMachine {
public:
    using StringEventCallback = std::function<void(const std::string&, const std::string&)>;
    using IntEventCallback = std::function<void(const std::string&, int32_t)>;
    using FloatEventCallback = std::function<void(const std::string&, float)>;

    CustomAnimationStateMachine(const std::vector<AnimationInfo>& clips,
                                const std::vector<AnimationStateInfo>& states,
                                const std::vector<AnimationParameterInfo>& parameters,
                                const RendererList& renderers,
                                const std::vector<MaterialInfo>& materialInfos);
    // Transitions and the updater hold raw pointers into this machine's states, so a member-wise
    // copy would point into the original.
    CustomAnimationStateMachine(const CustomAnimationStateMachine&) = delete;
    CustomAnimationStateMachine& operator=(const CustomAnimationStateMachine&) = delete;

    void Play(const std::string& name, float normalizedNextStateFixedStartOffset,
              const RendererList& renderers);
    void Play(int32_t stateHashName, float normalizedNextStateFixedStartOffset,
              const RendererList& renderers);
    void PlayInFixedTime(const std::string& name, float nextStateFixedStartOffset,
                         const RendererList& renderers);
    void Update(const RendererList& renderers);

    void SetBool(const std::string& name, bool value, const RendererList& renderers);
    void SetBool(int32_t id, bool value, const RendererList& renderers);
    void SetFloat(const std::string& name, float value, const RendererList& renderers);
    void SetFloat(int32_t id, float value, const RendererList& renderers);
    void SetInteger(const std::string& name, int32_t value, const RendererList& renderers);
    void SetInteger(int32_t id, int32_t value, const RendererList& renderers);
    void SetTrigger(const std::string& name, const RendererList& renderers);
    void SetTrigger(int32_t id, const RendererList& renderers);
    void ResetTrigger(const std::string& name);
    void ResetTrigger(int32_t id);
    float GetFloat(const std::string& name) const;
    float GetFloat(int32_t id) const;
    bool GetBool(const std::string& name) const;
    bool GetBool(int32_t id) const;
    int32_t GetInteger(const std::string& name) const;
    int32_t GetInteger(int32_t id) const;

    bool HasState(int32_t id) const;
    const AnimationParameterInfo* GetParameter(int index) const;
    std::vector<std::string> GetAnimationNames() const;
    bool IsPlayingAnimation(const std::string& animStateName) const;

    void RegisterAnimationEventCallback(StringEventCallback stringEventCallback,
                                        IntEventCallback intEventCallback,
                                        FloatEventCallback floatEventCallback);
    void UnregisterAnimationEventCallback();
    void TriggerEventCallback(const AnimationEventInfo& info);

    // Goes through the updater, which is created last in the constructor, so it must not be used
    // before then.
    CustomAnimationState* currentState() const { return mStateTransitionUpdater->currentState(); }
    CustomAnimationState* nextState() const { return mStateTransitionUpdater->nextState(); }
    const Parameters& parameters() const { return mActiveParameters; }
    // Writing here changes live values without a transition check. Entries must not be added,
    // removed or reordered, as states keep the index of their speed parameter.
    Parameters& parameters() { return mActiveParameters; }
    float speed() const { return mSpeed; }
    // Multiplies each state's own speed. At 0 the clock stands still, so no clip runs out, yet
    // setters can still cause a switch.
    void setSpeed(float value) { mSpeed = value; }
    const CustomAnimatorSimpleStateTransitionUpdater& updater() const { return *mStateTransitionUpdater; }

    CustomAnimationState* GetState(std::string_view name) const;
    CustomAnimationState* GetState(int32_t id) const;
    AnimationParameterInfo* GetActiveParameter(std::string_view name);
    AnimationParameterInfo* GetActiveParameter(int32_t id);
    const AnimationParameterInfo* GetActiveParameter(std::string_view name) const;
    const AnimationParameterInfo* GetActiveParameter(int32_t id) const;
    int ActiveParameterIndex(std::string_view name) const;

private:
    void SetState(CustomAnimationState* state, float offset, const RendererList& renderers);
    bool CheckTransition(const RendererList& renderers);
    void SetBoolOn(AnimationParameterInfo* p, bool value, const RendererList& renderers);
    void SetFloatOn(AnimationParameterInfo* p, float value, const RendererList& renderers);
    void SetIntegerOn(AnimationParameterInfo* p, int32_t value, const RendererList& renderers);
    void SetTriggerOn(AnimationParameterInfo* p, const RendererList& renderers);

    // Held by pointer so that a state's address stays the same while the list grows; transitions
    // and the updater rely on it.
    std::vector<std::unique_ptr<CustomAnimationState>> mStates;
    Parameters mActiveParameters;
    float mSpeed = 1;
    std::unique_ptr<CustomAnimatorSimpleStateTransitionUpdater> mStateTransitionUpdater;
    IntEventCallback mIntEventCallback;
    StringEventCallback mStringEventCallback;
    FloatEventCallback mFloatEventCallback;
};

// a ≈ b as the engine's approximate float comparison.
bool Approximately(float a, float b);

}  // namespace VertexAnimation
