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

void UniformText::SetChildrenTexts(const std::vector<Engine::Text*>& texts) {
    m_ChildrenTexts.assign(texts.begin(), texts.end());
}

namespace {

// By the objects' own active flags: while an instantiated tree is being enabled, a child is not
// yet marked active in the hierarchy when its parent's components hear of it.
void CollectActive(const Engine::SceneObject& object, std::vector<Engine::Ref<Engine::Text>>& out) {
    for (Engine::Text* text : object.GetComponents<Engine::Text>()) out.emplace_back(text);
    for (const auto& child : object.Children())
        if (child->ActiveSelf() && !child->Destroyed()) CollectActive(*child, out);
}

}  // namespace

void UniformText::Collect() {
    m_ChildrenTexts.clear();
    if (Engine::SceneObject* object = GetSceneObject()) CollectActive(*object, m_ChildrenTexts);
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
