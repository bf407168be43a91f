/*
 * Starts the content and its server once for a suite, then gives each test a newly initialised
 * resource facade over them. SetUp points the static managers at the case's own folder and server,
 * runs the facade's Init and pulls the on-demand source, so a test body starts with the content of
 * "extra" already resolvable. The managers keep their state in statics, which is why ResetWorld
 * runs both before and after a test. Loads and callbacks advance only while the loop is stepped,
 * which Await, RunUntil and Frames do on the test's own thread.
 */
#pragma once
// The asset side's world: content built by the real content tool (one package source whose
// bundles, but one, are downloaded from nginx), a fresh persistent folder, bundle cache and
// loop per test, and the resource facade started over it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/Application.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/BundleCache/BundleCache.hpp"
#include "engine/Loop.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleManifestDownloader.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "resources/Runtime/Streaming/CacheWatcher.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"
#include "support/Cdn.hpp"
#include "tests/resources/ResourceTestUtil.hpp"
#include "tests/resources/ServedContent.hpp"

#ifndef QVN_CONTENT_TOOL
#define QVN_CONTENT_TOOL ""
#endif

namespace QvnAssetTest {

namespace fs = std::filesystem;
using namespace Qvn::ResourceManagement;
using Qvn::ResourceMgr;

// text.ab ships in the package (source Main); ui.ab, prefab.ab (which needs ui.ab) and
// scenes.ab come from the content server (source extra, pulled on demand).
inline const char* ContentJson() {
    // Tests rely on these exact values: bg.png is 8 by 4, cell "b" of the sheet starts at 2,2, and
    // "logo" is an address only under the variant "hd". Source "extra" has four bundles, and the
    // update test counts four downloads, so adding one here changes that count. more.ab holds a
    // single sprite apart from ui.ab, so that a test can keep one bundle in use while the other is
    // released.
    return R"({"platform": "android", "sources": [
  {"name": "Main", "version": "1", "updateType": 2, "autoLoad": true, "inPackage": true,
   "bundles": [
    {"name": "text.ab", "inPack": true, "assets": [{"path": "Assets/Res/Text/hello.txt", "type": "text", "text": "hello"}]}]},
  {"name": "extra", "version": "1", "updateType": 1,
   "addresses": {"hd": {"logo": "Assets/Res/UI/icon.png"}},
   "bundles": [
    {"name": "ui.ab", "assets": [
      {"path": "Assets/Res/UI/icon.png", "type": "sprite", "width": 2, "height": 2, "fill": [1, 2, 3, 4], "rect": [0, 0, 2, 2]},
      {"path": "Assets/Res/UI/icon2.png", "type": "sprite", "width": 3, "height": 3, "fill": [1, 2, 3, 4], "rect": [0, 0, 3, 3]},
      {"path": "Assets/Res/UI/bg.png", "type": "texture", "width": 8, "height": 4, "fill": [9, 9, 9, 255]},
      {"path": "Assets/Res/UI/sheet.png", "type": "texture", "width": 4, "height": 4, "fill": [5, 5, 5, 255],
       "sprites": [{"name": "a", "rect": [0, 0, 2, 2]}, {"name": "b", "rect": [2, 2, 2, 2]}]},
      {"path": "Assets/Res/UI/Atlas/Main.spriteatlas", "type": "atlas",
       "textures": [{"name": "p0", "width": 4, "height": 4, "fill": [0, 0, 0, 255]}],
       "sprites": [{"name": "ok", "texture": "p0", "rect": [0, 0, 2, 2], "path": "Assets/Res/UI/Atlas/Main/ok.png"}]}]},
    {"name": "prefab.ab", "dependencies": ["ui.ab"], "assets": [
      {"path": "Assets/Res/Prefabs/Hero.prefab", "type": "prefab",
       "template": {"name": "Hero", "children": [{"name": "Body"}, {"name": "Hat", "active": false}]}}]},
    {"name": "more.ab", "assets": [
      {"path": "Assets/Res/UI/icon3.png", "type": "sprite", "width": 2, "height": 2, "fill": [7, 7, 7, 7], "rect": [0, 0, 2, 2]}]},
    {"name": "scenes.ab", "assets": [{"path": "Assets/Res/Scenes/World.unity", "type": "scene", "roots": [{"name": "Cam"}, {"name": "Sun"}]}]}
   ]}
]})";
}

class AssetFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_suite = new QvnResTest::ServedSuite();
        s_suite->Start("assets", ContentJson());
        // Borrowed from the suite: it is not deleted separately, and it is cleared together with
        // s_suite.
        s_cdn = s_suite->Cdn();
    }
    static void TearDownTestSuite() {
        delete s_suite;
        s_suite = nullptr;
        s_cdn = nullptr;
    }

    void SetUp() override {
        // GoogleTest still runs TearDown after a skip or a failed assertion here, so TearDown has
        // to cope with a loop that was not created.
        if (auto skip = QvnResTest::ServedSuite::SkipReason(); !skip.empty()) GTEST_SKIP() << skip;
        ASSERT_NE(s_cdn, nullptr);
        m_dir = std::make_unique<QvnTest::TempDir>("assetcase");
        // The folders are set before Init, so that the facade starts on this case's folder and not
        // on one left from an earlier case.
        ASSERT_TRUE(QvnResTest::UseCaseFolders(m_dir->Path(), s_suite->Package()));
        Engine::BuiltinResources::Register("ResourceSettings",
                                           [] { return std::make_shared<ResourceSettings>(); });
        Engine::Loop::Options options;
        // 200 frames a second means frames of 5 ms, so RunUntil looks at its condition often and
        // waits stay short.
        options.targetFrameRate = 200;
        m_loop = std::make_unique<Engine::Loop>(options);
        // Clears what an earlier suite in the same process may have left in the statics, before
        // anything is configured for this case.
        ResetWorld();
        AssetManager::SetAssetRootPath(s_cdn->Nginx().BaseUrl());
        Await(ResourceMgr::Init());
        ASSERT_TRUE(ResourceMgr::Initialized());
        // The remote list must be in place before PullManifest, which merges from it. Name and
        // version match the second source in ContentJson.
        BundleSourceMgr::SetRemote(OnDemandSource("extra", "1"));
        // The handler writes into this fixture; m_pulled then shows that the pull reported the
        // on-demand type and nothing else.
        ResourceMgr::ManifestPulled().Add([this](const std::vector<UpdateType>& types) { m_pulled = types; });
        Await(ResourceMgr::PullManifest({UpdateType::UpdateOnDemand}));
        ASSERT_EQ(m_pulled, std::vector<UpdateType>{UpdateType::UpdateOnDemand});
        // bg.png is listed only in source "extra", so finding its bundle proves that the merge
        // took place.
        ASSERT_TRUE(BundleManager::GetBundleName("Assets/Res/UI/bg.png"))
            << "the on-demand source was merged";
    }

    // m_dir is a member and outlives this call, so the statics forget the case's paths while the
    // TempDir object still exists.
    void TearDown() override {
        m_loop.reset();
        ResetWorld();
        ForgetCaseFolders();
    }

public:
    // Also for suites with content of their own.
    static std::shared_ptr<BundleSourceManifest> OnDemandSource(const std::string& name,
                                                                const std::string& version) {
        // The entry carries a name, a version and an update type but no bundles; the bundle list
        // comes with the pull.
        auto source = std::make_shared<BundleSource>();
        source->name = name;
        source->version = version;
        source->update_type = UpdateType::UpdateOnDemand;
        auto remote = std::make_shared<BundleSourceManifest>();
        remote->sources.push_back(source);
        return remote;
    }
    static void ForgetCaseFolders() {
        BundleUtility::SetAssetRootPathProvider(nullptr);
        Engine::BundleCache::SetPath("");
        BundleSourceMgr::SetManifestCachePathForTests("");
        Qvn::Settings::SerializedUtils::SetSerializedLoader(nullptr);
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        Qvn::Settings::ProjectSettings::ClearConfigCache();
        Engine::BuiltinResources::Clear();
    }
    // Works downwards: facade, then handles, then bundles, then source lists, so that the upper
    // layers let go before what they rest on is cleared.
    static void ResetWorld() {
        ResourceMgr::Release();
        AssetManager::UnloadAll();
        AssetManager::SetImplForTests(nullptr);
        // Comes after the unloads, because a reference count reaching 0 sets this flag and would
        // carry over into the next test.
        AssetCollectUtility::SetAssetModified(false);
        BundleManager::ReleaseForTests();
        BundleManifestDownloader::Dispose();
        CacheWatcher::Release();
        BundleSourceMgr::SetRemote(nullptr);
        BundleSourceMgr::SetLocal(nullptr);
        BundleSourceMgr::SetCached(nullptr);
    }

protected:
    template <class T>
    T Await(Engine::Task<T> task, double seconds = 30) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a timeout the code still goes on to Result.
        EXPECT_TRUE(m_loop->RunUntil([&] { return task.IsCompleted(); }, seconds))
            << "task did not end in time";
        return task.Result();
    }
    void Await(Engine::Task<void> task, double seconds = 30) {
        EXPECT_TRUE(m_loop->RunUntil([&] { return task.IsCompleted(); }, seconds))
            << "task did not end in time";
        task.Result();
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 30) {
        return m_loop->RunUntil(done, seconds);
    }
    // Frames of `dt` seconds each.
    void Frames(int n, double dt = 0.1) {
        // The step length is passed in, not measured: 60 frames of 0.125 s advance the game by 7.5
        // s without waiting that long.
        for (int i = 0; i < n; ++i) m_loop->Step(dt);
    }
    // A pure lookup: it creates no handle and adds no reference, so tests can inspect counts
    // without changing them. Null when the path has no handle.
    static std::shared_ptr<Asset> Handle(const std::string& path) { return AssetManager::FindAsset(path); }
    // The content server logs a request after it has answered it: a count short of `atLeast`
    // is read again for a while.
    static size_t BundleHits(const std::string& bundle, size_t atLeast = 0) {
        const std::string hash = BundleManager::GetBundleHash(bundle);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        size_t hits = 0;
        while ((hits = s_cdn->Log("/content/" + hash.substr(0, 2) + "/" + hash).size()) < atLeast &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return hits;
    }

    static inline QvnResTest::ServedSuite* s_suite = nullptr;
    static inline QvnTest::Cdn* s_cdn = nullptr;
    std::unique_ptr<QvnTest::TempDir> m_dir;
    std::unique_ptr<Engine::Loop> m_loop;
    std::vector<UpdateType> m_pulled;
};

}  // namespace QvnAssetTest
