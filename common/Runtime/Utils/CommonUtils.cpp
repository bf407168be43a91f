/*
 * Gives a scene object and its whole subtree one layer by recursion that stops at null.
 */
#include "common/Runtime/Utils/CommonUtils.hpp"

#include "engine/SceneObject.hpp"

namespace Qvn {

void CommonUtils::TraverseSetLayer(Engine::SceneObject* obj, int layer) {
    if (!obj) return;
    obj->SetLayer(layer);
    for (const auto& child : obj->Children()) TraverseSetLayer(child.get(), layer);
}

}  // namespace Qvn
