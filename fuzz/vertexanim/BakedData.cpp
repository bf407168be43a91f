// Baked animation data from arbitrary bytes. An accepted asset is played for 100 frames by a
// custom animator with two tagged renderers and its bones, under parameter and play calls
// chosen from the input's own hash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "engine/AnimatorHash.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Renderer.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "vertexanim/BakedAnimationData.hpp"
#include "vertexanim/CustomAnimator.hpp"

using namespace VertexAnimation;

// The input serves twice: it is parsed as the asset, then hashed to seed the calls, so in one
// build a saved input replays the same sequence. Nothing is compared here; a failure shows only as
// a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    // One loop serves every input in the process, so each run has to remove its own objects before
    // returning.
    static Engine::Loop* loop = new Engine::Loop();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto baked = BakedAnimationData::FromJson(text, "fuzz");
    if (!baked) return 0;

    auto hero = Engine::SceneObject::Create("hero");
    // The hierarchy stays inactive until the renderers, bones and animation data are in place; the
    // animator is fetched only after activation.
    hero->SetActive(false);
    for (const char* name : {"A", "B"}) {
        auto* child = Engine::SceneObject::Create(name, hero.get()).get();
        child->AddComponent<Engine::MeshRenderer>();
        child->AddComponent<RendererTag>();
    }
    if (baked->cpuDrivenCustomBoneNames) {
        for (const auto& name : *baked->cpuDrivenCustomBoneNames) {
            // A skipped name gets no object, so playback also runs with listed bones that the
            // hierarchy lacks.
            if (name.empty() || name.find('/') != std::string::npos || name.size() > 64) continue;
            Engine::SceneObject::Create(name, hero.get());
        }
    }
    auto* wrapper = hero->AddComponent<AnimatorWrapper>();
    wrapper->SetAnimationData(baked);
    hero->SetActive(true);
    auto* animator = wrapper->animator();
    // The callbacks call back into the animator that raised the event. They capture a local
    // pointer by reference, so they must not outlive this call.
    animator->RegisterAnimationEventCallback(
        [&](const std::string&, const std::string&) { animator->Play(0, 0.5f); },
        [&](const std::string&, int32_t v) { animator->SetInteger(0, v); }, nullptr);

    std::mt19937 rng(static_cast<uint32_t>(std::hash<std::string_view>{}(text)));
    // The zero check avoids a modulo by zero, but index 0 is still invalid for an empty list,
    // hence the callers' own checks.
    auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
    const auto& states = baked->animationStateInfo;
    const auto& params = baked->parameterInfo;
    for (int frame = 0; frame < 100; ++frame) {
        // The signed draw gives about -2147 to 2147: 3000000000 wraps to -1294967296 and becomes
        // about -1294.97. Times and speeds can thus be negative or far above 1.
        const float value = static_cast<float>(static_cast<int32_t>(rng())) / 1e6f;
        switch (rng() % 8) {
            case 0:
                if (!states.empty()) animator->Play(states[pick(states.size())].stateName, value);
                break;
            case 1:
                if (!states.empty())
                    animator->CrossFade(Engine::AnimatorNameHash(states[pick(states.size())].stateName),
                                        value);
                break;
            case 2:
                // Parameters are picked without regard to their declared type, so setters also
                // meet mismatched ones.
                if (!params.empty()) animator->SetTrigger(params[pick(params.size())].name);
                break;
            case 3:
                if (!params.empty()) animator->SetBool(params[pick(params.size())].nameHash, rng() % 2 == 0);
                break;
            case 4:
                if (!params.empty()) animator->SetFloat(params[pick(params.size())].name, value);
                break;
            case 5:
                if (!params.empty())
                    animator->SetInteger(params[pick(params.size())].name, static_cast<int32_t>(rng()));
                break;
            case 6:
                animator->setSpeed(value);
                break;
            default:
                if (!states.empty()) animator->PlayInFixedTime(states[pick(states.size())].stateName, value);
                break;
        }
        loop->Step(1.0 / 30);
        (void)animator->GetCurrentNormalizedTime();
    }
    Engine::DestroyImmediate(hero.get());
    return 0;
}
