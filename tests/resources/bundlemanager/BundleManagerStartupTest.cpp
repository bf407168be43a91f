// Start-up of the bundle manager and the merged manifest: package plus cache, remote
// manifests merged by version, and the completeness gate of boot-time and in-game sources.

#include "engine/Log.hpp"
#include "resources/Runtime/Streaming/WebRequest.hpp"
#include "tests/resources/bundlemanager/BundleManagerFixture.hpp"

using namespace QvnBundleTest;

namespace {

// Adds the two ways a test can fake an earlier run: a source list saved on disk and a bundle
// already in the download cache.
class BundleManagerStartup : public BundleManagerFixture {
protected:
    // Saves a source list as the cached one (the file the last update left).
    void SaveCachedSources(std::vector<std::shared_ptr<BundleSource>> list) {
        // The folder is created first because each test begins with a new data directory. The list
        // then goes to the path BundleSourceMgr itself reports.
        fs::create_directories(ManifestCache());
        BundleSourceManifest::Serialize(BundleSourceMgr::GetCachedSourceManifestPath(),
                                        *Sources(std::move(list)));
    }
    // Downloads one bundle of a CDN manifest into the download cache (not loaded).
    void Download(const std::shared_ptr<BundleData>& d) {
        // The hash is passed explicitly because the merged manifest may still hold an older one,
        // and the one-argument GetBundleUrl would build the address from that.
        auto request = WebRequestAssetBundle::GetAssetBundle(
            BundleUtility::GetBundleUrl(d->bundleName, d->bundleHash), d->bundleHash, d->bundleCrc, false,
            static_cast<uint64_t>(d->bundleSize));
        auto op = request->SendWebRequest();
        // A failed ASSERT here leaves this helper, not the calling test, which carries on with its
        // next statement.
        ASSERT_TRUE(RunUntil([&] { return op->isDone(); }));
        ASSERT_EQ(request->Result.Code, ErrorCode::Success) << request->Result.Error;
        request->Dispose();
    }
};

}  // namespace

// No list has been saved and no remote one set, so the package is the one source of data. Equal
// sizes plus a successful lookup of each package name show that the merged manifest holds nothing
// extra.
TEST_F(BundleManagerStartup, WithNothingCachedTheMergedManifestIsThePackage) {
    Await(BundleManager::Initialize());
    auto package = BundleManifest::CreateFromFile(PackageDir() / "Main");
    const auto& merged = BundleManager::Datas();
    ASSERT_EQ(merged.size(), package->Datas().size());
    for (const auto& [name, d] : package->Datas()) {
        auto m = BundleManager::Manifest()->GetBundleData(name);
        ASSERT_TRUE(m) << name;
        EXPECT_EQ(m->bundleHash, d->bundleHash);
        EXPECT_TRUE(m->bundleInPack) << name;
    }
    // LocalBundles: every bundle of the package manifests with its hash.
    auto local = BundleManager::LocalBundles();
    EXPECT_EQ(local.size(), package->Datas().size());
    EXPECT_EQ(local.at("common.ab"), package->GetBundleData("common.ab")->bundleHash);
    EXPECT_TRUE(BundleManager::IsBundleInPack("common.ab", local.at("common.ab")));
    // The name alone does not decide: a known bundle under a different hash counts as outside the
    // package.
    EXPECT_FALSE(BundleManager::IsBundleInPack("common.ab", std::string(32, '0')));
    // The expiry comes from the settings, in days.
    EXPECT_EQ(Engine::BundleCache::ExpirationDelaySeconds(), 12 * 86400);
    // The bundle addresses now use the merged manifest's hashes.
    EXPECT_NE(BundleUtility::GetBundleUrl("ui.ab").find(package->GetBundleData("ui.ab")->bundleHash),
              std::string::npos);
}

// 30000 days are 2592000000 seconds, above the signed 32-bit limit of 2147483647, so a narrower
// multiplication would not give the expected value.
TEST_F(BundleManagerStartup, ExpiryDelayIsSetInSixtyFourBitsAndABadOneIsLoggedNotFatal) {
    m_expiryDays = 30000;  // past 2^31 seconds
    ResetSettings();
    BundleManager::SetCacheExpirationDelay();
    EXPECT_EQ(Engine::BundleCache::ExpirationDelaySeconds(), int64_t{30000} * 86400);

    m_expiryDays = -1;
    // Without this the settings loaded with 30000 would be used again and the negative value would
    // not be tried.
    ResetSettings();
    Engine::LogCapture log;
    BundleManager::SetCacheExpirationDelay();
    EXPECT_TRUE(log.Contains("SetCacheExpirationDelay failed: ")) << "negative delay refused";
    // The refused call leaves the previous delay in force rather than resetting it.
    EXPECT_EQ(Engine::BundleCache::ExpirationDelaySeconds(), int64_t{30000} * 86400);
    m_expiryDays = 12;
    ResetSettings();
}

// Prepares the disk as an earlier run would, then checks how Initialize lays the cached Main 2
// over the package's Main 1.
TEST_F(BundleManagerStartup, CachedVersionOverlaysThePackageAndKeepsEqualHashesInPackage) {
    // The cache holds Main 2 (from an earlier run) and the saved list names it.
    ASSERT_TRUE(Await(BundleManifestDownloader::Get("Main", "2")));
    // Disposing the downloader between preparation and start-up keeps its in-memory state out of
    // what Initialize is meant to find on disk.
    BundleManifestDownloader::Dispose();
    SaveCachedSources({Source("Main", "2", UpdateType::UpdateInLogo, true),
                       Source("dlc", "5", UpdateType::UpdateOnDemand)});
    // The dlc manifest is cached as well, so its absence after start-up comes from its update type
    // and not from a file that could not be found.
    ASSERT_TRUE(Await(BundleManifestDownloader::Get("dlc", "5")));
    BundleManifestDownloader::Dispose();
    // Counted after the preparatory downloads, so any rise is due to Initialize.
    const size_t hits = Hits("/manifest/");

    Await(BundleManager::Initialize());
    EXPECT_EQ(Hits("/manifest/"), hits) << "start-up reads the cache, not the network";
    auto v1 = BundleManifest::CreateFromFile(PackageDir() / "Main");
    auto v2 = CdnManifest("Main", "2");
    ASSERT_EQ(v1->GetBundleData("ui.ab")->bundleHash, v2->GetBundleData("ui.ab")->bundleHash)
        << "fixture: ui.ab unchanged";
    auto common = BundleManager::Manifest()->GetBundleData("common.ab");
    EXPECT_EQ(common->bundleHash, v2->GetBundleData("common.ab")->bundleHash);
    EXPECT_FALSE(common->bundleInPack) << "another hash: out of the package";
    // Main 2 does not flag ui.ab as in the package. It counts as internal because its hash equals
    // the package's, while common.ab changed from "v1" to "v2" and lost that status.
    EXPECT_TRUE(BundleManager::IsInternalBundle("ui.ab")) << "the package's hash: still in the package";
    EXPECT_FALSE(BundleManager::Manifest()->GetBundleData("dlc.ab"))
        << "on-demand sources are not read at start-up";
    // LocalBundles stays the package's, whatever was merged.
    EXPECT_EQ(BundleManager::LocalBundles().at("common.ab"), v1->GetBundleData("common.ab")->bundleHash);

    // The package-only start drops the cached overlay.
    Await(BundleManager::UsePackageManifest());
    EXPECT_EQ(BundleManager::GetBundleHash("common.ab"), v1->GetBundleData("common.ab")->bundleHash);
    EXPECT_TRUE(BundleManager::IsInternalBundle("common.ab"));
}

// Runs the same merge twice, before and after the one changed bundle is downloaded, so that the
// presence of that bundle is what makes the difference.
TEST_F(BundleManagerStartup, BootTimeSourceMergesOnlyOnceAllItsBundlesArePresent) {
    Await(BundleManager::Initialize());
    auto v1 = BundleManifest::CreateFromFile(PackageDir() / "Main");
    auto v2 = CdnManifest("Main", "2");
    const std::string oldHash = v1->GetBundleData("common.ab")->bundleHash;
    const std::string newHash = v2->GetBundleData("common.ab")->bundleHash;

    // The cached list knows Main 1, complete (all in the package).
    BundleSourceMgr::SetCached(Sources({Source("Main", "1", UpdateType::UpdateInLogo, true)}));
    BundleSourceMgr::SetRemote(Sources({Source("Main", "2", UpdateType::UpdateInLogo, true)}));
    // Pulling and merging are separate steps: the manifest of Main 2 arrives, but common.ab is
    // neither in the package nor cached, so the old hash stays.
    Await(BundleManager::PullAndMergeBundleManifest({UpdateType::UpdateInLogo}));
    EXPECT_EQ(BundleManager::GetBundleHash("common.ab"), oldHash)
        << "new boot content not downloaded: not merged";
    ASSERT_TRUE(BundleSourceMgr::Remote()->sources[0]->manifests);
    EXPECT_EQ(BundleSourceMgr::Remote()->sources[0]->manifests->size(), 1u) << "but its manifest was pulled";
    EXPECT_FALSE(BundleManager::IsAllBundlesInPackOrCached(BundleSourceMgr::Remote()->sources[0].get()));

    // Downloaded: the same call merges the new version.
    Download(v2->GetBundleData("common.ab"));
    // One download completes the source, as the other bundle, ui.ab, has the hash already in the
    // package.
    EXPECT_TRUE(BundleManager::IsAllBundlesInPackOrCached(BundleSourceMgr::Remote()->sources[0].get()));
    Await(BundleManager::PullAndMergeBundleManifest({UpdateType::UpdateInLogo}));
    EXPECT_EQ(BundleManager::GetBundleHash("common.ab"), newHash);
    EXPECT_FALSE(BundleManager::IsInternalBundle("common.ab"));
    EXPECT_TRUE(BundleManager::IsInternalBundle("ui.ab"));
}

// Covers the choice made when a remote source fails the completeness test: a cached source may
// replace it if its update type matches.
TEST_F(BundleManagerStartup, IncompleteSourceFallsBackToACompleteCachedOneOfTheSameKind) {
    Await(BundleManager::Initialize());
    auto cachedMain = Source("Main", "1", UpdateType::UpdateInGame, true);
    // The cached source's manifest is the package's copy of version 1 (all in the package);
    // the remote version 2 is not downloaded.
    cachedMain->manifests = std::make_shared<std::vector<std::shared_ptr<BundleManifest>>>();
    cachedMain->manifests->push_back(BundleManifest::CreateFromFile(PackageDir() / "Main"));
    // Set by hand so the manifest agrees with the version "1" of the source that carries it.
    cachedMain->manifests->back()->SetVersion(1);
    BundleSourceMgr::SetCached(Sources({cachedMain}));
    BundleSourceMgr::SetRemote(Sources({Source("Main", "2", UpdateType::UpdateInGame)}));
    Await(BundleManager::PullAndMergeBundleManifest({UpdateType::UpdateInGame}));
    EXPECT_EQ(BundleManager::GetBundleHash("common.ab"),
              cachedMain->manifests->at(0)->GetBundleData("common.ab")->bundleHash);

    // Another kind of cached source does not stand in.
    cachedMain->update_type = UpdateType::UpdateInLogo;
    // The cached list shares cachedMain, so the new update type is visible there too. Merging Main
    // 2 first makes the current hash differ from the cached source's, so a wrong fallback to
    // version 1 would show up as a change.
    BundleManager::MergeBundleManifest(CdnManifest("Main", "2").get());
    const std::string before = BundleManager::GetBundleHash("common.ab");
    Await(BundleManager::PullAndMergeBundleManifest({UpdateType::UpdateInGame}));
    EXPECT_EQ(BundleManager::GetBundleHash("common.ab"), before);
}

// On-demand sources skip the completeness gate that the boot-time and in-game tests rely on.
TEST_F(BundleManagerStartup, OnDemandSourcesMergeAtOnceLowestVersionFirst) {
    Await(BundleManager::Initialize());
    auto dlc5 = CdnManifest("dlc", "5");
    // Listed 5 before 3: the merge still applies 3, then 5.
    BundleSourceMgr::SetRemote(Sources(
        {Source("dlc", "5;3", UpdateType::UpdateOnDemand), Source("Main", "2", UpdateType::UpdateInLogo)}));
    // Applying 3 and then 5 leaves the hash of dlc 5; following the listed order would end on dlc
    // 3. Main 2 has another update type, so its manifests pointer stays null.
    Await(BundleManager::PullAndMergeBundleManifest({UpdateType::UpdateOnDemand}));
    EXPECT_EQ(BundleManager::GetBundleHash("dlc.ab"), dlc5->GetBundleData("dlc.ab")->bundleHash)
        << "merged although none of its bundles is present";
    EXPECT_FALSE(BundleManager::IsBundleInPackOrCached("dlc.ab", dlc5->GetBundleData("dlc.ab")->bundleHash));
    EXPECT_FALSE(BundleSourceMgr::Remote()->sources[1]->manifests) << "other update types are not pulled";

    // Given versions of several sources: merged by version into a new manifest.
    auto m = Await(BundleManager::PullBundleManifest({{"dlc", "5"}, {"dlc", "3"}, {"dlc", "404"}}));
    // The content has no dlc version 404, yet the request still yields a manifest from the two
    // versions that exist.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetBundleData("dlc.ab")->bundleHash, dlc5->GetBundleData("dlc.ab")->bundleHash);
    // The result starts out empty rather than as a copy of the merged manifest, which does contain
    // common.ab.
    EXPECT_FALSE(m->GetBundleData("common.ab"));
}

// Goes through the overloads for a map, a manifest and a source, where "nothing to check" has
// different answers.
TEST_F(BundleManagerStartup, CompletenessTestsOverMapsManifestsAndSources) {
    Await(BundleManager::Initialize());
    auto package = BundleManifest::CreateFromFile(PackageDir() / "Main");
    auto v2 = CdnManifest("Main", "2");
    BundleManifest::DataMap empty(false);
    // An empty map has no bundle that could be absent, so it counts as complete.
    EXPECT_TRUE(BundleManager::IsAllBundlesInPackOrCached(empty));
    // The cast selects the manifest overload; a bare nullptr would fit the source overload equally
    // well.
    EXPECT_FALSE(BundleManager::IsAllBundlesInPackOrCached(static_cast<const BundleManifest*>(nullptr)));
    EXPECT_TRUE(BundleManager::IsAllBundlesInPackOrCached(package.get()));
    // One absent bundle is enough: ui.ab matches the package, but the new common.ab has not been
    // downloaded.
    EXPECT_FALSE(BundleManager::IsAllBundlesInPackOrCached(v2.get()));
    auto s = Source("Main", "2", UpdateType::UpdateInLogo);
    EXPECT_FALSE(BundleManager::IsAllBundlesInPackOrCached(s.get())) << "no manifest list";
    s->manifests = std::make_shared<std::vector<std::shared_ptr<BundleManifest>>>();
    // Unlike the empty map, a source without manifests is incomplete, since nothing is known yet
    // about its bundles.
    EXPECT_FALSE(BundleManager::IsAllBundlesInPackOrCached(s.get())) << "an empty manifest list";
    s->manifests->push_back(package);
    EXPECT_TRUE(BundleManager::IsAllBundlesInPackOrCached(s.get()));
    // The complete package manifest stays in the list, so the change to false shows that every
    // manifest of a source must be complete.
    s->manifests->push_back(v2);
    EXPECT_FALSE(BundleManager::IsAllBundlesInPackOrCached(s.get()));
}
