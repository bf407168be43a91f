// The content-update demo and the client's update and load verbs, end to end: the demo
// script (short form) against nginx, its clean-up on Ctrl-C, and the update's failures.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "support/Cdn.hpp"
#include "tests/resources/ResourceTestUtil.hpp"
#include "tests/resources/ServedContent.hpp"

#ifndef QVN_CLIENT
#define QVN_CLIENT ""
#endif
#ifndef QVN_CONTENT_TOOL
#define QVN_CONTENT_TOOL ""
#endif

namespace {

namespace fs = std::filesystem;
using QvnResTest::RunProgram;

// GoogleTest makes a new fixture object for each test, so each one gets its own m_dir and finds
// nothing from the test before it.
class ContentDemo : public ::testing::Test {
protected:
    // A GTEST_SKIP reached here leaves SetUp and keeps the test body from running, so the tests
    // below can use the client, the tool and nginx without checking for them again.
    void SetUp() override {
        if (std::string(QVN_CLIENT).empty() || std::string(QVN_CONTENT_TOOL).empty())
            GTEST_SKIP() << "qvn-client or qvn-content not built";
        if (QvnTest::NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
    }
    // The folder given after --bin lies two levels above the client binary: a client at
    // /build/client/qvn-client gives /build.
    static std::vector<std::string> DemoCommand() {
        return {"bash", (QvnTest::SourceDir() / "scripts/content-demo").string(), "--short", "--bin",
                fs::path(QVN_CLIENT).parent_path().parent_path().string()};
    }
    // The work folder and nginx pid the demo printed.
    static std::string Captured(const std::string& out, const std::string& pattern) {
        // The match refers into out, so out must live until the group is copied. When the pattern
        // is not found the result is empty, and callers have to check for that before they rely on
        // it.
        std::smatch m;
        return std::regex_search(out, m, std::regex(pattern)) ? m[1].str() : "";
    }
    // Signal 0 delivers nothing and only asks whether the process can be signalled. The empty
    // check must come first, because std::stoi throws on an empty text.
    static bool Alive(const std::string& pid) { return !pid.empty() && ::kill(std::stoi(pid), 0) == 0; }
    QvnTest::TempDir m_dir{"demo"};
};

TEST_F(ContentDemo, ScriptUpdatesLoadsAndFetchesOnlyChangedBundles) {
    auto r = RunProgram(DemoCommand(), m_dir.Path(), std::chrono::seconds(120));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string& out = r.out;
    // Version 2: every changed bundle (common.ab and the three data bundles) came from nginx,
    // and the text loaded afterwards is the new version's.
    EXPECT_NE(out.find("downloading 4 bundles"), std::string::npos) << out;
    EXPECT_NE(out.find("4/4 bundles"), std::string::npos) << out;
    EXPECT_NE(out.find("content server sent 4 bundles"), std::string::npos) << out;
    EXPECT_NE(out.find("Assets/Common/hello.txt  TextAsset  40 bytes  \"Hello from content version 2\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Assets/UI/icon.png  Sprite  8x8"), std::string::npos) << out;
    EXPECT_NE(out.find("dk:15110353 -> Assets/UI/icon.png"), std::string::npos) << out;
    // The same update again: nothing asked of the content server.
    EXPECT_NE(out.find("nothing to download"), std::string::npos) << out;
    EXPECT_NE(out.find("content server sent 0 bundles"), std::string::npos) << out;
    // Version 3 changes two bundles: the access log shows exactly those two.
    EXPECT_NE(out.find("downloading 2 bundles"), std::string::npos) << out;
    // The search stops at the first match, and the colon that ends the pattern is what passes over
    // the reports for version 2. If one of those came first with a colon after it, 4 or 0 would be
    // captured here.
    EXPECT_EQ(Captured(out, R"(content server sent (\d+) bundles:)"), "2") << out;
    EXPECT_NE(out.find("\"Hello from content version 3\""), std::string::npos) << out;
    // Nothing is left behind.
    const std::string work = Captured(out, R"(files in (\S+))");
    // This has to stop the test: an empty path does not exist either, so the next check would pass
    // without having looked at the real folder.
    ASSERT_FALSE(work.empty()) << out;
    EXPECT_FALSE(fs::exists(work));
    EXPECT_FALSE(Alive(Captured(out, R"(\(pid (\d+),)")));
}

TEST_F(ContentDemo, CtrlCStopsNginxAndRemovesTheFolder) {
    QvnTest::ChildProcess demo;
    const fs::path out = m_dir / "demo.out";
    // The output goes to files, not to a pipe read at the end, so the loop below can follow it
    // while the script is still running.
    ASSERT_TRUE(demo.Start(DemoCommand(), out, m_dir / "demo.err"));
    std::string text;
    // Up to 6000 rounds of 5 ms give the script at least 30 seconds to start nginx. The file is
    // read whole each time, so a line that was half written in one round is complete in a later
    // one.
    for (int i = 0; i < 6000 && text.find("nginx serves") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        text = QvnTest::ReadFile(out);
    }
    ASSERT_NE(text.find("nginx serves"), std::string::npos) << text << QvnTest::ReadFile(m_dir / "demo.err");
    const std::string work = Captured(text, R"(files in (\S+))");
    const std::string pid = Captured(text, R"(\(pid (\d+),)");
    // Shows that the pid was captured and names a live process. Without it the last Alive check
    // could pass for an nginx that never ran.
    ASSERT_TRUE(Alive(pid));
    demo.Signal(SIGINT);
    // 130 is the shell's convention for an end by signal: 128 plus 2, the number of SIGINT.
    EXPECT_EQ(demo.Wait(std::chrono::seconds(60)), 130) << QvnTest::ReadFile(out);
    EXPECT_FALSE(fs::exists(work));
    // The pid can still answer for a moment after the script has ended, since an exited process
    // stays visible until it is reaped. 200 rounds of 10 ms allow about two seconds.
    for (int i = 0; i < 200 && Alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(Alive(pid));
    EXPECT_NE(QvnTest::ReadFile(m_dir / "demo.err").find("nginx stopped"), std::string::npos);
}

// A package at version 1 and a version 2 on nginx whose common.ab is damaged after the
// manifest named it: the update must fail, not report success.
TEST_F(ContentDemo, UpdateFailuresExitNonZeroWithTheirReason) {
    auto cdn = QvnResTest::BuildAndServeContent(m_dir.Path(), R"({"platform": "android", "sources": [
  {"name": "Main", "version": "1", "updateType": 2, "autoLoad": true, "inPackage": true, "bundles": [
    {"name": "common.ab", "inPack": true, "assets": [{"path": "Assets/t.txt", "type": "text", "text": "one"}]}]},
  {"name": "Main", "version": "2", "updateType": 2, "bundles": [
    {"name": "common.ab", "assets": [{"path": "Assets/t.txt", "type": "text", "text": "two"}]}]}]})");
    ASSERT_TRUE(cdn);
    // Overwrites the content files and leaves the manifest folder alone, so the client still gets
    // a valid manifest for version 2 and meets the damage only in the bundle it names.
    for (const auto& e : fs::recursive_directory_iterator(cdn->Root() / "android/content"))
        if (e.is_regular_file()) QvnTest::WriteFile(e.path(), "not a bundle at all");
    const std::string package = (m_dir / "out/package").string();
    // args[0] is the verb and goes before the common options, the rest after them: {"load",
    // "Assets/none.txt"} becomes load --data <m_dir>/missing --package <package> Assets/none.txt.
    // The data folder is named after the case, so cases do not see each other's state.
    auto client = [&](const std::string& caseName, std::vector<std::string> args) {
        std::vector<std::string> argv{QVN_CLIENT,  args[0], "--data", (m_dir / caseName).string(),
                                      "--package", package};
        argv.insert(argv.end(), args.begin() + 1, args.end());
        return RunProgram(argv, m_dir.Path(), std::chrono::seconds(120));
    };
    struct Case {
        std::string name;
        std::vector<std::string> args;
        // The table expects 1 when the work itself fails and 2 when the arguments are refused.
        int status;
        std::string message;
    } cases[] = {
        {"corrupt",
         {"update", "--cdn=" + cdn->Nginx().BaseUrl(), "--source", "Main=2"},
         1,
         "the update failed"},
        {"nocdn",
         {"update", "--cdn", "http://127.0.0.1:" + std::to_string(QvnTest::FreeTcpPort()), "--source",
          "Main=2"},
         1,
         "cannot get the manifest of Main 2"},
        {"badsource",
         {"update", "--cdn", cdn->Nginx().BaseUrl(), "--source", "../x=2"},
         2,
         "one path component"},
        {"nosource", {"update", "--cdn", cdn->Nginx().BaseUrl()}, 2, "needs at least one --source"},
        {"missing", {"load", "Assets/none.txt"}, 1, "cannot load Assets/none.txt"},
    };
    for (const auto& c : cases) {
        auto r = client(c.name, c.args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        // Refused arguments must leave no trace: the data folder passed by client() may not exist
        // afterwards.
        if (c.status == 2) {
            EXPECT_FALSE(fs::exists(m_dir / c.name)) << c.name << ": folders made before the check";
        }
    }
    // The package's own text still loads after the failed update.
    auto r = client("corrupt", {"load", "Assets/t.txt"});
    // Reusing the name "corrupt" is deliberate: it opens the data folder in which the update
    // failed, and the text must still be version 1's "one", not "two".
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"one\""), std::string::npos) << r.out;
}

}  // namespace
