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
    UniformText(const UniformText& other) : Engine::Component(other), m_source(other.m_source) {}

    std::string Text() { return m_source.Text(); }
    void SetText(std::string value);
    const std::string& Key() const { return m_source.Key(); }
    // Pushes the key's current text once, as a literal (the key is not kept at run time).
    void SetKey(std::string key);
    int LanguageIndex() const { return m_source.LanguageIndex(); }
    void SetLanguageIndex(int value) { m_source.SetLanguageIndex(value); }
    static std::string Escape(std::string_view src);

    std::size_t ChildCount() const { return m_ChildrenTexts.size(); }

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
