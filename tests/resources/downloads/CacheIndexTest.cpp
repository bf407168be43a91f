// The cache index and the path rules, on file trees in a temporary folder.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/BundleCache/BundleCache.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "resources/Runtime/Streaming/CacheWatcher.hpp"
#include "resources/Runtime/Streaming/DownloadTask.hpp"
#include "resources/Runtime/Streaming/DownloadUtil.hpp"
#include "support/TestSupport.hpp"

using namespace Qvn::ResourceManagement;
namespace fs = std::filesystem;

namespace {

// Names of 32 hex digits, the form a bundle hash has, so they pass as version names in the cache
// paths.
const std::string kA = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", kB = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                  kC = "cccccccccccccccccccccccccccccccc";

// CacheWatcher and BundleCache keep static state, so the index is released on both sides of a test
// and the cache path is set back at the end. Otherwise one test would see the entries of another.
class CacheIndex : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::BundleCache::SetPath(m_dir.Path().string());
        CacheWatcher::Release();
    }
    void TearDown() override {
        CacheWatcher::Release();
        Engine::BundleCache::SetPath("");
    }
    // Builds a cache entry at hash/hash from any mix of finished data, partial data and info file.
    // The info file is stamped with the present time, so the entry counts as fresh until a test
    // moves the clock.
    void Version(const std::string& hash, bool data, bool tmp, bool info) {
        auto f = m_dir.Path() / hash / hash;
        fs::create_directories(f);
        if (data) QvnTest::WriteFile(f / "__data", "d");
        if (tmp) QvnTest::WriteFile(f / "__data_tmp", "t");
        if (info) Engine::BundleCache::WriteInfoFile(f / "__info", Engine::BundleCache::UtcStamp());
    }
    QvnTest::TempDir m_dir{"index"};
};

// Both settings of the CollectSyncKey preference must lead to the same index, so the whole check
// runs once for each.
TEST_F(CacheIndex, ScanSortsCompleteAndPartialVersions) {
    Version(kA, true, false, true);   // complete and registered
    Version(kB, false, true, false);  // partial
    Version(kC, true, false, false);  // data without __info
    Engine::Loop loop;
    for (int sync : {0, 1}) {
        // Drops the index of the previous round, so that the second scan has to build its own.
        CacheWatcher::Release();
        Engine::Prefs::SetInt(CacheWatcher::CollectSyncKey, sync);
        // On disk kB has only a partial file. Its mark is set right after Start, and the later
        // Exists(kB) holds only if the scan's result does not replace that mark.
        auto start = CacheWatcher::Start();
        // A mark made while the scan runs survives it.
        CacheWatcher::MarkCached(kB);
        ASSERT_TRUE(loop.RunUntil([&] { return start.IsCompleted(); }, 10));
        ASSERT_TRUE(CacheWatcher::Ready());
        ASSERT_TRUE(CacheWatcher::Valid());
        EXPECT_TRUE(CacheWatcher::Exists(kA));
        EXPECT_TRUE(CacheWatcher::Contains(kB));
        EXPECT_TRUE(CacheWatcher::Exists(kB)) << sync;  // marked during the scan
        EXPECT_TRUE(CacheWatcher::IsVersionCached(kA));
        EXPECT_FALSE(CacheWatcher::IsVersionCached(kC));  // no __info: the bundle cache says no
        EXPECT_FALSE(CacheWatcher::Contains("dddddddddddddddddddddddddddddddd"));
    }
    // The preference would outlast this test, so it is removed to give later ones the default
    // again.
    Engine::Prefs::DeleteKey(CacheWatcher::CollectSyncKey);

    std::string hash;
    bool dataExists = true;
    // This overload takes a path and also reports the hash read from it and whether the data file
    // is there. An entry can thus be uncached, for want of its info file, and still have its data.
    EXPECT_FALSE(CacheWatcher::IsVersionCached(CacheWatcher::GetCacheFilePath(kC), hash, dataExists));
    EXPECT_EQ(hash, kC);
    EXPECT_TRUE(dataExists);  // registered later with afterDownloading
    // The file is deleted without telling the index. The next query notices, reports the data as
    // absent and removes the stale entry.
    fs::remove(m_dir.Path() / kC / kC / "__data");
    EXPECT_FALSE(CacheWatcher::IsVersionCached(CacheWatcher::GetCacheFilePath(kC), hash, dataExists));
    EXPECT_FALSE(dataExists);
    EXPECT_FALSE(CacheWatcher::Exists(kC));  // dropped from the index
    EXPECT_THROW(CacheWatcher::IsVersionCached("", hash, dataExists), std::invalid_argument);
}

// Start is not called, so there is no index. Contains then says true even for kB, which has no
// files, so its answer proves nothing here; Exists and IsVersionCached do tell the two apart.
TEST_F(CacheIndex, WithoutIndexQueriesGoToTheDisk) {
    Version(kA, true, false, true);
    EXPECT_FALSE(CacheWatcher::Valid());
    EXPECT_TRUE(CacheWatcher::Contains(kB));
    EXPECT_TRUE(CacheWatcher::Exists(kA));
    EXPECT_FALSE(CacheWatcher::Exists(kB));
    EXPECT_TRUE(CacheWatcher::IsVersionCached(kA));
    // A name that is not a hash gives an empty path, which the caller has to check for.
    EXPECT_EQ(CacheWatcher::GetCacheFilePath("../x"), "");
}

TEST_F(CacheIndex, BundleCacheExpiresAndRefusesDamagedInfo) {
    const auto hash = *Engine::Hash128::Parse(kA);
    Version(kA, true, false, true);
    EXPECT_TRUE(Engine::BundleCache::IsVersionCached(kA, hash));
    EXPECT_FALSE(Engine::BundleCache::IsVersionCached("../" + kA, hash));
    const int64_t now = Engine::BundleCache::UtcTicks();
    // The clock is fixed 31 days ahead, in ticks of 100 ns, ten million to the second. With a
    // delay of 30 days kA is one day over. The LL suffix keeps the product in 64 bits.
    Engine::BundleCache::SetUtcTicksSourceForTests([now] { return now + 31LL * 24 * 3600 * 10000000; });
    Engine::BundleCache::SetExpirationDelaySeconds(30LL * 24 * 3600);
    EXPECT_FALSE(Engine::BundleCache::IsVersionCached(kA, hash));
    Version(kB, false, true, false);  // in progress: kept
    // The result is the number of entries removed: only kA, as the unfinished download of kB must
    // survive.
    EXPECT_EQ(Engine::BundleCache::ClearExpired(), 1);
    EXPECT_FALSE(fs::exists(m_dir.Path() / kA / kA));
    EXPECT_TRUE(fs::exists(m_dir.Path() / kB / kB / "__data_tmp"));
    // Clock and delay are global and TearDown does not restore them, so it is done here.
    Engine::BundleCache::SetUtcTicksSourceForTests(nullptr);
    Engine::BundleCache::SetExpirationDelaySeconds(Engine::BundleCache::kDefaultExpirationDelaySeconds);

    // Each text is a malformed info file, written over the one before. It must lead to a plain
    // "not cached", even with the data file present.
    for (const char* info : {"-1\n1\n2\n__data\n", "-1\nx\n1\n__data\n", "-1\n1\n1\n"}) {
        Version(kC, true, false, false);
        QvnTest::WriteFile(m_dir.Path() / kC / kC / "__info", info);
        EXPECT_FALSE(Engine::BundleCache::IsVersionCached(kC, *Engine::Hash128::Parse(kC))) << info;
    }
}

TEST(DownloadUtilTest, PathsAndNumbers) {
    QvnTest::TempDir dir("util");
    Engine::BundleCache::SetPath(dir.Path().string());
    const std::string root = dir.Path().string();
    const std::string url = "http://cdn/android/content/ab/" + kA;
    EXPECT_EQ(DownloadUtil::GetCacheFilePath(url, kA), root + "/" + kA + "/" + kA + "/__data");
    // Upper-case digits lead to the same lower-case folder, so one bundle can't end up in two
    // places on a case-sensitive file system.
    EXPECT_EQ(DownloadUtil::GetCacheFilePath(url, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
              root + "/" + kA + "/" + kA + "/__data");
    EXPECT_EQ(DownloadUtil::GetCacheFileInfoPath(url, kA), root + "/" + kA + "/" + kA + "/__info");
    // A file URL is handed back unchanged, as it has no place in the cache. The Unsafe variant
    // returns false for it and clears the output, which starts as "junk" to prove that.
    EXPECT_EQ(DownloadUtil::GetCacheFilePath("file:///pkg/x.ab", kA), "file:///pkg/x.ab");
    std::string out = "junk";
    EXPECT_FALSE(DownloadUtil::GetCacheFilePathUnsafe("file:///pkg/x.ab", kA, out));
    EXPECT_EQ(out, "");
    // Outside names never become paths.
    EXPECT_EQ(DownloadUtil::GetCacheFilePath(url, "../../../../etc/passwd"), "");
    EXPECT_FALSE(DownloadUtil::GetCacheFolderUnsafe("http://cdn/..", kA, out));
    EXPECT_FALSE(DownloadUtil::GetCacheFolderUnsafe(url, "../" + kA.substr(3), out));
    EXPECT_EQ(DownloadUtil::GetTmpPath("/a/__data"), "/a/__data_tmp");
    EXPECT_EQ(DownloadUtil::GetTempFileSize((dir.Path() / "none").string()), 0u);
    Engine::BundleCache::SetPath("");

    // Bytes per second become KB/s, cut after two decimals and not rounded: 100 / 1024 is 0.0977
    // and gives 0.09. Infinity and NaN become 0.
    const std::pair<double, float> speeds[] = {{1536, 1.5f}, {100, 0.09f}, {0, 0}, {INFINITY, 0}, {NAN, 0}};
    for (auto [bps, kbs] : speeds) EXPECT_FLOAT_EQ(DownloadUtil::RoundSpeedInKbs(bps), kbs) << bps;
    // The values fit 1 - (third - second) / first, held at 0 or above: 1 - 5 / 10 is 0.5, and 1 -
    // 50 / 10 would be negative and gives 0. A first argument of 0 yields 1 instead of a division
    // by zero.
    EXPECT_FLOAT_EQ(DownloadUtil::GetProgress(0, 5, 10), 1);
    EXPECT_FLOAT_EQ(DownloadUtil::GetProgress(10, 5, 10), 0.5f);
    EXPECT_FLOAT_EQ(DownloadUtil::GetProgress(10, 50, 100), 0);
    EXPECT_FLOAT_EQ(DownloadUtil::GetProgress(10, 100, 100), 1);
}

// Handles for the same URL and path share one task, and the table keeps it until the count falls
// from 2 to 0. A later Get for the same pair then starts with a new task.
TEST(DownloadTaskRefs, SharedTaskLeavesTheTableWithItsLastHandle) {
    auto a = DownloadTask::Get("http://127.0.0.1:1/x", "/nonexistent/x");
    auto b = DownloadTask::Get("http://127.0.0.1:1/x", "/nonexistent/x");
    EXPECT_EQ(a->Task(), b->Task());
    EXPECT_EQ(a->Task()->RefCount(), 2);
    auto task = a->Task();
    a->Dispose();
    EXPECT_EQ(DownloadTask::Find("http://127.0.0.1:1/x", "/nonexistent/x"), task);
    b->Dispose();
    EXPECT_EQ(DownloadTask::Find("http://127.0.0.1:1/x", "/nonexistent/x"), nullptr);
    auto c = DownloadTask::Get("http://127.0.0.1:1/x", "/nonexistent/x");
    EXPECT_NE(c->Task(), task);
}

}  // namespace
