// Display keys end to end: settings, type names, lists and tables built by the content tool
// into bundles, the package's list loaded at the first lookup through the resource facade,
// and a list that lives in a download group merged when nginx has served that group.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"
#include "resources/Runtime/DisplayKey/DisplayKeyExtension.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"
#include "tests/resources/assets/AssetFixture.hpp"

using namespace Qvn;
using namespace Qvn::ResourceManagement;
using Qvn::Displaykey::DisplayKeyExtension;

namespace {

// dk.ab ships in the package with the settings, the type names, the main list and its
// tables; late.ab (download group "heroes2" of the on-demand source "extra") holds the list
// of group "Late" and is only on the content server.
const char* ContentJson() {
    return R"({"platform": "android", "sources": [
  {"name": "Main", "version": "1", "updateType": 2, "autoLoad": true, "inPackage": true,
   "bundles": [
    {"name": "dk.ab", "inPack": true, "assets": [
      {"path": "Assets/Qvn Settings/Resources/DisplayKeySettings.asset", "type": "data", "class": "DisplayKeySettings",
       "json": {"resPath": "Assets/DK", "manifestPath": "Assets/DK/list.asset", "typeNamePath": "Assets/DK/types.asset",
                "groups": ["Late"]}},
      {"path": "Assets/DK/types.asset", "type": "data", "class": "DKTypeDef", "json": {"typeNames": ["Hero", "Item"]}},
      {"path": "Assets/DK/list.asset", "type": "data", "class": "DKPathAssetList",
       "json": {"paths": ["Assets/DK/hero.asset", "", "Assets/DK/item.asset", "Assets/DK/broken.asset"]}},
      {"path": "Assets/DK/hero.asset", "type": "data", "class": "DisplayKeyPathAsset",
       "json": {"type": "Hero", "paths": {"keys": [15110353, 7],
                "values": [{"key": 15110353, "objPath": "Assets/Res/Hero/Knight.prefab"}, {"key": 7, "objPath": "Assets/Res/Hero/Old.prefab"}]}}},
      {"path": "Assets/DK/item.asset", "type": "data", "class": "DisplayKeyPathAsset",
       "json": {"type": "Item", "paths": {"keys": [7], "values": [{"key": 7, "objPath": "Assets/Res/Item/Sword.png"}]}}},
      {"path": "Assets/DK/broken.asset", "type": "data", "class": "DisplayKeyPathAsset", "json": {"type": 5}}]}]},
  {"name": "extra", "version": "1", "updateType": 1,
   "bundles": [
    {"name": "late.ab", "groups": "heroes2", "assets": [
      {"path": "Assets/DK/Late/list.asset", "type": "data", "class": "DKPathAssetList", "json": {"paths": ["Assets/DK/Late/hero.asset"]}},
      {"path": "Assets/DK/Late/hero.asset", "type": "data", "class": "DisplayKeyPathAsset",
       "json": {"type": "Hero", "paths": {"keys": [7, 8], "values": [{"key": 7, "objPath": "Assets/Res/Hero/New.prefab"}, {"key": 8, "objPath": "Assets/Res/Hero/Mage.prefab"}]}}}]}]}
]})";
}

class DisplayKeyServed : public ::testing::Test {
protected:
    using World = QvnAssetTest::AssetFixture;

    static void SetUpTestSuite() {
        s_suite = new QvnResTest::ServedSuite();
        s_suite->Start("dkserved", ContentJson());
    }
    static void TearDownTestSuite() {
        delete s_suite;
        s_suite = nullptr;
    }

    void SetUp() override {
        if (auto skip = QvnResTest::ServedSuite::SkipReason(); !skip.empty()) GTEST_SKIP() << skip;
        ASSERT_NE(s_suite->Cdn(), nullptr);
        m_dir = std::make_unique<QvnTest::TempDir>("dkcase");
        ASSERT_TRUE(QvnResTest::UseCaseFolders(m_dir->Path(), s_suite->Package()));
        Engine::BuiltinResources::Register("ResourceSettings",
                                           [] { return std::make_shared<ResourceSettings>(); });
        Engine::BuiltinResources::Register("StreamingSettings",
                                           [] { return std::make_shared<StreamingSettings>(); });
        Engine::Loop::Options options;
        options.targetFrameRate = 200;
        m_loop = std::make_unique<Engine::Loop>(options);
        m_wasEnabled = D::IsEnabled();
        D::SetEnable(true);
        World::ResetWorld();
        AssetManager::SetAssetRootPath(s_suite->Cdn()->Nginx().BaseUrl());
        Await(ResourceMgr::Init());
        BundleSourceMgr::SetRemote(World::OnDemandSource("extra", "1"));
        Await(ResourceMgr::PullManifest({UpdateType::UpdateOnDemand}));
        Await(StreamingManager::Init());
    }
    void TearDown() override {
        if (!m_loop) return;
        StreamingManager::DeInit();
        m_loop->Step(0.1);
        DisplayKeyExtension::ResetForTests();
        m_loop.reset();
        D::SetEnable(m_wasEnabled);
        World::ResetWorld();
        World::ForgetCaseFolders();
    }

    void Await(Engine::Task<void> task) {
        ASSERT_TRUE(m_loop->RunUntil([&] { return task.IsCompleted(); }, 30)) << "task did not end in time";
        task.Result();
    }

    static inline QvnResTest::ServedSuite* s_suite = nullptr;
    std::unique_ptr<QvnTest::TempDir> m_dir;
    std::unique_ptr<Engine::Loop> m_loop;
    bool m_wasEnabled = false;
};

TEST_F(DisplayKeyServed, PackagedTablesAnswerAndTheLateGroupMergesWhenItsDownloadGroupArrives) {
    Engine::LogCapture log;
    struct Case {
        int32_t key, type;  // type 0: any type
        const char* path;
    } before[] = {
        {15110353, 0, "Assets/Res/Hero/Knight.prefab"},
        {7, 0, "Assets/Res/Hero/Old.prefab"},  // Hero was added first
        {7, 2, "Assets/Res/Item/Sword.png"},
        {8, 1, ""},
    };
    for (const auto& c : before) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.type == 0 ? DisplayKeyExtension::ToDisplayKeyAssetPath(c.key)
                              : DisplayKeyExtension::ToDisplayKeyAssetPath(c.key, c.type),
                  c.path);
    }
    EXPECT_TRUE(log.Contains("Add dynamic displayKey: Assets/DK/Late/list.asset"));
    EXPECT_TRUE(log.Contains("dk:8 在类型Hero的dk表中找不到"));
    // A table whose fields do not read is missing, and missing tables are skipped silently;
    // an empty table path goes to the resource facade, which reports it itself.
    EXPECT_FALSE(log.Contains("broken.asset  类型错误"));
    EXPECT_TRUE(log.Contains("empty path"));
    EXPECT_FALSE(log.Contains("DisplayKey列表文件加载失败"));

    // Listeners run in the order they were added: this one after the display keys' own.
    bool retrieved = false;
    auto handle = StreamingManager::OnGroupRetrieveCompleted().Add(
        [&retrieved](const std::string& group) { retrieved = retrieved || group == "heroes2"; });
    StreamingManager::RetrieveGroup("heroes2", RetrieveTiming::AnyTime, RetrieveType::Immediately);
    const bool arrived = m_loop->RunUntil([&] { return retrieved; }, 30);
    StreamingManager::OnGroupRetrieveCompleted().Remove(handle);
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(log.Contains("Load dynamic displayKey: Assets/DK/Late/list.asset, StreamingGroup = heroes2"));
    EXPECT_EQ(DisplayKeyExtension::ToDisplayKeyAssetPath(8), "Assets/Res/Hero/Mage.prefab");
    EXPECT_EQ(DisplayKeyExtension::ToDisplayKeyAssetPath(7, 1), "Assets/Res/Hero/New.prefab");
    EXPECT_EQ(DisplayKeyExtension::ToDisplayKeyAssetPath(15110353), "Assets/Res/Hero/Knight.prefab");
}

}  // namespace
