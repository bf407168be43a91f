// Bundle handles through the bundle manager: kinds, downloads through the cache, shared
// handles, dependency cycles and failures, progress, marking and sweeping, lookups.

#include <typeinfo>

#include "engine/Log.hpp"
#include "resources/Runtime/Bundle/BundleHandle.hpp"
#include "resources/Runtime/Streaming/DownloadTask.hpp"
#include "tests/resources/bundlemanager/BundleManagerFixture.hpp"

using namespace QvnBundleTest;

namespace {

class BundleLoading : public BundleManagerFixture {
protected:
    // The package's Main 1 plus the downloaded source extra 4.
    void Start() {
        // The package's manifest has to be in place before extra is merged into it. Tests call
        // Start themselves, as their first step, because the hashes and bundle names they use come
        // from the merged manifest.
        Await(BundleManager::Initialize());
        auto extra = Await(BundleManifestDownloader::Get("extra", "4"));
        ASSERT_TRUE(extra);
        BundleManager::MergeBundleManifest(extra.get());
    }
    static std::string Hash(const std::string& bundle) { return BundleManager::GetBundleHash(bundle); }
    // Counts the server's requests for one bundle file, stored as /content/, the hash's first two
    // characters, then the whole hash: a hash beginning with 3f is looked for under /content/3f/.
    // The hash comes from the current manifest, so a merge that changes it also changes which file
    // is counted.
    static size_t BundleHits(const std::string& bundle) {
        return Hits("/content/" + Hash(bundle).substr(0, 2) + "/" + Hash(bundle));
    }
    static std::string TextOf(const std::shared_ptr<Engine::AssetObject>& o) {
        auto t = std::dynamic_pointer_cast<Engine::TextAsset>(o);
        return t ? std::string(t->Text()) : std::string("<none>");
    }
    // Done includes failed: a true result says nothing about errors, so callers check HasError
    // separately.
    bool WaitDone(const std::shared_ptr<Bundle>& b) {
        return RunUntil([&] { return b->isDone(); });
    }
};

// A handle whose state the test sets, to drive the shared progress and completion rules.
struct FixedBundle : Bundle {
    // Progress and completion are set independently, so a test can build states such as progress 0
    // and not done without any real download.
    FixedBundle(std::string n, float progressValue, bool isDoneValue)
        : Bundle(std::move(n)), p(progressValue), done(isDoneValue) {}
    float progress() override { return p; }
    bool isDone() override { return done; }
    float p;
    bool done;
};
// The using declarations make these members callable from the test, so the rules can be checked on
// a bare handle without a manifest or a server.
struct ProbeBundle : Bundle {
    using Bundle::Bundle;
    using Bundle::CombinedProgress;
    using Bundle::DependenciesDone;
};

}  // namespace

TEST_F(BundleLoading, KindFollowsThePackageAtCreationAndAMergeReplacesOnlyChangedBundles) {
    Start();
    struct Case {
        const char* bundle;
        bool async;
        const std::type_info& kind;
    };
    // The order matters. ui.ab is loaded first and synchronously, so it creates the shared
    // common.ab handle as BundleInternal; remote.ab depends on common.ab too and would otherwise
    // decide its kind by loading it asynchronously.
    const Case cases[] = {
        {"ui.ab", false, typeid(BundleInternal)},
        {"remote.ab", true, typeid(BundleAsync)},
        {"scenes.ab", false, typeid(Bundle)},
    };
    for (const auto& c : cases) {
        auto b = BundleManager::LoadBundle(c.bundle, c.async, true);
        ASSERT_TRUE(b) << c.bundle;
        // typeid of the dereferenced handle is its exact dynamic type. A dynamic_cast would also
        // accept a derived kind and miss a wrong choice.
        EXPECT_EQ(typeid(*b), c.kind) << c.bundle;
        ASSERT_TRUE(WaitDone(b)) << c.bundle;
        EXPECT_FALSE(b->HasError()) << c.bundle << ": " << b->error().value_or("");
    }
    EXPECT_EQ(typeid(*BundleManager::FindBundle("common.ab")), typeid(BundleInternal))
        << "ui.ab's dependency";
    auto icon =
        BundleManager::FindBundle("ui.ab")->LoadAsset("Assets/UI/icon.png", Engine::AssetKind::Sprite);
    EXPECT_TRUE(std::dynamic_pointer_cast<Engine::Sprite>(icon));

    // A handle keeps the kind it was created with, so the old ones must go before an asynchronous
    // load can show its own kind.
    BundleManager::UnloadAllBundles(true);
    EXPECT_EQ(BundleManager::BundleCount(), 0u);
    auto ui = BundleManager::LoadBundleAsync("ui.ab", true);
    EXPECT_EQ(typeid(*ui), typeid(BundleInternalAsync));
    ASSERT_EQ(ui->dependencies.size(), 1u);
    EXPECT_EQ(typeid(*ui->dependencies[0]), typeid(BundleInternalAsync));
    ASSERT_TRUE(WaitDone(ui));
    EXPECT_TRUE(ui->assetBundle());

    // Main 2 keeps ui.ab byte for byte: its loaded handle stays, kind and all. It moves
    // common.ab to a new hash out of the package: the old version's handle goes with the
    // merge, and the next load is the downloaded kind (a stale handle would read old bytes).
    std::vector<std::string> replaced;
    // The listener writes to a local variable by reference, so it has to be removed before the
    // test ends; a later merge would otherwise write to a vector that no longer exists.
    const auto listen = BundleManager::BundlesReplaced().Add(
        [&](const std::vector<std::string>& names) { replaced = names; });
    BundleManager::MergeBundleManifest(Await(BundleManifestDownloader::Get("Main", "2")).get());
    BundleManager::BundlesReplaced().Remove(listen);
    EXPECT_EQ(replaced, std::vector<std::string>{"common.ab"});
    EXPECT_EQ(BundleManager::FindBundle("ui.ab"), ui);
    EXPECT_EQ(typeid(*BundleManager::FindBundle("ui.ab")), typeid(BundleInternalAsync));
    EXPECT_FALSE(BundleManager::FindBundle("common.ab"));
    EXPECT_FALSE(BundleManager::IsInternalBundle("common.ab"));
    auto common = BundleManager::LoadBundle("common.ab", true);
    // ui.ab was not replaced and still points to the old common.ab handle in its dependencies,
    // while the manager now hands out a new one.
    EXPECT_NE(common, ui->dependencies[0]);
    EXPECT_EQ(typeid(*common), typeid(Bundle));
    ASSERT_TRUE(WaitDone(common));
    EXPECT_FALSE(common->HasError()) << common->error().value_or("");
    EXPECT_EQ(TextOf(common->LoadAsset("Assets/Common/hello.txt", Engine::AssetKind::TextAsset)), "v2");
}

TEST_F(BundleLoading, DownloadedBundleComesThroughTheCacheByteForByte) {
    Start();
    // Request counts are compared as differences from a starting value, so requests made earlier
    // in the suite do not disturb the check.
    const size_t before = BundleHits("remote.ab");
    auto b = BundleManager::LoadBundle("remote.ab", true);
    // gtest evaluates the streamed part only when the check fails, which is the case where error()
    // holds a value. The same pattern elsewhere relies on this.
    ASSERT_FALSE(b->HasError()) << *b->error();
    EXPECT_EQ(BundleHits("remote.ab"), before + 1);
    EXPECT_EQ(QvnTest::ReadFile(CacheData(Hash("remote.ab"))),
              QvnTest::ReadFile(CdnBundle(Hash("remote.ab"))));
    EXPECT_EQ(TextOf(b->LoadAsset("Assets/Remote/r.txt", Engine::AssetKind::TextAsset)), "remote");
    ASSERT_EQ(b->dependencies.size(), 1u);
    EXPECT_EQ(b->dependencies[0]->name, "common.ab");

    // Asked again after an unload: the cache answers.
    BundleManager::UnloadAllBundles(true);
    auto again = BundleManager::LoadBundleAsync("remote.ab", true);
    ASSERT_TRUE(WaitDone(again));
    EXPECT_TRUE(again->assetBundle());
    EXPECT_EQ(BundleHits("remote.ab"), before + 1);

    // A missing asset: nothing, and the engine's error log says so.
    Engine::LogCapture log;
    // The asset is in the bundle as Assets/Remote/r.txt; only the letter case differs. Asset paths
    // inside a bundle are therefore matched exactly, unlike bundle names.
    EXPECT_FALSE(again->LoadAsset("assets/remote/R.txt", Engine::AssetKind::TextAsset));
    EXPECT_TRUE(log.Contains(Bundle::MissingAssetMessage("assets/remote/R.txt")));
    // The full text is written out because the check above compares the log with the function that
    // builds the message, and would still pass if that text changed.
    EXPECT_TRUE(log.Contains(
        "从AssetBundle加载资源失败: \"assets/remote/R.txt\", 请检查大小写与资源路径是否完全匹配"));
}

// A cached bundle that no longer opens, or whose bytes no longer match the manifest's CRC,
// is removed and downloaded again at the next start, once, with a warning.
TEST_F(BundleLoading, ADamagedCachedBundleIsDownloadedAgainOncePerStart) {
    Start();
    ASSERT_FALSE(BundleManager::LoadBundle("remote.ab", true)->HasError());
    const fs::path data = CacheData(Hash("remote.ab"));
    const std::string good = QvnTest::ReadFile(data);
    // The damage below needs byte 40 and a useful half of the file, so a bundle that is too small
    // stops the test here.
    ASSERT_GT(good.size(), 100u);
    // "cut" keeps the first half of the file. "one byte changed" flips a single bit of byte 40, so
    // 0x41 would become 0x61; the length stays the same and a size check alone would not notice.
    struct Case {
        const char* damage;
        bool async;
        std::string bytes;
    } cases[] = {
        {"cut", false, good.substr(0, good.size() / 2)},
        {"one byte changed", true, good.substr(0, 40) + char(good[40] ^ 0x20) + good.substr(41)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        BundleManager::UnloadAllBundles(true);
        QvnTest::WriteFile(data, c.bytes);
        // The first load has already checked this file. Without forgetting that, the new damage
        // would not be looked for within the same process.
        DownloadTask::ForgetCheckedFilesForTests();  // as the next start
        const size_t before = BundleHits("remote.ab");
        Engine::LogCapture log;
        auto b = c.async ? BundleManager::LoadBundleAsync("remote.ab", true)
                         : BundleManager::LoadBundle("remote.ab", true);
        ASSERT_TRUE(WaitDone(b));
        ASSERT_FALSE(b->HasError()) << *b->error();
        EXPECT_EQ(TextOf(b->LoadAsset("Assets/Remote/r.txt", Engine::AssetKind::TextAsset)), "remote");
        EXPECT_EQ(BundleHits("remote.ab"), before + 1);
        // The cache holds the good bytes again, which also gives the next case a sound file to
        // start from.
        EXPECT_EQ(QvnTest::ReadFile(data), good);
        EXPECT_TRUE(log.Contains("is damaged")) << "logged";

        // Sound again: later loads of this start use the cache.
        BundleManager::UnloadAllBundles(true);
        ASSERT_TRUE(WaitDone(BundleManager::LoadBundleAsync("remote.ab", true)));
        EXPECT_EQ(BundleHits("remote.ab"), before + 1);
    }
}

TEST_F(BundleLoading, SynchronousLoadWaitsForTheAsynchronousOneAndSharesItsHandle) {
    Start();
    const size_t before = BundleHits("remote.ab");
    auto async = BundleManager::LoadBundleAsync("remote.ab", true);
    // No frame is run between the two requests, so the download is still open when the synchronous
    // call arrives and has to finish it itself.
    auto sync = BundleManager::LoadBundle("remote.ab", true);
    EXPECT_EQ(sync, async);
    EXPECT_EQ(sync->references, 2);
    EXPECT_TRUE(sync->isDone()) << "the synchronous request waited";
    EXPECT_EQ(TextOf(sync->LoadAsset("Assets/Remote/q.txt", Engine::AssetKind::TextAsset)), "q");
    EXPECT_EQ(BundleHits("remote.ab"), before + 1);
    // remote.ab has two references, one per request, but common.ab has one: the second request
    // found an existing handle and did not take the dependencies again.
    EXPECT_EQ(BundleManager::FindBundle("common.ab")->references, 1) << "dependencies walked once";
}

TEST_F(BundleLoading, DependencyCycleIsWalkedOnce) {
    Start();
    const size_t a0 = BundleHits("cyc.a.ab"), b0 = BundleHits("cyc.b.ab");
    // A loads B, and B names A as its own dependency. A is already in the loading chain by then,
    // so B skips it and the recursion ends.
    auto a = BundleManager::LoadBundleAsync("cyc.a.ab", true);
    ASSERT_TRUE(WaitDone(a));
    auto b = BundleManager::FindBundle("cyc.b.ab");
    ASSERT_TRUE(b);
    ASSERT_EQ(a->dependencies.size(), 1u);
    EXPECT_EQ(a->dependencies[0], b);
    EXPECT_TRUE(b->dependencies.empty()) << "B does not load A again";
    // A's reference comes from the test's load and B's from A. Had B taken A as well, A would
    // stand at 2 and the two would keep each other referenced.
    EXPECT_EQ(a->references, 1);
    EXPECT_EQ(b->references, 1);
    EXPECT_EQ(BundleHits("cyc.a.ab"), a0 + 1);
    EXPECT_EQ(BundleHits("cyc.b.ab"), b0 + 1);
    // The chain outlives the load that filled it; it is still there after A is done.
    EXPECT_TRUE(BundleManager::IsInDependenciesLoadingChain("cyc.b.ab"));

    // Marking from A reaches B through the names and ends at the cycle.
    a->GCMark();
    EXPECT_TRUE(a->markAlive);
    EXPECT_TRUE(b->markAlive);

    // A new root load starts a new chain; Reset empties it and keeps the handles.
    BundleManager::LoadBundle("scenes.ab", true);
    EXPECT_FALSE(BundleManager::IsInDependenciesLoadingChain("cyc.b.ab"));
    BundleManager::Reset();
    EXPECT_FALSE(BundleManager::IsInDependenciesLoadingChain("scenes.ab"));
    EXPECT_EQ(BundleManager::FindBundle("cyc.a.ab"), a);
}

TEST_F(BundleLoading, FailedDownloadRecordsNoErrorAndIsLoggedWhenItsBundleIsRead) {
    Start();
    // The manifest's CRC does not match the served file: the download is refused.
    BundleManager::Manifest()->GetBundleData("broken.dep.ab")->bundleCrc ^= 1;
    auto top = BundleManager::LoadBundleAsync("needs.broken.ab", true);
    ASSERT_TRUE(WaitDone(top));
    auto failed = BundleManager::FindBundle("broken.dep.ab");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isDone());
    EXPECT_FALSE(failed->HasError()) << *failed->error();
    EXPECT_FALSE(top->HasError()) << "only a recorded error fails the dependent";
    EXPECT_TRUE(top->LoadAsset("Assets/Broken/top.txt", Engine::AssetKind::TextAsset));
    {
        // The capture covers just this one read, so the count of two leaves out anything logged
        // during the download.
        Engine::LogCapture log;
        EXPECT_FALSE(failed->assetBundle());
        EXPECT_EQ(log.Count(Engine::LogType::Error), 2u) << "the bundle's name, then the download's error";
        EXPECT_TRUE(log.Contains("broken.dep.ab"));
    }
    EXPECT_FALSE(fs::exists(CacheData(Hash("broken.dep.ab")))) << "a refused file is not kept";

    // The synchronous kind reports its own failure text.
    BundleManager::UnloadAllBundles(true);
    auto dep = BundleManager::LoadBundle("broken.dep.ab", true);
    ASSERT_TRUE(dep->HasError());
    EXPECT_EQ(*dep->error(), "broken.dep.ab LoadFromFile failed");
    EXPECT_FALSE(dep->assetBundle());

    // No hash in the manifest: no address, no request.
    auto none = BundleManager::LoadBundleAsync("unknown.ab", true);
    // No frame has run since the request, so the handle was already finished when LoadBundleAsync
    // returned.
    EXPECT_TRUE(none->isDone());
    EXPECT_EQ(*none->error(), "unknown.ab LoadFromFileAsync failed");
}

TEST(BundleProgress, MeanOfOwnAndDependencyProgressAndFirstFailedDependencyWins) {
    struct Case {
        float self;
        std::vector<float> deps;
        float expected;
    };
    // The result is (own + sum of dependencies) / (1 + their number). The first case is (0.5 + 1 +
    // 0) / 3 = 0.5, the third (0 + 1) / 2 = 0.5; without dependencies the own value stays as it
    // is.
    const Case cases[] = {
        {0.5f, {1.f, 0.f}, 0.5f},
        {0.2f, {}, 0.2f},
        {0.f, {1.f}, 0.5f},
        {1.f, {1.f, 1.f, 1.f}, 1.f},
    };
    for (const auto& c : cases) {
        ProbeBundle p("p.ab");
        for (float d : c.deps) p.dependencies.push_back(std::make_shared<FixedBundle>("d.ab", d, true));
        EXPECT_FLOAT_EQ(p.CombinedProgress(c.self), c.expected) << c.self << " with " << c.deps.size();
    }

    ProbeBundle p("p.ab");
    auto slow = std::make_shared<FixedBundle>("slow.ab", 0.f, false);
    auto bad = std::make_shared<FixedBundle>("bad.ab", 1.f, true);
    bad->setError(std::string("bad.ab LoadFromFile failed"));
    // Dependencies are examined in order. With slow first the answer is "not done" before bad is
    // reached, so no error is recorded. With bad first the handle counts as done at once, with
    // bad's error inside its own, although slow is still running.
    p.dependencies = {slow, bad};
    EXPECT_FALSE(p.DependenciesDone(true)) << "the first unfinished one decides";
    EXPECT_FALSE(p.HasError());
    p.dependencies = {bad, slow};
    EXPECT_TRUE(p.DependenciesDone(false));
    EXPECT_EQ(*p.error(), "Failed to load dependency: bad.ab, bad.ab LoadFromFile failed");

    // Counts below zero are logged, not raised.
    Engine::LogCapture log;
    // Load takes the count to 1 and the first Unload back to 0, which is not logged. The second
    // Unload gives -1: the message appears and the count is not held at zero.
    p.Load();
    p.Unload();
    EXPECT_FALSE(log.Contains("ref count less than 0"));
    p.Unload();
    EXPECT_EQ(p.references, -1);
    EXPECT_TRUE(log.Contains("[Bundle] Bundle 'p.ab' ref count less than 0"));
}

TEST_F(BundleLoading, SweepKeepsLoadingAndMarkedHandlesAndDisposesTheRestWithTheirObjects) {
    Start();
    // A throttled download stays loading through any number of sweeps.
    SetRoot(s_cdn->Url("crawl"));
    auto slow = BundleManager::LoadBundleAsync("slow.ab", true);
    // The root is put back right after the request: slow.ab goes on from the throttled address it
    // started with, while remote.ab must come at full speed.
    SetRoot(s_cdn->Nginx().BaseUrl());
    auto remote = BundleManager::LoadBundleAsync("remote.ab", true);
    ASSERT_TRUE(WaitDone(remote));
    auto text = remote->LoadAsset("Assets/Remote/r.txt", Engine::AssetKind::TextAsset);
    ASSERT_TRUE(text);
    // If slow.ab had finished, the sweeps would be free to dispose of it and the last checks would
    // test nothing.
    ASSERT_FALSE(slow->isDone()) << "fixture: the throttled download should still run";

    // Marked through remote.ab: remote and its dependency stay, flags cleared.
    remote->GCMark();
    // The sweep clears the marks of the handles it keeps, so a mark protects for one sweep and has
    // to be set again before the next.
    BundleManager::Sweep();
    EXPECT_TRUE(BundleManager::FindBundle("remote.ab"));
    EXPECT_TRUE(BundleManager::FindBundle("common.ab"));
    EXPECT_FALSE(remote->markAlive);
    // Taken while remote.ab and common.ab are both open, so the later difference of 2 is exactly
    // these two.
    const size_t loaded = Engine::AssetBundle::LoadedCount();

    // Not marked again: both go, with the objects loaded from them.
    for (int i = 0; i < 3; ++i) BundleManager::Sweep();
    EXPECT_FALSE(BundleManager::FindBundle("remote.ab"));
    EXPECT_FALSE(BundleManager::FindBundle("common.ab"));
    EXPECT_EQ(Engine::AssetBundle::LoadedCount(), loaded - 2);
    EXPECT_FALSE(Engine::IsAlive(text));
    EXPECT_EQ(BundleManager::FindBundle("slow.ab"), slow) << "still loading: left alone";
    EXPECT_EQ(BundleManager::BundleCount(), 1u);
}

TEST_F(BundleLoading, UnloadingForAChangeKeepsLoadedObjects) {
    Start();
    auto b = BundleManager::LoadBundle("remote.ab", true);
    auto text = b->LoadAsset("Assets/Remote/r.txt", Engine::AssetKind::TextAsset);
    ASSERT_TRUE(text);
    // Unlike a sweep, this closes the bundle but leaves the objects loaded from it alive, so text
    // stays usable while the handle in b no longer gives a bundle.
    BundleManager::UnloadAssetBundle("remote.ab");
    EXPECT_FALSE(BundleManager::FindBundle("remote.ab"));
    EXPECT_TRUE(Engine::IsAlive(text));
    EXPECT_EQ(TextOf(text), "remote");
    EXPECT_FALSE(b->assetBundle());
    // The dependency is not removed along with it: common.ab stays registered with no references.
    EXPECT_EQ(BundleManager::FindBundle("common.ab")->references, 0)
        << "the dependency's reference came back";

    // A scene bundle gives no assets, and says nothing about it.
    auto scenes = BundleManager::LoadBundle("scenes.ab", true);
    // The bundle itself opens normally; it is the asset loads on it that return nothing, for the
    // synchronous and the asynchronous call alike.
    ASSERT_TRUE(scenes->assetBundle());
    Engine::LogCapture log;
    EXPECT_FALSE(scenes->LoadAsset("Assets/Scenes/World.unity", Engine::AssetKind::Object));
    EXPECT_FALSE(scenes->LoadAssetAsync("Assets/Scenes/World.unity", Engine::AssetKind::Object));
    EXPECT_EQ(log.Count(Engine::LogType::Error), 0u);
}

TEST_F(BundleLoading, LookupsOnTheMergedManifest) {
    Start();
    EXPECT_EQ(BundleManager::GetBundleGroups("Assets/UI/icon.png"), (std::vector<std::string>{"ui", "boot"}));
    EXPECT_TRUE(BundleManager::GetBundleGroups("Assets/None.png").empty());
    EXPECT_EQ(BundleManager::GetBundleName("Assets/Remote/r.txt")->bundleName, "remote.ab");
    EXPECT_EQ(BundleManager::GetBundleData("Assets/Remote/r.txt")->bundleName, "remote.ab");
    EXPECT_FALSE(BundleManager::GetBundleData("Assets/None.png"));
    EXPECT_EQ(BundleManager::GetBundleHash("REMOTE.AB"), Hash("remote.ab")) << "bundle names ignore case";
    EXPECT_EQ(BundleManager::GetHash128("remote.ab").ToString(), Hash("remote.ab"));
    // Unknown bundles give neutral values and no exception: an empty hash, an invalid Hash128, CRC
    // 0, no dependencies.
    EXPECT_EQ(BundleManager::GetBundleHash("none.ab"), "");
    EXPECT_FALSE(BundleManager::GetHash128("none.ab").IsValid());
    EXPECT_EQ(BundleManager::GetCrc32("none.ab"), 0u);
    EXPECT_NE(BundleManager::GetCrc32("remote.ab"), 0u);
    EXPECT_EQ(BundleManager::GetBundleDependencies("ui.ab"), std::vector<std::string>{"common.ab"});
    EXPECT_TRUE(BundleManager::GetBundleDependencies("none.ab").empty());
    EXPECT_FALSE(BundleManager::IsInternalBundle("none.ab"));
    EXPECT_EQ(BundleManager::GetAtlasPath("Main"), "Assets/UI/Atlas/Main.spriteatlas");
    EXPECT_EQ(BundleManager::GetAtlasPath("None"), "");

    // The return value and info answer different questions. An atlas sprite gives true and a
    // record, a sprite outside an atlas gives false and a record with an empty atlasPath, and an
    // unknown path gives false and resets info, so the previous call's record does not linger.
    std::shared_ptr<SpriteInfo> info;
    EXPECT_TRUE(BundleManager::IsAtlasSprite("Assets/UI/Atlas/Main/ok.png", info));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->spriteName, "ok");
    EXPECT_FALSE(BundleManager::IsAtlasSprite("Assets/UI/icon.png", info)) << "a sprite outside an atlas";
    ASSERT_TRUE(info) << "its record is still handed out";
    EXPECT_EQ(info->atlasPath, "");
    EXPECT_FALSE(BundleManager::IsAtlasSprite("Assets/None.png", info));
    EXPECT_FALSE(info);

    std::vector<std::string> assets;
    BundleManager::GetBundleAssets("Remote.ab", assets);
    EXPECT_EQ(assets, (std::vector<std::string>{"Assets/Remote/r.txt", "Assets/Remote/q.txt"}));
    assets.clear();
    BundleManager::GetBundleAssets("remote.ab", assets,
                                   [](const std::string& p) { return p.find("q.") != std::string::npos; });
    EXPECT_EQ(assets, std::vector<std::string>{"Assets/Remote/q.txt"});
    // A null filter is an error and does not mean "take all"; the overload without a filter does
    // that.
    EXPECT_THROW(BundleManager::GetBundleAssets("remote.ab", assets, nullptr), std::invalid_argument);
    std::set<std::string> set;
    BundleManager::GetBundleAssets("remote.ab", set);
    EXPECT_EQ(set.size(), 2u);

    // Slashes become dots and .ab is appended, with the letter case kept. A path that does not
    // begin with "assets", in any case, gets "assets." in front: ui/main becomes
    // assets.ui.main.ab, while ASSETSX/y counts as beginning with it and gets no prefix.
    const std::pair<const char*, const char*> editorPaths[] = {{"Assets/UI/Main", "Assets.UI.Main.ab"},
                                                               {"ui/main", "assets.ui.main.ab"},
                                                               {"ASSETSX/y", "ASSETSX.y.ab"}};
    for (const auto& [in, out] : editorPaths)
        EXPECT_EQ(BundleManager::ConvertEditorPathToBundleName(in), out) << in;

    // The variant switches address lookups at once.
    EXPECT_EQ(BundleManager::GetAssetPath("icon"), "icon");
    BundleManager::SetUsingVariant("hd");
    EXPECT_EQ(BundleManager::UsingVariant(), "hd");
    EXPECT_EQ(BundleManager::GetAssetPath("icon"), "Assets/UI/icon_hd.png");
    BundleManager::SetUsingVariant("sd");
    EXPECT_EQ(BundleManager::GetBundleName("icon")->bundleName, "ui.ab");
    EXPECT_EQ(BundleManager::GetAssetPath("icon"), "Assets/UI/icon.png");
}

namespace {

// A dynamic handle downloads its bundle through the cache in Initialize, loads the
// dependencies not already in the loading chain (also after a failure), and has its own
// error text.
TEST_F(BundleLoading, DynamicHandleLoadsThroughTheCacheAndWalksTheChainOnce) {
    Start();
    // A root load of a bundle without dependencies: the chain holds only it.
    ASSERT_FALSE(BundleManager::LoadBundle("broken.dep.ab", true)->HasError());
    // The handle is built directly and not through the manager, so the test has to call Initialize
    // and, at the end, Dispose itself.
    auto dynamic = std::make_shared<BundleDynamic>("remote.ab");
    EXPECT_EQ(dynamic->dependencyNames, std::vector<std::string>{"common.ab"}) << "named at construction";
    const size_t before = BundleHits("remote.ab");
    dynamic->Initialize();
    ASSERT_FALSE(dynamic->HasError()) << *dynamic->error();
    EXPECT_EQ(BundleHits("remote.ab"), before + 1);
    EXPECT_EQ(QvnTest::ReadFile(CacheData(Hash("remote.ab"))),
              QvnTest::ReadFile(CdnBundle(Hash("remote.ab"))));
    ASSERT_EQ(dynamic->dependencies.size(), 1u);
    EXPECT_EQ(dynamic->dependencies[0]->name, "common.ab");
    // The typed asset load: the text as a text, nothing as another type.
    auto text = dynamic->LoadAsset<Engine::TextAsset>("Assets/Remote/r.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), "remote");
    EXPECT_FALSE(dynamic->LoadAsset<Engine::Sprite>("Assets/Remote/r.txt"));

    // A dependency being loaded higher up the chain is not loaded again.
    ASSERT_FALSE(BundleManager::LoadBundle("ui.ab", true)->HasError());  // chain: ui.ab, common.ab
    auto second = std::make_shared<BundleDynamic>("remote.ab");
    // common.ab is in the chain left by ui.ab, so this handle does not take it and its dependency
    // list stays empty, although the name is still known from construction.
    second->Initialize();
    EXPECT_TRUE(second->dependencies.empty());

    // No such bundle: its own error text, no typed loads, and its dependencies still walked.
    Engine::LogCapture log;
    auto none = std::make_shared<BundleDynamic>("nope.ab");
    none->Initialize();
    // Comparing with an optional also covers the case of no error at all: it fails the check
    // without reading an empty value.
    EXPECT_EQ(none->error(), std::optional<std::string>("nope.ab Load BundleRemote failed"));
    EXPECT_FALSE(none->LoadAsset<Engine::TextAsset>("Assets/Remote/r.txt"));
    none->Dispose(true);
    dynamic->Dispose(true);
    second->Dispose(true);
}

}  // namespace
