// The resource hot update at start-up against content served by nginx: the sources it
// builds, what it downloads and pulls, the crash-report keys, the saved source list, the
// download-error handling, the pre-download group, and the progress it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "BootWorld.hpp"
#include "infrastructure/Boot/BootTrace.hpp"
#include "infrastructure/Boot/GameBootConfig.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/HotFix/PatchSettings.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"

namespace {

using namespace QvnBootTest;
using Qvn::GameBoot;
using Qvn::ResourceMgr;

std::vector<std::string> SourceList(const std::shared_ptr<RM::BundleSourceManifest>& manifest) {
    std::vector<std::string> out;
    if (!manifest) return out;
    for (const auto& s : manifest->sources)
        out.push_back(s->name + " " + s->version + " " + std::to_string(static_cast<int>(s->update_type)));
    return out;
}

// The project's boot setting with one additional source, spelled as configured.
void UseBootConfig(const std::string& sourceName, RM::UpdateType type) {
    // Settings are read once per process: drop what an earlier case read.
    Qvn::Settings::SerializedUtils::Unload(
        Qvn::Settings::ScriptableObjectSingleton<Qvn::GameBootConfig>::Instance());
    Qvn::Settings::SerializedUtils::ClearCacheForTests();
    Qvn::Settings::ProjectSettings::ClearConfigCache();
    Engine::BuiltinResources::Register("GameBootConfig", [sourceName, type] {
        auto config = std::make_shared<Qvn::GameBootConfig>();
        config->additionalBundleSources.push_back({sourceName, type});
        return config;
    });
}

class HotResourcesTest : public BootWorld {
protected:
    // Runs the whole hot update to its end.
    void RunHotUpdate() {
        StartResources();
        Await(m_boot->HotResourcesProcess(m_cancel.Token()), 60);
    }
    // The bundle file of (source, version, bundle) on the content server.
    fs::path CdnBundleFile(const std::string& source, const std::string& version, const std::string& bundle) {
        auto manifest =
            RM::BundleManifest::CreateFromFile(Cdn().Root() / "android/manifest" / source / version);
        if (!manifest) return {};
        const auto data = manifest->GetBundleData(bundle);
        if (!data) return {};
        return Cdn().Root() / "android/content" / data->bundleHash.substr(0, 2) / data->bundleHash;
    }

    Engine::CancellationTokenSource m_cancel;
};

TEST_F(HotResourcesTest, AnsweredAndAdditionalSourcesAreUpdatedAndKept) {
    UseBootConfig("Extra", RM::UpdateType::UpdateOnDemand);
    StartCrashReports();
    Answer({{"hotfix", "2", 2}}, CdnUrl());
    std::vector<std::vector<RM::UpdateType>> pulls;
    auto listen = ResourceMgr::ManifestPulled().Add([&](const auto& types) { pulls.push_back(types); });
    RunHotUpdate();
    ResourceMgr::ManifestPulled().Remove(listen);

    // The additional source joins under its lower-case name at the build version.
    EXPECT_EQ(SourceList(RM::BundleSourceMgr::Remote()),
              (std::vector<std::string>{"hotfix 2 2", "extra 988 1"}));
    // The changed boot-time bundle came from the server; every kind of manifest was pulled.
    EXPECT_EQ(Cdn().Log(CdnBundleFile("hotfix", "2", "hot.ab").filename().string()).size(), 1u);
    ASSERT_FALSE(pulls.empty());
    EXPECT_EQ(pulls.back(),
              (std::vector<RM::UpdateType>{RM::UpdateType::UpdateInLogo, RM::UpdateType::UpdateInGame,
                                           RM::UpdateType::UpdateOnDemand}));
    EXPECT_TRUE(RM::BundleManager::GetBundleName("Assets/Extra/e.txt"));
    EXPECT_TRUE(RM::BundleManager::IsAllBundlesInPackOrCached(
        RM::BundleManifest::CreateFromFile(Cdn().Root() / "android/manifest/hotfix/2").get()));
    // The update's source list is the cached one now, and the crash key says so.
    auto cached = RM::BundleSourceMgr::Cached();
    ASSERT_TRUE(cached && cached->Get("hotfix"));
    EXPECT_EQ(cached->Get("hotfix")->version, "2");
    EXPECT_EQ(CrashKeys(), std::vector<std::string>{"hotfix=2"});
    EXPECT_EQ(Params(Qvn::BootTrace::GameBootEvent),
              (std::vector<std::string>{"Resource Manifests Pulled", "Patches Loaded"}));
    EXPECT_TRUE(Params("Update on Launch Exception").empty());
}

TEST_F(HotResourcesTest, AFailedUpdateKeepsTheEarlierSourceList) {
    StartCrashReports();
    Answer({{"hotfix", "2", 2}}, CdnUrl());
    RunHotUpdate();
    ASSERT_EQ(RM::BundleSourceMgr::Cached()->Get("hotfix")->version, "2");

    // Version 3's changed bundle is damaged on the server (same size, other bytes).
    const fs::path bundle = CdnBundleFile("hotfix", "3", "hot.ab");
    ASSERT_FALSE(bundle.empty());
    std::string original;
    {
        std::ifstream in(bundle, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string damaged = original;
    for (size_t i = damaged.size() / 2; i < damaged.size(); ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    QvnTest::WriteFile(bundle, damaged);

    QvnAssetTest::AssetFixture::ResetWorld();
    Qvn::Settings::SerializedUtils::ClearCacheForTests();
    Answer({{"hotfix", "3", 2}}, CdnUrl());
    RunHotUpdate();
    QvnTest::WriteFile(bundle, original);

    // Every failed attempt was traced; the next start still finds version 2 as the cached
    // list (its bundles are on this device), not the half-downloaded 3.
    EXPECT_FALSE(Params("Update on Launch Exception").empty());
    auto cached = RM::BundleSourceMgr::Cached();
    ASSERT_TRUE(cached && cached->Get("hotfix"));
    EXPECT_EQ(cached->Get("hotfix")->version, "2");
    auto stored = RM::BundleSourceManifest::Deserialize(CachedSourceManifest());
    ASSERT_TRUE(stored && stored->Get("hotfix"));
    EXPECT_EQ(stored->Get("hotfix")->version, "2");
}

TEST_F(HotResourcesTest, SourcesFromAnswerAndProjectSetting) {
    struct Case {
        std::vector<Item> answer;
        Qvn::AssetType loadType;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        // Listed under its configured spelling: nothing is added.
        {{{"hotfix", "2", 2}, {"Extra", "5", 1}}, Qvn::AssetType::RemoteBundle, {"hotfix 2 2", "Extra 5 1"}},
        {{{"hotfix", "2", 2}}, Qvn::AssetType::RemoteBundle, {"hotfix 2 2", "extra 988 3"}},
        {{{"hotfix", "2", 2}}, Qvn::AssetType::LocalAsset, {"hotfix 2 2"}},
        {{}, Qvn::AssetType::LocalBundle, {"extra 988 3"}},
    };
    UseBootConfig("Extra", RM::UpdateType::UpdateInGame);
    for (const auto& c : cases) {
        Answer(c.answer, CdnUrl());
        m_boot->SetLoadType(c.loadType);
        m_boot->PullBundleSources();
        EXPECT_EQ(SourceList(RM::BundleSourceMgr::Remote()), c.want);
    }
    // Without any answer there are only the project's sources.
    Qvn::Entrance::ResetForTests();
    m_boot->SetLoadType(Qvn::AssetType::RemoteBundle);
    m_boot->PullBundleSources();
    EXPECT_EQ(SourceList(RM::BundleSourceMgr::Remote()), std::vector<std::string>{"extra 988 3"});
}

TEST_F(HotResourcesTest, LocalAssetsPullOnDemandOnlyAndStartNoPreDownload) {
    UseBootConfig("Extra", RM::UpdateType::UpdateOnDemand);
    Answer({{"hotfix", "2", 2}}, CdnUrl(), {{"bundle_source", {{"late", "4"}}}});
    m_boot->SetLoadType(Qvn::AssetType::LocalAsset);
    std::vector<std::vector<RM::UpdateType>> pulls;
    auto listen = ResourceMgr::ManifestPulled().Add([&](const auto& types) { pulls.push_back(types); });
    RunHotUpdate();
    ResourceMgr::ManifestPulled().Remove(listen);
    for (int i = 0; i < 20; ++i) m_loop->Step(0.05);

    EXPECT_EQ(SourceList(RM::BundleSourceMgr::Remote()), std::vector<std::string>{"hotfix 2 2"});
    ASSERT_FALSE(pulls.empty());
    EXPECT_EQ(pulls.back(), std::vector<RM::UpdateType>{RM::UpdateType::UpdateOnDemand});
    EXPECT_FALSE(RM::StreamingManager::GetGroup(std::string(GameBoot::PreDownloadGroup)));
    EXPECT_TRUE(Cdn().Log("/manifest/late/").empty());
}

TEST_F(HotResourcesTest, PreDownloadGroupRunsAfterTheUpdate) {
    Answer({{"hotfix", "2", 2}}, CdnUrl(), {{"bundle_source", {{"late", "4"}}}});
    RunHotUpdate();
    // The group keeps downloading after the hot update ended.
    ASSERT_TRUE(RunUntil([&] { return !Params("PreDownload Complete").empty(); }, 30));
    EXPECT_EQ(Params("PreDownload Complete"), std::vector<std::string>{R"({"late":"4"})"});
    EXPECT_EQ(Cdn().Log(CdnBundleFile("late", "4", "late.ab").filename().string()).size(), 1u);
    EXPECT_TRUE(RM::BundleManager::IsAllBundlesInPackOrCached(
        RM::BundleManifest::CreateFromFile(Cdn().Root() / "android/manifest/late/4").get()));
}

TEST_F(HotResourcesTest, PatchCrashKeyListsCompleteVersionsOnly) {
    StartResources();
    StartCrashReports();
    // A cached "patch" source of two versions: 5 is made of the packaged bundle, 6 of one
    // that was never downloaded.
    auto complete = Await(RM::BundleManager::PullBundleManifest("base", ""));
    ResourceMgr::SetRootPath(CdnUrl());
    auto missing = Await(RM::BundleManager::PullBundleManifest("hotfix", "2"));
    ASSERT_TRUE(complete && missing);
    auto patch = std::make_shared<RM::BundleSource>();
    patch->name = "patch";
    patch->version = "6,5";
    patch->manifests = std::make_shared<std::vector<std::shared_ptr<RM::BundleManifest>>>(
        std::vector<std::shared_ptr<RM::BundleManifest>>{complete, missing});
    auto hotfix = std::make_shared<RM::BundleSource>();
    hotfix->name = "hotfix";
    hotfix->version = "3;12";
    auto cached = std::make_shared<RM::BundleSourceManifest>();
    cached->sources = {hotfix, patch};
    RM::BundleSourceMgr::SetCached(cached);

    GameBoot::LogHotfixResVersion();
    EXPECT_EQ(CrashKeys(), (std::vector<std::string>{"hotfix=12", "patch=5,"}));

    // Without a cached list the build version stands for the hot-update content.
    Engine::Vendor::CrashReportSdk::Reset();
    RM::BundleSourceMgr::SetCached(nullptr);
    GameBoot::LogHotfixResVersion();
    EXPECT_EQ(CrashKeys(), std::vector<std::string>{"hotfix=988"});
}

TEST_F(HotResourcesTest, PatchesComeFromDownloadedBundlesOnlyAndAFailureIsShownOnce) {
    Answer({{"hotfix", "2", 2}}, CdnUrl());
    RunHotUpdate();
    // Nothing listed to patch but the main assembly, which has no patch: a success.
    EXPECT_EQ(Params("Login_PatchSuc"), std::vector<std::string>{""});
    // hot.ab was downloaded, base.ab ships in the package.
    EXPECT_TRUE(GameBoot::ShouldApplyPatch("Hot"));
    EXPECT_FALSE(GameBoot::ShouldApplyPatch("InPack"));
    EXPECT_FALSE(GameBoot::ShouldApplyPatch("Missing"));

    // A listed patch that does not check out: one prompt, and the boot goes on after it.
    auto settings = HotFix::PatchSettings::Instance();
    const auto savedAssemblies = settings->Assemblies;
    const bool savedMain = settings->withMainAssembly;
    settings->Assemblies = {"Hot"};
    settings->withMainAssembly = false;
    HotFix::PatchSettings::Clear();
    std::vector<std::string> prompts;
    std::function<void()> click;
    Qvn::UI::CommonMsgUIProxy::ShowInternalErrorMessage = [&](auto onClick, std::string error) {
        prompts.push_back(error);
        click = std::move(onClick);
    };
    auto load = m_boot->LoadPatches();
    for (int i = 0; i < 10; ++i) m_loop->Step(0.02);
    EXPECT_EQ(prompts, std::vector<std::string>{"Code patch failed"});
    EXPECT_FALSE(load.IsCompleted());
    ASSERT_TRUE(click);
    click();
    Await(std::move(load));
    EXPECT_EQ(Params("Login_PatchSuc").size(), 1u);
    settings->Assemblies = savedAssemblies;
    settings->withMainAssembly = savedMain;
    HotFix::PatchSettings::Clear();
    Qvn::UI::CommonMsgUIProxy::ResetToDefaults();
}

TEST(DownloadProgressTest, BarIsFullAtNinetyPercent) {
    constexpr float MB = 1024 * 1024;
    struct Case {
        float downloaded, total;
        float progress;
        const char* label;
    };
    const Case cases[] = {
        {45 * MB, 50 * MB, 100.0f, "45.00M/50.00M"},
        {50 * MB, 50 * MB, 111.111115f, "50.00M/50.00M"},
        {0, 50 * MB, 0.0f, "0.00M/50.00M"},
        {1.5f * MB, 3 * MB, 55.555557f, "1.50M/3.00M"},
        // Nothing to download is a full bar, not a division by zero.
        {0, 0, 100.0f, "0.00M/0.00M"},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(GameBoot::DownloadProgress(c.downloaded, c.total), c.progress) << c.label;
        EXPECT_EQ(GameBoot::DownloadLabel(c.downloaded, c.total), c.label);
    }
}

}  // namespace
