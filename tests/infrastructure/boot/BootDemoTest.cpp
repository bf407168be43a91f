// The README's boot demo end to end: the script makes its content, content server, test CA
// and game service, boots the built client against them and cleans up.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "apps/backend/BackendFixture.hpp"
#include "support/Nginx.hpp"
#include "tests/resources/ServedContent.hpp"

#ifndef QVN_CLIENT
#define QVN_CLIENT ""
#endif

namespace {

namespace fs = std::filesystem;

TEST(BootDemo, BootsThroughTheGameServiceAndTheContentServerAndCleansUp) {
    if (std::string(QVN_CLIENT).empty()) GTEST_SKIP() << "qvn-client not built";
    if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
    if (QvnTest::NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
    // The folder carries the test's own name and is separate from the script's work folder, which
    // the script picks itself and reports in its output.
    QvnTest::TempDir dir{"bootdemo"};
    // The value after --bin is the folder two levels above the client file: /b/client/qvn-client
    // gives /b.
    const auto r =
        QvnResTest::RunProgram({"bash", (QvnTest::SourceDir() / "scripts/boot-demo").string(), "--bin",
                                fs::path(QVN_CLIENT).parent_path().parent_path().string()},
                               dir.Path(), std::chrono::seconds(150));
    // A failed script stops the test here with both of its outputs, before a missing line could
    // hide the real reason.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // A missing line does not stop the loop, so one run reports each line that is absent. Their
    // order is not checked.
    for (const char* line :
         {"entrance: answer from the back end; sources hotfix 2; minimum version 1.1", "content: downloaded ",
          "state: GSHotfix", "boot complete: resources ready, the hot-update state runs",
          "done: the client booted through the game service and the content server"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // The match points into r.out, so that string has to stay alive and unchanged until m is last
    // read.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("files in (\\S+)"))) << r.out;
    EXPECT_FALSE(fs::exists(m[1].str())) << "the work folder is removed";
}

}  // namespace
