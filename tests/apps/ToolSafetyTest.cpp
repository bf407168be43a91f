// The content tools under hostile or mistaken input: every failure is a clear message and a
// non-zero exit, nothing is written outside the target, and nothing is read from outside the
// content folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolRun.hpp"

namespace {

namespace fs = std::filesystem;
using QvnAppsTest::RunTool;

class TablesSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(QVN_TABLES_TOOL).empty()) GTEST_SKIP() << "qvn-tables not built";
        QvnTest::WriteFile(m_dir / "t.tsv", "INT_id\tSTR_name\n1\ta\n");
        QvnTest::WriteFile(m_dir / "texts.tsv", "key\ten\nLC_A\ta\n");
    }
    QvnTest::TempDir m_dir{"tables"};
};

TEST_F(TablesSafetyTest, FailuresExitNonZeroWithTheReason) {
    fs::create_directories(m_dir / "folder");
    QvnTest::WriteFile(m_dir / "badlist.tsv", "INT_id\tARR_STR_tags\n1\tok,\xC3\x28\n");
    QvnTest::WriteFile(m_dir / "badtext.tsv", "key\ten\nLC_A\tbad\\q\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string d = m_dir.Path().string();
    const std::vector<Case> cases = {
        // An output that cannot be written is an error, not "N bytes".
        {{"config", d + "/t.tsv", d + "/folder"}, d + "/folder"},
        {{"config", d + "/t.tsv", ""}, "the output path is empty"},
        {{"config", d + "/t.tsv", d + "/missing/sub/out.bytes"}, d + "/missing/sub/out.bytes"},
        // Inputs that are not files fail cleanly instead of aborting.
        {{"config", d + "/folder", d + "/out.bytes"}, "is a folder, not a file"},
        {{"config", "/dev/zero", d + "/out.bytes"}, "'/dev/zero' is not a regular file"},
        {{"text", d + "/missing.tsv", d + "/i18n"}, "cannot read '" + d + "/missing.tsv'"},
        // Lists of texts get the UTF-8 check that text cells get.
        {{"config", d + "/badlist.tsv", d + "/out.bytes"}, "badlist.tsv:2: text is not valid UTF-8"},
        // Bad text input leaves no output folder behind.
        {{"text", d + "/badtext.tsv", d + "/i18n"}, "badtext.tsv:2: unknown escape \\q"},
    };
    for (const auto& c : cases) {
        auto r = RunTool(QVN_TABLES_TOOL, c.args, m_dir.Path());
        EXPECT_EQ(r.status, 1) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find("qvn-tables: error: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "nothing is reported as written";
    }
    EXPECT_TRUE(fs::is_empty(m_dir / "folder"));
    EXPECT_FALSE(fs::exists(m_dir / "out.bytes"));
    EXPECT_FALSE(fs::exists(m_dir / "i18n"));
}

TEST_F(TablesSafetyTest, APlantedLinkBesideTheTargetIsNotFollowed) {
    QvnTest::WriteFile(m_dir / "victim", "keep");
    fs::create_directories(m_dir / "i18n");
    for (const char* planted : {"out.bytes.tmp", "i18n/en.bytes.tmp"})
        fs::create_symlink(m_dir / "victim", m_dir / planted);
    const std::string d = m_dir.Path().string();
    ASSERT_EQ(RunTool(QVN_TABLES_TOOL, {"config", d + "/t.tsv", d + "/out.bytes"}, m_dir.Path()).status, 0);
    ASSERT_EQ(RunTool(QVN_TABLES_TOOL, {"text", d + "/texts.tsv", d + "/i18n"}, m_dir.Path()).status, 0);
    EXPECT_EQ(QvnTest::ReadFile(m_dir / "victim"), "keep");
    EXPECT_GT(fs::file_size(m_dir / "out.bytes"), 4u);
    EXPECT_GT(fs::file_size(m_dir / "i18n/en.bytes"), 4u);
}

TEST_F(TablesSafetyTest, HelpAndCommandLineMistakes) {
    auto help = RunTool(QVN_TABLES_TOOL, {"config", "--help"}, m_dir.Path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: qvn-tables config [options] <table.tsv> <out.bytes>"), std::string::npos)
        << help.out;
    auto bad = RunTool(QVN_TABLES_TOOL, {"config", "--bogus", "a", "b"}, m_dir.Path());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("qvn-tables: unknown option --bogus"), std::string::npos) << bad.err;
}

class ContentSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
        fs::create_directories(m_dir / "src/sub");
    }
    QvnAppsTest::ToolResult Build(const std::string& contentJson) {
        QvnTest::WriteFile(m_dir / "src/content.json", contentJson);
        return RunTool(QVN_CONTENT_TOOL, {"build", (m_dir / "src").string(), (m_dir / "out").string()},
                       m_dir.Path());
    }
    static std::string OneAsset(const std::string& asset) {
        return R"({"sources": [{"name": "Main", "version": "1", "bundles": [{"name": "a.ab", "assets": [)" +
               asset + "]}]}]}";
    }
    QvnTest::TempDir m_dir{"content"};
};

TEST_F(ContentSafetyTest, HostileDescriptionsAreRefusedByName) {
    QvnTest::WriteFile(m_dir / "secret", "outside");
    QvnTest::WriteFile(m_dir / "src/sub/ok.txt", "inside");
    fs::create_symlink(m_dir / "secret", m_dir / "src/sub/link.txt");
    // A large file that takes no disk space: the cap must refuse it before reading it.
    QvnTest::WriteFile(m_dir / "src/huge.bin", "");
    fs::resize_file(m_dir / "src/huge.bin", uintmax_t{1} << 32);
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string json, message;
    };
    const std::vector<Case> cases = {
        {OneAsset(R"({"path": "A/x", "type": "text", "file": "/etc/passwd"})"),
         "file '/etc/passwd' must be a relative path inside the content folder"},
        {OneAsset(R"({"path": "A/x", "type": "text", "file": "../secret"})"),
         "file '../secret' must be a relative path inside the content folder"},
        {OneAsset(R"({"path": "A/x", "type": "text", "file": "sub/link.txt"})"),
         "file 'sub/link.txt' leads outside the content folder"},
        {OneAsset(R"({"path": "A/x", "type": "data", "class": "C", "json": )" + deep + "}"),
         "nested deeper than 200 levels"},
        {OneAsset(R"({"path": "A/t.png", "type": "texture", "width": 16384, "height": 16384})"),
         "a filled texture of 16384x16384 is larger than 64 MiB"},
        {OneAsset(R"({"path": "A/t.png", "type": "texture", "width": 1, "height": 1, "file": "huge.bin"})"),
         "the build would hold more than 512 MiB of asset data"},
    };
    for (const auto& c : cases) {
        auto r = Build(c.json);
        EXPECT_EQ(r.status, 1) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find("qvn-content: error: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(m_dir / "out/cdn/android/manifest")) << c.message;
    }
    // The same entries inside the folder build.
    auto ok = Build(OneAsset(R"({"path": "A/x", "type": "text", "file": "sub/ok.txt"})"));
    EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST_F(ContentSafetyTest, APlantedLinkBesideTheTargetIsNotFollowed) {
    QvnTest::WriteFile(m_dir / "victim", "keep");
    fs::create_directories(m_dir / "out/cdn/android/manifest/Main");
    fs::create_symlink(m_dir / "victim", m_dir / "out/cdn/android/manifest/Main/1.tmp");
    auto r = Build(OneAsset(R"({"path": "A/x", "type": "text", "text": "hello"})"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(QvnTest::ReadFile(m_dir / "victim"), "keep");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_dir / "out/cdn/android/manifest/Main/1")));
}

// The audio verb reads "bankInfo" from the description's own folder only.
TEST_F(ContentSafetyTest, TheAudioBankInfoStaysInsideItsFolder) {
    QvnTest::WriteFile(m_dir / "secret.xml", "<SoundBanksInfo><SoundBanks/></SoundBanksInfo>");
    fs::create_symlink(m_dir / "secret.xml", m_dir / "src/link.xml");
    QvnTest::WriteFile(m_dir / "src/sub/info.xml", "<SoundBanksInfo><SoundBanks/></SoundBanksInfo>");
    const auto audio = [&](const std::string& bankInfo) {
        QvnTest::WriteFile(m_dir / "src/audio.json",
                           R"({"banks": {"Init": {}}, "bankInfo": ")" + bankInfo + "\"}");
        return RunTool(QVN_CONTENT_TOOL,
                       {"audio", (m_dir / "src/audio.json").string(), (m_dir / "audio").string()},
                       m_dir.Path());
    };
    struct Case {
        std::string bankInfo, message;
    };
    const std::vector<Case> cases = {
        {(m_dir / "secret.xml").string(), "is not a path inside the description's folder"},
        {"../secret.xml", "is not a path inside the description's folder"},
        {"", "is not a path inside the description's folder"},
        {"link.xml", "leads outside the description's folder"},
    };
    for (const auto& c : cases) {
        auto r = audio(c.bankInfo);
        EXPECT_EQ(r.status, 1) << c.bankInfo << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.bankInfo << "\n" << r.err;
        EXPECT_FALSE(fs::exists(m_dir / "audio")) << c.bankInfo;
    }
    auto ok = audio("sub/info.xml");
    EXPECT_EQ(ok.status, 0) << ok.err;
}

// The update packer reads bounded inputs and writes through the atomic writer: a device or an
// oversized module is refused at once, and leftovers of another run beside the target are no obstacle.
TEST_F(ContentSafetyTest, TheSdkUpdatePackerRefusesDevicesAndUsesNoFixedTemporaryName) {
    QvnTest::WriteFile(m_dir / "module.so", "module bytes");
    QvnTest::WriteFile(m_dir / "huge.so", "");
    fs::resize_file(m_dir / "huge.so", uintmax_t{1} << 32);
    const std::string key = (m_dir / "key.pem").string();
    ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out '" + key + "' 2>/dev/null").c_str()), 0);
    const std::string out = (m_dir / "out.zip").string();
    struct Case {
        std::string module, key, message;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", key, "'/dev/zero' is not a regular file"},
        {(m_dir / "huge.so").string(), key, "huge.so"},
        {(m_dir / "module.so").string(), "/dev/zero", "'/dev/zero' is not a regular file"},
    };
    for (const auto& c : cases) {
        auto r = RunTool(QVN_CONTENT_TOOL, {"sdkupdate", c.module, out, "--key", c.key}, m_dir.Path());
        EXPECT_EQ(r.status, 1) << c.module << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    // A folder where an older packer kept its fixed temporary copy.
    fs::create_directories(m_dir / ".out.zip.tmp.pack/x");
    auto r = RunTool(QVN_CONTENT_TOOL, {"sdkupdate", (m_dir / "module.so").string(), out, "--key", key},
                     m_dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), 33u) << r.out;  // the MD5 and a newline
    EXPECT_GT(fs::file_size(out), 20u);
    for (const auto& entry : fs::directory_iterator(m_dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp.", 0) == std::string::npos ||
                      entry.path().filename() == ".out.zip.tmp.pack",
                  true)
            << entry.path();
}

}  // namespace
