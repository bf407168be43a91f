// The content update: the changed list of boot-time sources and the sequential upgrade with
// its attempts, network waits, progress and extraction results.

#include "engine/Network.hpp"
#include "resources/Runtime/Bundle/BundleHandle.hpp"
#include "tests/resources/bundlemanager/BundleManagerFixture.hpp"

using namespace QvnBundleTest;

namespace {

// Runs the sequential upgrade of changed bundles through BundleManager and checks what reaches the
// cache and the callbacks. Announce starts from the package and merges a newer Main 2 and an
// on-demand dlc 5, which leaves common.ab as the one changed bundle. Upgrade then hands the
// manager three callbacks that write into a Run, and the tests read that Run while the task is
// pending or after it ends. Since the callbacks hold the Run by reference, it has to outlive the
// task.
class BundleUpgrade : public BundleManagerFixture {
protected:
    // Reachability and the upgrade services belong to the process, not to the fixture. A test
    // stopped by a failed assertion may leave the network down, and installed services still refer
    // to locals of the finished test body, so both are reset before the base clean-up.
    void TearDown() override {
        Engine::Network::SetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        BundleManager::SetUpgradeServices({});
        BundleManagerFixture::TearDown();
    }
    // Package start, then Main 2 (boot-time) and dlc 5 (on demand) announced and pulled.
    void Announce() {
        Await(BundleManager::Initialize());
        // Set only after Initialize has finished, so the start sees the package alone and the pull
        // below has newer versions to find.
        BundleSourceMgr::SetRemote(Sources({Source("Main", "2", UpdateType::UpdateInLogo, true),
                                            Source("dlc", "5", UpdateType::UpdateOnDemand)}));
        Await(BundleManager::PullAndMergeBundleManifest(
            {UpdateType::UpdateInLogo, UpdateType::UpdateOnDemand}));
    }
    struct Run {
        std::vector<std::pair<float, float>> progress;
        std::vector<RetrieveResult> errors;
        // Stays empty until the end callback runs, which keeps "never reported" apart from a
        // reported false.
        std::optional<bool> finished;
        std::function<void()> onError;
    };
    // The error callback records the result before it calls onError, so a hook already counts the
    // current failure: during the fifth one errors.size() is 5. It returns a completed task and so
    // adds no wait of its own between attempts.
    Engine::Task<void> Upgrade(Run& run) {
        return BundleManager::UpgradeChangedBundles(
            [&run](float done, float total) { run.progress.emplace_back(done, total); },
            [&run](bool ok) { run.finished = ok; },
            [&run](RetrieveResult r) {
                run.errors.push_back(r);
                if (run.onError) run.onError();
                return Engine::CompletedTask();
            });
    }
    // Bundles are served in a folder named by the first two characters of their hash: a hash
    // "ab12" is counted under "/content/ab/ab12".
    static size_t BundleHits(const std::string& hash) {
        return Hits("/content/" + hash.substr(0, 2) + "/" + hash);
    }
};

}  // namespace

TEST_F(BundleUpgrade, ChangedListHoldsBootTimeBundlesMissingFromPackageAndCache) {
    Announce();
    auto v2 = CdnManifest("Main", "2");
    auto changed = BundleManager::GetChangedList();
    ASSERT_EQ(changed.size(), 1u) << "ui.ab has the package's hash; dlc is on demand";
    ASSERT_TRUE(changed.Contains("common.ab"));
    EXPECT_EQ((*changed.Find("common.ab"))->bundleHash, v2->GetBundleData("common.ab")->bundleHash);
    EXPECT_EQ(BundleManager::ChangedCount(), 1u);
    EXPECT_EQ(BundleManager::GetChangedBundleSize(), v2->GetBundleData("common.ab")->bundleSize);
    EXPECT_EQ(BundleManager::GetBundleHash("common.ab"), BundleManager::LocalBundles().at("common.ab"))
        << "incomplete boot content is not merged yet";

    // A loaded handle of a changed bundle is unloaded before the upgrade; its objects stay.
    auto handle = BundleManager::LoadBundle("common.ab", true);
    auto text = handle->LoadAsset("Assets/Common/hello.txt", Engine::AssetKind::TextAsset);
    BundleManager::UnloadChangedBundles();
    EXPECT_FALSE(BundleManager::FindBundle("common.ab"));
    EXPECT_TRUE(Engine::IsAlive(text));

    Run run;
    Await(Upgrade(run));
    EXPECT_EQ(run.finished, std::optional<bool>(true));
    EXPECT_TRUE(run.errors.empty());
    ASSERT_FALSE(run.progress.empty());
    // Progress is reported in floats, so the integer size is converted once here and can then be
    // compared for equality.
    const float total = static_cast<float>(v2->GetBundleData("common.ab")->bundleSize);
    for (const auto& [done, all] : run.progress) {
        EXPECT_EQ(all, total);
        EXPECT_LE(done, all);
    }
    // The bound in the loop would also hold for an upgrade that stopped halfway; the last report
    // has to reach the full size.
    EXPECT_EQ(run.progress.back().first, total);
    EXPECT_EQ(QvnTest::ReadFile(CacheData(v2->GetBundleData("common.ab")->bundleHash)),
              QvnTest::ReadFile(CdnBundle(v2->GetBundleData("common.ab")->bundleHash)));
    EXPECT_EQ(BundleManager::ChangedCount(), 0u);

    // Complete now: the next merge takes Main 2, and an empty update still reports the end.
    Await(BundleManager::PullAndMergeBundleManifest({UpdateType::UpdateInLogo}));
    EXPECT_EQ(BundleManager::GetBundleHash("common.ab"), v2->GetBundleData("common.ab")->bundleHash);
    // A fresh Run, because the first one already holds a finished value and progress that would
    // hide a missing report.
    Run again;
    Await(Upgrade(again));
    EXPECT_EQ(again.finished, std::optional<bool>(true));
    EXPECT_TRUE(again.progress.empty());
}

TEST_F(BundleUpgrade, EachFailedAttemptWaitsForTheNetworkAndTheFifthGivesUp) {
    Announce();
    // This copies the pointer and not the record, so the CRC changed below is the one the upgrade
    // compares with.
    auto record = *BundleManager::GetChangedList().Find("common.ab");
    const std::string hash = record->bundleHash;
    // The record's CRC does not match the served file: every download is refused.
    const uint32_t goodCrc = record->bundleCrc;
    // Flipping the lowest bit gives a different value whatever the CRC was, for instance 6 becomes
    // 7.
    record->bundleCrc ^= 1;
    const size_t before = BundleHits(hash);

    // The network is down before the first attempt, yet that attempt is still made: the wait comes
    // after a failure, not before a download.
    Engine::Network::SetReachability(Engine::NetworkReachability::NotReachable);
    Run run;
    auto task = Upgrade(run);
    ASSERT_TRUE(RunUntil([&] { return run.errors.size() == 1; }));
    // Gives a wrongly started second attempt time to show up in the error list and in the server's
    // count.
    Frames(20);
    EXPECT_EQ(run.errors.size(), 1u) << "no second attempt while the network is down";
    EXPECT_EQ(BundleHits(hash), before + 1);
    EXPECT_EQ(run.errors[0].Code, ErrorCode::DataProcessFailed);

    // The fifth failure also waits for the network before the bundle is given up: the
    // network goes down as that failure is reported.
    run.onError = [&run] {
        if (run.errors.size() == 5)
            Engine::Network::SetReachability(Engine::NetworkReachability::NotReachable);
    };
    Engine::Network::SetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    ASSERT_TRUE(RunUntil([&] { return run.errors.size() == 5; }));
    Frames(10);
    // All five errors are in, but the task is held by the wait that follows the last one; only the
    // restored network lets it end.
    EXPECT_FALSE(task.IsCompleted());
    Engine::Network::SetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    Await(task);
    EXPECT_EQ(run.errors.size(), 5u);
    EXPECT_EQ(BundleHits(hash), before + 5);
    EXPECT_EQ(run.finished, std::optional<bool>(false));
    EXPECT_FALSE(fs::exists(CacheData(hash)));
    for (const auto& [done, all] : run.progress) EXPECT_LE(done, all);
    record->bundleCrc = goodCrc;
}

TEST_F(BundleUpgrade, StreamedBundleIsExtractedAndARefusalIsAFailure) {
    Announce();
    auto record = *BundleManager::GetChangedList().Find("common.ab");
    // Sends the bundle through extractBundle after its download.
    record->isStreamedAssets = true;
    std::vector<std::string> asked;
    // Both counters are lowered as they are tested. Call one finds throws at 1 and throws; call
    // two finds throws at 0 and refusals at 1, so it answers false; call three finds refusals at 0
    // and answers true. That makes three calls and two errors.
    int refusals = 1, throws = 1;
    BundleManager::UpgradeServices services;
    services.extractBundle = [&](const std::string& name) -> Engine::Task<bool> {
        asked.push_back(name);
        // The lambda is no coroutine, so this leaves the call itself before any task exists. The
        // upgrade has to turn that into a result too, here DiskFull for ENOSPC.
        if (throws-- > 0) throw std::system_error(ENOSPC, std::generic_category(), "write extract file");
        return Engine::FromResult(refusals-- <= 0);
    };
    std::vector<std::string> traced;
    services.traceAssetDownload = [&](const std::string& url, float, uint64_t size) {
        traced.push_back(url);
        EXPECT_EQ(size, static_cast<uint64_t>(record->bundleSize));
    };
    BundleManager::SetUpgradeServices(services);
    Run run;
    Await(Upgrade(run));
    EXPECT_EQ(asked, (std::vector<std::string>{"common.ab", "common.ab", "common.ab"}));
    ASSERT_EQ(run.errors.size(), 2u);
    EXPECT_EQ(run.errors[0].Code, ErrorCode::DiskFull);
    EXPECT_EQ(run.errors[0].Target, std::optional<std::string>("common.ab"));
    EXPECT_EQ(run.errors[1].Code, ErrorCode::DataProcessFailed) << "a false answer is not a success";
    EXPECT_EQ(run.finished, std::optional<bool>(true));
    // A failed extraction repeats the download as well, so the two failures and the success make
    // three reports.
    EXPECT_EQ(traced.size(), 3u) << "each good download is reported";

    // A bundle without streamed assets needs no extraction.
    auto plain = std::make_shared<BundleData>(*record);
    // Changed on a copy, so the shared record keeps its flag.
    plain->isStreamedAssets = false;
    EXPECT_EQ(Await(BundleManager::ExtractBundleAsync(plain)).Code, ErrorCode::Success);
}
