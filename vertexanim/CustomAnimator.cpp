/*
 * Drives an animated model through one interface with two implementations: one runs baked clips
 * through its own state machine, the other passes calls on to the engine's animator component.
 * AnimatorWrapper chooses between them in Awake and hands the chosen one the engine's hooks.
 * CustomAnimator::OnEnable has to succeed first: it takes the baked data from the wrapper and
 * builds the machine, and playback or parameter calls made before that are dropped. Its Update
 * then refreshes the renderer list, advances the machine, poses the bones from the resulting frame
 * and publishes the clock. EngineAnimator has no such frame step and finds its component at
 * construction.
 */
#include "vertexanim/CustomAnimator.hpp"

#include "core/Runtime/Scene/RendererVisibility.hpp"
#include "engine/Log.hpp"
#include "engine/RenderSettings.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Renderer.hpp"

namespace VertexAnimation {

// The id is looked up on the first call and kept in the function's static, so the per-frame write
// does no name lookup.
int CustomAnimator::AnimGlobalTime() {
    static const int id = Engine::Shader::PropertyToID("_AnimGlobalTime");
    return id;
}

void CustomAnimator::OnEnable() {
    // A second enable keeps the existing machine and its playback state. After a refusal mReported
    // stops both a retry and a repeated log line, so data given to the wrapper later is not picked
    // up by this animator.
    if (mStateMachine || mReported) return;
    auto* obj = sceneObject();
    if (!obj) return;
    mWrapper = obj->GetComponent<AnimatorWrapper>();
    mRenderers.clear();
    mRendererRefs.clear();
    for (auto* tag : obj->GetComponentsInChildren<RendererTag>(true)) {
        // A tag without a renderer keeps its slot, so the later renderers keep their entries.
        auto* renderer = tag->GetComponent<Engine::MeshRenderer>();
        // The raw pointer and the reference are pushed together because Update pairs the two lists
        // by index. Both are filled before the machine is built, since its constructor takes the
        // list.
        mRenderers.push_back(renderer);
        mRendererRefs.emplace_back(renderer);
    }
    auto* wrapper = mWrapper.Get();
    // A missing wrapper and a wrapper without data end in the same error below.
    mData = wrapper ? wrapper->animationData() : nullptr;
    if (!mData) {
        mReported = true;
        Engine::Log::Error("[VertexAnimation] No baked animation data on " + obj->Name());
        return;
    }
    // Validate answers with a reason, and an empty string means the data is accepted. This has to
    // come before the machine is built from the same data.
    if (auto why = mData->Validate(); !why.empty()) {
        mReported = true;
        Engine::Log::Error("[VertexAnimation] Baked animation data of " + obj->Name() + " refused: " + why);
        mData.reset();
        return;
    }
    // Built only once the data has passed, so a non-null mStateMachine also means that mData is
    // set. The other methods rely on this pointer as their readiness test.
    mStateMachine =
        std::make_unique<CustomAnimationStateMachine>(mData->animationInfo, mData->animationStateInfo,
                                                      mData->parameterInfo, mRenderers, mData->materialInfos);
    // Slot b belongs to baked bone b. UpdateBones uses the same number for the scene object and
    // for the baked entry, so the order of the paths must be kept.
    mBoneRefs.clear();
    if (mData->cpuDrivenCustomBoneNames) {
        // A path that finds nothing keeps an empty slot.
        for (const auto& path : *mData->cpuDrivenCustomBoneNames)
            mBoneRefs.emplace_back(obj->FindChild(path));
    }
}

// Nothing is released here, so the machine keeps its state and the next OnEnable returns early
// with it.
void CustomAnimator::OnDisable() {}

// Both helpers only log; the calling stub then returns its neutral value.
void CustomAnimator::NotImplemented() { Engine::Log::Error("Not implemented"); }
void CustomAnimator::NotImplementedMethod() { Engine::Log::Error("not implemented"); }

int32_t CustomAnimator::layerCount() const { return 1; }
bool CustomAnimator::logWarnings() const { return false; }
void CustomAnimator::setLogWarnings(bool) { NotImplemented(); }
// A manual step has no effect: the machine advances only in Update.
void CustomAnimator::UpdateAnimator(float) {}

// An immediate switch, exactly Play: nothing fades.
void CustomAnimator::CrossFade(const std::string& stateName, float normalizedTimeOffset) {
    // The second argument is a start offset here, whereas EngineAnimator::CrossFade passes it on
    // as a fade duration. A value of 0.25 therefore means different things in the two
    // implementations.
    Play(stateName, normalizedTimeOffset);
}
void CustomAnimator::CrossFade(int32_t stateHashName, float normalizedTimeOffset) {
    Play(stateHashName, normalizedTimeOffset);
}
// Damping is ignored: the value is set at once.
void CustomAnimator::SetFloat(const std::string& name, float value, float, float) { SetFloat(name, value); }
void CustomAnimator::SetFloat(int32_t id, float value, float, float) { SetFloat(id, value); }

// The two renderer lists are cleared together because Update indexes one by the size of the other.
// The machine stays, so queries still answer; an Update after this would find no visible renderer
// and leave the bones alone.
void CustomAnimator::OnDestroy() {
    mRenderers.clear();
    mRendererRefs.clear();
    mBoneRefs.clear();
}

// The order matters: the list is refreshed before the machine receives it, and the bones are
// placed after the advance so that they show this frame's pose and not the previous one.
void CustomAnimator::Update() {
    if (!mStateMachine) return;
    // Renderers destroyed since the build drop out of the list's writes.
    for (size_t i = 0; i < mRenderers.size(); ++i) mRenderers[i] = mRendererRefs[i].Get();
    mStateMachine->Update(mRenderers);
    UpdateBones();
    Engine::RenderSettings::SetGlobalFloat(AnimGlobalTime(), static_cast<float>(Engine::Time::ScaledTime()));
}

// Copies one baked pose to the bone objects. Only the current state is read, with no blending
// towards the next state and none between frames.
void CustomAnimator::UpdateBones() {
    // The flag is computed for every renderer of the model each frame (no early stop), so
    // each renderer's own flag stays current.
    bool visible = false;
    for (auto* r : mRenderers)
        if (r && Qvn::RendererVisibility::Refresh(*r)) visible = true;
    // This test has to stay below the loop, which refreshes the visibility flags even for a model
    // that has no bones.
    if (!visible || !mData || mData->BoneCount() == 0) return;
    const auto* state = mStateMachine->currentState();
    const auto& clip = state->animInfo();
    const size_t bones = mData->BoneCount();
    const float frameValue = state->currentFrame();
    // The frame is in range after an advance; guard all the same (negative speeds hold the
    // first frame's index at 0 or the last at totalFrames - 1).
    if (frameValue < 0 || frameValue >= static_cast<float>(clip.totalFrames)) return;
    // The cast drops the fraction, so 12.8 reads frame 12. With 30 frames, 29.9 reads frame 29,
    // while 30.0 has already returned above and the bones keep their last pose.
    const int32_t frame = static_cast<int32_t>(frameValue);
    // Bounded by both counts, since the baked bone count and the list of paths are separate
    // values.
    for (size_t b = 0; b < bones && b < mBoneRefs.size(); ++b) {
        auto* bone = mBoneRefs[b].Get();
        if (!bone) continue;
        // One index serves three parallel arrays: translation, rotation and scale of bone b at
        // this frame. It is checked against each of them before any write, so a bone gets all
        // three values or none.
        const size_t k = BakedAnimationData::BoneEntryIndex(clip, bones, frame, b);
        if (k >= mData->cpuDrivenCustomBoneTranslations.size() ||
            k >= mData->cpuDrivenCustomBoneRotations.size() || k >= mData->cpuDrivenCustomBoneScalings.size())
            continue;
        bone->SetLocalPosition(mData->cpuDrivenCustomBoneTranslations[k]);
        bone->SetLocalRotation(mData->cpuDrivenCustomBoneRotations[k]);
        bone->SetLocalScale(mData->cpuDrivenCustomBoneScalings[k]);
    }
}

// Callbacks are handed to the machine and not kept here. Registering before OnEnable has built it
// loses them, so register afterwards.
void CustomAnimator::RegisterAnimationEventCallback(StringEventCallback s, IntEventCallback i,
                                                    FloatEventCallback f) {
    if (mStateMachine)
        mStateMachine->RegisterAnimationEventCallback(std::move(s), std::move(i), std::move(f));
}
void CustomAnimator::UnregisterAnimationEventCallback() {
    if (mStateMachine) mStateMachine->UnregisterAnimationEventCallback();
}

// The current renderer list goes along with the call, so the machine can work on it at once
// without waiting for the next Update.
void CustomAnimator::Play(const std::string& stateName, float offset) {
    if (mStateMachine) mStateMachine->Play(stateName, offset, mRenderers);
}
void CustomAnimator::Play(int32_t stateNameHash, float offset) {
    if (mStateMachine) mStateMachine->Play(stateNameHash, offset, mRenderers);
}
void CustomAnimator::PlayInFixedTime(const std::string& stateName, float offset) {
    if (mStateMachine) mStateMachine->PlayInFixedTime(stateName, offset, mRenderers);
}

// The setters pass the renderer list as well as the value; the getters and ResetTrigger do not. A
// value set while there is no machine is lost, not stored for one built later.
void CustomAnimator::SetBool(const std::string& name, bool value) {
    if (mStateMachine) mStateMachine->SetBool(name, value, mRenderers);
}
void CustomAnimator::SetBool(int32_t id, bool value) {
    if (mStateMachine) mStateMachine->SetBool(id, value, mRenderers);
}
void CustomAnimator::SetFloat(const std::string& name, float value) {
    if (mStateMachine) mStateMachine->SetFloat(name, value, mRenderers);
}
void CustomAnimator::SetFloat(int32_t id, float value) {
    if (mStateMachine) mStateMachine->SetFloat(id, value, mRenderers);
}
void CustomAnimator::SetInteger(const std::string& name, int32_t value) {
    if (mStateMachine) mStateMachine->SetInteger(name, value, mRenderers);
}
void CustomAnimator::SetInteger(int32_t id, int32_t value) {
    if (mStateMachine) mStateMachine->SetInteger(id, value, mRenderers);
}
void CustomAnimator::SetTrigger(const std::string& name) {
    if (mStateMachine) mStateMachine->SetTrigger(name, mRenderers);
}
void CustomAnimator::SetTrigger(int32_t id) {
    if (mStateMachine) mStateMachine->SetTrigger(id, mRenderers);
}
void CustomAnimator::ResetTrigger(const std::string& name) {
    if (mStateMachine) mStateMachine->ResetTrigger(name);
}
void CustomAnimator::ResetTrigger(int32_t id) {
    if (mStateMachine) mStateMachine->ResetTrigger(id);
}
bool CustomAnimator::GetBool(const std::string& name) {
    return mStateMachine && mStateMachine->GetBool(name);
}
bool CustomAnimator::GetBool(int32_t id) { return mStateMachine && mStateMachine->GetBool(id); }
// A result of 0 can mean a stored 0 or no machine; the caller cannot tell them apart.
float CustomAnimator::GetFloat(const std::string& name) {
    return mStateMachine ? mStateMachine->GetFloat(name) : 0;
}
float CustomAnimator::GetFloat(int32_t id) { return mStateMachine ? mStateMachine->GetFloat(id) : 0; }
int32_t CustomAnimator::GetInteger(const std::string& name) {
    return mStateMachine ? mStateMachine->GetInteger(name) : 0;
}
int32_t CustomAnimator::GetInteger(int32_t id) { return mStateMachine ? mStateMachine->GetInteger(id) : 0; }

// The machine's own records: what a reader holds shows the values as they change.
const std::vector<AnimationParameterInfo>& CustomAnimator::parameters() const {
    // Returned by reference, so both branches must name objects that outlive the call.
    return mStateMachine ? mStateMachine->parameters() : NoParameters();
}
int32_t CustomAnimator::parameterCount() const {
    return mStateMachine ? static_cast<int>(mStateMachine->parameters().size()) : 0;
}
// Hands out a copy, which does not follow later changes, unlike the records from parameters(). A
// null from the machine, or no machine, becomes an empty optional.
std::optional<AnimationParameterInfo> CustomAnimator::GetParameter(int32_t index) {
    const AnimationParameterInfo* p = mStateMachine ? mStateMachine->GetParameter(index) : nullptr;
    if (!p) return std::nullopt;
    return *p;
}
float CustomAnimator::speed() const { return mStateMachine ? mStateMachine->speed() : 0; }
// Without a machine the value is dropped, and speed() goes on answering 0.
void CustomAnimator::setSpeed(float value) {
    if (mStateMachine) mStateMachine->setSpeed(value);
}
// The layer argument is ignored, so layer 5 gets the same answer as layer 0. EngineAnimator
// accepts layer 0 only.
bool CustomAnimator::HasState(int32_t, int32_t stateID) {
    return mStateMachine && mStateMachine->HasState(stateID);
}
std::string CustomAnimator::GetCurrentStateName() {
    if (!mStateMachine || !mStateMachine->currentState()) return "";
    return mStateMachine->currentState()->animStateInfo().stateName;
}
// An empty name means either no machine or no next state.
std::string CustomAnimator::GetNextStateName() {
    if (!mStateMachine || !mStateMachine->nextState()) return "";
    return mStateMachine->nextState()->animStateInfo().stateName;
}
float CustomAnimator::GetCurrentNormalizedTime() {
    if (!mStateMachine || !mStateMachine->currentState()) return 0;
    return mStateMachine->currentState()->GetNormalizedCurrentTime();
}
bool CustomAnimator::IsPlayingAnimation(const std::string& animStateName) {
    return mStateMachine && mStateMachine->IsPlayingAnimation(animStateName);
}
std::vector<std::string> CustomAnimator::GetAnimationNames() {
    return mStateMachine ? mStateMachine->GetAnimationNames() : std::vector<std::string>{};
}
// Answers from the wrapper reference, which OnEnable fills before it checks the data, so true does
// not prove that a machine was built. Each call also writes an error line.
bool CustomAnimator::isInitialized() const {
    Engine::Log::Error("Not implemented");
    return static_cast<bool>(mWrapper);
}

namespace {
// Creates without enabling. That is enough for EngineAnimator, which finds its component in the
// constructor, but a CustomAnimator stays idle until OnEnable.
std::unique_ptr<AnimatorBase> MakeAnimator(bool custom, Engine::SceneObject* obj) {
    if (custom) return std::make_unique<CustomAnimator>(obj);
    return std::make_unique<EngineAnimator>(obj);
}
}  // namespace

// Enabling follows at once, and CustomAnimator reads the wrapper's baked data in that step.
// SetAnimationData must therefore come before Awake.
void AnimatorWrapper::Awake() {
    mAnimator = MakeAnimator(useCustomAnimator, GetSceneObject());
    mAnimator->OnEnable();
}

void AnimatorWrapper::InitInEditor(bool customAnimator, Engine::SceneObject* sceneObject) {
    // The comparison is with the flag, not with the existence of an animator. On a new wrapper the
    // flag is true, so passing true returns here and creates nothing.
    if (customAnimator == useCustomAnimator) return;
    useCustomAnimator = customAnimator;
    mAnimator = MakeAnimator(customAnimator, sceneObject);
}

// Any earlier animator is destroyed by the assignment, without its OnDisable or OnDestroy being
// called, and useCustomAnimator keeps its value.
void AnimatorWrapper::InitInGame() {
    mAnimator = std::make_unique<EngineAnimator>(GetSceneObject());
    mAnimator->OnEnable();
}

// The hooks tolerate a missing animator. The forwarded properties and methods dereference it
// directly, so one must have been created before gameplay uses them.
void AnimatorWrapper::Update() {
    if (mAnimator) mAnimator->Update();
}

void AnimatorWrapper::OnDisable() {
    if (mAnimator) mAnimator->OnDisable();
}

void AnimatorWrapper::OnDestroy() {
    if (mAnimator) mAnimator->OnDestroy();
}

// The baked data is shared, not duplicated, and no animator is copied. The copy creates its own in
// Awake, so playback state and callbacks stay separate.
std::shared_ptr<Engine::Component> AnimatorWrapper::Clone() const {
    auto copy = std::make_shared<AnimatorWrapper>();
    copy->useCustomAnimator = useCustomAnimator;
    copy->mAnimationData = mAnimationData;
    return copy;
}

// ---- the engine adapter ----

namespace {
using Type = AnimatorControllerParameterType;
}  // namespace

// Records names, hashes, types and defaults once. Values set later go to the component and do not
// appear in this snapshot.
EngineAnimator::EngineAnimator(Engine::SceneObject* sceneObject) : AnimatorBase(sceneObject) {
    mAnimator = sceneObject ? sceneObject->GetComponent<Engine::Animator>() : nullptr;
    if (auto* a = Component()) {
        for (const auto& p : a->Parameters()) {
            AnimationParameterInfo info;
            info.name = p.name;
            info.nameHash = p.nameHash;
            // The cast relies on the component's type codes matching the enum's numbers. The
            // accessors below use the same codes: 1 for float, 3 for integer, 4 for bool and 9 for
            // trigger.
            info.type = static_cast<Type>(p.type);
            info.defaultFloat = p.defaultFloat;
            info.defaultInt = p.defaultInt;
            info.defaultBool = p.defaultBool;
            mParameters.push_back(std::move(info));
        }
    }
}

// Callers use Component() without another null test right after a true result, so this check has
// to come first in each of them.
bool EngineAnimator::Touch(const char* operation) const {
    if (auto* a = Component()) {
        a->Journal(operation);
        return true;
    }
    auto* obj = sceneObject();
    Engine::Log::Error(std::string("[VertexAnimation] EngineAnimator.") + operation +
                       ": no animator component on " +
                       (obj ? obj->Name() : std::string("a destroyed object")));
    return false;
}

// Callbacks are discarded: this implementation raises no animation events through them.
void EngineAnimator::RegisterAnimationEventCallback(StringEventCallback, IntEventCallback,
                                                    FloatEventCallback) {}
void EngineAnimator::UnregisterAnimationEventCallback() {}
const std::vector<AnimationParameterInfo>& EngineAnimator::parameters() const { return mParameters; }
// Counts the component's live parameters, while parameters() and GetParameter read the snapshot.
// Once the component is gone this answers 0, though the snapshot keeps its entries.
int32_t EngineAnimator::parameterCount() const {
    if (!Touch("parameterCount")) return 0;
    return static_cast<int32_t>(Component()->Parameters().size());
}
std::optional<AnimationParameterInfo> EngineAnimator::GetParameter(int32_t index) {
    // The negative test comes before the cast, which would turn -1 into a huge unsigned index.
    if (index < 0 || static_cast<size_t>(index) >= mParameters.size()) return std::nullopt;
    return mParameters[static_cast<size_t>(index)];
}

// Playback: the state alone; the offset is not passed on.
void EngineAnimator::Play(const std::string& stateName, float) {
    if (Touch("Play")) Component()->Play(stateName);
}
void EngineAnimator::Play(int32_t stateNameHash, float) {
    if (!Touch("Play")) return;
    // The component plays by name, so the hash is first resolved to a state. An unknown hash is
    // journalled but plays nothing and logs no error.
    if (const auto* st = Component()->FindState(stateNameHash)) Component()->Play(st->name);
}
void EngineAnimator::PlayInFixedTime(const std::string& stateName, float) {
    if (Touch("PlayInFixedTime")) Component()->PlayInFixedTime(stateName);
}
// A cross-fade over the second argument, a normalised duration.
void EngineAnimator::CrossFade(const std::string& stateName, float normalizedTimeOffset) {
    if (Touch("CrossFade")) Component()->CrossFade(stateName, normalizedTimeOffset);
}
void EngineAnimator::CrossFade(int32_t stateHashName, float normalizedTimeOffset) {
    if (!Touch("CrossFade")) return;
    if (const auto* st = Component()->FindState(stateHashName))
        Component()->CrossFade(st->name, normalizedTimeOffset);
}
void EngineAnimator::UpdateAnimator(float deltaTime) {
    if (Touch("UpdateAnimator")) Component()->ManualUpdate(deltaTime);
}
bool EngineAnimator::HasState(int32_t layerIndex, int32_t stateID) {
    // Touch stands first so that the query is journalled even when the layer is not 0.
    return Touch("HasState") && layerIndex == 0 && Component()->FindState(stateID) != nullptr;
}

// Lists the clip of each state, not the state's name, so two states sharing a clip give it twice.
// Without a component the list is empty and nothing is logged, as Touch is not used.
std::vector<std::string> EngineAnimator::GetAnimationNames() {
    std::vector<std::string> names;
    if (auto* a = Component()) {
        a->Journal("GetAnimationNames");
        for (const auto& st : a->States()) names.push_back(st.clip);
    }
    return names;
}
bool EngineAnimator::IsPlayingAnimation(const std::string& animStateName) {
    auto* a = Component();
    if (!a) return false;
    a->Journal("IsPlayingAnimation");
    // Either side of a transition counts, so while one state leads to another both names answer
    // true. State names are compared here, not the clip names that GetAnimationNames returns.
    return a->CurrentState() == animStateName || a->NextState() == animStateName;
}
float EngineAnimator::GetCurrentNormalizedTime() {
    return Touch("GetCurrentNormalizedTime") ? Component()->NormalizedTime() : 0;
}
std::string EngineAnimator::GetCurrentStateName() {
    Engine::Log::Error("Not implemented!");
    return "";
}
std::string EngineAnimator::GetNextStateName() {
    Engine::Log::Error("Not implemented!");
    return "";
}

namespace {
// Looks a parameter up by name or by hash and accepts it only if its type matches. A bool
// parameter (4) requested as a float (1) gives null, just like an unknown name, so the setters
// skip it and the getters answer neutrally.
template <class Key>
Engine::Animator::Parameter* Find(Engine::Animator* a, const Key& key, int32_t type) {
    auto* p = a ? a->FindParameter(key) : nullptr;
    return p && p->type == type ? p : nullptr;
}
}  // namespace

void EngineAnimator::SetBool(const std::string& name, bool value) {
    if (!Touch("SetBool")) return;
    // The explicit string_view fixes the template's key type for lookup by name; the int32_t
    // overloads search by hash.
    if (auto* p = Find(Component(), std::string_view(name), 4)) p->boolValue = value;
}
void EngineAnimator::SetBool(int32_t id, bool value) {
    if (!Touch("SetBool")) return;
    if (auto* p = Find(Component(), id, 4)) p->boolValue = value;
}
bool EngineAnimator::GetBool(const std::string& name) {
    if (!Touch("GetBool")) return false;
    auto* p = Find(Component(), std::string_view(name), 4);
    return p && p->boolValue;
}
bool EngineAnimator::GetBool(int32_t id) {
    if (!Touch("GetBool")) return false;
    auto* p = Find(Component(), id, 4);
    return p && p->boolValue;
}
void EngineAnimator::SetFloat(const std::string& name, float value) {
    if (!Touch("SetFloat")) return;
    if (auto* p = Find(Component(), std::string_view(name), 1)) p->floatValue = value;
}
void EngineAnimator::SetFloat(int32_t id, float value) {
    if (!Touch("SetFloat")) return;
    if (auto* p = Find(Component(), id, 1)) p->floatValue = value;
}
// The damped set reaches the value over time on a device; here it is journalled and set.
void EngineAnimator::SetFloat(const std::string& name, float value, float, float) { SetFloat(name, value); }
// Journalled as a plain SetFloat, because it goes through the undamped overload.
void EngineAnimator::SetFloat(int32_t id, float value, float, float) { SetFloat(id, value); }
float EngineAnimator::GetFloat(const std::string& name) {
    if (!Touch("GetFloat")) return 0;
    auto* p = Find(Component(), std::string_view(name), 1);
    return p ? p->floatValue : 0;
}
float EngineAnimator::GetFloat(int32_t id) {
    if (!Touch("GetFloat")) return 0;
    auto* p = Find(Component(), id, 1);
    return p ? p->floatValue : 0;
}
void EngineAnimator::SetInteger(const std::string& name, int32_t value) {
    if (!Touch("SetInteger")) return;
    if (auto* p = Find(Component(), std::string_view(name), 3)) p->intValue = value;
}
void EngineAnimator::SetInteger(int32_t id, int32_t value) {
    if (!Touch("SetInteger")) return;
    if (auto* p = Find(Component(), id, 3)) p->intValue = value;
}
int32_t EngineAnimator::GetInteger(const std::string& name) {
    if (!Touch("GetInteger")) return 0;
    auto* p = Find(Component(), std::string_view(name), 3);
    return p ? p->intValue : 0;
}
int32_t EngineAnimator::GetInteger(int32_t id) {
    if (!Touch("GetInteger")) return 0;
    auto* p = Find(Component(), id, 3);
    return p ? p->intValue : 0;
}
// A trigger keeps its state in boolValue, the field bools use too, and only the type code
// separates them. After SetTrigger, GetBool on the same name still answers false, because it asks
// for type 4 and not 9.
void EngineAnimator::SetTrigger(const std::string& name) {
    if (!Touch("SetTrigger")) return;
    if (auto* p = Find(Component(), std::string_view(name), 9)) p->boolValue = true;
}
void EngineAnimator::SetTrigger(int32_t id) {
    if (!Touch("SetTrigger")) return;
    if (auto* p = Find(Component(), id, 9)) p->boolValue = true;
}
// Clears the same flag; resetting a trigger that is not set changes nothing.
void EngineAnimator::ResetTrigger(const std::string& name) {
    if (!Touch("ResetTrigger")) return;
    if (auto* p = Find(Component(), std::string_view(name), 9)) p->boolValue = false;
}
void EngineAnimator::ResetTrigger(int32_t id) {
    if (!Touch("ResetTrigger")) return;
    if (auto* p = Find(Component(), id, 9)) p->boolValue = false;
}

}  // namespace VertexAnimation
