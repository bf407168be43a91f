/*
 * Pushes a localized or literal text into a text mesh on the same object. SetText and SetKey
 * change the source and refresh at once, while OnEnable chooses the mesh.
 */
#include "core/Runtime/UI/Component/Text/MeshTextLocalization.hpp"

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "engine/SceneObject.hpp"

namespace Qvn::UI {

std::string MeshTextLocalization::Escape(std::string_view text) { return QvnText::Escape(text); }

void MeshTextLocalization::SetText(std::string value) {
    m_source.SetText(std::move(value));
    Refresh();
}

void MeshTextLocalization::SetKey(std::string key) {
    m_source.SetKey(std::move(key));
    Refresh();
}

Engine::TextMeshBase* MeshTextLocalization::Target() const {
    // Null before a mesh is chosen, which turns an early Refresh into a no-op.
    return dynamic_cast<Engine::TextMeshBase*>(m_MeshText.Get());
}

void MeshTextLocalization::Refresh() {
    if (auto* target = Target()) target->SetText(Text());
}

void MeshTextLocalization::OnEnable() {
    Engine::Component::OnEnable();
    Engine::Component* found = nullptr;
    if (auto* object = GetSceneObject())
        for (const auto& c : object->Components())
            if (dynamic_cast<Engine::TextMeshBase*>(c.get()) && !c->Destroyed()) {
                found = c.get();
                break;
            }
    // Assigned even when the search, which takes the first live mesh, finds none.
    m_MeshText = found;
    Refresh();
}

}  // namespace Qvn::UI
