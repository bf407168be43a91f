// The eight-slot bundle downloader against the content tool's tree on nginx.

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "resources/Runtime/Bundle/BundleDownloader.hpp"
#include "tests/resources/bundlemanager/BundleManagerFixture.hpp"

using namespace QvnBundleTest;

namespace {

class Downloader : public BundleManagerFixture {
protected:
    void SetUp() override {
        BundleManagerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Qvn::RoutineMgr::StopAllRoutines();
        ASSERT_NE(Qvn::RoutineMgr::CreateRunner(), nullptr);
    }
    void TearDown() override {
        Qvn::RoutineMgr::StopAllRoutines();
        BundleManagerFixture::TearDown();
    }

    // Ten distinct downloadable bundles: extra 4's seven, both dlc versions and Main 2's common.ab.
    static BundleManifest::DataMap TenBundles() {
        BundleManifest::DataMap map(false);
        const auto extra = CdnManifest("extra", "4");
        for (const auto& [name, data] : extra->Datas()) map.Set(name, std::make_shared<BundleData>(*data));
        auto dlc3 = std::make_shared<BundleData>(*CdnManifest("dlc", "3")->GetBundleData("dlc.ab"));
        dlc3->bundleName = "dlc3.ab";
        map.Set("dlc3.ab", dlc3);
        map.Set("dlc.ab", std::make_shared<BundleData>(*CdnManifest("dlc", "5")->GetBundleData("dlc.ab")));
        map.Set("common.ab",
                std::make_shared<BundleData>(*CdnManifest("Main", "2")->GetBundleData("common.ab")));
        return map;
    }
    // Polls once per frame, as a caller does, until done, the flag, or the time is up.
    bool Poll(BundleDownloader& d, double seconds = 30) {
        return RunUntil([&] { return d.IsDone() || d.IsDownloadError(); }, seconds);
    }
};

}  // namespace

TEST_F(Downloader, TenBundlesRunInEightSlotsAndProgressCountsEveryGivenBundle) {
    // Slow transfers keep the first eight running while the scheduler is polled.
    SetRoot(s_cdn->Nginx().BaseUrl() + "/slow");
    auto bundles = TenBundles();
    ASSERT_EQ(bundles.size(), 10u);
    int64_t total = 0;
    for (const auto& [name, data] : bundles) total += data->bundleSize;
    std::vector<std::pair<float, float>> progress;
    auto d =
        BundleDownloader::Create(bundles, [&](float done, float all) { progress.emplace_back(done, all); });
    EXPECT_EQ(d->TotalSize(), total);
    // A small transfer may finish before the first poll ends (its slot then takes the next
    // bundle at once), so the rule is checked, not a count: never more than eight at a
    // time, and all eight busy while any bundle waits.
    const auto slotsRule = [&d] {
        EXPECT_LE(d->DownloadingCount(), 8u);
        if (d->PendingCount() > 0) {
            EXPECT_EQ(d->DownloadingCount(), 8u) << "a slot is idle while bundles wait";
        }
    };
    EXPECT_FALSE(d->IsDone());
    EXPECT_LE(d->PendingCount(), 2u) << "eight started at once";
    slotsRule();
    d->IsDone();
    slotsRule();
    ASSERT_TRUE(Poll(*d));
    EXPECT_TRUE(d->IsDone());
    EXPECT_FALSE(d->IsDownloadError());
    ASSERT_FALSE(progress.empty());
    for (const auto& [done, all] : progress) {
        EXPECT_EQ(all, static_cast<float>(total));
        EXPECT_LE(done, all);
    }
    EXPECT_EQ(progress.back().first, static_cast<float>(total));
    for (const auto& [name, data] : bundles)
        EXPECT_EQ(QvnTest::ReadFile(CacheData(data->bundleHash)),
                  QvnTest::ReadFile(CdnBundle(data->bundleHash)))
            << name;

    // An empty set is done at once and reports nothing.
    int calls = 0;
    auto empty = BundleDownloader::Create(BundleManifest::DataMap(false), [&](float, float) { ++calls; });
    EXPECT_TRUE(empty->IsDone());
    EXPECT_FALSE(empty->MoveNext());
    EXPECT_EQ(calls, 0);
}

TEST_F(Downloader, ErrorFlagRisesOnceABundleFailedMoreThanRetryCountWhileOthersKeepTheirSlots) {
    auto bundles = TenBundles();
    auto bad = *bundles.Find("broken.dep.ab");
    bad->bundleCrc ^= 1;  // every download of it is refused
    Engine::LogCapture log;
    auto failures = [&log] {
        size_t n = 0;
        for (const auto& e : log.Entries())
            n += e.message.find("Failed to download bundle: broken.dep.ab") != std::string::npos;
        return n;
    };
    auto d = BundleDownloader::Create(bundles, nullptr);
    d->retryCount = 2;
    EXPECT_FALSE(d->IsDone());
    // Transfers on loopback may end inside the first poll; all eight slots are busy while
    // any bundle waits.
    EXPECT_LE(d->DownloadingCount(), 8u);
    if (d->PendingCount() > 0) {
        EXPECT_EQ(d->DownloadingCount(), 8u);
    }
    // Poll until the third failure, checking the flag after every frame.
    const bool third = RunUntil([&] {
        d->IsDone();
        const size_t n = failures();
        if (n < 3) {
            EXPECT_FALSE(d->IsDownloadError()) << "after " << n << " failures";
        }
        return n >= 3;
    });
    ASSERT_TRUE(third);
    EXPECT_TRUE(d->IsDownloadError());
    EXPECT_TRUE(
        log.Contains("Failed to download bundle: broken.dep.ab, hash: " + bad->bundleHash + ", error: "));
    // The other nine all arrived: the failing one never held more than its own slot.
    ASSERT_TRUE(RunUntil([&] {
        d->IsDone();
        return d->DownloadingCount() + d->PendingCount() <= 1;
    }));
    for (const auto& [name, data] : bundles)
        if (name != "broken.dep.ab") {
            EXPECT_TRUE(fs::exists(CacheData(data->bundleHash))) << name;
        }
    EXPECT_FALSE(fs::exists(CacheData(bad->bundleHash)));
    EXPECT_FALSE(d->IsDone()) << "the failing bundle is still queued";
}

TEST_F(Downloader, LogoBundleIsAlsoKeptAsAPlainFile) {
    auto record = std::make_shared<BundleData>(*CdnManifest("extra", "4")->GetBundleData("cyc.a.ab"));
    record->bundleName = "ui.logoloading.prefab.ab/LogoLoading.prefab.ab";
    BundleManifest::DataMap map(false);
    map.Set(record->bundleName, record);
    const fs::path copy = m_dir->Path() / "data" / "LogoLoading.prefab.ab";
    QvnTest::WriteFile(copy, "old");
    auto d = BundleDownloader::Create(map, nullptr);
    ASSERT_TRUE(Poll(*d));
    EXPECT_TRUE(d->IsDone());
    EXPECT_EQ(QvnTest::ReadFile(copy), QvnTest::ReadFile(CdnBundle(record->bundleHash)));
}
