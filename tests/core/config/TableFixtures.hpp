#pragma once
// Fixture tables made by the independent python encoders in tests/fixtures/config, written
// into a test's temporary folder, and a driven engine loop with the recycle timer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Timer/TimerManager.hpp"
#include "common/foundation/LoopFixture.hpp"
#include "core/Runtime/Config/CfgRecycle.hpp"
#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"
#include "support/TestSupport.hpp"

namespace QvnTableTest {

inline std::filesystem::path EncoderDir() { return QvnTest::SourceDir() / "tests/fixtures/config"; }

// Runs one python encoder; false (with the reason) when python is missing or it fails.
inline bool RunEncoder(const std::vector<std::string>& args, std::string& why) {
    std::string python = QvnTest::PythonPath();
    if (python.empty()) python = QvnTest::FindProgram("python3");
    if (python.empty()) {
        why = "python3 not found";
        return false;
    }
    std::vector<std::string> argv = {python};
    argv.insert(argv.end(), args.begin(), args.end());
    QvnTest::ChildProcess child;
    if (!child.Start(argv)) {
        why = "cannot start " + python;
        return false;
    }
    int status = child.Wait(std::chrono::seconds(30));
    if (status != 0) {
        why = "encoder exited with " + std::to_string(status);
        return false;
    }
    return true;
}

#define QVN_REQUIRE_PYTHON()                                                          \
    do {                                                                              \
        if (QvnTest::PythonPath().empty() && QvnTest::FindProgram("python3").empty()) \
            GTEST_SKIP() << "python3 is not installed";                               \
    } while (0)

// Config fixtures under <temp>/Assets/Cfg/, served by a file-backed text-asset source.
class ConfigFixtureTest : public QvnFoundationTest::LoopTest {
protected:
    void SetUp() override {
        QVN_REQUIRE_PYTHON();
        LoopTest::SetUp();
        std::string why;
        ASSERT_TRUE(
            RunEncoder({(EncoderDir() / "cfg_encoder.py").string(), (m_Dir / "Assets/Cfg").string()}, why))
            << why;
        m_Source = std::make_shared<Qvn::Misc::FileTextAssetSource>(m_Dir.Path().string());
        Qvn::Misc::TextAssets::SetSource(m_Source);
        Qvn::TimerManager::Init();
        Qvn::Cfg::CfgRecycle::I()->Init();
    }
    void TearDown() override {
        if (auto recycle = Qvn::Cfg::CfgRecycle::Ins()) recycle->DeInit();
        Qvn::Cfg::CfgRecycle::Release();
        Qvn::TimerManager::Clear();
        Qvn::TimerManager::DeInit();
        Qvn::Misc::TextAssets::SetSource(nullptr);
        if (m_Loop) LoopTest::TearDown();
    }
    // Advances the driven clock by `seconds` in frames of 0.5 s.
    void Advance(double seconds) { Frames(static_cast<int>(seconds * 2 + 0.5), 0.5); }

    QvnTest::TempDir m_Dir{"cfg"};
    std::shared_ptr<Qvn::Misc::FileTextAssetSource> m_Source;
};

}  // namespace QvnTableTest
