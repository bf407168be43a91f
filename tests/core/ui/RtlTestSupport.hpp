#pragma once
// The current language for one test (Arabic or not), with the app's folders in a private
// temporary folder; and the text of code points.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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
        Qvn::Localization::LocalizationMgr::ResetForTests();
        Qvn::Localization::LocalizationMgr::Init(assetPath, language);
    }
    ~ScopedLanguage() { Qvn::Localization::LocalizationMgr::ResetForTests(); }

private:
    QvnTest::TempDir m_dir{"rtl-lang"};
};

// Runs a python script of tests/core/ui on a corpus (one JSON string per line on its standard
// input) and answers its output lines; empty when the run fails (the failure is reported).
inline std::vector<std::string> RunPythonOnCorpus(const std::string& script,
                                                  const std::vector<std::string>& corpus) {
    std::vector<std::string> lines;
    const std::string python = QvnTest::PythonPath();
    QvnTest::TempDir dir("corpus");
    std::string input;
    for (const auto& text : corpus) {
        std::string json = "\"";
        for (char c : text) {
            if (c == '\n')
                json += "\\n";
            else if (c == '"' || c == '\\')
                json += std::string("\\") + c;
            else
                json += c;
        }
        input += json + "\"\n";
    }
    QvnTest::WriteFile(dir / "in.txt", input);
    QvnTest::ChildProcess child;
    const std::string cmd = "'" + python + "' '" +
                            (QvnTest::SourceDir() / "tests/core/ui" / script).string() + "' < '" +
                            (dir / "in.txt").string() + "'";
    if (!child.Start({"/bin/sh", "-c", cmd}, dir / "out.txt", dir / "err.txt") ||
        child.Wait(std::chrono::seconds(30)) != 0) {
        ADD_FAILURE() << script << ": " << QvnTest::ReadFile(dir / "err.txt");
        return lines;
    }
    std::istringstream out(QvnTest::ReadFile(dir / "out.txt"));
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
}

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
