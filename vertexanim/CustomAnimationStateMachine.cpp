/*
 * Runs an animated object's states on the CPU and gives the renderers a new clip's values when the
 * state changes. Each frame the machine's Update goes to the updater, which applies a pending
 * state and then advances the current one; that state fires due events and looks for a transition
 * once its clip has run out. Setters take a second path: a changed parameter is stored and the
 * current state's transitions are checked at once. Both paths share the parameter list, whose
 * triggers a matched transition unsets, and queue the new state in the updater.
 */
#include "vertexanim/CustomAnimationStateMachine.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/AnimatorHash.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Renderer.hpp"

namespace VertexAnimation {
namespace {

using Type = AnimatorControllerParameterType;

// Truncated toward zero, saturated to the int range; NaN reads 0.
int32_t Truncate(float v) {
    if (std::isnan(v)) return 0;
    // 2147483520 is the largest float below 2^31. From 2^31 up the cast would be undefined, so the
    // cut is made at the last float before it.
    if (v >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

float GameTime() { return static_cast<float>(Engine::Time::ScaledTime()); }

// Tests one condition against the parameter's live value, which is kept in the default fields. A
// mode that does not suit the type makes the condition fail: Greater on a Bool is false, and so is
// If on a Float.
bool Evaluate(const CustomAnimStateTransitionCondition& c, const AnimationParameterInfo& p) {
    using M = TransitionConditionMode;
    switch (p.type) {
        case Type::Float:
        case Type::Int: {
            const float v = p.type == Type::Float ? p.defaultFloat : static_cast<float>(p.defaultInt);
            switch (c.mode) {
                case M::Greater:
                    return v > c.threshold;
                case M::Less:
                    return v < c.threshold;
                case M::Equals:
                    return Approximately(v, c.threshold);
                case M::NotEqual:
                    return !Approximately(v, c.threshold);
                default:
                    return false;
            }
        }
        case Type::Bool:
        case Type::Trigger:
            if (c.mode == M::If) return p.defaultBool;
            if (c.mode == M::IfNot) return !p.defaultBool;
            return false;
    }
    return false;
}

}  // namespace

// The margin is a millionth of the larger magnitude: 1000 and 1000.0005 are equal (0.0005 <
// 0.001), 1 and 1.00001 are not. Near zero the floor of eight epsilons takes over; without it 0
// and 0 would fail the strict less-than. NaN equals nothing, and two equal infinities also compare
// unequal, because their difference is NaN.
bool Approximately(float a, float b) {
    // The smallest positive float the processor keeps: the denormal minimum unless denormals
    // are flushed to zero.
    static const float epsilon = [] {
        // Volatile makes the value be stored and read back at run time, so the test sees how the
        // processor treats denormals.
        volatile float tiny = std::numeric_limits<float>::denorm_min();
        return tiny > 0 ? std::numeric_limits<float>::denorm_min() : std::numeric_limits<float>::min();
    }();
    return std::fabs(b - a) < std::max(0.000001f * std::max(std::fabs(a), std::fabs(b)), epsilon * 8);
}

// ---- transitions ----

CustomAnimStateTransition::CustomAnimStateTransition(
    CustomAnimationState* from, CustomAnimationState* to,
    std::vector<CustomAnimStateTransitionCondition> conditions, bool hasExitTime, float exitTime, float,
    float transitionDuration, bool fixedTransitionDuration)
    : mFrom(from),
      mTo(to),
      mConditions(std::move(conditions)),
      mHasExitTime(hasExitTime),
      mExitTime(exitTime),
      mTransitionDuration(fixedTransitionDuration ? transitionDuration
                                                  : transitionDuration * from->animInfo().lengthInSeconds) {}

// Looks up each condition's parameter by name and stops at the first condition that fails.
// Triggers are collected on the way and unset only after the whole list has passed; unsetting them
// inside the loop would use up a trigger for a transition that a later condition rejects.
bool CustomAnimStateTransition::Match(float normalizedTime, Parameters& parameters) {
    // Transitions without conditions are handled in CheckTransition through MatchExitTimeOnly.
    if (mConditions.empty()) return false;
    if (mHasExitTime && normalizedTime < mExitTime) return false;
    mMatchedTriggers.clear();
    for (const auto& c : mConditions) {
        AnimationParameterInfo* p = nullptr;
        for (auto& candidate : parameters) {
            if (candidate.name == c.parameter) {
                p = &candidate;
                break;
            }
        }
        // An undeclared parameter fails its condition.
        if (!p || !Evaluate(c, *p)) {
            mMatchedTriggers.clear();
            return false;
        }
        if (p->type == Type::Trigger) mMatchedTriggers.push_back(p);
    }
    for (auto* trigger : mMatchedTriggers) trigger->defaultBool = false;
    mMatchedTriggers.clear();
    return true;
}

// ---- states ----

CustomAnimationState::CustomAnimationState(int32_t id, const AnimationStateInfo& stateInfo,
                                           const AnimationInfo& animInfo,
                                           std::map<int, MaterialInfo> materialInfos)
    : mMaterialInfos(std::move(materialInfos)),
      mID(id),
      mAnimInfo(animInfo),
      mAnimStateInfo(stateInfo),
      mTimeStep(animInfo.lengthInSeconds / static_cast<float>(animInfo.totalFrames - 1)),
      mSpeedParameterActive(stateInfo.speedInfo.speedParameterActive),
      mSpeed(stateInfo.speedInfo.speed) {
    if (stateInfo.events && !stateInfo.events->empty())
        mTriggeredEvents.assign(stateInfo.events->size(), false);
}

// Turns the baked transitions into ones that hold state pointers. The names are looked up in the
// machine, so all states must exist first. List order is kept and acts as priority. A second call
// would append the transitions again.
void CustomAnimationState::PostInit(CustomAnimationStateMachine& stateMachine) {
    for (const auto& t : mAnimStateInfo.transitions) {
        auto* from = stateMachine.GetState(t.fromStateName);
        auto* to = stateMachine.GetState(t.toStateName);
        if (!from || !to) {
            // A transition that names no state cannot be taken: dropped, once, with a line.
            Engine::Log::Warning("[VertexAnimation] Transition " + t.fromStateName + " -> " + t.toStateName +
                                 " names an unknown state and is dropped");
            continue;
        }
        std::vector<CustomAnimStateTransitionCondition> conditions;
        for (const auto& c : t.conditions) {
            conditions.push_back({static_cast<TransitionConditionMode>(c.mode), c.parameter, c.threshold});
        }
        mTransitions.emplace_back(from, to, std::move(conditions), t.hasExitTime, t.exitTime,
                                  t.transitionOffset, t.transitionDuration, t.fixedDuration);
    }
}

// Base speed, times the speed parameter if one is active: 2 with a parameter of 0.5 gives 1, and a
// parameter of 0 stops the clock. The index found is kept, a miss included, so the parameter list
// must not be reordered afterwards.
float CustomAnimationState::StateSpeed(Parameters& parameters) {
    if (!mSpeedParameterActive) return mSpeed;
    if (mSpeedParameter == -2) {
        mSpeedParameter = -1;
        for (size_t i = 0; i < parameters.size(); ++i) {
            if (parameters[i].name == mAnimStateInfo.speedInfo.speedParameter) {
                mSpeedParameter = static_cast<int>(i);
                break;
            }
        }
    }
    // An undeclared speed parameter leaves the base speed.
    if (mSpeedParameter < 0 || static_cast<size_t>(mSpeedParameter) >= parameters.size()) return mSpeed;
    return mSpeed * parameters[static_cast<size_t>(mSpeedParameter)].defaultFloat;
}

// Moves the clock, fires events, then checks transitions: on each call with blending, otherwise
// only once the frame has left the clip. With 2 seconds and 5 frames the step is 0.5, so frame 4
// begins at 2.0 and the clip runs out at 2.5, after the last frame has had a full step.
CustomAnimationState* CustomAnimationState::Update(float animatorSpeed, Parameters& parameters,
                                                   bool useBlending,
                                                   CustomAnimationStateMachine& stateMachine,
                                                   float& transitionDuration, float& startTransitionTime) {
    transitionDuration = 0;
    startTransitionTime = 0;
    mCurrentTime += Engine::Time::DeltaTime() * StateSpeed(parameters) * animatorSpeed;
    mCurrentFrame = Truncate(mCurrentTime / mTimeStep);
    // Events come before the end handling, so after a long frame that overshoots the clip the late
    // ones still fire before a loop rewinds the clock. A callback can also reset this state by
    // switching, so the range test must read the frame afterwards.
    UpdateEvents(stateMachine);
    const bool inRange = mCurrentFrame >= 0 && mCurrentFrame < mAnimInfo.totalFrames;
    CustomAnimationState* next = nullptr;
    if (useBlending) {
        next = CheckTransition(parameters, transitionDuration);
        if (next) startTransitionTime = mCurrentTime;
        if (inRange) return next;
    } else {
        if (inRange) return nullptr;
        next = CheckTransition(parameters, transitionDuration);
        if (next) startTransitionTime = mCurrentTime;
    }
    // A clip that does not loop stays on its last frame with the clock set back to the clip
    // length. It needs another whole step to run out again, so transitions are rechecked about
    // once per step while it is held. Its events are not rearmed.
    if (!mAnimInfo.loop) {
        mCurrentFrame = mAnimInfo.totalFrames - 1;
        mCurrentTime = mAnimInfo.lengthInSeconds;
    } else {
        // A loop restarts at exactly 0, dropping the overshoot, and its events may fire again.
        mCurrentTime = 0;
        mCurrentFrame = 0;
        Rearm();
    }
    return next;
}

// Two passes, each in list order. First come transitions with conditions; then, if the clip does
// not loop, those without conditions, which need only their exit time. Setters reach this in
// mid-clip too: at 1.6 of 2 seconds the normalized time is 0.8, so an unconditional transition
// with exit time 0.75 is taken.
CustomAnimationState* CustomAnimationState::CheckTransition(Parameters& parameters,
                                                            float& transitionDuration) {
    const float n = mCurrentTime / mAnimInfo.lengthInSeconds;
    for (auto& t : mTransitions) {
        if (t.Match(n, parameters)) {
            transitionDuration = t.transitionDuration();
            return t.toState();
        }
    }
    if (!mAnimInfo.loop) {
        for (auto& t : mTransitions) {
            if (t.conditions().empty() && t.MatchExitTimeOnly(n)) {
                transitionDuration = t.transitionDuration();
                return t.toState();
            }
        }
    }
    transitionDuration = 0;
    return nullptr;
}

// Fires the events whose time has been reached, in list order, once each until Rearm. If the clock
// goes from 0.1 to 0.6, events at 0.2 and 0.5 both fire. The flag is set before the call, so a
// callback that runs Update again does not get the same event twice.
void CustomAnimationState::UpdateEvents(CustomAnimationStateMachine& stateMachine) {
    if (!mAnimStateInfo.events) return;
    const auto& events = *mAnimStateInfo.events;
    for (size_t i = 0; i < events.size() && i < mTriggeredEvents.size(); ++i) {
        if (mTriggeredEvents[i] || mCurrentTime < events[i].time) continue;
        mTriggeredEvents[i] = true;
        stateMachine.TriggerEventCallback(events[i]);
    }
}

void CustomAnimationState::Rearm() { std::fill(mTriggeredEvents.begin(), mTriggeredEvents.end(), false); }

// Used both on leaving and on entering a state. The event flags are cleared whatever the start
// time, so events that lie before it fire on the next Update.
void CustomAnimationState::Reset(float startTime) {
    mCurrentTime = startTime;
    mCurrentFrame = GetFrame(startTime);
    Rearm();
}

// The clock can pass the clip length while the last frame is held (2.25 of 2 seconds is 1.125),
// hence the clamp. The NaN test covers 0 / 0 on a clip of zero length, since std::clamp would pass
// NaN through.
float CustomAnimationState::GetNormalizedCurrentTime() const {
    const float n = mCurrentTime / mAnimInfo.lengthInSeconds;
    if (std::isnan(n)) return 0;
    return std::clamp(n, 0.0f, 1.0f);
}

// Differs from the frame in Update for negative times: -0.25 with a step of 0.5 is -1 here but 0
// there.
int32_t CustomAnimationState::GetFrame(float time) const { return Truncate(std::floor(time / mTimeStep)); }

// ---- the switcher ----

int CustomAnimatorSimpleStateTransitionUpdater::AnimationData() {
    // Looked up on the first call and kept; the three functions below do the same for their names.
    static const int id = Engine::Shader::PropertyToID("_AnimationData");
    return id;
}
int CustomAnimatorSimpleStateTransitionUpdater::AnimSampleOffset() {
    static const int id = Engine::Shader::PropertyToID("_AnimSampleOffset");
    return id;
}
int CustomAnimatorSimpleStateTransitionUpdater::BoundMin() {
    static const int id = Engine::Shader::PropertyToID("_BoundMin");
    return id;
}
int CustomAnimatorSimpleStateTransitionUpdater::BoundRange() {
    static const int id = Engine::Shader::PropertyToID("_BoundRange");
    return id;
}

// Writes the initial state's values right away, so the renderers have clip data before the first
// Update. The initial state must not be null.
CustomAnimatorSimpleStateTransitionUpdater::CustomAnimatorSimpleStateTransitionUpdater(
    CustomAnimationState* initial, const RendererList& renderers)
    : mCurrentState(initial) {
    SetMaterialAnimationData(renderers);
}

void CustomAnimatorSimpleStateTransitionUpdater::Update(float playSpeed, Parameters& parameters,
                                                        CustomAnimationStateMachine& stateMachine,
                                                        const RendererList& renderers) {
    // A state queued since the last call is entered first and so already receives this frame's
    // time.
    if (mNextState) SwitchToNextState(renderers);
    float duration = 0, start = 0;
    CustomAnimationState* named =
        mCurrentState->Update(playSpeed, parameters, false, stateMachine, duration, start);
    if (!named) return;
    // A state reached by a transition starts at 0; an offset from an earlier Play must not carry
    // over.
    mNextStateStartOffset = 0;
    // The pending state was cleared above, so one found here was set by an event callback during
    // the state's update. The named state replaces it and starts at once. Otherwise the named
    // state waits for the next Update, and the current state naming itself is ignored.
    if (mNextState) {
        mNextState = named;
        SwitchToNextState(renderers);
    } else if (named != mCurrentState) {
        mNextState = named;
    }
}

// The first request waits for the next Update. A second one before that replaces it and switches
// at once: after Play A and Play B, B starts now and A is not entered. Asking for the current
// state does nothing, unless another is pending; then it restarts at the offset.
void CustomAnimatorSimpleStateTransitionUpdater::SetState(CustomAnimationState* state,
                                                          float nextStateStartOffset,
                                                          const RendererList& renderers) {
    mNextStateStartOffset = nextStateStartOffset;
    if (mNextState) {
        mNextState = state;
        SwitchToNextState(renderers);
    } else if (state != mCurrentState) {
        mNextState = state;
    }
}

// The state being left is reset before the new one, so if both are the same state the start offset
// wins. The renderer values come last because they are read from the new current state.
void CustomAnimatorSimpleStateTransitionUpdater::SwitchToNextState(const RendererList& renderers) {
    if (!mNextState) return;
    mCurrentState->Reset(0);
    mCurrentState = mNextState;
    mCurrentState->Reset(mNextStateStartOffset);
    mNextState = nullptr;
    SetMaterialAnimationData(renderers);
}

// Writes start time, end time, clip length and end ratio. At game time 10 with offset 0.5 and a 2
// second clip, x is 9.5 and y is 11.49; a loop gets a fixed, far later end. Material entries are
// found by the renderer's index, so the list must keep the order of the material data.
void CustomAnimatorSimpleStateTransitionUpdater::SetMaterialAnimationData(const RendererList& renderers) {
    const auto& clip = mCurrentState->animInfo();
    for (size_t i = 0; i < renderers.size(); ++i) {
        Engine::MeshRenderer* renderer = renderers[i];
        if (!renderer) continue;
        auto it = mCurrentState->materialInfos().find(static_cast<int>(i));
        // No entry for this renderer: it is left as it is.
        if (it == mCurrentState->materialInfos().end()) continue;
        const MaterialInfo& info = it->second;
        const float x = GameTime() - mNextStateStartOffset;
        const float y = clip.loop ? 100000000.0f : x + clip.lengthInSeconds - 0.01f;
        _animationData = {x, y, clip.lengthInSeconds, info.endFrameRatio};
        // mProps is reused for all renderers, so it is filled from this renderer's block before
        // the four properties are replaced.
        renderer->GetPropertyBlock(mProps);
        mProps.SetVector(AnimationData(), _animationData);
        mProps.SetFloat(AnimSampleOffset(), info.sampleOffset);
        mProps.SetVector(BoundMin(), {info.boundMin.x, info.boundMin.y, info.boundMin.z, 0});
        mProps.SetVector(BoundRange(), {info.boundRange.x, info.boundRange.y, info.boundRange.z, 0});
        renderer->SetPropertyBlock(mProps);
    }
}

// ---- the machine ----

CustomAnimationStateMachine::CustomAnimationStateMachine(
    const std::vector<AnimationInfo>& clips, const std::vector<AnimationStateInfo>& states,
    const std::vector<AnimationParameterInfo>& parameters, const RendererList& renderers,
    const std::vector<MaterialInfo>& materialInfos) {
    mActiveParameters = parameters;
    for (const auto& s : states) {
        const size_t clipIndex = static_cast<size_t>(s.animationIndex);
        std::map<int, MaterialInfo> map;
        int i = 0;
        // Entries are numbered as they come, which gives the renderer index that
        // SetMaterialAnimationData looks up.
        for (auto& info : MaterialInfosForClip(materialInfos, clipIndex)) map.emplace(i++, std::move(info));
        mStates.push_back(std::make_unique<CustomAnimationState>(Engine::AnimatorNameHash(s.stateName), s,
                                                                 clips.at(clipIndex), std::move(map)));
    }
    // A separate loop, because transitions may name states created later in the list.
    for (auto& s : mStates) s->PostInit(*this);
    // The first state is the starting one; with no states, at throws here.
    mStateTransitionUpdater =
        std::make_unique<CustomAnimatorSimpleStateTransitionUpdater>(mStates.at(0).get(), renderers);
}

CustomAnimationState* CustomAnimationStateMachine::GetState(std::string_view name) const {
    for (const auto& s : mStates)
        if (s->animStateInfo().stateName == name) return s.get();
    return nullptr;
}

CustomAnimationState* CustomAnimationStateMachine::GetState(int32_t id) const {
    for (const auto& s : mStates)
        if (s->id() == id) return s.get();
    return nullptr;
}

int CustomAnimationStateMachine::ActiveParameterIndex(std::string_view name) const {
    for (size_t i = 0; i < mActiveParameters.size(); ++i)
        if (mActiveParameters[i].name == name) return static_cast<int>(i);
    return -1;
}

// The pointer leads into the live parameter list: it holds until that list is resized, and writing
// through it skips the transition check.
AnimationParameterInfo* CustomAnimationStateMachine::GetActiveParameter(std::string_view name) {
    const int i = ActiveParameterIndex(name);
    return i < 0 ? nullptr : &mActiveParameters[static_cast<size_t>(i)];
}

AnimationParameterInfo* CustomAnimationStateMachine::GetActiveParameter(int32_t id) {
    for (auto& p : mActiveParameters)
        if (p.nameHash == id) return &p;
    return nullptr;
}

const AnimationParameterInfo* CustomAnimationStateMachine::GetActiveParameter(std::string_view name) const {
    return const_cast<CustomAnimationStateMachine*>(this)->GetActiveParameter(name);
}

const AnimationParameterInfo* CustomAnimationStateMachine::GetActiveParameter(int32_t id) const {
    return const_cast<CustomAnimationStateMachine*>(this)->GetActiveParameter(id);
}

// The offset is a fraction of the clip, turned into seconds: 0.25 of a 2 second clip starts at
// 0.5. An unknown state is logged and the current one plays on.
void CustomAnimationStateMachine::Play(const std::string& name, float normalizedOffset,
                                       const RendererList& renderers) {
    auto* state = GetState(name);
    if (!state) {
        Engine::Log::Error("animation state " + name + " not found!");
        return;
    }
    SetState(state, normalizedOffset * state->animInfo().lengthInSeconds, renderers);
}

void CustomAnimationStateMachine::Play(int32_t stateHashName, float normalizedOffset,
                                       const RendererList& renderers) {
    auto* state = GetState(stateHashName);
    if (!state) {
        Engine::Log::Error(Engine::Format("animation state {0} not found!", stateHashName));
        return;
    }
    SetState(state, normalizedOffset * state->animInfo().lengthInSeconds, renderers);
}

void CustomAnimationStateMachine::PlayInFixedTime(const std::string& name, float offset,
                                                  const RendererList& renderers) {
    auto* state = GetState(name);
    if (!state) {
        Engine::Log::Error("animation state " + name + " not found!");
        return;
    }
    SetState(state, offset, renderers);
}

void CustomAnimationStateMachine::Update(const RendererList& renderers) {
    mStateTransitionUpdater->Update(mSpeed, mActiveParameters, *this, renderers);
}

void CustomAnimationStateMachine::SetState(CustomAnimationState* state, float offset,
                                           const RendererList& renderers) {
    mStateTransitionUpdater->SetState(state, offset, renderers);
}

// Lets setters act at once instead of at the clip's end. It reads the current state's transitions
// even while another state is pending, and a match then switches immediately. True means a
// transition matched and its triggers are used up, even if it names the current state and nothing
// switches.
bool CustomAnimationStateMachine::CheckTransition(const RendererList& renderers) {
    float duration = 0;
    auto* next = currentState()->CheckTransition(mActiveParameters, duration);
    if (!next) return false;
    SetState(next, 0, renderers);
    return true;
}

// The four typed setters share a pattern: a missing parameter, wrong type or unchanged value is
// ignored, and the new value is stored before the check because the conditions read it.
void CustomAnimationStateMachine::SetBoolOn(AnimationParameterInfo* p, bool value,
                                            const RendererList& renderers) {
    if (!p || p->type != Type::Bool || p->defaultBool == value) return;
    p->defaultBool = value;
    CheckTransition(renderers);
}
void CustomAnimationStateMachine::SetFloatOn(AnimationParameterInfo* p, float value,
                                             const RendererList& renderers) {
    // A change within Approximately's margin counts as unchanged and is not stored.
    if (!p || p->type != Type::Float || Approximately(p->defaultFloat, value)) return;
    p->defaultFloat = value;
    CheckTransition(renderers);
}
void CustomAnimationStateMachine::SetIntegerOn(AnimationParameterInfo* p, int32_t value,
                                               const RendererList& renderers) {
    if (!p || p->type != Type::Int || p->defaultInt == value) return;
    p->defaultInt = value;
    CheckTransition(renderers);
}
// A trigger that is already set is not checked again. If no transition takes it now, it stays set
// until a later match or ResetTrigger.
void CustomAnimationStateMachine::SetTriggerOn(AnimationParameterInfo* p, const RendererList& renderers) {
    if (!p || p->type != Type::Trigger || p->defaultBool) return;
    p->defaultBool = true;
    CheckTransition(renderers);
}

void CustomAnimationStateMachine::SetBool(const std::string& name, bool value, const RendererList& r) {
    SetBoolOn(GetActiveParameter(name), value, r);
}
void CustomAnimationStateMachine::SetBool(int32_t id, bool value, const RendererList& r) {
    SetBoolOn(GetActiveParameter(id), value, r);
}
void CustomAnimationStateMachine::SetFloat(const std::string& name, float value, const RendererList& r) {
    SetFloatOn(GetActiveParameter(name), value, r);
}
void CustomAnimationStateMachine::SetFloat(int32_t id, float value, const RendererList& r) {
    SetFloatOn(GetActiveParameter(id), value, r);
}
void CustomAnimationStateMachine::SetInteger(const std::string& name, int32_t value, const RendererList& r) {
    SetIntegerOn(GetActiveParameter(name), value, r);
}
void CustomAnimationStateMachine::SetInteger(int32_t id, int32_t value, const RendererList& r) {
    SetIntegerOn(GetActiveParameter(id), value, r);
}
void CustomAnimationStateMachine::SetTrigger(const std::string& name, const RendererList& r) {
    SetTriggerOn(GetActiveParameter(name), r);
}
void CustomAnimationStateMachine::SetTrigger(int32_t id, const RendererList& r) {
    SetTriggerOn(GetActiveParameter(id), r);
}

void CustomAnimationStateMachine::ResetTrigger(const std::string& name) {
    auto* p = GetActiveParameter(name);
    if (p && p->type == Type::Trigger) p->defaultBool = false;
}
void CustomAnimationStateMachine::ResetTrigger(int32_t id) {
    auto* p = GetActiveParameter(id);
    if (p && p->type == Type::Trigger) p->defaultBool = false;
}

namespace {
// A missing parameter or a wrong type reads as 0 or false. BoolOf insists on Bool, so a set
// trigger also reads false.
float FloatOf(const AnimationParameterInfo* p) { return p && p->type == Type::Float ? p->defaultFloat : 0; }
int32_t IntOf(const AnimationParameterInfo* p) { return p && p->type == Type::Int ? p->defaultInt : 0; }
bool BoolOf(const AnimationParameterInfo* p) { return p && p->type == Type::Bool && p->defaultBool; }
}  // namespace

float CustomAnimationStateMachine::GetFloat(const std::string& name) const {
    return FloatOf(GetActiveParameter(name));
}
float CustomAnimationStateMachine::GetFloat(int32_t id) const { return FloatOf(GetActiveParameter(id)); }
bool CustomAnimationStateMachine::GetBool(const std::string& name) const {
    return BoolOf(GetActiveParameter(name));
}
bool CustomAnimationStateMachine::GetBool(int32_t id) const { return BoolOf(GetActiveParameter(id)); }
int32_t CustomAnimationStateMachine::GetInteger(const std::string& name) const {
    return IntOf(GetActiveParameter(name));
}
int32_t CustomAnimationStateMachine::GetInteger(int32_t id) const { return IntOf(GetActiveParameter(id)); }

bool CustomAnimationStateMachine::HasState(int32_t id) const { return GetState(id) != nullptr; }

const AnimationParameterInfo* CustomAnimationStateMachine::GetParameter(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= mActiveParameters.size()) return nullptr;
    return &mActiveParameters[static_cast<size_t>(index)];
}

// Gives clip names, one per state, so a clip shared by two states appears twice.
std::vector<std::string> CustomAnimationStateMachine::GetAnimationNames() const {
    std::vector<std::string> names;
    for (const auto& s : mStates) names.push_back(s->animInfo().clipName);
    return names;
}

// Compares state names, not the clip names of GetAnimationNames. A pending state counts, so this
// is true right after a queued Play.
bool CustomAnimationStateMachine::IsPlayingAnimation(const std::string& animStateName) const {
    if (currentState() && currentState()->animStateInfo().stateName == animStateName) return true;
    return nextState() && nextState()->animStateInfo().stateName == animStateName;
}

void CustomAnimationStateMachine::RegisterAnimationEventCallback(StringEventCallback stringEventCallback,
                                                                 IntEventCallback intEventCallback,
                                                                 FloatEventCallback floatEventCallback) {
    mStringEventCallback = std::move(stringEventCallback);
    mIntEventCallback = std::move(intEventCallback);
    mFloatEventCallback = std::move(floatEventCallback);
}

void CustomAnimationStateMachine::UnregisterAnimationEventCallback() {
    mStringEventCallback = nullptr;
    mIntEventCallback = nullptr;
    mFloatEventCallback = nullptr;
}

void CustomAnimationStateMachine::TriggerEventCallback(const AnimationEventInfo& info) {
    // Each callback is read when its turn comes (one may register or unregister the others)
    // and called through a copy, so that replacing it while it runs is safe.
    const AnimationEventInfo event = info;
    // Each registered callback gets the event, in the order int, string, float, with the same
    // function name and its own parameter.
    if (mIntEventCallback) {
        const auto callback = mIntEventCallback;
        callback(event.functionName, event.intParameter);
    }
    if (mStringEventCallback) {
        const auto callback = mStringEventCallback;
        callback(event.functionName, event.stringParameter);
    }
    if (mFloatEventCallback) {
        const auto callback = mFloatEventCallback;
        callback(event.functionName, event.floatParameter);
    }
}

}  // namespace VertexAnimation
