#include "vertexanim/VertexAnimComponentFields.hpp"

#include <mutex>

#include "engine/ComponentFields.hpp"
#include "vertexanim/CustomAnimator.hpp"

namespace VertexAnimation {

void RegisterVertexAnimComponentFields() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Engine::ComponentFields;
        ComponentFields::Define<AnimatorWrapper>("VertexAnimation.AnimatorWrapper")
            .Value<bool>(
                "useCustomAnimator", [](const AnimatorWrapper& c) { return c.useCustomAnimator; },
                [](AnimatorWrapper& c, bool v) { c.useCustomAnimator = v; });
        ComponentFields::Define<RendererTag>("VertexAnimation.RendererTag");
        ComponentFields::Define<::RendererLayer>("RendererLayer");
    });
}

}  // namespace VertexAnimation
