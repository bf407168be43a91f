/*
 * Holds data without behaviour: enumerations with a fixed 32-bit type and explicit values, so they
 * can be cast to and from integer codes, and small structs whose scalar fields start at zero or
 * false. The info records compare field by field, while the handles and the weight mask define no
 * comparison.
 */
#pragma once
// The engine animator's own types as the animator interface passes them: codes, records and
// handles, kept as small as the callers need (no avatar, controller or playable exists here).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.hpp"

namespace Engine {

enum class AnimatorUpdateMode : int32_t { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };
enum class AnimatorRecorderMode : int32_t { Offline = 0, Playback = 1, Record = 2 };
enum class AnimatorCullingMode : int32_t { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };
enum class HumanBodyBones : int32_t { Hips = 0 };
enum class AvatarIKGoal : int32_t { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };
enum class AvatarIKHint : int32_t { LeftKnee = 0, RightKnee = 1, LeftElbow = 2, RightElbow = 3 };
enum class AvatarTarget : int32_t {
    Root = 0,
    Body = 1,
    LeftFoot = 2,
    RightFoot = 3,
    LeftHand = 4,
    RightHand = 5
};

// Equality is exact, floats included: two readings of the same transition differ as soon as
// normalizedTime moves, and a NaN field makes a record unequal even to itself.
struct AnimatorTransitionInfo {
    int32_t fullPathHash = 0, nameHash = 0, userNameHash = 0;
    float normalizedTime = 0, duration = 0;
    bool anyState = false;
    bool operator==(const AnimatorTransitionInfo&) const = default;
};

struct AnimatorStateInfo {
    int32_t fullPathHash = 0, shortNameHash = 0, tagHash = 0;
    float normalizedTime = 0, length = 0, speed = 0, speedMultiplier = 0;
    bool loop = false;
    bool operator==(const AnimatorStateInfo&) const = default;
};

struct AnimatorClipInfo {
    std::string clipName;
    float weight = 0;
    bool operator==(const AnimatorClipInfo&) const = default;
};

struct MatchTargetWeightMask {
    Vector3 positionXYZWeight;
    float rotationWeight = 0;
};

// Handles: identity only.
struct Avatar {
    std::string name;
};
struct RuntimeAnimatorController {
    std::string name;
    std::vector<std::string> clipNames;
};
struct PlayableGraph {
    // A default-made graph counts as not valid until someone sets this.
    bool valid = false;
};
class StateMachineBehaviour {
public:
    // Lets a derived behaviour be deleted through a pointer to this base.
    virtual ~StateMachineBehaviour() = default;
};

}  // namespace Engine
