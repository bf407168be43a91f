// The demo game's content as the build makes it (apps/qvn-demo-game/content, target
// qvn-demo-content): every asset its README lists is in the package's or the CDN's manifest
// or in the built-in bundle, and a session of the built client over it, through the production
// start-up, finds every settings asset and template it asks for.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/PlayServices.hpp"
#include "apps/ToolRun.hpp"
#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "support/TestSupport.hpp"

#ifndef QVN_DEMO_CONTENT_DIR
#define QVN_DEMO_CONTENT_DIR ""
#endif

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path kBuilt = QVN_DEMO_CONTENT_DIR;

// The asset paths of a bundle manifest, as the content tool dumps it.
std::set<std::string> ManifestAssets(const fs::path& file, const fs::path& dir) {
    auto dumped = QvnAppsTest::RunTool(QVN_CONTENT_TOOL, {"dump", "manifest", file.string()}, dir);
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    std::set<std::string> paths;
    const std::string out = dumped.out;
    // Every "Assets/..." text of the dump; the names table holds each asset path once.
    for (size_t at = out.find("\"Assets/"); at != std::string::npos; at = out.find("\"Assets/", at + 1))
        paths.insert(out.substr(at + 1, out.find('"', at + 1) - at - 1));
    return paths;
}

TEST(DemoContentTest, EveryListedAssetIsBuilt) {
    if (kBuilt.empty()) GTEST_SKIP() << "the demo content is not built";
    QvnTest::TempDir dir;
    const auto package = ManifestAssets(kBuilt / "package/AssetBundles/base", dir.Path());
    const auto hotfix = ManifestAssets(kBuilt / "cdn/android/manifest/hotfix/2", dir.Path());
    const std::string settings = "Assets/Qvn Settings/Resources/";
    for (const char* name : {"GameConfigDef", "GameBootConfig", "PatchSettingData", "StreamingSettings",
                             "QualityConfig", "ShaderVariantWarmUpConfig", "LogFileSettings",
                             "LocalizationSetting", "WwiseSettings", "AdjustSettings", "BaiduAppSettings"})
        EXPECT_TRUE(package.count(settings + name + ".asset")) << name;
    for (const char* path :
         {"Assets/K5/Res/Loading/Prefab/LogoLoading.prefab", "Assets/K5/Res/Loading/Prefab/Background.prefab",
          "Assets/K5/Res/Loading/Prefab/BackgroundJ4.prefab",
          "Assets/K5/Res/Loading/Prefab/LogoMessage.prefab",
          "Assets/K5/Res/UI/Prefab/Login/UILoginProtocol.prefab",
          "Assets/K5/Res/UI/Prefab/Misc/CommonBluredBackground.prefab",
          "Assets/K5/Res/UI/MergeUI/MergeUI.asset", "Assets/K5/Config/Gen/i18n/en.bytes",
          "Assets/K5/Config/Gen/i18n/de.bytes", "Assets/Audio/WwiseGlobal.prefab",
          "Assets/Audio/Android/soundBankEvents.bytes", "Assets/Audio/Android/UI.bytes",
          "Assets/Audio/Android/Demo.bytes", "Assets/Audio/Android/Init.bytes"})
        EXPECT_TRUE(package.count(path)) << path;
    for (const char* path : {"Assets/Domain/DemoGame.dll.bytes", "Assets/Domain/hotfix.index",
                             "Assets/K5/Res/UI/Prefab/Demo/UIDemoWindow.prefab",
                             "Assets/K5/Res/config/DemoItem.bytes", "Assets/K5/Res/Demo/group.txt"})
        EXPECT_TRUE(hotfix.count(path)) << path;
    EXPECT_TRUE(hotfix.count(settings + "HotUpdateConfig.asset"));
    // The download group is a group of the CDN manifest.
    auto dumped = QvnAppsTest::RunTool(
        QVN_CONTENT_TOOL, {"dump", "manifest", (kBuilt / "cdn/android/manifest/hotfix/2").string()},
        dir.Path());
    EXPECT_NE(dumped.out.find("DemoGroup"), std::string::npos);

    // What the application has built in: the settings read before any bundle is open and
    // the login views.
    auto builtin = Engine::AssetBundle::LoadFromFile(kBuilt / "package/Resources.bundle");
    ASSERT_TRUE(builtin);
    auto config = builtin->LoadAsset<Engine::DataAsset>("GameConfigDef", Engine::AssetKind::Data);
    ASSERT_TRUE(config);
    EXPECT_EQ(Json::parse(config->Json()).at("projectRoot"), "Assets/K5/");
    for (const char* name : {"Prefabs/AccountBind", "Prefabs/LoginPlatformItem", "ZelLoginView"})
        EXPECT_TRUE(builtin->LoadAsset(name)) << name;
    EXPECT_TRUE(builtin->LoadAsset("Images/login_guest"));
    builtin->Unload(true);
}

TEST(DemoContentTest, ASessionOverTheContentFindsEverythingItReads) {
    if (kBuilt.empty() || std::string(QVN_DEMO_GAME_MODULE).empty()) GTEST_SKIP() << "not built";
    QvnTest::TempDir dir;
    const fs::path d = dir.Path();
    QvnAppsTest::PlayServices services;
    services.builtContent = kBuilt;
    ASSERT_NO_FATAL_FAILURE(services.Start(d));
    setenv("QVN_TRANSPORT_SETTINGS", (d / "client-transport.json").c_str(), 1);
    setenv("QVN_KINESIS_SETTINGS", (d / "kinesis.json").c_str(), 1);
    auto args = services.PlayArguments(d, d / "data", true);
    const std::string tool = args.front();
    args.erase(args.begin());
    auto played = QvnAppsTest::RunTool(tool, args, d, std::chrono::seconds(300));
    unsetenv("QVN_TRANSPORT_SETTINGS");
    unsetenv("QVN_KINESIS_SETTINGS");
    ASSERT_EQ(played.status, 0) << played.out << played.err;

    std::vector<std::string> errors;
    std::istringstream log(played.err);
    for (std::string line; std::getline(log, line);)
        if (line.rfind("[Error]", 0) == 0 || line.rfind("[Warning]", 0) == 0) errors.push_back(line);
    EXPECT_EQ(errors, std::vector<std::string>{});
    // The loading screen was built from its templates and the sound tables were read.
    const std::string& err = played.err;
    EXPECT_EQ(err.find("Failed to load"), std::string::npos);
    EXPECT_EQ(err.find("[Wwise] Init failed"), std::string::npos);
}

}  // namespace
