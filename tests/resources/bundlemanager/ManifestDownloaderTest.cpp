// Where a source's manifest comes from (memo, package, manifest cache, content server), what
// the cache keeps, what is memoised, and what is refused.

#include "engine/Log.hpp"
#include "tests/resources/bundlemanager/BundleManagerFixture.hpp"

using namespace QvnBundleTest;

namespace {

// Checks which of the places a manifest can come from answers a request, and what is left behind
// afterwards. Get waits for the downloader's task; the tests then compare server hit counts, cache
// files and object identity to tell the memo, the package, the cache and the server apart. Memo
// and cache are separate: Dispose empties the memo and leaves the files, while Delete and Clear
// remove both. Hits are compared with a count taken at the start of a check, so earlier requests
// don't matter.
class ManifestDownloader : public BundleManagerFixture {
protected:
    std::shared_ptr<BundleManifest> Get(const std::string& source, const std::string& version) {
        return Await(BundleManifestDownloader::Get(source, version));
    }
};

}  // namespace

TEST_F(ManifestDownloader, PackageCopyForTheEmptyVersionMarksEveryBundleInPackage) {
    const size_t before = Hits("/manifest/");
    auto m = Get("Main", "");
    ASSERT_TRUE(m);
    EXPECT_EQ(Hits("/manifest/"), before) << "the package copy needs no network";
    EXPECT_EQ(m->Version(), 0);
    ASSERT_TRUE(m->GetBundleData("ui.ab"));
    for (const auto& [name, d] : m->Datas()) EXPECT_TRUE(d->bundleInPack) << name;
    EXPECT_TRUE(BundleManifestDownloader::IsMemoised("Main", ""));
    // Comparing the pointers shows that the same object came back, not an equal one read again.
    EXPECT_EQ(Get("Main", ""), m) << "memoised";
    EXPECT_FALSE(fs::exists(ManifestCache() / "Main")) << "package reads write no cache file";
}

TEST_F(ManifestDownloader, RemoteFetchFillsTheCacheWithTheServedBytesThenTheCacheServes) {
    // Read from the served folder directly, so that this adds no hit to the count taken next.
    const std::string served = QvnTest::ReadFile(CdnRoot() / "android/manifest/Main/2");
    const size_t before = Hits("/android/manifest/Main/2");
    auto m = Get("Main", "2");
    ASSERT_TRUE(m);
    EXPECT_EQ(Hits("/android/manifest/Main/2"), before + 1);
    EXPECT_EQ(m->Version(), 2);
    for (const auto& [name, d] : m->Datas()) EXPECT_FALSE(d->bundleInPack) << name;
    EXPECT_EQ(QvnTest::ReadFile(ManifestCache() / "Main" / "2"), served)
        << "cache holds the downloaded bytes unchanged";
    // No temporary file stays beside it.
    size_t files = 0;
    // Adds 1 for a regular file and 0 for anything else, so a leftover temporary file would make
    // the sum 2.
    for (const auto& e : fs::directory_iterator(ManifestCache() / "Main")) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);

    EXPECT_EQ(Get("Main", "2"), m) << "second Get is the memo";
    BundleManifestDownloader::Dispose();
    auto again = Get("Main", "2");
    ASSERT_TRUE(again);
    // The first manifest is still held by m, so its address can't be reused and a different
    // pointer really means a newly read object.
    EXPECT_NE(again, m);
    EXPECT_EQ(Hits("/android/manifest/Main/2"), before + 1)
        << "after Dispose the cache answers, not the network";
    EXPECT_EQ(again->Version(), 2);
    EXPECT_EQ(again->GetBundleData("common.ab")->bundleHash, m->GetBundleData("common.ab")->bundleHash);
    // Reading from the local cache must not mark bundles as part of the package; that mark belongs
    // to the package copy.
    for (const auto& [name, d] : again->Datas()) EXPECT_FALSE(d->bundleInPack) << name;
}

TEST_F(ManifestDownloader, FailuresAreNotMemoisedAndADamagedCacheFileIsReplaced) {
    // A version the server does not have: nothing, twice asked, twice fetched.
    const size_t before = Hits("/android/manifest/Main/77");
    EXPECT_FALSE(Get("Main", "77"));
    EXPECT_FALSE(BundleManifestDownloader::IsMemoised("Main", "77"));
    EXPECT_FALSE(Get("Main", "77"));
    // Two requests for two calls: a remembered failure would have stopped at before + 1 and hidden
    // a version published later.
    EXPECT_EQ(Hits("/android/manifest/Main/77"), before + 2);
    EXPECT_FALSE(fs::exists(ManifestCache() / "Main" / "77"));

    // A damaged cache file reads as missing; the download replaces it.
    fs::create_directories(ManifestCache() / "dlc");
    // The bytes can't be parsed, so Get has to fall through to the server instead of failing on
    // the file it found.
    QvnTest::WriteFile(ManifestCache() / "dlc" / "3", "not a zip");
    auto m = Get("dlc", "3");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Version(), 3);
    EXPECT_EQ(QvnTest::ReadFile(ManifestCache() / "dlc" / "3"),
              QvnTest::ReadFile(CdnRoot() / "android/manifest/dlc/3"));

    // No content server configured: nothing, and nothing memoised.
    BundleUtility::SetAssetRootPathProvider(nullptr);
    Engine::LogCapture log;
    // Version 5 was neither fetched nor cached in this test, so only the server could answer, and
    // without a root path there is no address to ask.
    EXPECT_FALSE(Get("dlc", "5"));
    EXPECT_TRUE(log.Contains("Pull remote bundle manifest failed, path is null or empty"));
}

TEST_F(ManifestDownloader, NamesThatWouldLeaveTheCacheFolderAreRefusedWithoutARequest) {
    struct Case {
        const char* source;
        const char* version;
    };
    // Covers a parent folder as source, a climb in either part, a version that is not a whole
    // number, and a separator in the source. The last case has the empty version, so the check on
    // the name must also come before a package read.
    const Case cases[] = {{"..", "1"}, {"../Main", "1"}, {"Main", "../1"}, {"Main", "1a"}, {"a/b", ""}};
    const size_t before = Hits("/manifest/");
    for (const auto& c : cases) {
        EXPECT_FALSE(Get(c.source, c.version)) << c.source << " " << c.version;
        EXPECT_FALSE(BundleManifestDownloader::IsMemoised(c.source, c.version));
    }
    EXPECT_EQ(Hits("/manifest/"), before);
    // A refusal comes early enough that not even the cache folder is created.
    EXPECT_FALSE(fs::exists(ManifestCache()));

    // The empty source name faults the task.
    auto t = BundleManifestDownloader::Get("", "1");
    // The result of the wait is not checked here, because a task that never ends fails the status
    // assertion on the next line.
    RunUntil([&] { return t.IsCompleted(); });
    ASSERT_EQ(t.Status(), Engine::TaskStatus::Faulted);
    try {
        t.Result();
        // Reached only if Result returns instead of rethrowing the task's exception.
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "sourceName cannot be null or empty.");
    }

    // Deletions refuse them too: nothing outside the cache goes.
    QvnTest::WriteFile(m_dir->Path() / "data" / "keep", "x");
    BundleManifestDownloader::Delete("..");
    BundleManifestDownloader::Delete("..", "keep");
    EXPECT_TRUE(fs::exists(m_dir->Path() / "data" / "keep"));
}

// A version is any signed decimal the server names a folder with; the cache file keeps the
// text as given and the manifest its number.
TEST_F(ManifestDownloader, SignedVersionsAreFetchedAndCachedUnderTheirText) {
    const std::pair<std::string, int64_t> cases[] = {{"-2", -2}, {"+2", 2}};
    for (const auto& [text, number] : cases) {
        const fs::path served = CdnRoot() / "android/manifest/Main" / text;
        // Both cases serve the bytes of Main 2, yet -2 and 2 are expected, so the number has to
        // come from the requested text and not from the content.
        fs::copy_file(CdnRoot() / "android/manifest/Main/2", served, fs::copy_options::overwrite_existing);
        auto m = Get("Main", text);
        // Removed at once, so the second Get can only be answered by the cache, and ahead of the
        // assertion, so a failure leaves no extra version in the served folder.
        fs::remove(served);
        ASSERT_TRUE(m) << text;
        EXPECT_EQ(m->Version(), number) << text;
        EXPECT_TRUE(fs::is_regular_file(ManifestCache() / "Main" / text)) << text;
        BundleManifestDownloader::Dispose();
        auto cached = Get("Main", text);
        ASSERT_TRUE(cached) << text << " from the cache";
        EXPECT_EQ(cached->Version(), number) << text;
    }
}

TEST_F(ManifestDownloader, DeleteAndClearRemoveFilesAndMemo) {
    ASSERT_TRUE(Get("dlc", "3"));
    ASSERT_TRUE(Get("dlc", "5"));
    BundleManifestDownloader::Delete("dlc", "3");
    EXPECT_FALSE(fs::exists(ManifestCache() / "dlc" / "3"));
    EXPECT_FALSE(BundleManifestDownloader::IsMemoised("dlc", "3"));
    // Deleting one version must leave its neighbour alone, in the memo and on disk.
    EXPECT_TRUE(BundleManifestDownloader::IsMemoised("dlc", "5"));
    EXPECT_TRUE(fs::exists(ManifestCache() / "dlc" / "5"));

    // The source's folder goes even when the memo knows nothing of it.
    BundleManifestDownloader::Dispose();
    BundleManifestDownloader::Delete("dlc");
    EXPECT_FALSE(fs::exists(ManifestCache() / "dlc"));

    ASSERT_TRUE(Get("Main", "2"));
    // A loose file beside the source folders shows that Clear removes the whole cache folder and
    // not just the sources it knows.
    QvnTest::WriteFile(ManifestCache() / "sourceManifest_1_0_0", "x");
    BundleManifestDownloader::Clear();
    EXPECT_FALSE(fs::exists(ManifestCache()));
    EXPECT_FALSE(BundleManifestDownloader::IsMemoised("Main", "2"));
}

TEST_F(ManifestDownloader, RequestIsDoneWithItsManifestOrWithout) {
    auto ok = BundleManifestRequest::Get("Main", "2");
    auto missing = BundleManifestRequest::Get("Main", "404");
    // Creating a request starts nothing; it is Send that begins the pull.
    EXPECT_FALSE(ok->isDone());
    auto op = ok->Send();
    auto op2 = missing->Send();
    EXPECT_TRUE(op->keepWaiting());
    // Both operations have to end, including the one for a version the server lacks: a failed pull
    // is done without data and must not keep its caller waiting.
    ASSERT_TRUE(RunUntil([&] { return !op->keepWaiting() && !op2->keepWaiting(); }));
    ASSERT_TRUE(ok->data());
    EXPECT_EQ(ok->data()->Version(), 2);
    EXPECT_TRUE(missing->isDone());
    EXPECT_FALSE(missing->data());
    EXPECT_EQ(Await(op->AsTask()), ok->data());
    // With the memo empty, a pull started again would build a new manifest object, so the equal
    // pointer below shows that the finished request kept its own.
    BundleManifestDownloader::Dispose();
    const size_t hits = Hits("/android/manifest/Main/");
    EXPECT_EQ(Await(ok->Send()->AsTask()), ok->data()) << "a second Send starts nothing";
    EXPECT_EQ(Hits("/android/manifest/Main/"), hits);
}
