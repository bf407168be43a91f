// Shader warm-up over collections in a bundle that the content tool builds into the package.
#include <gtest/gtest.h>

#include "QualityFixture.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Device/ShaderVariantMgr.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/BundleCache/BundleCache.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/ShaderVariants.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleManifestDownloader.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"
#include "resources/Runtime/Streaming/CacheWatcher.hpp"
#include "tests/resources/ResourceTestUtil.hpp"

#ifndef QVN_CONTENT_TOOL
#define QVN_CONTENT_TOOL ""
#endif

namespace RM = Qvn::ResourceManagement;
using Q = Qvn::RenderQuality;
using RM::ShaderVariantMgr;

namespace {

// Three collections for the content tool to build: Low with two variants, High and Ui with one
// each. The lists expected below write a variant as shader, bar and keywords, so Low gives
// Qvn/Scene/Lit|FOG and UI/Default|.
const char* kContent = R"({"platform": "android", "sources": [
  {"name": "Main", "version": "1", "updateType": 2, "autoLoad": true, "inPackage": true,
   "bundles": [
    {"name": "shaders.ab", "inPack": true, "assets": [
      {"path": "Assets/Shaders/Low.shadervariants", "type": "data", "class": "ShaderVariantCollection",
       "json": {"shaders": [{"shader": "Qvn/Scene/Lit", "keywords": ["FOG"]}, {"shader": "UI/Default"}]}},
      {"path": "Assets/Shaders/High.shadervariants", "type": "data", "class": "ShaderVariantCollection",
       "json": {"shaders": [{"shader": "Qvn/Scene/Lit", "keywords": ["FOG", "SHADOWS"]}]}},
      {"path": "Assets/Shaders/Ui.shadervariants", "type": "data", "class": "ShaderVariantCollection",
       "json": {"shaders": [{"shader": "UI/Blur", "keywords": []}]}}]}]}
]})";

// Runs the warm-up against a real package. The content tool builds it once for the suite, and each
// test starts the resource system on it, then reads the process-wide list of warmed variants
// through Warmed.
class ShaderWarmUpTest : public QvnTest::QualityFixture {
protected:
    static void SetUpTestSuite() {
        // Counted before the early return, because TearDownTestSuite uses the number even when
        // nothing was built.
        s_quitHandlers = Engine::Application::Quitting().Count();
        if (std::string(QVN_CONTENT_TOOL).empty()) return;
        s_dir = new QvnTest::TempDir("shadercontent");
        std::filesystem::create_directories(s_dir->Path() / "src");
        QvnTest::WriteFile(s_dir->Path() / "src" / "content.json", kContent);
        auto r = QvnResTest::RunProgram(
            {QVN_CONTENT_TOOL, "build", (s_dir->Path() / "src").string(), (s_dir->Path() / "out").string()},
            s_dir->Path());
        s_built = r.status == 0;
        if (!s_built) ADD_FAILURE() << "content tool failed: " << r.out << r.err;
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
        // The resource system hooks the app's quit once per process and keeps the hook; other
        // suites of this binary count the quit handlers, so leave the event as it was found.
        if (s_quitHandlers == 0) Engine::Application::Quitting().Clear();
    }

    void SetUp() override {
        // A skip leaves before m_Loop is created. TearDown still runs and takes the missing loop
        // as the sign that there is nothing to undo.
        if (std::string(QVN_CONTENT_TOOL).empty()) GTEST_SKIP() << "qvn-content not built";
        ASSERT_TRUE(s_built);
        QualityFixture::SetUp();
        Engine::ApplicationSettings app;
        app.persistentDataPath = (m_Dir / "data").string();
        app.streamingAssetsPath = (s_dir->Path() / "out" / "package").string();
        app.temporaryCachePath = (m_Dir / "tmp").string();
        ASSERT_FALSE(Engine::Application::Apply(app).has_value());
        RM::BundleSourceMgr::SetManifestCachePathForTests((m_Dir / "data" / "ManifestCache").string());
        Engine::BundleCache::SetPath((m_Dir / "cache").string());
        Engine::BuiltinResources::Register("ResourceSettings",
                                           [] { return std::make_shared<RM::ResourceSettings>(); });
        m_Loop = std::make_unique<Engine::Loop>();
        ResetWorld();
        auto init = Qvn::ResourceMgr::Init();
        // The loop is driven until the task completes, and 30 bounds the wait, so a stuck start
        // fails here instead of hanging.
        ASSERT_TRUE(m_Loop->RunUntil([&] { return init.IsCompleted(); }, 30));
        ASSERT_TRUE(Qvn::ResourceMgr::Initialized());
        // Reset only after the start-up, so that variants warmed during it, if any, don't show in
        // the lists the tests compare.
        Engine::ShaderVariantCollection::Reset();
        // With a driven stopwatch and a fixed cost the measured time is the same in every run,
        // which lets a test look for an exact 25 ms in the log.
        Engine::Stopwatch::SetDriven(true);
        Engine::ShaderVariantCollection::SetWarmUpCost(25);
        ShaderVariantMgr::ResetForTests();
        Device(8, 2000, 4000, "Unknown", 2048);  // MediumQuality
    }
    void TearDown() override {
        if (!m_Loop) return;
        ShaderVariantMgr::ResetForTests();
        Engine::ShaderVariantCollection::Reset();
        // The resource system is released while the loop still exists. The paths and built-in
        // resources it was started with are withdrawn only afterwards.
        ResetWorld();
        m_Loop.reset();
        RM::BundleSourceMgr::SetManifestCachePathForTests("");
        Engine::BundleCache::SetPath("");
        Engine::BuiltinResources::Clear();
        QualityFixture::TearDown();
    }
    // Takes down the manager first, then the statics beneath it, and the three bundle sources
    // last. SetUp calls it before Init as well, so it has to work when nothing was started.
    static void ResetWorld() {
        Qvn::ResourceMgr::Release();
        RM::AssetManager::UnloadAll();
        RM::AssetManager::SetImplForTests(nullptr);
        RM::BundleManager::ReleaseForTests();
        RM::BundleManifestDownloader::Dispose();
        RM::CacheWatcher::Release();
        RM::BundleSourceMgr::SetRemote(nullptr);
        RM::BundleSourceMgr::SetLocal(nullptr);
        RM::BundleSourceMgr::SetCached(nullptr);
    }

    // Settings with one group per entry list.
    std::shared_ptr<RM::ShaderVariantWarmUpConfig> Config(bool enable) {
        // Each group is a case of its own: Loading spans two levels, UI has one level and a path
        // that isn't in the package, Empty has a list without entries, and Absent has no list at
        // all.
        auto config = std::make_shared<RM::ShaderVariantWarmUpConfig>();
        config->enable = enable;
        auto entry = [](Q q, const char* path) { return RM::ShaderVariant{q, RM::AssetRef(path)}; };
        config->Groups.push_back(
            {"Loading",
             std::vector<RM::ShaderVariant>{entry(Q::LowQuality, "Assets/Shaders/Low.shadervariants"),
                                            entry(Q::HighQuality, "Assets/Shaders/High.shadervariants")}});
        config->Groups.push_back({"UI", std::vector<RM::ShaderVariant>{
                                            entry(Q::LowQuality, "Assets/Shaders/Ui.shadervariants"),
                                            entry(Q::LowQuality, "Assets/Shaders/Missing.shadervariants")}});
        config->Groups.push_back({"Empty", std::vector<RM::ShaderVariant>{}});
        config->Groups.push_back({"Absent", std::nullopt});
        // The loader holds its own reference to the config and answers null for any other settings
        // path.
        Qvn::Settings::SerializedUtils::SetSerializedLoader(
            [config](const std::string& path) -> std::shared_ptr<Qvn::Settings::ScriptableObject> {
                if (path.find("ShaderVariantWarmUpConfig") == std::string::npos) return nullptr;
                return config;
            });
        // An answer cached earlier could otherwise stay in use, such as the disabled settings when
        // a test calls Config(true) after Config(false).
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        Qvn::Settings::ProjectSettings::ClearConfigCache();
        return config;
    }

    using Lines = std::vector<std::string>;
    static Lines Warmed() { return Engine::ShaderVariantCollection::WarmedVariants(); }

    static inline QvnTest::TempDir* s_dir = nullptr;
    static inline bool s_built = false;
    static inline size_t s_quitHandlers = 0;
    std::unique_ptr<Engine::Loop> m_Loop;
};

}  // namespace

TEST_F(ShaderWarmUpTest, AbsentOrDisabledSettingsRecordNothing) {
    ShaderVariantMgr::WarmUp("Loading");
    EXPECT_FALSE(ShaderVariantMgr::IsWarmedUp("Loading"));
    Config(false);
    ShaderVariantMgr::WarmUp("Loading");
    // Neither missing nor disabled settings may mark the group, since a marked group is passed
    // over by later calls.
    EXPECT_FALSE(ShaderVariantMgr::IsWarmedUp("Loading"));
    EXPECT_TRUE(Warmed().empty());
    Config(true);  // a later call tries again
    ShaderVariantMgr::WarmUp("Loading");
    EXPECT_TRUE(ShaderVariantMgr::IsWarmedUp("Loading"));
}

TEST_F(ShaderWarmUpTest, ALevelWarmsWhatItNeedsAndAChangeWarmsMultiLevelGroupsAgain) {
    Config(true);
    Engine::LogCapture log;
    Qvn::D::SetEnable(true);
    ShaderVariantMgr::WarmUp("Loading");
    Qvn::D::SetEnable(false);
    // The medium device takes entries up to its own level: Low lies below it, High above.
    EXPECT_EQ(Warmed(), (Lines{"Qvn/Scene/Lit|FOG", "UI/Default|"}));  // the low entry only
    // Two different levels make the group multi-quality. UI also has two entries, but both are
    // low, so it isn't.
    EXPECT_TRUE(ShaderVariantMgr::IsMultiQuality("Loading"));
    EXPECT_TRUE(log.Contains("Warm up Assets/Shaders/Low.shadervariants takes 25 ms."));
    ShaderVariantMgr::WarmUp("Loading");  // no change: nothing
    EXPECT_EQ(Warmed().size(), 2u);

    ShaderVariantMgr::WarmUp("UI");  // a missing collection is skipped, the group recorded
    // Low gave 2 variants and Ui adds 1; the missing path adds none.
    EXPECT_EQ(Warmed().size(), 3u);
    EXPECT_TRUE(ShaderVariantMgr::IsWarmedUp("UI"));
    EXPECT_FALSE(ShaderVariantMgr::IsMultiQuality("UI"));

    Qvn::GameQuality::SetQuality(Q::HighQuality);
    EXPECT_FALSE(ShaderVariantMgr::IsWarmedUp("Loading"));
    EXPECT_TRUE(ShaderVariantMgr::IsWarmedUp("UI"));  // one level: once per process
    EXPECT_EQ(Warmed().size(), 3u);                   // nothing warmed at the change
    ShaderVariantMgr::WarmUp("Loading");
    ShaderVariantMgr::WarmUp("UI");
    // The list grows with every warm-up and keeps duplicates. After the change Loading is warmed
    // as a whole, low entry included, which adds 2 + 1 lines to the 3 already there. UI adds none
    // because its mark was kept.
    EXPECT_EQ(Warmed(), (Lines{"Qvn/Scene/Lit|FOG", "UI/Default|", "UI/Blur|", "Qvn/Scene/Lit|FOG",
                               "UI/Default|", "Qvn/Scene/Lit|FOG SHADOWS"}));
}

TEST_F(ShaderWarmUpTest, UnknownAndEmptyGroupsAreNotRecorded) {
    Config(true);
    // Group names are matched by case, so loading isn't Loading. The other names stand for an
    // empty list, no list and no group.
    for (const char* name : {"loading", "Empty", "Absent", "Nothing"}) {
        ShaderVariantMgr::WarmUp(name);
        EXPECT_FALSE(ShaderVariantMgr::IsWarmedUp(name)) << name;
    }
    EXPECT_TRUE(Warmed().empty());
}

// Needs no fixture and so no built package. A usable asset gives a collection, in which a shader
// without keywords has an empty list; an unusable one gives null rather than an exception.
TEST(ShaderVariantCollectionTest, DataAssetsReadOrAreRefused) {
    Engine::LogCapture log;
    Engine::DataAsset good("a", "ShaderVariantCollection",
                           R"({"shaders": [{"shader": "S", "keywords": ["A", "B"]}, {"shader": "T"}]})");
    auto collection = Engine::ShaderVariantCollection::FromData(good);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->Variants(),
              (std::vector<Engine::ShaderVariantEntry>{{"S", {"A", "B"}}, {"T", {}}}));
    // In order: a wrong class name, no shader name, a number as the name, an object where the list
    // belongs, a list at the root, nested lists as a keyword, and text that breaks off.
    const std::pair<const char*, const char*> bad[] = {
        {"Other", R"({"shaders": []})"},
        {"ShaderVariantCollection", R"({"shaders": [{"keywords": []}]})"},
        {"ShaderVariantCollection", R"({"shaders": [{"shader": 5}]})"},
        {"ShaderVariantCollection", R"({"shaders": {}})"},
        {"ShaderVariantCollection", R"([1, 2])"},
        {"ShaderVariantCollection", R"({"shaders": [{"shader": "S", "keywords": [[[[]]]]}]})"},
        {"ShaderVariantCollection", "{"},
    };
    for (auto [cls, json] : bad) {
        EXPECT_EQ(Engine::ShaderVariantCollection::FromData(Engine::DataAsset("b", cls, json)), nullptr)
            << json;
    }
    // One error for each refused asset, 7 in total, and none for the good one read under the same
    // capture.
    EXPECT_EQ(log.Count(Engine::LogType::Error), std::size(bad));
}

TEST(ShaderVariantCollectionTest, SettingsDecodeFromABundleDataAsset) {
    ShaderVariantMgr::RegisterAssetTypes();
    auto data = std::make_shared<Engine::DataAsset>(
        "ShaderVariantWarmUpConfig", "ShaderVariantWarmUpConfig",
        R"({"enable": true, "Groups": [{"GroupName": "Loading", "ShaderVariants": [
            {"Quality": 2, "Variant": {"assetPath": "Assets/Shaders/High.shadervariants"}}]}, {"GroupName": "X"}]})");
    auto config = std::dynamic_pointer_cast<RM::ShaderVariantWarmUpConfig>(
        Qvn::Settings::SettingsAssetTypes::Decode(data));
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->enable);
    ASSERT_EQ(config->Groups.size(), 2u);
    ASSERT_TRUE(config->Groups[0].ShaderVariants.has_value());
    EXPECT_EQ((*config->Groups[0].ShaderVariants)[0].Quality, Q::HighQuality);
    EXPECT_EQ((*config->Groups[0].ShaderVariants)[0].Variant.assetPath, "Assets/Shaders/High.shadervariants");
    // A group without the key has no list at all, which is kept apart from a list without entries.
    EXPECT_FALSE(config->Groups[1].ShaderVariants.has_value());
    // Entry by entry: levels kept as stored, entries of the wrong kind passed over alone.
    Engine::LogCapture log;
    auto mixed = std::make_shared<Engine::DataAsset>(
        "c", "ShaderVariantWarmUpConfig",
        R"({"enable": true, "Groups": [7, {"GroupName": "G", "ShaderVariants": [
            {"Quality": 9, "Variant": {"assetPath": "nine"}}, {"Quality": -1, "Variant": {"assetPath": "undef"}},
            {"Quality": "high"}, 3, {"Variant": {"assetPath": "low"}}]}, {"GroupName": "H", "ShaderVariants": 4}]})");
    auto read = std::dynamic_pointer_cast<RM::ShaderVariantWarmUpConfig>(
        Qvn::Settings::SettingsAssetTypes::Decode(mixed));
    ASSERT_NE(read, nullptr);
    // The bare 7 is dropped. H stays, but without a list, because 4 isn't one.
    ASSERT_EQ(read->Groups.size(), 2u);
    ASSERT_TRUE(read->Groups[0].ShaderVariants.has_value());
    const auto& v = *read->Groups[0].ShaderVariants;
    // Three of five entries are left: level 9 stays as it is, -1 reads as Undefined, and a missing
    // level counts as low. The entry with text for its level and the bare 3 are dropped.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(static_cast<int>(v[0].Quality), 9);
    EXPECT_EQ(v[1].Quality, Q::Undefined);
    EXPECT_EQ(v[1].Variant.assetPath, "undef");
    EXPECT_EQ(v[2].Quality, Q::LowQuality);
    EXPECT_EQ(v[2].Variant.assetPath, "low");
    EXPECT_FALSE(read->Groups[1].ShaderVariants.has_value());
    auto notAList = std::make_shared<Engine::DataAsset>("d", "ShaderVariantWarmUpConfig",
                                                        R"({"enable": true, "Groups": 1})");
    auto empty = std::dynamic_pointer_cast<RM::ShaderVariantWarmUpConfig>(
        Qvn::Settings::SettingsAssetTypes::Decode(notAList));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->Groups.empty());
    // Malformed settings are passed over silently, unlike the refused collections in the test
    // before. Even a Groups value that isn't a list gives a config, just without groups.
    EXPECT_EQ(log.Count(Engine::LogType::Error), 0u);
}
