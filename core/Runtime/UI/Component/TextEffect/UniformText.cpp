#include "core/Runtime/UI/Component/TextEffect/UniformText.hpp"

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "engine/SceneObject.hpp"

namespace Qvn::UI {

using Localization::LocalizationMgr;

std::string UniformText::Escape(std::string_view src) { return QvnText::Escape(src); }

std::string UniformText::Text() {
    if (m_Key.empty()) return m_Text;
    m_OverrideText = Escape(LocalizationMgr::GetText(m_Key, m_LanguageIndex));
    return m_OverrideText;
}

void UniformText::SetText(std::string value) {
    m_OverrideText = value;
    m_Text = std::move(value);
    m_Key.clear();
    Push();
}

void UniformText::SetKey(std::string key) {
    m_Key = std::move(key);
    // Escaped like every other localized text, so that "\n" in it is a line break.
    SetText(Escape(LocalizationMgr::Get(m_Key)));
    m_OverrideText.clear();
}

void UniformText::SetLanguageIndex(int value) {
    m_LanguageIndex = value;
    m_OverrideText.clear();
}

void UniformText::Collect() {
    m_ChildrenTexts.clear();
    if (Engine::SceneObject* object = GetSceneObject())
        for (Engine::Text* text : object->GetComponentsInChildren<Engine::Text>(false))
            m_ChildrenTexts.emplace_back(text);
}

void UniformText::Push() {
    for (auto& ref : m_ChildrenTexts)
        if (Engine::Text* text = ref.Get()) text->SetText(Text());
}

void UniformText::OnEnable() {
    Engine::Component::OnEnable();
    Collect();
    Push();
}

void UniformText::OnTransformChildrenChanged() {
    Collect();
    Push();
}

}  // namespace Qvn::UI
