// The script assembly loader over the real resource system: a test module and its index
// in a bundle built by the content tool, downloaded from nginx and read through the
// extracted copies, as the hot-update state reads them. The extracted copy is a plain file
// on the device: one changed there is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Module/ModuleIndex.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "infrastructure/HotFix/HotUpdateConfig.hpp"
#include "infrastructure/hotfix/HotFixFixture.hpp"
#include "tests/resources/assets/AssetFixture.hpp"

namespace {

namespace fs = std::filesystem;
using HotFix::HotFixMgr;
using Qvn::ResourceMgr;

std::string ContentJson(const std::string& index) {
    return R"({"platform": "android", "sources": [
  {"name": "Main", "version": "1", "updateType": 2, "autoLoad": true, "inPackage": true, "bundles": [
    {"name": "base.ab", "inPack": true, "assets": [{"path": "Assets/Base/a.txt", "type": "text", "text": "base"}]}]},
  {"name": "code", "version": "1", "updateType": 1, "bundles": [
    {"name": "domain.ab", "assets": [
      {"path": "Assets/Domain/GameA.dll.bytes", "type": "text", "file": "GameA.dll.bytes"},
      {"path": "Assets/Domain/hotfix.index", "type": "text", "text": ")" +
           index + R"("}]}]}
]})";
}

class ServedAssemblyTest : public QvnAssetTest::AssetFixture {
protected:
    static void SetUpTestSuite() {
        if (!QvnResTest::ServedSuite::SkipReason().empty()) return;
        s_dir = new QvnTest::TempDir("hotfix-served");
        const auto module = QvnTest::FileBytes(QvnTest::ModuleFile("GameA"));
        fs::create_directories(s_dir->Path() / "src");
        fs::copy_file(QvnTest::ModuleFile("GameA"), s_dir->Path() / "src" / "GameA.dll.bytes");
        const std::string index = "GameA.dll.bytes " + std::to_string(module.size()) + " " +
                                  Engine::ModuleIndex::Sha256Hex(module) + "\\n";
        s_cdn = QvnResTest::BuildAndServeContent(s_dir->Path(), ContentJson(index)).release();
        s_package = s_dir->Path() / "out" / "package";
    }
    static void TearDownTestSuite() {
        delete s_cdn;
        delete s_dir;
        s_cdn = nullptr;
        s_dir = nullptr;
    }

    void SetUp() override {
        if (auto skip = QvnResTest::ServedSuite::SkipReason(); !skip.empty()) GTEST_SKIP() << skip;
        ASSERT_NE(s_cdn, nullptr);
        m_dir = std::make_unique<QvnTest::TempDir>("hotfixcase");
        ASSERT_TRUE(QvnResTest::UseCaseFolders(m_dir->Path(), s_package));
        Engine::BuiltinResources::Register(
            "ResourceSettings", [] { return std::make_shared<Qvn::ResourceManagement::ResourceSettings>(); });
        Engine::BuiltinResources::Register("HotUpdateConfig", [] {
            auto config = std::make_shared<Qvn::HotUpdateConfig>();
            config->HotupdateDllNames = {"GameA"};
            return std::static_pointer_cast<Engine::Object>(config);
        });
        Engine::Loop::Options options;
        options.targetFrameRate = 200;
        m_loop = std::make_unique<Engine::Loop>(options);
        ResetWorld();
        Qvn::ResourceManagement::AssetManager::SetAssetRootPath(s_cdn->Nginx().BaseUrl());
        Await(ResourceMgr::Init());
        ASSERT_TRUE(ResourceMgr::Initialized());
        Qvn::ResourceManagement::BundleSourceMgr::SetRemote(OnDemandSource("code", "1"));
        Await(ResourceMgr::PullManifest({Qvn::ResourceManagement::UpdateType::UpdateOnDemand}));
        ASSERT_TRUE(Qvn::ResourceManagement::BundleManager::GetBundleName("Assets/Domain/GameA.dll.bytes"));
        Qvn::HotUpdateConfig::Reload();
        HotFixMgr::ResetForTests();
    }
    void TearDown() override {
        HotFixMgr::ResetForTests();
        AssetFixture::TearDown();
    }

    Engine::Task<void> Initialize() {
        return HotFixMgr::Initialize(
            [](const std::string& path) { return ResourceMgr::LoadTextBytesFromCache(path); }, false, nullptr,
            false);
    }
    // The extracted copy of the assembly file.
    fs::path ExtractedAssembly() const {
        for (const auto& e : fs::recursive_directory_iterator(m_dir->Path() / "data" / "extract"))
            if (e.is_regular_file() && e.path().string().find("GameA") != std::string::npos) return e.path();
        return {};
    }

    static inline QvnTest::TempDir* s_dir = nullptr;
    static inline fs::path s_package;
};

TEST_F(ServedAssemblyTest, ADownloadedAssemblyLoadsAndAChangedCopyIsRefused) {
    {
        Engine::LogCapture log;
        Await(Initialize());
        EXPECT_TRUE(log.Contains("entry of GameA"));
    }
    ASSERT_NE(HotFixMgr::GetAssembly("GameA"), nullptr);
    EXPECT_NE(HotFixMgr::GetType("GameA", "GameA.Counter"), nullptr);

    // The next start reads the extracted copy, which something changed meanwhile.
    const auto copy = ExtractedAssembly();
    ASSERT_FALSE(copy.empty());
    auto bytes = QvnTest::FileBytes(copy);
    bytes[bytes.size() / 2] ^= 0x5a;
    QvnTest::WriteFile(copy, std::string(bytes.begin(), bytes.end()));
    HotFixMgr::ResetForTests();
    Engine::LogCapture log;
    auto task = Initialize();
    EXPECT_TRUE(RunUntil([&] { return task.IsCompleted(); }));
    ASSERT_TRUE(task.IsFaulted());
    EXPECT_THROW(task.Result(), HotFix::AssemblyRefusedError);
    EXPECT_EQ(HotFixMgr::GetAssembly("GameA"), nullptr);
    EXPECT_FALSE(log.Contains("entry of GameA"));
}

}  // namespace
