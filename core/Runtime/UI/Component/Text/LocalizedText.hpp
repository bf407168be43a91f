#pragma once
// A text that is either a literal or a localization key's escaped text, as the components
// that fill labels hold it. Setting a literal (or a key, whose current text then becomes the
// literal) clears the key: at run time a set text wins over any key.

#include <string>
#include <utility>

namespace Qvn::UI {

class LocalizedText {
public:
    // The key's escaped text in the current language, or the literal without a key.
    std::string Text();
    void SetText(std::string value);
    void SetKey(std::string key);
    const std::string& Key() const { return m_Key; }
    int LanguageIndex() const { return m_LanguageIndex; }
    void SetLanguageIndex(int value);

    // The stored key and literal as a template holds them: nothing looked up or cleared.
    void SetStoredKey(std::string key) { m_Key = std::move(key); }
    const std::string& StoredText() const { return m_Text; }
    void SetStoredText(std::string text) { m_Text = std::move(text); }

private:
    std::string m_Key;
    std::string m_Text;
    int m_LanguageIndex = -1;
    std::string m_OverrideText;
};

}  // namespace Qvn::UI
