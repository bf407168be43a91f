#include "core/Runtime/UI/Component/TextEffect/UniformText.hpp"

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "engine/SceneObject.hpp"

namespace Qvn::UI {

std::string UniformText::Escape(std::string_view src) { return QvnText::Escape(src); }

void UniformText::SetText(std::string value) {
    m_source.SetText(std::move(value));
    Push();
}

void UniformText::SetKey(std::string key) {
    m_source.SetKey(std::move(key));
    Push();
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
