// The back end's state file holds the collector key, the store key and purchase tokens: it and
// the log files SQLite keeps beside it are readable by their owner only, also when an earlier
// run left them readable by all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "apps/backend/BackendFixture.hpp"

namespace QvnTest {
namespace {

// The permission bits of each of the state file's files, "missing" for one that is not there.
std::string Modes(const std::filesystem::path& state) {
    std::string out;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st {};
        char mode[8];
        std::snprintf(
            mode, sizeof mode, "%04o",
            ::stat((state.string() + suffix).c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u);
        out += std::string(out.empty() ? "" : " ") + "backend.sqlite" + suffix + "=" + mode;
    }
    return out;
}

TEST(BackendStateFileTest, TheStateAndItsLogsAreTheOwnersAlone) {
    TempDir dir("qvn-backend");
    BackendProcess backend;
    BackendOptions options;
    options.seed = DemoSeed();
    options.tls = false;
    std::string error;
    ASSERT_TRUE(backend.Start(dir.Path(), options, &error)) << error;
    const auto account =
        backend.Admin("POST", "/admin/accounts", {{"game", "demo"}, {"user", "facebook:private"}}).Json();
    ASSERT_TRUE(account.contains("jwt")) << account.dump();
    const std::string owner = "backend.sqlite=0600 backend.sqlite-wal=0600 backend.sqlite-shm=0600";
    EXPECT_EQ(Modes(backend.StateFile()), owner);

    // As an earlier version left them: readable by everyone.
    backend.Stop();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = backend.StateFile().string() + suffix;
        if (std::filesystem::exists(file)) {
            ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        }
    }
    ASSERT_TRUE(backend.Restart(&error)) << error;
    EXPECT_EQ(Modes(backend.StateFile()), owner);
    EXPECT_EQ(backend.Admin("POST", "/admin/accounts", {{"game", "demo"}, {"user", "facebook:again"}}).status,
              200)
        << "the narrowed file still opens";
}

}  // namespace
}  // namespace QvnTest
