// Group commit of finished downloads: records wait for the sync of their files, and a file that
// a crash left without its record is not used before it is checked.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "resources/Runtime/Streaming/CacheWatcher.hpp"
#include "resources/Runtime/Streaming/DownloadCommit.hpp"
#include "resources/Runtime/Streaming/DownloadTask.hpp"
#include "resources/Runtime/Streaming/WebRequest.hpp"
#include "tests/resources/downloads/DownloadFixture.hpp"

using namespace Qvn::ResourceManagement;
using namespace QvnDownloadTest;
using QvnTest::ReadFile;
namespace fs = std::filesystem;

namespace {

// Limits that keep every pass away until a Flush; the defaults come back at the end.
struct NoPassUntilFlush {
    NoPassUntilFlush() { DownloadCommit::SetLimits(1 << 20, 600000); }
    ~NoPassUntilFlush() {
        DownloadCommit::Flush();
        DownloadCommit::SetLimits(DownloadCommit::kDefaultMaxFiles, DownloadCommit::kDefaultDelayMs);
    }
};

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(DownloadCommitTest, RecordsWaitForTheSyncOfTheirFile) {
    QvnTest::TempDir dir("commit");
    NoPassUntilFlush limits;
    const std::string part = (dir.Path() / "__data_tmp").string(), data = (dir.Path() / "__data").string();
    const std::string info = (dir.Path() / "__info").string();
    QvnTest::WriteFile(part, "bytes");
    QvnTest::WriteFile(data, "old");
    const auto before = DownloadCommit::GetStats();
    DownloadCommit::MoveIntoPlace(part, data);
    EXPECT_EQ(ReadFile(data), "bytes");  // usable at once
    EXPECT_FALSE(fs::exists(part));
    DownloadCommit::RecordAfterSync(data, info, "record");
    EXPECT_TRUE(DownloadCommit::IsRecordPending(data));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(info));

    // A record whose file went before its pass is dropped.
    const std::string goneInfo = (dir.Path() / "gone.info").string();
    DownloadCommit::RecordAfterSync((dir.Path() / "gone").string(), goneInfo, "record");

    EXPECT_EQ(DownloadCommit::Flush(), "");
    EXPECT_EQ(ReadFile(info), "record");
    EXPECT_FALSE(fs::exists(goneInfo));
    EXPECT_FALSE(DownloadCommit::IsRecordPending(data));
    const auto after = DownloadCommit::GetStats();
    EXPECT_GE(after.files - before.files, 1u);
    EXPECT_GE(after.folders - before.folders, 1u);
    EXPECT_EQ(after.records - before.records, 1u);
    EXPECT_EQ(DownloadCommit::Flush(), "");  // nothing waits: at once

    try {
        DownloadCommit::MoveIntoPlace(part, data);  // the part is gone
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
    EXPECT_EQ(ReadFile(data), "bytes");
    EXPECT_FALSE(DownloadCommit::SetLimits(0, 10));
    EXPECT_FALSE(DownloadCommit::SetLimits(10, -1));
}

TEST(DownloadCommitTest, APassStartsAfterTheDelayOrAFullGroup) {
    QvnTest::TempDir dir("commit");
    for (const auto& [maxFiles, delayMs] : {std::pair{1000, 20}, std::pair{2, 600000}}) {
        NoPassUntilFlush restore;
        ASSERT_TRUE(DownloadCommit::SetLimits(maxFiles, delayMs));
        std::vector<std::string> infos;
        for (int i = 0; i < 2; ++i) {
            const auto data = dir.Path() / (std::to_string(maxFiles) + "-" + std::to_string(i));
            QvnTest::WriteFile(data.string() + "_tmp", "x");
            DownloadCommit::MoveIntoPlace(data.string() + "_tmp", data.string());
            infos.push_back(data.string() + ".info");
            DownloadCommit::RecordAfterSync(data.string(), infos.back(), "r");
        }
        // No Flush: the pass comes by itself.
        EXPECT_TRUE(WaitFor([&] { return fs::exists(infos[0]) && fs::exists(infos[1]); }))
            << maxFiles << " files, " << delayMs << " ms";
    }
}

// ---- A crash between the rename and the group commit -------------------------------------

class GroupCommitDownload : public DownloadFixture {};

// A version downloaded again over a recorded one: the old record goes before the new file is
// renamed in, so that until the group commit nothing vouches for bytes that may not be on disk.
TEST_F(GroupCommitDownload, AnEarlierRecordDoesNotVouchForANewFile) {
    const Bundle b = AddBundle(30000, 401);
    fs::create_directories(Folder(b));
    QvnTest::WriteFile(Data(b), "an earlier file");
    Engine::BundleCache::WriteInfoFile(Folder(b) / "__info", Engine::BundleCache::UtcStamp());
    CacheWatcher::Release();
    auto start = CacheWatcher::Start();
    ASSERT_TRUE(RunUntil([&] { return start.IsCompleted(); }));
    CacheWatcher::MarkDownloading(b.hash);  // wanted again, whatever the disk says

    NoPassUntilFlush limits;
    auto req = WebRequestAssetBundle::GetAssetBundle(Url(b), b.hash, b.crc, false, b.data.size());
    req->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
    EXPECT_EQ(req->Result.Code, ErrorCode::Success) << req->Result.Error;
    EXPECT_EQ(ReadFile(Data(b)), b.data);
    EXPECT_FALSE(fs::exists(Folder(b) / "__info"));
    EXPECT_TRUE(CacheWatcher::IsVersionCached(b.hash));  // held in this process meanwhile
    EXPECT_EQ(DownloadCommit::Flush(), "");
    EXPECT_TRUE(Engine::BundleCache::IsVersionCached(b.hash, *Engine::Hash128::Parse(b.hash)));
    req->Dispose();
    CacheWatcher::Release();
}

std::string SelfExe() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

class UnrecordedAfterKill : public DownloadFixture {
protected:
    // Starts CommitChild with its orders ("kill" or "exit", then one line per bundle).
    bool StartChild(QvnTest::ChildProcess& child, const std::string& mode, const std::vector<Bundle>& bundles,
                    const std::vector<bool>& checkable) {
        std::string env = m_cache->Path().string() + "\n" + mode + "\n";
        for (size_t i = 0; i < bundles.size(); ++i)
            env += Url(bundles[i]) + " " + bundles[i].hash + " " +
                   std::to_string(checkable[i] ? bundles[i].crc : 0) + " " +
                   std::to_string(checkable[i] ? bundles[i].data.size() : 0) + "\n";
        const std::string exe = SelfExe();
        if (exe.empty()) return false;
        setenv("QVN_COMMIT_CHILD", env.c_str(), 1);
        const bool started =
            child.Start({exe, "--gtest_filter=CommitChild.DISABLED_Run", "--gtest_also_run_disabled_tests"},
                        m_cache->Path() / "child.out", m_cache->Path() / "child.err");
        unsetenv("QVN_COMMIT_CHILD");
        return started;
    }
};

// The child downloads every bundle named in QVN_COMMIT_CHILD (cache path, "kill" or "exit",
// then lines of url, hash, CRC and size), with no group commit before a Flush, says so in a
// file and then waits to be killed, or ends.
TEST(CommitChild, DISABLED_Run) {
    const char* env = std::getenv("QVN_COMMIT_CHILD");
    if (!env) GTEST_SKIP() << "run by UnrecordedAfterKill only";
    std::istringstream in(env);
    std::string cache, mode;
    std::getline(in, cache);
    std::getline(in, mode);
    Engine::BundleCache::SetPath(cache);
    DownloadCommit::SetLimits(1 << 20, 600000);
    Engine::Loop loop;
    std::string url, hash;
    uint32_t crc = 0;
    uint64_t size = 0;
    std::string done;
    while (in >> url >> hash >> crc >> size) {
        auto req = WebRequestAssetBundle::GetAssetBundle(url, hash, crc, false, size);
        req->SendWebRequest();
        loop.RunUntil([&] { return req->IsDone(); }, 30);
        done += (req->Result.Code == ErrorCode::Success ? "ok" : req->Result.Error) + "\n";
    }
    std::ofstream(cache + "/child.done") << done;
    if (mode == "kill") std::this_thread::sleep_for(std::chrono::seconds(60));
}

// A process that ends normally leaves no file unrecorded: the last group commit runs at exit.
TEST_F(UnrecordedAfterKill, ANormalEndRecordsWhatWaits) {
    const Bundle b = AddBundle(20000, 350);
    QvnTest::ChildProcess child;
    ASSERT_TRUE(StartChild(child, "exit", {b}, {true}));
    EXPECT_EQ(child.Wait(std::chrono::seconds(60)), 0) << ReadFile(m_cache->Path() / "child.err");
    EXPECT_EQ(ReadFile(m_cache->Path() / "child.done"), "ok\n");
    EXPECT_EQ(ReadFile(Data(b)), b.data);
    EXPECT_TRUE(Engine::BundleCache::IsVersionCached(b.hash, *Engine::Hash128::Parse(b.hash)));
}

// Killed after its files were renamed into place and before their group commit, the child leaves
// data files without "__info". The next start uses such a file only once it matches the
// manifest's size and CRC (then records it); one that a power loss could have cut or garbled,
// or one with nothing to check it against, is downloaded again.
TEST_F(UnrecordedAfterKill, FilesAreCheckedBeforeUse) {
    struct Case {
        const char* name;
        bool checkable;
        std::function<void(const fs::path&, const std::string&)> damage;
        bool fetchedAgain;
    };
    const std::vector<Case> cases = {
        {"intact", true, nullptr, false},
        {"cut short", true,
         [](const fs::path& p, const std::string& d) { QvnTest::WriteFile(p, d.substr(0, 100)); }, true},
        {"garbled, same size", true,
         [](const fs::path& p, const std::string& d) { QvnTest::WriteFile(p, std::string(d.size(), '\0')); },
         true},
        {"nothing to check against", false, nullptr, true},
    };
    std::vector<Bundle> bundles;
    std::vector<bool> checkable;
    for (size_t i = 0; i < cases.size(); ++i) {
        bundles.push_back(AddBundle(20000, 300 + static_cast<uint32_t>(i)));
        checkable.push_back(cases[i].checkable);
    }
    QvnTest::ChildProcess child;
    ASSERT_TRUE(StartChild(child, "kill", bundles, checkable));
    const fs::path done = m_cache->Path() / "child.done";
    ASSERT_TRUE(
        WaitFor([&] { return fs::exists(done) && !ReadFile(done).empty(); }, std::chrono::seconds(60)))
        << ReadFile(m_cache->Path() / "child.err");
    child.Signal(SIGKILL);
    child.Wait(std::chrono::seconds(10));
    EXPECT_EQ(ReadFile(done), "ok\nok\nok\nok\n");

    // The window: every file in place, none recorded.
    for (const Bundle& b : bundles) {
        EXPECT_EQ(ReadFile(Data(b)), b.data);
        EXPECT_FALSE(fs::exists(Folder(b) / "__info"));
    }

    // The next start: a fresh index of the cache, nothing checked yet.
    CacheWatcher::Release();
    DownloadTask::ForgetCheckedFilesForTests();
    auto start = CacheWatcher::Start();
    ASSERT_TRUE(RunUntil([&] { return start.IsCompleted(); }));
    ASSERT_TRUE(CacheWatcher::Valid());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Bundle& b = bundles[i];
        if (c.damage) c.damage(Data(b), b.data);
        const size_t requests = s_cdn->AwaitLog("/" + b.path, 1).size();  // the child's
        auto req = WebRequestAssetBundle::GetAssetBundle(Url(b), b.hash, c.checkable ? b.crc : 0, false,
                                                         c.checkable ? b.data.size() : 0);
        req->SendWebRequest();
        ASSERT_TRUE(RunUntil([&] { return req->IsDone(); })) << c.name;
        EXPECT_EQ(req->Result.Code, ErrorCode::Success) << c.name << ": " << req->Result.Error;
        // nginx logs a request after its answer: give a second request time to show.
        const auto wait = c.fetchedAgain ? std::chrono::milliseconds(20000) : std::chrono::milliseconds(300);
        EXPECT_EQ(s_cdn->AwaitLog("/" + b.path, requests + 1, wait).size(),
                  requests + (c.fetchedAgain ? 1 : 0))
            << c.name;
        EXPECT_EQ(ReadFile(Data(b)), b.data) << c.name;
        ASSERT_EQ(DownloadCommit::Flush(), "");
        EXPECT_TRUE(Engine::BundleCache::IsVersionCached(b.hash, *Engine::Hash128::Parse(b.hash))) << c.name;
        req->Dispose();
    }
    CacheWatcher::Release();
}

}  // namespace
