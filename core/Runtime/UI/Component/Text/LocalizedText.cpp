#include "core/Runtime/UI/Component/Text/LocalizedText.hpp"

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"

namespace Qvn::UI {

using Localization::LocalizationMgr;

std::string LocalizedText::Text() {
    if (m_Key.empty()) return m_Text;
    m_OverrideText = QvnText::Escape(LocalizationMgr::GetText(m_Key, m_LanguageIndex));
    return m_OverrideText;
}

void LocalizedText::SetText(std::string value) {
    m_OverrideText = value;
    m_Key.clear();
    m_Text = std::move(value);
}

void LocalizedText::SetKey(std::string key) {
    m_Key = std::move(key);
    // Escaped like every other localized text, so that "\n" in it is a line break.
    SetText(QvnText::Escape(LocalizationMgr::Get(m_Key)));
    m_OverrideText.clear();
}

void LocalizedText::SetLanguageIndex(int value) {
    m_LanguageIndex = value;
    m_OverrideText.clear();
}

}  // namespace Qvn::UI
