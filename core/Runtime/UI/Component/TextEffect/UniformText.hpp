#pragma once
// Drives every UI text on its object and its active descendants with one localization key
// or one text (the several label layers of a button). Texts are collected again when the
// object's children change.

#include <string>
#include <string_view>
#include <vector>

#include "core/Runtime/UI/Component/Text/LocalizedText.hpp"
#include "engine/Component.hpp"
#include "engine/Object.hpp"
#include "engine/UI/Text.hpp"

namespace Qvn::UI {

class UniformText : public Engine::Component {
public:
    UniformText() = default;
    UniformText(const UniformText& other)
        : Engine::Component(other), m_source(other.m_source), m_ChildrenTexts(other.m_ChildrenTexts) {}

    std::string Text() { return m_source.Text(); }
    void SetText(std::string value);
    const std::string& Key() const { return m_source.Key(); }
    // Pushes the key's current text once, as a literal (the key is not kept at run time).
    void SetKey(std::string key);
    int LanguageIndex() const { return m_source.LanguageIndex(); }
    void SetLanguageIndex(int value) { m_source.SetLanguageIndex(value); }
    static std::string Escape(std::string_view src);

    std::size_t ChildCount() const { return m_ChildrenTexts.size(); }

    // The template's fields "m_Key", "m_Text" and "m_LanguageIndex": stored as they are, so
    // that a key from the template stays a key until the component pushes it.
    LocalizedText& Stored() { return m_source; }
    const LocalizedText& Stored() const { return m_source; }
    // The collected texts (collected again whenever the component is enabled).
    const std::vector<Engine::Ref<Engine::Text>>& ChildrenTexts() const { return m_ChildrenTexts; }
    void SetChildrenTexts(const std::vector<Engine::Text*>& texts);

protected:
    void OnEnable() override;
    void OnTransformChildrenChanged() override;

private:
    void Collect();
    void Push();

    LocalizedText m_source;
    std::vector<Engine::Ref<Engine::Text>> m_ChildrenTexts;
};

}  // namespace Qvn::UI
