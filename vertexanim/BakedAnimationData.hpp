#pragma once
// Baked vertex-animation data: clips, a state machine (states, transitions, events, speeds),
// animator parameters, per-renderer shader values per clip and per-frame tables of the few
// CPU-driven bones. It is downloaded content: read from a data asset of the class
// "BakedAnimationData" (JSON under the field names below, which the content tool packs) and
// checked as it is read; structural faults reject the asset with one error line.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.hpp"

namespace Engine {
class DataAsset;
}

namespace VertexAnimation {

struct MaterialInfo {
    std::string meshRendererName;
    Engine::Vector3 boundMin, boundRange;
    float sampleOffset = 0;
    float endFrameRatio = 0;
};

struct AnimationInfo {
    std::string clipGuid;
    std::string clipName;
    float lengthInSeconds = 0;
    bool loop = false;
    int32_t totalFrames = 0;
    int32_t cpuDrivenAnimStartOffset = 0;
};

enum class TransitionConditionMode : int32_t {
    If = 1,
    IfNot = 2,
    Greater = 3,
    Less = 4,
    Equals = 6,
    NotEqual = 7
};

struct AnimationTransitionConditionInfo {
    int32_t mode = 0;
    std::string parameter;
    float threshold = 0;
};

struct AnimationTransitionInfo {
    std::string fromStateName, toStateName;
    std::vector<AnimationTransitionConditionInfo> conditions;
    bool hasExitTime = false;
    bool fixedDuration = false;
    float exitTime = 0;
    float transitionDuration = 0;
    float transitionOffset = 0;
};

struct AnimationSpeedInfo {
    float speed = 1;
    std::string speedParameter;
    bool speedParameterActive = false;
};

struct AnimationEventInfo {
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0;
    int32_t intParameter = 0;
    float time = 0;
};

struct AnimationStateInfo {
    std::string stateName;
    int32_t animationIndex = 0;
    std::vector<AnimationTransitionInfo> transitions;
    std::optional<std::vector<AnimationEventInfo>> events;
    AnimationSpeedInfo speedInfo;
};

// The engine animator's parameter type codes.
enum class AnimatorControllerParameterType : int32_t { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimationParameterInfo {
    std::string name;
    int32_t nameHash = 0;
    AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
    float defaultFloat = 0;
    int32_t defaultInt = 0;
    bool defaultBool = false;
};

class BakedAnimationData {
public:
    static constexpr const char* kClassName = "BakedAnimationData";
    // Caps on what an asset may declare.
    static constexpr size_t kMaxRecords = 65536;
    static constexpr size_t kMaxBoneEntries = 1u << 22;

    std::string modelName;
    std::vector<Engine::Vector3> cpuDrivenCustomBoneTranslations;
    std::vector<Engine::Quaternion> cpuDrivenCustomBoneRotations;
    std::vector<Engine::Vector3> cpuDrivenCustomBoneScalings;
    std::optional<std::vector<std::string>> cpuDrivenCustomBoneNames;
    std::vector<MaterialInfo> materialInfos;
    std::vector<AnimationInfo> animationInfo;
    std::vector<AnimationStateInfo> animationStateInfo;
    std::vector<AnimationParameterInfo> parameterInfo;

    // The asset, or nullptr with one error line naming the fault.
    static std::shared_ptr<const BakedAnimationData> FromData(const Engine::DataAsset& data);
    static std::shared_ptr<const BakedAnimationData> FromJson(std::string_view json, std::string_view name);

    size_t BoneCount() const { return cpuDrivenCustomBoneNames ? cpuDrivenCustomBoneNames->size() : 0; }
    // Index of bone b at frame f of a clip in the three bone tables.
    static size_t BoneEntryIndex(const AnimationInfo& clip, size_t boneCount, int32_t frame, size_t bone) {
        return static_cast<size_t>(clip.cpuDrivenAnimStartOffset) + static_cast<size_t>(frame) * boneCount +
               bone;
    }
    // The structural check; "" when the data holds together.
    std::string Validate() const;
};

// The entries of `infos` that belong to clip `clip`, in stored order: the n-th entry of each
// renderer name belongs to clip n.
std::vector<MaterialInfo> MaterialInfosForClip(const std::vector<MaterialInfo>& infos, size_t clip);

}  // namespace VertexAnimation
