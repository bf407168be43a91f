// The method-patch loader over test patch modules: order, the checker, the first failure
// unloading everything, the raw folder, and the settings' assembly list.
#include <gtest/gtest.h>

#include "engine/Module/PatchRuntime.hpp"
#include "infrastructure/HotFix/ILPatchMgr.hpp"
#include "infrastructure/HotFix/PatchSettings.hpp"
#include "infrastructure/hotfix/HotFixFixture.hpp"

namespace {

using HotFix::ILPatchMgr;
using HotFix::PatchSettings;
using Strings = std::vector<std::string>;
using Qvn::ResourceManagement::TextAssetStream;

int32_t Score(int32_t x) { return x; }
int32_t Bonus(int32_t x) { return x; }
Engine::PatchPoint<int32_t(int32_t)> g_score("Test.Rules.Score", &Score);
Engine::PatchPoint<int32_t(int32_t)> g_bonus("Test.Rules.Bonus", &Bonus);

std::filesystem::path PatchFile(const std::string& name) {
    if (name == "Score") return QVN_TEST_PATCH_Score;
    if (name == "Bonus") return QVN_TEST_PATCH_Bonus;
    if (name == "WrongSig") return QVN_TEST_PATCH_WrongSig;
    return QVN_TEST_PATCH_Unknown;
}

class ILPatchMgrTest : public QvnTest::HotFixFixture {
protected:
    void SetUp() override {
        HotFixFixture::SetUp();
        HotFix::PatchSettingData::RegisterAssetType();
        UsePatchSettings({"Alpha", "Beta", "Gamma"}, true);
    }
    void TearDown() override {
        Engine::PatchRuntime::UnloadAll();
        Engine::BuiltinResources::Unregister("PatchSettingData");
        PatchSettings::ResetForTests();
        HotFixFixture::TearDown();
    }
    void UsePatchSettings(Strings assemblies, bool withMain) {
        Engine::BuiltinResources::Register("PatchSettingData", [assemblies, withMain] {
            auto data = std::make_shared<HotFix::PatchSettingData>();
            data->Assemblies = assemblies;
            data->withMainAssembly = withMain;
            return std::static_pointer_cast<Engine::Object>(data);
        });
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        HotFix::PatchSettingData::Reload();
        PatchSettings::ResetForTests();
    }
    // Serves the patch module `module` as the resource patch of `assembly`.
    void Serve(const std::string& assembly, const std::string& module) {
        m_content.files["Assets/Patch/" + assembly + ".patch.bytes"] = QvnTest::FileBytes(PatchFile(module));
        m_content.WriteIndex("Assets/Patch/", ".patch.bytes", HotFix::HotFixMgr::IndexFileName);
    }
    ILPatchMgr::PatchStreamReader Reader() {
        return [this](const std::string& path) -> std::shared_ptr<TextAssetStream> {
            m_content.asked.push_back(path);
            auto it = m_content.files.find(path);
            if (it == m_content.files.end()) return nullptr;
            return std::make_shared<TextAssetStream>(
                std::make_shared<const std::vector<uint8_t>>(it->second));
        };
    }
    Strings PatchesAsked() const {
        Strings out;
        for (const auto& p : m_content.asked)
            if (p.find(".patch.bytes") != std::string::npos) out.push_back(p);
        return out;
    }
    // Init with a recording error handler; the messages it got.
    Strings Init(ILPatchMgr::PatchChecker checker = nullptr, bool checkNew = false) {
        Strings errors;
        ILPatchMgr::Init(
            Reader(), std::move(checker), [&](const std::exception& e) { errors.push_back(e.what()); },
            checkNew);
        return errors;
    }
};

TEST_F(ILPatchMgrTest, AppliesEveryListedAssemblysPatchInOrder) {
    Serve("Alpha", "Score");
    Serve("Beta", "Bonus");
    Strings checked;
    Engine::LogCapture log;
    const auto errors = Init([&](const std::string& name) {
        checked.push_back(name);
        return true;
    });
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(g_score(1), 101);
    EXPECT_EQ(g_bonus(2), 20);
    EXPECT_EQ(checked, (Strings{"Alpha", "Beta", "Gamma", "Assembly-CSharp"}));
    EXPECT_EQ(PatchesAsked(),
              (Strings{"Assets/Patch/Alpha.patch.bytes", "Assets/Patch/Beta.patch.bytes",
                       "Assets/Patch/Gamma.patch.bytes", "Assets/Patch/Assembly-CSharp.patch.bytes"}));
    EXPECT_EQ(Lines(log, {"loading"}),
              (Strings{"loading patch Alpha hotfix ...", "loading patch Beta hotfix ..."}));

    // A second Init (after the resource update) hands the patches to the runtime again.
    Init();
    EXPECT_EQ(Engine::PatchRuntime::PatchedPoints(), (Strings{"Test.Rules.Score", "Test.Rules.Bonus"}));
    EXPECT_EQ(g_score(1), 101);
}

TEST_F(ILPatchMgrTest, ACheckerThatRefusesEverythingAppliesNothingAndReportsNothing) {
    Serve("Alpha", "Score");
    Engine::LogCapture log;
    EXPECT_TRUE(Init([](const std::string&) { return false; }).empty());
    EXPECT_EQ(g_score(1), 1);
    EXPECT_TRUE(PatchesAsked().empty());
    EXPECT_EQ(log.Count(Engine::LogType::Error), 0u);
}

// The second of three patches fails: the first is unloaded again, the third not tried.
TEST_F(ILPatchMgrTest, TheFirstFailureUnloadsEveryPatchAndStops) {
    struct Case {
        const char* what;
        const char* betaModule;
        std::function<void(QvnTest::ServedContent&)> spoil;
        bool checkNew;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"another signature", "WrongSig", nullptr, false, "has another signature"},
        {"an unknown method with checkNew", "Unknown", nullptr, true, "unknown method Test.Rules.Nothing"},
        {"tampered bytes", "Bonus",
         [](QvnTest::ServedContent& c) { c.files["Assets/Patch/Beta.patch.bytes"][64] ^= 1; }, false,
         "Beta.patch.bytes does not match its hash"},
        {"a size the index does not give", "Bonus",
         [](QvnTest::ServedContent& c) {
             std::string text = "Alpha.patch.bytes 1 " + std::string(64, '0') + "\n";
             c.files["Assets/Patch/hotfix.index"].assign(text.begin(), text.end());
         },
         false, "Alpha.patch.bytes has"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_content = {};
        Serve("Alpha", "Score");
        Serve("Beta", c.betaModule);
        Serve("Gamma", "Bonus");
        if (c.spoil) c.spoil(m_content);
        const auto errors = Init(nullptr, c.checkNew);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
        EXPECT_EQ(g_score(1), 1);
        EXPECT_EQ(g_bonus(2), 2);
        EXPECT_TRUE(Engine::PatchRuntime::PatchedPoints().empty());
        EXPECT_EQ(
            std::count(m_content.asked.begin(), m_content.asked.end(), "Assets/Patch/Gamma.patch.bytes"), 0);
    }

    // Without checkNew a method the process does not have is skipped, the rest applied.
    m_content = {};
    Serve("Alpha", "Unknown");
    EXPECT_TRUE(Init().empty());
    EXPECT_EQ(g_score(1), 101);
}

TEST_F(ILPatchMgrTest, WithoutAHandlerTheFailureIsLogged) {
    Serve("Alpha", "WrongSig");
    Engine::LogCapture log;
    ILPatchMgr::Init(Reader(), nullptr, nullptr, false);
    EXPECT_TRUE(
        log.Contains("Code patch failed, all patches will be unloaded: the patch for Test.Rules.Bonus "
                     "has another signature\r\n"));
}

TEST_F(ILPatchMgrTest, TheRawFolderHidesResourcePatchesOnlyWhenAllowed) {
    Serve("Alpha", "Bonus");
    Serve("Beta", "Bonus");
    const auto raw = m_dir / "data" / "Patch";
    std::filesystem::create_directories(raw);
    std::filesystem::copy_file(PatchFile("Score"), raw / "Alpha.patch.bytes");

    HotFix::HotFixMgr::AllowRawFiles = false;
    EXPECT_FALSE(ILPatchMgr::loadRawPatch());
    EXPECT_TRUE(Init().empty());
    EXPECT_EQ(g_score(1), 1);
    EXPECT_EQ(g_bonus(2), 20);
    Engine::PatchRuntime::UnloadAll();

    m_content.asked.clear();
    HotFix::HotFixMgr::AllowRawFiles = true;
    EXPECT_TRUE(ILPatchMgr::loadRawPatch());
    Engine::LogCapture log;
    // The checker does not apply to raw patches.
    EXPECT_TRUE(Init([](const std::string&) { return false; }).empty());
    EXPECT_EQ(g_score(1), 101);
    EXPECT_EQ(g_bonus(2), 2);
    EXPECT_TRUE(PatchesAsked().empty());
    EXPECT_EQ(Lines(log, {"loading"}), (Strings{"loading raw patch Alpha hotfix ..."}));
}

TEST_F(ILPatchMgrTest, TheAssemblyListAddsTheMainAssemblyOnce) {
    struct Case {
        Strings assemblies;
        bool withMain;
        Strings expected;
    };
    for (const auto& c : std::vector<Case>{
             {{"A", "Assembly-CSharp"}, true, {"A", "Assembly-CSharp"}},
             {{"A"}, true, {"A", "Assembly-CSharp"}},
             {{"A"}, false, {"A"}},
             {{}, true, {"Assembly-CSharp"}},
         }) {
        UsePatchSettings(c.assemblies, c.withMain);
        EXPECT_EQ(PatchSettings::Assemblies(), c.expected);
    }
    EXPECT_EQ(PatchSettings::PatchPath(), (m_dir / "data" / "Patch").string());
    EXPECT_EQ(PatchSettings::OutputFolder(), "Assets/Patch");
    EXPECT_EQ(PatchSettings::AssetBundleName(), "patch");
    EXPECT_FALSE(ILPatchMgr::LoadPatch(""));
    EXPECT_FALSE(ILPatchMgr::LoadPatch("../Alpha"));
}

}  // namespace
