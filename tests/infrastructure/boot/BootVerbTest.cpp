// The headless client's boot verb end to end: the built client against the local back end
// (name service and entrance) and nginx serving the content the answer names.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "sdk/BackendPeer.hpp"
#include "tests/infrastructure/boot/BootWorld.hpp"
#include "tests/resources/ServedContent.hpp"

#ifndef QVN_CLIENT
// When the build defines no client path, the empty string still lets the suite compile, and SetUp
// then skips each case.
#define QVN_CLIENT ""
#endif

namespace {

namespace fs = std::filesystem;

using QvnBootTest::kClientKey;

// The served content is shared by the suite, while each case has its own folder and back end. Boot
// ties them together: the back end's entrance answer names the suite's nginx as host, and the
// client is run as a separate program whose exit status and output are checked.
class BootVerbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_suite = new QvnResTest::ServedSuite();
        s_suite->Start("bootverb", QvnBootTest::BootContentJson());
    }
    static void TearDownTestSuite() {
        delete s_suite;
        s_suite = nullptr;
    }
    void SetUp() override {
        // The skips come before the assertion, so a null Cdn fails a case only when none of the
        // skip reasons applies.
        if (auto skip = QvnResTest::ServedSuite::SkipReason(); !skip.empty()) GTEST_SKIP() << skip;
        if (std::string(QVN_CLIENT).empty()) GTEST_SKIP() << "qvn-client not built";
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_NE(s_suite->Cdn(), nullptr);
        // The key must equal the client_key that BootSeed sets for game "j4"; it is listed under
        // all three environment names.
        QvnTest::WriteFile(
            m_dir.Path() / "client_keys.json",
            nlohmann::json{{"j4", {{"Beta", kClientKey}, {"Dev", kClientKey}, {"Gold", kClientKey}}}}.dump());
    }
    // Starts the back end with this entrance answer and runs the verb against it.
    QvnResTest::RunResult Boot(const std::string& minimumVersion) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value; the client is therefore run even when this one fails.
        EXPECT_TRUE(ZelTest::StartBackend(
            m_backend, m_dir.Path() / "backend",
            QvnBootTest::BootSeed(s_suite->Cdn()->Nginx().BaseUrl() + "/", minimumVersion)));
        // The client reports version 1.2.0, so the two cases put the minimum on either side of it:
        // 1.1 and 1.3. The verb's own timeout of 60 stays below the 90 seconds allowed for the
        // whole run.
        return QvnResTest::RunProgram({QVN_CLIENT,      "boot",
                                       "--names",       m_backend.HttpsUrl(0) + "/zel/name",
                                       "--ca",          m_backend.Ca().caCert.string(),
                                       "--client-keys", (m_dir.Path() / "client_keys.json").string(),
                                       "--identifier",  "com.qvn.j4client",
                                       "--version",     "1.2.0",
                                       "--package",     s_suite->Package().string(),
                                       "--data",        (m_dir.Path() / "data").string(),
                                       "--temp",        (m_dir.Path() / "tmp").string(),
                                       "--timeout",     "60"},
                                      m_dir.Path(), std::chrono::seconds(90));
    }

    static inline QvnResTest::ServedSuite* s_suite = nullptr;
    // Members are destroyed in reverse order, so the back end goes before the folder it was
    // started in.
    QvnTest::TempDir m_dir{"bootverb-case"};
    QvnTest::BackendProcess m_backend;
};

TEST_F(BootVerbTest, BootsToTheHotUpdateStateAndSaysSoStepByStep) {
    auto r = Boot("1.1");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line : {"entrance: answer from the back end; sources hotfix 2; minimum version 1.1",
                             "state: GSHotfix", "boot complete: resources ready, the hot-update state runs"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_NE(r.out.find("content: downloaded "), std::string::npos) << r.out;
    // Service discovery has its line, before the entrance that it made possible.
    std::smatch discovery;
    // Fatal, since position(0) is read below. The match holds iterators into r.out, so that string
    // must stay alive and unchanged.
    ASSERT_TRUE(std::regex_search(
        r.out, discovery,
        std::regex(R"(discovery: \d+ service\(s\) from https://\S+/zel/name, gateway https://\S+)")))
        << r.out;
    // A missing entrance line would give npos and pass here; the loop above is what catches that.
    EXPECT_LT(static_cast<size_t>(discovery.position(0)), r.out.find("entrance: answer")) << r.out;
    // Sizes in readable units, not the loading screen's two-decimal mebibytes.
    EXPECT_TRUE(
        std::regex_search(r.out, std::regex(R"(progress: 100 % \(\d+(\.\d)? (B|KiB|MiB) downloaded\))")))
        << r.out;
    // At most one decimal fits the pattern: "(1.5 KiB)" matches, "(1.50 KiB)" does not.
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(content: downloaded \S+ \(\d+(\.\d)? (B|KiB|MiB)\))")))
        << r.out;
}

TEST_F(BootVerbTest, AnOlderClientStopsAtTheForceUpdatePrompt) {
    auto r = Boot("1.3");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("prompt: this version is too old: update the app"), std::string::npos) << r.out;
    // The prompt alone is not enough: the hot-update state must not have been reached either.
    EXPECT_EQ(r.out.find("state: GSHotfix"), std::string::npos) << r.out;
}

}  // namespace
