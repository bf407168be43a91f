#pragma once
// A private app folder, a driven loop and downloaded content served by path, with the
// test modules as assembly files and their index beside them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Module/ModuleIndex.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "infrastructure/HotFix/HotUpdateConfig.hpp"
#include "support/TestSupport.hpp"

namespace QvnTest {

inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    const std::string text = ReadFile(path);
    return {text.begin(), text.end()};
}

inline std::filesystem::path ModuleFile(const std::string& name) {
    if (name == "GameA") return QVN_TEST_ASM_GameA;
    if (name == "GameB") return QVN_TEST_ASM_GameB;
    return QVN_TEST_ASM_NoEntry;
}

// Resource path -> bytes, and the list of paths asked for.
struct ServedContent {
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> asked;

    std::vector<uint8_t> Read(const std::string& path) {
        asked.push_back(path);
        auto it = files.find(path);
        return it == files.end() ? std::vector<uint8_t>{} : it->second;
    }
    // An index of every served file of `folder` ("Assets/Domain/") whose name ends in `suffix`.
    void WriteIndex(const std::string& folder, const std::string& suffix, const std::string& indexName) {
        std::string text;
        for (const auto& [path, bytes] : files) {
            if (path.rfind(folder, 0) != 0 || path.size() < suffix.size() ||
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            text += path.substr(folder.size()) + " " + std::to_string(bytes.size()) + " " +
                    Engine::ModuleIndex::Sha256Hex(bytes) + "\n";
        }
        files[folder + indexName] = std::vector<uint8_t>(text.begin(), text.end());
    }
};

class HotFixFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedApp = Engine::Application::Current();
        Engine::ApplicationSettings app = m_savedApp;
        app.persistentDataPath = (m_dir / "data").string();
        app.temporaryCachePath = (m_dir / "cache").string();
        ASSERT_EQ(Engine::Application::Apply(app), std::nullopt);
        m_loop = std::make_unique<Engine::Loop>();
        Qvn::D::SetEnable(true);
        HotFix::HotFixMgr::ResetForTests();
        m_savedRaw = HotFix::HotFixMgr::AllowRawFiles;
        Qvn::HotUpdateConfig::bUseHotFix = true;
    }
    void TearDown() override {
        HotFix::HotFixMgr::ResetForTests();
        HotFix::HotFixMgr::AllowRawFiles = m_savedRaw;
        Qvn::HotUpdateConfig::bUseHotFix = true;
        Engine::BuiltinResources::Unregister("HotUpdateConfig");
        Qvn::HotUpdateConfig::Reload();
        Qvn::D::SetEnable(false);
        m_loop.reset();
        Engine::Application::Apply(m_savedApp);
    }

    // Installs the settings asset as built into the app.
    void UseConfig(std::function<void(Qvn::HotUpdateConfig&)> fill) {
        Engine::BuiltinResources::Register("HotUpdateConfig", [fill] {
            auto made = std::make_shared<Qvn::HotUpdateConfig>();
            fill(*made);
            return std::static_pointer_cast<Engine::Object>(made);
        });
        Qvn::HotUpdateConfig::Reload();
    }

    // Serves the module `module` as the assembly file of `name` and rewrites the index.
    void Serve(const std::string& name, const std::string& module) {
        m_content.files["Assets/Domain/" + name + ".dll.bytes"] = FileBytes(ModuleFile(module));
        m_content.WriteIndex("Assets/Domain/", ".dll.bytes", HotFix::HotFixMgr::IndexFileName);
    }

    HotFix::HotFixMgr::LoadBytes Loader() {
        return [this](const std::string& path) { return m_content.Read(path); };
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) m_loop->Step(0.02);
    }
    // Steps frames until the task completes; the number of frames it took.
    int Complete(const Engine::Task<void>& task) {
        int frames = 0;
        for (; frames < 100 && !task.IsCompleted(); ++frames) Frames(1);
        EXPECT_TRUE(task.IsCompleted());
        return frames;
    }

    // Lines of the log that contain any of the fragments, in order.
    static std::vector<std::string> Lines(const Engine::LogCapture& log,
                                          const std::vector<std::string>& fragments) {
        std::vector<std::string> out;
        for (const auto& e : log.Entries())
            for (const auto& f : fragments)
                if (e.message.find(f) != std::string::npos) {
                    out.push_back(e.message);
                    break;
                }
        return out;
    }

    TempDir m_dir{"hotfix"};
    ServedContent m_content;
    std::unique_ptr<Engine::Loop> m_loop;
    Engine::ApplicationSettings m_savedApp;
    bool m_savedRaw = false;
};

}  // namespace QvnTest
