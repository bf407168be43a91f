/*
 * Checks how Application turns command line options and environment variables into folders,
 * platform and version. The fixture first applies temporary paths, so a rejected Configure call
 * can be compared with a known data path. Both overloads are used: argc/argv, where the program
 * name comes first, and a plain argument list, which starts at its first option.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "AppFolders.hpp"

using Engine::Application;
namespace fs = std::filesystem;

using ApplicationTest = AppFolders;

TEST_F(ApplicationTest, CommandLineSetsFoldersAndLeavesOtherArguments) {
    std::string root = m_dir.Path().string();
    std::vector<std::string> args{"client",
                                  "--server",
                                  "x",
                                  "--data",
                                  root + "/d/",
                                  "--package",
                                  root + "//pkg/./content",
                                  "--temp",
                                  root + "/t",
                                  "--platform",
                                  "ios",
                                  "--version=2.3.4"};
    // Holds pointers into the strings of args, so args must not grow or change until Configure has
    // returned.
    std::vector<const char*> argv;
    for (auto& a : args) argv.push_back(a.c_str());
    ASSERT_EQ(Application::Configure(static_cast<int>(argv.size()), argv.data()), std::nullopt);
    // Paths come back normalised: the trailing slash of /d/ is gone, and //pkg/./content becomes
    // /pkg/content.
    EXPECT_EQ(Application::PersistentDataPath(), root + "/d");
    EXPECT_EQ(Application::StreamingAssetsPath(), root + "/pkg/content");
    EXPECT_EQ(Application::DataPath(), root + "/pkg/content");
    EXPECT_EQ(Application::TemporaryCachePath(), root + "/t");
    EXPECT_EQ(Application::Platform(), "ios");
    EXPECT_EQ(Application::Version(), "2.3.4");
    EXPECT_TRUE(fs::is_directory(root + "/d"));
    EXPECT_TRUE(fs::is_directory(root + "/t"));
}

// Parsing has to finish before anything is applied: the third case gives a valid --data first and
// fails at --platform, yet the data path stays as it was.
TEST_F(ApplicationTest, BadOptionsChangeNothing) {
    std::string before = Application::PersistentDataPath();
    // A following option is not taken as a value, so --data before --temp still counts as missing
    // its value.
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--data"}, "needs a value"},
        {{"--data", "--temp", "/tmp/x"}, "needs a value"},
        {{"--data", m_dir.Path().string() + "/other", "--platform", "symbian"}, "unknown platform"},
        {{"--platform="}, "needs a value"},
    };
    for (const auto& c : cases) {
        auto error = Application::Configure(c.args);
        ASSERT_TRUE(error.has_value()) << c.args[0];
        EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
        EXPECT_EQ(Application::PersistentDataPath(), before);
    }
    // A folder that cannot be created (a file stands in the way).
    QvnTest::WriteFile(m_dir / "file", "x");
    EXPECT_TRUE(Application::Configure({"--data", (m_dir / "file" / "sub").string()}).has_value());
    EXPECT_EQ(Application::PersistentDataPath(), before);
}

TEST_F(ApplicationTest, DefaultsFollowXdgAndAreAndroid) {
    std::string root = m_dir.Path().string();
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const char* oldCache = std::getenv("XDG_CACHE_HOME");
    // Copies are needed because setenv may invalidate the pointers getenv returned.
    std::string savedData = oldData ? oldData : "", savedCache = oldCache ? oldCache : "";
    ::setenv("XDG_DATA_HOME", (root + "/xdata").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/xcache/").c_str(), 1);
    // The result is checked after the environment is restored, since a failing ASSERT returns from
    // the test at once.
    auto error = Application::Configure(std::vector<std::string>{});
    if (oldData)
        ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    if (oldCache)
        ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    ASSERT_EQ(error, std::nullopt);
    EXPECT_EQ(Application::PersistentDataPath(), root + "/xdata/qvn");
    EXPECT_EQ(Application::TemporaryCachePath(), root + "/xcache/qvn");
    EXPECT_EQ(Application::Platform(), "android");
    EXPECT_FALSE(Application::Identifier().empty());
    EXPECT_EQ(Application::StreamingAssetsPath().back() == '/', false);
}
