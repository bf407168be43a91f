#pragma once
// Drives every UI text on its object and its active descendants with one localization key
// or one text (the several label layers of a button). Texts are collected again when the
// object's children change.

#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Object.hpp"
#include "engine/UI/Text.hpp"

namespace Qvn::UI {

class UniformText : public Engine::Component {
public:
    UniformText() = default;
    UniformText(const UniformText& other)
        : Engine::Component(other),
          m_Key(other.m_Key),
          m_Text(other.m_Text),
          m_LanguageIndex(other.m_LanguageIndex) {}

    std::string Text();
    void SetText(std::string value);
    const std::string& Key() const { return m_Key; }
    // Pushes the key's current text once, as a literal (the key is not kept at run time).
    void SetKey(std::string key);
    int LanguageIndex() const { return m_LanguageIndex; }
    void SetLanguageIndex(int value);
    static std::string Escape(std::string_view src);

    std::size_t ChildCount() const { return m_ChildrenTexts.size(); }

protected:
    void OnEnable() override;
    void OnTransformChildrenChanged() override;

private:
    void Collect();
    void Push();

    std::string m_Key;
    std::string m_Text;
    int m_LanguageIndex = -1;
    std::string m_OverrideText;
    std::vector<Engine::Ref<Engine::Text>> m_ChildrenTexts;
};

}  // namespace Qvn::UI
