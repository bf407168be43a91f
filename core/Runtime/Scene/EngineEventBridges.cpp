#include "core/Runtime/Scene/EngineEventBridges.hpp"

#include "core/Runtime/Scene/RendererVisibility.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Renderer.hpp"

namespace Qvn {

void EngineVisibleFuncToAction::LateUpdate() {
    const bool visible = Seen();
    if (visible != IsVisible) Report(visible);
}

// Once the component is off the frames no longer test the renderer: a renderer switched
// off with it (its object deactivated) is reported unseen now.
void EngineVisibleFuncToAction::OnDisable() {
    if (IsVisible && !Seen()) Report(false);
}

bool EngineVisibleFuncToAction::Seen() const {
    const Engine::SceneObject* o = GetSceneObject();
    auto* renderer = o ? o->GetComponent<Engine::MeshRenderer>() : nullptr;
    return renderer && RendererVisibility::Refresh(*renderer);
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
