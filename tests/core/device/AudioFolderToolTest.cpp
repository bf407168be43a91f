/*
 * Runs the content tool on small JSON descriptions of sound banks and checks the folder it writes,
 * partly by reading it and partly by letting SDKWwiseMgr load it and play from it. Run stores the
 * description, starts the tool and returns its exit status and output. A test that plays sounds
 * has to build first and call SDKWwiseMgr::Init afterwards, because Init reads the built folder.
 * The tests skip themselves when no tool path was compiled in.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "WwiseFixture.hpp"
#include "apps/ToolRun.hpp"

using Engine::Audio::SoundEngine;
using Qvn::SDKWwiseMgr;

namespace {

class AudioFolderToolTest : public QvnTest::WwiseFixture {
protected:
    // Overwrites the description on each call but leaves earlier output in place, so a test that
    // runs the tool twice must remove what it does not want to find again.
    QvnAppsTest::ToolResult Run(const std::string& json) {
        QvnTest::WriteFile(m_Dir / "audio.json", json);
        return QvnAppsTest::RunTool(
            QVN_CONTENT_TOOL,
            {"audio", (m_Dir / "audio.json").string(), (m_Dir / "content" / kRoot).string()}, m_Dir.Path());
    }
};

}  // namespace

TEST_F(AudioFolderToolTest, BuiltFolderPlaysWithDependenciesFromTheBankInfo) {
    if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
    // File 7 is excluded from UI and included in Common, so UI cannot play it alone. From this the
    // tool has to derive that UI depends on Common.
    QvnTest::WriteFile(m_Dir / "info.xml", R"(<SoundBanksInfo><SoundBanks>
      <SoundBank><ShortName>UI</ShortName><Path>UI.bnk</Path>
        <ExcludedMemoryFiles><File Id="7"/></ExcludedMemoryFiles></SoundBank>
      <SoundBank><ShortName>Common</ShortName><Path>Common.bnk</Path>
        <IncludedMemoryFiles><File Id="7"/></IncludedMemoryFiles></SoundBank>
      <SoundBank><ShortName>VO</ShortName><Path>English(US)\VO.bnk</Path></SoundBank>
    </SoundBanks></SoundBanksInfo>)");
    auto r = Run(R"({
      "events": {"Play_Click": {"bank": "UI"}, "Play_Hello": {"bank": "VO", "maxAttenuation": -1}},
      "banks": {"Init": {}, "UI": {"Play_Click": 0.5}, "Common": {}, "English(US)/VO": {"Play_Hello": 1}},
      "multilingual": {"English(US)/VO": "VO"},
      "bankInfo": "info.xml"})");
    ASSERT_EQ(r.status, 0) << r.err;
    // The four banks are Init, UI, Common and English(US)/VO.
    EXPECT_NE(r.out.find("built 4 banks, 8 files"), std::string::npos) << r.out;

    SDKWwiseMgr::Init(false);
    EXPECT_EQ(SDKWwiseMgr::BankDependencies(), (SDKWwiseMgr::DependencyTable{{"UI", {"Common"}}}));
    SoundEngine::ClearJournal();
    SDKWwiseMgr::PlayEvent("Play_Click");
    SDKWwiseMgr::PlayEvent("Play_Hello");
    // Play_Click loads UI and, through the dependency, Common. Play_Hello names the bank VO, which
    // the multilingual table maps to English(US)/VO.
    EXPECT_EQ(SDKWwiseMgr::LoadBankList(), (std::set<std::string>{"Common", "UI", "English(US)/VO"}));
    EXPECT_EQ(Journal("PostEvent").size(), 2u);
    // Wwise returns 0 from PostEvent when an event could not be posted.
    EXPECT_EQ(Journal("PostEvent")[0].find("-> 0"), std::string::npos);
}

TEST_F(AudioFolderToolTest, DependencyListsKeepTheirOrder) {
    if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
    auto r = Run(R"({"banks": {"Init": {}, "UI": {}, "Zeta": {}, "Alpha": {}},
      "dependencies": {"UI": ["Zeta", "Alpha"]}})");
    ASSERT_EQ(r.status, 0) << r.err;
    SDKWwiseMgr::Init(false);
    const auto& deps = SDKWwiseMgr::BankDependencies();
    ASSERT_EQ(deps.count("UI"), 1u);
    // The names are given out of alphabetical order on purpose: a sorted container anywhere on the
    // way would return Alpha first.
    EXPECT_EQ(std::vector<std::string>(deps.at("UI").begin(), deps.at("UI").end()),
              (std::vector<std::string>{"Zeta", "Alpha"}));
}

TEST_F(AudioFolderToolTest, BadDescriptionsFailWithTheReason) {
    if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
    struct Case {
        const char* json;
        const char* reason;
    };
    // One slash is allowed in a bank name, as in English(US)/VO, but a second one or a step to the
    // parent folder is refused. Descriptions that cannot be read are reported with the name
    // audio.json.
    const Case cases[] = {
        {R"({"banks": {"../x": {}}})", "bank name \"../x\""},
        {R"({"banks": {"a/b/c": {}}})", "bank name \"a/b/c\""},
        {R"({"platform": "..", "banks": {}})", "bad platform folder name"},
        {R"({"banks": {"A": {"Play": "long"}}})", "audio.json"},
        {R"({"bankInfo": "missing.xml"})", "missing.xml"},
        {"[1,", "audio.json"},
        {R"({"root": "../x"})", "bad \"root\""},
        {R"({"global": [1]})", "\"global\" is not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto r = Run(c.json);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    // The refused name ../x must not have left a bank outside the output folder.
    EXPECT_FALSE(std::filesystem::exists(m_Dir / "x.bytes"));
}

TEST_F(AudioFolderToolTest, TheGlobalTemplateIsAnAssetRecordTheContentBuildTakes) {
    if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
    auto r = Run(R"({"banks": {"Init": {}}, "root": "Assets/Sound"})");
    ASSERT_EQ(r.status, 0) << r.err;
    // The description says nothing of "global", so the record is written by default; "root"
    // supplies the front of its asset path.
    const auto recordPath = m_Dir / "content" / kRoot / "WwiseGlobal.prefab.json";
    auto record = nlohmann::json::parse(QvnTest::ReadFile(recordPath));
    EXPECT_EQ(record.at("path"), "Assets/Sound/WwiseGlobal.prefab");
    EXPECT_EQ(record.at("type"), "prefab");
    EXPECT_EQ(record.at("template").at("name"), "WwiseGlobal");
    EXPECT_EQ(record.at("template").at("components").at(0).at("type"), "AkGameObj");

    // Listed in a bundle, the content tool builds it.
    const nlohmann::json content = {
        {"sources",
         {{{"name", "Main"},
           {"version", "1"},
           {"updateType", 2},
           {"inPackage", true},
           {"bundles", {{{"name", "audio.ab"}, {"inPack", true}, {"assets", {record}}}}}}}}};
    std::filesystem::create_directories(m_Dir / "src");
    QvnTest::WriteFile(m_Dir / "src" / "content.json", content.dump());
    auto built = QvnAppsTest::RunTool(
        QVN_CONTENT_TOOL, {"build", (m_Dir / "src").string(), (m_Dir / "built").string()}, m_Dir.Path());
    EXPECT_EQ(built.status, 0) << built.err;

    // "global": false writes none.
    std::filesystem::remove(recordPath);
    ASSERT_EQ(Run(R"({"banks": {}, "global": false})").status, 0);
    EXPECT_FALSE(std::filesystem::exists(recordPath));
}
