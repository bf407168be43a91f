/*
 * Registers three component types by name with the engine's field table and, through the asset
 * trait, lets the animator wrapper's data field be filled from a loaded asset.
 */
#include "vertexanim/VertexAnimComponentFields.hpp"

#include <mutex>

#include "engine/ComponentFields.hpp"
#include "vertexanim/BakedAnimationData.hpp"
#include "vertexanim/CustomAnimator.hpp"

// Baked animation data is stored as a data asset of its class, parsed when a template names it.
template <>
struct Engine::AssetFieldType<VertexAnimation::BakedAnimationData> {
    static constexpr AssetKind kind = AssetKind::Data;
    static std::shared_ptr<const VertexAnimation::BakedAnimationData> From(
        const std::shared_ptr<AssetObject>& asset) {
        // The cast gives null for a null asset or one of another kind, and that null is passed on
        // instead of being dereferenced.
        auto data = std::dynamic_pointer_cast<DataAsset>(asset);
        return data ? VertexAnimation::BakedAnimationData::FromData(*data) : nullptr;
    }
};

namespace VertexAnimation {

void RegisterVertexAnimComponentFields() {
    static std::once_flag once;
    // Repeat calls skip the definitions; if one throws, the flag stays unset and the next call
    // runs them all again.
    std::call_once(once, [] {
        using Engine::ComponentFields;
        ComponentFields::Define<AnimatorWrapper>("VertexAnimation.AnimatorWrapper")
            .Value<bool>(
                "useCustomAnimator", [](const AnimatorWrapper& c) { return c.useCustomAnimator; },
                [](AnimatorWrapper& c, bool v) { c.useCustomAnimator = v; })
            .Asset<BakedAnimationData>(
                "mAnimationData", [](const AnimatorWrapper& c) { return c.animationData(); },
                [](AnimatorWrapper& c, std::shared_ptr<const BakedAnimationData> d) {
                    c.SetAnimationData(std::move(d));
                });
        // Markers carry no fields, so their presence on an object is all a template can state.
        ComponentFields::Define<RendererTag>("VertexAnimation.RendererTag");
        ComponentFields::Define<::RendererLayer>("RendererLayer");
    });
}

}  // namespace VertexAnimation
