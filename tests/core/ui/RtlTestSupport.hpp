#pragma once
// The current language for one test (Arabic or not), with the app's folders in a private
// temporary folder; and the text of code points.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "engine/Application.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/Utf16.hpp"
#include "support/TestSupport.hpp"

namespace QvnRtlTest {

class ScopedLanguage {
public:
    explicit ScopedLanguage(const std::string& language,
                            const std::string& assetPath = "Assets/K5/Config/Gen/i18n/") {
        Engine::ApplicationSettings app;
        app.persistentDataPath = (m_dir / "data").string();
        EXPECT_FALSE(Engine::Application::Apply(app).has_value());
        Engine::Prefs::Reload();
        Qvn::Localization::LocalizationMgr::Reset();
        Qvn::Localization::LocalizationMgr::Init(assetPath, language);
    }
    ~ScopedLanguage() { Qvn::Localization::LocalizationMgr::Reset(); }

private:
    QvnTest::TempDir m_dir{"rtl-lang"};
};

inline std::string Cps(std::u32string_view cps) {
    std::string out;
    for (char32_t c : cps) Engine::Utf16::AppendUtf8(out, c);
    return out;
}

inline std::u32string ToCps(std::string_view utf8) {
    std::u32string out;
    for (char32_t c : Engine::Utf16::CodePoints(utf8)) out.push_back(c);
    return out;
}

}  // namespace QvnRtlTest
