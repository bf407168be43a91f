#include "core/Runtime/UI/Component/Text/MeshTextLocalization.hpp"

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "engine/SceneObject.hpp"

namespace Qvn::UI {

using Localization::LocalizationMgr;

std::string MeshTextLocalization::Escape(std::string_view text) { return QvnText::Escape(text); }

std::string MeshTextLocalization::Text() {
    if (m_Key.empty()) return m_Text;
    m_OverrideText = Escape(LocalizationMgr::GetText(m_Key, m_LanguageIndex));
    return m_OverrideText;
}

void MeshTextLocalization::SetText(std::string value) {
    m_OverrideText = value;
    m_Key.clear();
    m_Text = std::move(value);
    Refresh();
}

void MeshTextLocalization::SetKey(std::string key) {
    m_Key = std::move(key);
    // Escaped like every other localized text, so that "\n" in it is a line break.
    SetText(Escape(LocalizationMgr::Get(m_Key)));
    m_OverrideText.clear();
}

void MeshTextLocalization::SetLanguageIndex(int value) {
    m_LanguageIndex = value;
    m_OverrideText.clear();
}

Engine::TextMeshBase* MeshTextLocalization::Target() const {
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
    m_MeshText = found;
    Refresh();
}

}  // namespace Qvn::UI
