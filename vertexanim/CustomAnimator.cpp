#include "vertexanim/CustomAnimator.hpp"

#include "engine/Log.hpp"
#include "engine/RenderSettings.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Renderer.hpp"

namespace VertexAnimation {

int CustomAnimator::AnimGlobalTime() {
    static const int id = Engine::Shader::PropertyToID("_AnimGlobalTime");
    return id;
}

void CustomAnimator::OnEnable() {
    if (mStateMachine || mReported) return;
    auto* obj = sceneObject();
    if (!obj) return;
    mWrapper = obj->GetComponent<AnimatorWrapper>();
    mRenderers.clear();
    mRendererRefs.clear();
    for (auto* tag : obj->GetComponentsInChildren<RendererTag>(true)) {
        // A tag without a renderer keeps its slot, so the later renderers keep their entries.
        auto* renderer = tag->GetComponent<Engine::MeshRenderer>();
        mRenderers.push_back(renderer);
        mRendererRefs.emplace_back(renderer);
    }
    auto* wrapper = mWrapper.Get();
    mData = wrapper ? wrapper->animationData() : nullptr;
    if (!mData) {
        mReported = true;
        Engine::Log::Error("[VertexAnimation] No baked animation data on " + obj->Name());
        return;
    }
    if (auto why = mData->Validate(); !why.empty()) {
        mReported = true;
        Engine::Log::Error("[VertexAnimation] Baked animation data of " + obj->Name() + " refused: " + why);
        mData.reset();
        return;
    }
    mStateMachine =
        std::make_unique<CustomAnimationStateMachine>(mData->animationInfo, mData->animationStateInfo,
                                                      mData->parameterInfo, mRenderers, mData->materialInfos);
    mBoneRefs.clear();
    if (mData->cpuDrivenCustomBoneNames) {
        // A path that finds nothing keeps an empty slot.
        for (const auto& path : *mData->cpuDrivenCustomBoneNames)
            mBoneRefs.emplace_back(obj->FindChild(path));
    }
}

void CustomAnimator::OnDisable() {}

void CustomAnimator::NotImplemented() { Engine::Log::Error("Not implemented"); }
void CustomAnimator::NotImplementedMethod() { Engine::Log::Error("not implemented"); }

int32_t CustomAnimator::layerCount() const { return 1; }
bool CustomAnimator::logWarnings() const { return false; }
void CustomAnimator::setLogWarnings(bool) { NotImplemented(); }
void CustomAnimator::UpdateAnimator(float) {}

// An immediate switch, exactly Play: nothing fades.
void CustomAnimator::CrossFade(const std::string& stateName, float normalizedTimeOffset) {
    Play(stateName, normalizedTimeOffset);
}
void CustomAnimator::CrossFade(int32_t stateHashName, float normalizedTimeOffset) {
    Play(stateHashName, normalizedTimeOffset);
}
// Damping is ignored: the value is set at once.
void CustomAnimator::SetFloat(const std::string& name, float value, float, float) { SetFloat(name, value); }
void CustomAnimator::SetFloat(int32_t id, float value, float, float) { SetFloat(id, value); }

void CustomAnimator::OnDestroy() {
    mRenderers.clear();
    mRendererRefs.clear();
    mBoneRefs.clear();
}

void CustomAnimator::Update() {
    if (!mStateMachine) return;
    // Renderers destroyed since the build drop out of the list's writes.
    for (size_t i = 0; i < mRenderers.size(); ++i) mRenderers[i] = mRendererRefs[i].Get();
    mStateMachine->Update(mRenderers);
    UpdateBones();
    Engine::RenderSettings::SetGlobalFloat(AnimGlobalTime(), static_cast<float>(Engine::Time::ScaledTime()));
}

void CustomAnimator::UpdateBones() {
    bool visible = false;
    for (auto* r : mRenderers) visible = visible || (r && r->IsVisible());
    if (!visible || !mData || mData->BoneCount() == 0) return;
    const auto* state = mStateMachine->currentState();
    const auto& clip = state->animInfo();
    const size_t bones = mData->BoneCount();
    const float frameValue = state->currentFrame();
    // The frame is in range after an advance; guard all the same (negative speeds hold the
    // first frame's index at 0 or the last at totalFrames - 1).
    if (frameValue < 0 || frameValue >= static_cast<float>(clip.totalFrames)) return;
    const int32_t frame = static_cast<int32_t>(frameValue);
    for (size_t b = 0; b < bones && b < mBoneRefs.size(); ++b) {
        auto* bone = mBoneRefs[b].Get();
        if (!bone) continue;
        const size_t k = BakedAnimationData::BoneEntryIndex(clip, bones, frame, b);
        if (k >= mData->cpuDrivenCustomBoneTranslations.size() ||
            k >= mData->cpuDrivenCustomBoneRotations.size() || k >= mData->cpuDrivenCustomBoneScalings.size())
            continue;
        bone->SetLocalPosition(mData->cpuDrivenCustomBoneTranslations[k]);
        bone->SetLocalRotation(mData->cpuDrivenCustomBoneRotations[k]);
        bone->SetLocalScale(mData->cpuDrivenCustomBoneScalings[k]);
    }
}

void CustomAnimator::RegisterAnimationEventCallback(StringEventCallback s, IntEventCallback i,
                                                    FloatEventCallback f) {
    if (mStateMachine)
        mStateMachine->RegisterAnimationEventCallback(std::move(s), std::move(i), std::move(f));
}
void CustomAnimator::UnregisterAnimationEventCallback() {
    if (mStateMachine) mStateMachine->UnregisterAnimationEventCallback();
}

void CustomAnimator::Play(const std::string& stateName, float offset) {
    if (mStateMachine) mStateMachine->Play(stateName, offset, mRenderers);
}
void CustomAnimator::Play(int32_t stateNameHash, float offset) {
    if (mStateMachine) mStateMachine->Play(stateNameHash, offset, mRenderers);
}
void CustomAnimator::PlayInFixedTime(const std::string& stateName, float offset) {
    if (mStateMachine) mStateMachine->PlayInFixedTime(stateName, offset, mRenderers);
}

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
float CustomAnimator::GetFloat(const std::string& name) {
    return mStateMachine ? mStateMachine->GetFloat(name) : 0;
}
float CustomAnimator::GetFloat(int32_t id) { return mStateMachine ? mStateMachine->GetFloat(id) : 0; }
int32_t CustomAnimator::GetInteger(const std::string& name) {
    return mStateMachine ? mStateMachine->GetInteger(name) : 0;
}
int32_t CustomAnimator::GetInteger(int32_t id) { return mStateMachine ? mStateMachine->GetInteger(id) : 0; }

std::vector<AnimationParameterInfo> CustomAnimator::parameters() const {
    return mStateMachine ? mStateMachine->parameters() : std::vector<AnimationParameterInfo>{};
}
int32_t CustomAnimator::parameterCount() const {
    return mStateMachine ? static_cast<int>(mStateMachine->parameters().size()) : 0;
}
std::optional<AnimationParameterInfo> CustomAnimator::GetParameter(int32_t index) {
    const AnimationParameterInfo* p = mStateMachine ? mStateMachine->GetParameter(index) : nullptr;
    if (!p) return std::nullopt;
    return *p;
}
float CustomAnimator::speed() const { return mStateMachine ? mStateMachine->speed() : 0; }
void CustomAnimator::setSpeed(float value) {
    if (mStateMachine) mStateMachine->setSpeed(value);
}
bool CustomAnimator::HasState(int32_t, int32_t stateID) {
    return mStateMachine && mStateMachine->HasState(stateID);
}
std::string CustomAnimator::GetCurrentStateName() {
    if (!mStateMachine || !mStateMachine->currentState()) return "";
    return mStateMachine->currentState()->animStateInfo().stateName;
}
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
bool CustomAnimator::isInitialized() const {
    Engine::Log::Error("Not implemented");
    return static_cast<bool>(mWrapper);
}

namespace {
std::unique_ptr<AnimatorBase> MakeAnimator(bool custom, Engine::SceneObject* obj) {
    if (custom) return std::make_unique<CustomAnimator>(obj);
    return std::make_unique<EngineAnimator>(obj);
}
}  // namespace

void AnimatorWrapper::Awake() {
    mAnimator = MakeAnimator(useCustomAnimator, GetSceneObject());
    mAnimator->OnEnable();
}

void AnimatorWrapper::InitInEditor(bool customAnimator, Engine::SceneObject* sceneObject) {
    if (customAnimator == useCustomAnimator) return;
    useCustomAnimator = customAnimator;
    mAnimator = MakeAnimator(customAnimator, sceneObject);
}

void AnimatorWrapper::InitInGame() {
    mAnimator = std::make_unique<EngineAnimator>(GetSceneObject());
    mAnimator->OnEnable();
}

void AnimatorWrapper::Update() {
    if (mAnimator) mAnimator->Update();
}

void AnimatorWrapper::OnDisable() {
    if (mAnimator) mAnimator->OnDisable();
}

void AnimatorWrapper::OnDestroy() {
    if (mAnimator) mAnimator->OnDestroy();
}

std::shared_ptr<Engine::Component> AnimatorWrapper::Clone() const {
    auto copy = std::make_shared<AnimatorWrapper>();
    copy->useCustomAnimator = useCustomAnimator;
    copy->mAnimationData = mAnimationData;
    return copy;
}

// ---- the engine adapter ----

void EngineAnimator::NoAnimator(const char* operation) const {
    auto* obj = sceneObject();
    Engine::Log::Error(std::string("[VertexAnimation] EngineAnimator.") + operation +
                       ": no animator component on " +
                       (obj ? obj->Name() : std::string("a destroyed object")));
}

void EngineAnimator::RegisterAnimationEventCallback(StringEventCallback, IntEventCallback,
                                                    FloatEventCallback) {}
void EngineAnimator::UnregisterAnimationEventCallback() {}
std::vector<AnimationParameterInfo> EngineAnimator::parameters() const { return {}; }
std::optional<AnimationParameterInfo> EngineAnimator::GetParameter(int32_t) { return std::nullopt; }
std::vector<std::string> EngineAnimator::GetAnimationNames() { return {}; }
bool EngineAnimator::IsPlayingAnimation(const std::string&) { return false; }
std::string EngineAnimator::GetCurrentStateName() {
    Engine::Log::Error("Not implemented!");
    return "";
}
std::string EngineAnimator::GetNextStateName() {
    Engine::Log::Error("Not implemented!");
    return "";
}

}  // namespace VertexAnimation
