/*
 * Wires process-wide bundle manager state to content on disk and served over HTTP, in two layers.
 * Once per suite, the JSON is built into a temporary directory and served; the results sit in
 * static pointers. For each test, SetUp points the caches at a new folder, registers a settings
 * factory, creates the loop and clears the statics, and TearDown undoes this. Tests then hand
 * source lists to the manager, drive its tasks with Await, and compare the outcome with manifests
 * read straight from the server's folder.
 */
#pragma once
// The bundle manager's world: content built by the real content tool from the JSON below
// (a package folder and a content-server tree), nginx serving the tree, and per test a
// fresh persistent folder, manifest cache, bundle cache and loop.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Application.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/BundleCache/BundleCache.hpp"
#include "engine/Loop.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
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
// Gives the macro a value when the build defines none, so the run-time empty() checks below
// compile and can skip the tests.
#define QVN_CONTENT_TOOL ""
#endif

namespace QvnBundleTest {

namespace fs = std::filesystem;
using namespace Qvn::ResourceManagement;

// Main 1 ships in the package (common.ab and ui.ab); Main 2 and 3 change common.ab and keep
// ui.ab byte for byte; extra 4 holds downloaded bundles (cycles, a scene bundle, one for
// failures, one for throttled downloads); dlc 3 and 5 are on-demand versions of one bundle.
inline std::string ContentJson() {
    // Text that deflate cannot shrink much, so a throttled download takes a while.
    std::string noise;
    // The fixed seed gives the same text, and so the same bundle content, on every run. Unsigned
    // arithmetic wraps modulo 2^32 by definition: the first step gives 3554416254, shifted right
    // by 16 is 54236, a multiple of 26, so the first letter is 'a'.
    uint32_t x = 12345;
    for (int i = 0; i < 1200; ++i) {
        x = x * 1103515245u + 12345u;
        // Uses the high half because the low bits of such a generator repeat quickly. The result
        // stays within 'a' to 'z', so it needs no escaping inside the JSON string.
        noise.push_back(static_cast<char>('a' + (x >> 16) % 26));
    }
    // ui.ab of the later Main versions: the package's, outside the package.
    const std::string uiLater =
        R"({"name": "ui.ab", "groups": "ui;boot", "dependencies": ["common.ab"], "assets": [
      {"path": "Assets/UI/icon.png", "type": "sprite", "width": 2, "height": 2, "fill": [1, 2, 3, 4], "rect": [0, 0, 2, 2]},
      {"path": "Assets/UI/icon_hd.png", "type": "sprite", "width": 4, "height": 4, "fill": [1, 2, 3, 4], "rect": [0, 0, 4, 4]},
      {"path": "Assets/UI/Atlas/Main.spriteatlas", "type": "atlas",
       "textures": [{"name": "p0", "width": 4, "height": 4, "fill": [0, 0, 0, 255]}],
       "sprites": [{"name": "ok", "texture": "p0", "rect": [0, 0, 2, 2], "path": "Assets/UI/Atlas/Main/ok.png"}]}]})";
    // The raw literals are closed to splice in noise and uiLater. The asset list of ui.ab in Main
    // 1 must match uiLater: the start-up tests assert equal hashes for it across versions. The
    // later Main versions carry no inPack flag.
    return R"({"platform": "android", "sources": [
  {"name": "Main", "version": "1", "updateType": 2, "autoLoad": true, "inPackage": true,
   "addresses": {"hd": {"icon": "Assets/UI/icon_hd.png"}, "sd": {"icon": "Assets/UI/icon.png"}},
   "bundles": [
    {"name": "common.ab", "inPack": true, "assets": [{"path": "Assets/Common/hello.txt", "type": "text", "text": "v1"}]},
    {"name": "ui.ab", "inPack": true, "groups": "ui;boot", "dependencies": ["common.ab"], "assets": [
      {"path": "Assets/UI/icon.png", "type": "sprite", "width": 2, "height": 2, "fill": [1, 2, 3, 4], "rect": [0, 0, 2, 2]},
      {"path": "Assets/UI/icon_hd.png", "type": "sprite", "width": 4, "height": 4, "fill": [1, 2, 3, 4], "rect": [0, 0, 4, 4]},
      {"path": "Assets/UI/Atlas/Main.spriteatlas", "type": "atlas",
       "textures": [{"name": "p0", "width": 4, "height": 4, "fill": [0, 0, 0, 255]}],
       "sprites": [{"name": "ok", "texture": "p0", "rect": [0, 0, 2, 2], "path": "Assets/UI/Atlas/Main/ok.png"}]}]}
   ]},
  {"name": "extra", "version": "4", "updateType": 1, "bundles": [
    {"name": "remote.ab", "groups": "late", "dependencies": ["common.ab"],
     "assets": [{"path": "Assets/Remote/r.txt", "type": "text", "text": "remote"},
                {"path": "Assets/Remote/q.txt", "type": "text", "text": "q"}]},
    {"name": "cyc.a.ab", "dependencies": ["cyc.b.ab"], "assets": [{"path": "Assets/Cyc/a.txt", "type": "text", "text": "a"}]},
    {"name": "cyc.b.ab", "dependencies": ["cyc.a.ab"], "assets": [{"path": "Assets/Cyc/b.txt", "type": "text", "text": "b"}]},
    {"name": "broken.dep.ab", "assets": [{"path": "Assets/Broken/dep.txt", "type": "text", "text": "dep"}]},
    {"name": "needs.broken.ab", "dependencies": ["broken.dep.ab"], "assets": [{"path": "Assets/Broken/top.txt", "type": "text", "text": "top"}]},
    {"name": "slow.ab", "assets": [{"path": "Assets/Slow/s.txt", "type": "text", "text": ")" +
           noise + R"("}]},
    {"name": "scenes.ab", "assets": [{"path": "Assets/Scenes/World.unity", "type": "scene", "roots": [{"name": "Cam"}]}]}
   ]},
  {"name": "Main", "version": "2", "updateType": 2, "bundles": [
    {"name": "common.ab", "assets": [{"path": "Assets/Common/hello.txt", "type": "text", "text": "v2"}]},
    )" + uiLater +
           R"(]},
  {"name": "Main", "version": "3", "updateType": 2, "bundles": [
    {"name": "common.ab", "assets": [{"path": "Assets/Common/hello.txt", "type": "text", "text": "v3"}]},
    )" + uiLater +
           R"(]},
  {"name": "dlc", "version": "3", "updateType": 1, "bundles": [
    {"name": "dlc.ab", "assets": [{"path": "Assets/Dlc/d.txt", "type": "text", "text": "dlc3"}]}]},
  {"name": "dlc", "version": "5", "updateType": 1, "bundles": [
    {"name": "dlc.ab", "assets": [{"path": "Assets/Dlc/d.txt", "type": "text", "text": "dlc5"}]}]}
]})";
}

class BundleManagerFixture : public ::testing::Test {
protected:
    // Leaves both pointers null when a tool is absent. SetUp tests the same two conditions, so
    // keep them in step, or tests would fail where they should be skipped.
    static void SetUpTestSuite() {
        if (QvnTest::NginxServer::Binary().empty() || std::string(QVN_CONTENT_TOOL).empty()) return;
        s_dir = new QvnTest::TempDir("bm");
        // Ownership passes to the raw static pointer here and ends with the delete in
        // TearDownTestSuite.
        s_cdn = QvnResTest::BuildAndServeContent(s_dir->Path(), ContentJson()).release();
    }
    static void TearDownTestSuite() {
        // The server goes before the directory whose files it serves. Deleting null is harmless,
        // which covers a suite that built nothing, and the nulls let the next derived suite start
        // afresh.
        delete s_cdn;
        delete s_dir;
        s_cdn = nullptr;
        s_dir = nullptr;
    }

    // A skip or failed ASSERT returns from here at once. GoogleTest then omits the test body but
    // still calls TearDown, which must therefore cope with a loop that was not created.
    void SetUp() override {
        if (QvnTest::NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
        if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
        ASSERT_NE(s_cdn, nullptr);
        m_dir = std::make_unique<QvnTest::TempDir>("bmcase");
        ASSERT_TRUE(QvnResTest::UseCaseFolders(m_dir->Path(), s_dir->Path() / "out" / "package"));
        SetRoot(s_cdn->Nginx().BaseUrl());
        // The factory reads m_expiryDays when it runs, not when it is registered, so a test can
        // change the field and call ResetSettings. It captures this, hence the Clear in TearDown,
        // before the fixture object is destroyed.
        Engine::BuiltinResources::Register("ResourceSettings", [this] {
            auto s = std::make_shared<ResourceSettings>();
            s->cacheExpirationDelay = m_expiryDays;
            return s;
        });
        Engine::Loop::Options options;
        options.targetFrameRate = 200;
        m_loop = std::make_unique<Engine::Loop>(options);
        // Also done at the start, since the state is static and earlier suites in the same program
        // may have left values in it.
        ResetWorld();
    }

    // The manager's state is released while the loop still exists. The cache paths are reset
    // before m_dir, which is destroyed with the fixture after this method returns.
    void TearDown() override {
        ResetWorld();
        m_loop.reset();
        BundleUtility::SetAssetRootPathProvider(nullptr);
        Engine::BundleCache::SetPath("");
        BundleSourceMgr::SetManifestCachePathForTests("");
        ResetSettings();
        Engine::BuiltinResources::Clear();
    }

    // Drops the loaded settings so that the next read goes back to the registered factory;
    // changing m_expiryDays alone is not enough once they are loaded.
    static void ResetSettings() {
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        Qvn::Settings::ProjectSettings::ClearConfigCache();
        Qvn::Settings::SerializedUtils::Unload(
            Qvn::Settings::ScriptableObjectSingleton<ResourceSettings>::Instance());
    }

    static void ResetWorld() {
        BundleManager::ReleaseForTests();
        BundleManager::SetUsingVariant("");
        BundleManifestDownloader::Dispose();
        CacheWatcher::Release();
        BundleSourceMgr::SetRemote(nullptr);
        BundleSourceMgr::SetLocal(nullptr);
        BundleSourceMgr::SetCached(nullptr);
        // Initialize lends these; other suites of this program expect them unset.
        BundleSourceMgr::SetServices({});
        BundleUtility::SetBundleHashLookup(nullptr);
    }

    // The provider holds its own copy of root, as it is called long after the argument has gone.
    static void SetRoot(std::string root) {
        BundleUtility::SetAssetRootPathProvider([root] { return std::optional<std::string>(root); });
    }

    // Runs the task to its end on the loop (bounded) and returns its result.
    template <class T>
    T Await(Engine::Task<T> task, double seconds = 30) {
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(m_loop->RunUntil([&] { return task.IsCompleted(); }, seconds))
            << "task did not end in time";
        return task.Result();
    }
    void Await(Engine::Task<void> task, double seconds = 30) {
        EXPECT_TRUE(m_loop->RunUntil([&] { return task.IsCompleted(); }, seconds))
            << "task did not end in time";
        task.Result();
    }
    // Unlike Await, leaves a timeout to the caller, who must check the returned bool.
    bool RunUntil(const std::function<bool()>& done, double seconds = 30) {
        return m_loop->RunUntil(done, seconds);
    }
    // The step of 0.005 is 1/200, matching the target frame rate set in SetUp.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) m_loop->Step(0.005);
    }

    // The static helpers from here on dereference the suite pointers, so they need a suite that
    // was set up.
    static fs::path CdnRoot() { return s_cdn->Root(); }
    static fs::path PackageDir() { return s_dir->Path() / "out" / "package" / "AssetBundles"; }
    // Reads the served file from disk, so it adds no request to the log that Hits counts.
    static std::shared_ptr<BundleManifest> CdnManifest(const std::string& source,
                                                       const std::string& version) {
        return BundleManifest::CreateFromFile(CdnRoot() / "android/manifest" / source / version);
    }
    // Bundles are spread over folders named by the first two characters: a hash starting "ab12"
    // lies under android/content/ab.
    static fs::path CdnBundle(const std::string& hash) {
        return CdnRoot() / "android/content" / hash.substr(0, 2) / hash;
    }
    // Requests nginx saw whose path contains `fragment`.
    static size_t Hits(const std::string& fragment) { return s_cdn->Log(fragment).size(); }
    fs::path ManifestCache() const { return m_dir->Path() / "data" / "ManifestCache"; }
    // The hash appears as two nested folders, followed by the data file.
    fs::path CacheData(const std::string& hash) const {
        return m_dir->Path() / "cache" / hash / hash / "__data";
    }

    // The manifests field is left alone; pulling fills it later. The version may name several, as
    // in "5;3".
    static std::shared_ptr<BundleSource> Source(std::string name, std::string version, UpdateType type,
                                                bool autoLoad = false) {
        auto s = std::make_shared<BundleSource>();
        s->name = std::move(name);
        s->version = std::move(version);
        s->update_type = type;
        s->autoLoad = autoLoad;
        return s;
    }
    static std::shared_ptr<BundleSourceManifest> Sources(std::vector<std::shared_ptr<BundleSource>> list) {
        auto m = std::make_shared<BundleSourceManifest>();
        m->sources = std::move(list);
        return m;
    }

    // One pair shared by every suite derived from this class, which works because suites run one
    // after another.
    static inline QvnTest::TempDir* s_dir = nullptr;
    static inline QvnTest::Cdn* s_cdn = nullptr;
    std::unique_ptr<QvnTest::TempDir> m_dir;
    std::unique_ptr<Engine::Loop> m_loop;
    // In days: 12 becomes 12 * 86400 = 1036800 seconds in the bundle cache.
    int m_expiryDays = 12;
};

}  // namespace QvnBundleTest
