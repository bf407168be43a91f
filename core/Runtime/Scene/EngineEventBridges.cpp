#include "core/Runtime/Scene/EngineEventBridges.hpp"

#include "core/Runtime/Scene/RendererVisibility.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Renderer.hpp"

namespace Qvn {

void EngineVisibleFuncToAction::LateUpdate() {
    const Engine::SceneObject* o = GetSceneObject();
    auto* renderer = o ? o->GetComponent<Engine::MeshRenderer>() : nullptr;
    const bool visible = renderer && RendererVisibility::Refresh(*renderer);
    if (visible != IsVisible) Report(visible);
}

// A disabled renderer is seen by no camera.
void EngineVisibleFuncToAction::OnDisable() {
    if (IsVisible) Report(false);
}

void EngineVisibleFuncToAction::Report(bool visible) {
    IsVisible = visible;
    if (OnEngineVisible) OnEngineVisible(visible);
}

void ActiveStateChangeNotifier::Notify() {
    if (!m_EventOnActiveStateChange) return;
    const Engine::SceneObject* o = GetSceneObject();
    m_EventOnActiveStateChange(o && o->ActiveInHierarchy());
}

}  // namespace Qvn
