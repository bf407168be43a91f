// Settings assets by class: path rules, the loader before the built-in copy, reloads after
// destruction, and the game configuration's accessors.

#include <gtest/gtest.h>

#include "core/Runtime/Config/GameConfig.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Log.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"

using namespace Qvn::Settings;
using Qvn::ResourceManagement::ResourceSettings;

namespace {

class PlainSetting : public ScriptableObject {};  // no path attribute

// A settings class whose path does not start out in its final form, and whose expected
// project-setting answer is false. With ResourceSettings it covers both answers of
// IsSerializedAsProjectSetting.
class CustomPath : public ScriptableObjectSingleton<CustomPath> {
public:
    // The backslashes matter: the path case expects them back as forward slashes, so
    // "Data\Custom\custom.asset" is read as "Data/Custom/custom.asset".
    static SerializedPathAttribute SerializedPath() { return {"Data\\Custom\\custom.asset", false}; }
    int value = 0;
};

// The loader, the caches and the built-in table are static, so what one case sets would be seen by
// the next. Each case therefore runs between two resets.
class SettingsAssets : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    // Cases register lambdas that capture their locals by reference. These must be dropped here,
    // before anything can call them after the case has ended.
    void TearDown() override { Reset(); }
    static void Reset() {
        SerializedUtils::SetSerializedLoader({});
        SerializedUtils::ClearCacheForTests();
        ProjectSettings::ClearConfigCache();
        Engine::BuiltinResources::Clear();
        // Comes last, when the loader and the built-in table are already empty, so that Instance
        // cannot get a fresh copy from them on the way to being unloaded.
        SerializedUtils::Unload(ScriptableObjectSingleton<ResourceSettings>::Instance());
    }
};

}  // namespace

TEST_F(SettingsAssets, PathsOfSettingsClasses) {
    EXPECT_EQ(ResourceSettings::GetSerializedPath(), "Assets/Qvn Settings/Resources/ResourceSettings.asset");
    EXPECT_TRUE(SerializedUtils::IsSerializedAsProjectSetting<ResourceSettings>());
    EXPECT_EQ(SerializedUtils::GetSerializedPath<CustomPath>(), "Data/Custom/custom.asset");
    EXPECT_FALSE(SerializedUtils::IsSerializedAsProjectSetting<CustomPath>());
    Engine::LogCapture log;
    EXPECT_EQ(SerializedUtils::GetSerializedPath<PlainSetting>(), "");
    EXPECT_TRUE(log.Contains("请使用SerializedPathAttribute为类型'PlainSetting'指定存档路径!"));
    // Both occurrences are replaced, at the end of the path as well as at its start.
    EXPECT_EQ(SerializedUtils::GetRuntimeSerializedPath("ProjectSettings/x/ProjectSettings"),
              "Assets/x/Assets");
}

TEST_F(SettingsAssets, LoaderFirstThenBuiltInThenReloadAfterDestroy) {
    // Counts the factory's calls. It must still be 1 at the end: repeated reads use the held copy,
    // and the reload is answered by the second loader.
    int builtinMade = 0;
    Engine::BuiltinResources::Register("ResourceSettings", [&] {
        ++builtinMade;
        auto s = std::make_shared<ResourceSettings>();
        s->resRoot = "builtin/";
        return s;
    });
    // A loader that knows nothing: the built-in copy answers.
    std::vector<std::string> asked;
    SerializedUtils::SetSerializedLoader([&](const std::string& path) -> std::shared_ptr<ScriptableObject> {
        asked.push_back(path);
        return nullptr;
    });
    auto first = ProjectSettings::Get<ResourceSettings>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->resRoot, "builtin/");
    // One entry means the loader was asked once, with the full path, before the built-in copy
    // answered.
    EXPECT_EQ(asked, std::vector<std::string>{"Assets/Qvn Settings/Resources/ResourceSettings.asset"});
    EXPECT_EQ(ProjectSettings::Config<ResourceSettings>(), first);
    EXPECT_EQ(ProjectSettings::Get<ResourceSettings>(), first);

    // Destroyed: the next read loads anew, now from a loader that has a bundle copy.
    SerializedUtils::Unload(first);
    SerializedUtils::SetSerializedLoader([](const std::string&) -> std::shared_ptr<ScriptableObject> {
        auto s = std::make_shared<ResourceSettings>();
        s->resRoot = "bundle/";
        return s;
    });
    // Capturing starts before Config is called, because the message about the destroyed asset is
    // logged during that call.
    Engine::LogCapture log;
    auto cfg = ProjectSettings::Config<ResourceSettings>();
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->resRoot, "bundle/");
    EXPECT_TRUE(log.Contains("ProjectSetting 'ResourceSettings' may be destroyed, try to reload."));
    EXPECT_EQ(ProjectSettings::Get<ResourceSettings>(), cfg);
    EXPECT_EQ(builtinMade, 1);
}

TEST_F(SettingsAssets, MissingAssetsAndMissingLoader) {
    Engine::LogCapture log;
    EXPECT_EQ(ProjectSettings::Get<ResourceSettings>(), nullptr);
    EXPECT_TRUE(
        log.Contains("Load serialized file failed: Assets/Qvn Settings/Resources/ResourceSettings.asset"));
    EXPECT_EQ(ProjectSettings::Config<ResourceSettings>(), nullptr);
    EXPECT_TRUE(log.Contains("ProjectSetting 'ResourceSettings' not found."));
    EXPECT_EQ(CustomPath::Instance(), nullptr);
    EXPECT_TRUE(
        log.Contains("Qvn.Settings.SerializedUtils.SerializedLoader == NULL, load serialized file failed: "
                     "Data/Custom/custom.asset"));
    SerializedUtils::SetSerializedLoader([](const std::string&) -> std::shared_ptr<ScriptableObject> {
        auto c = std::make_shared<CustomPath>();
        c->value = 5;
        return c;
    });
    // The null result above is not remembered: once a loader is set, Instance tries again. The 5
    // can only come from the loader, as the default is 0.
    ASSERT_TRUE(CustomPath::Instance());
    EXPECT_EQ(CustomPath::Instance()->value, 5);
    auto before = CustomPath::Instance();
    auto after = CustomPath::Reload();
    // The old instance counts as destroyed after Reload even though the variable still refers to
    // it.
    EXPECT_FALSE(Engine::IsAlive(before));
    EXPECT_TRUE(Engine::IsAlive(after));
}

TEST_F(SettingsAssets, GameConfigDefaultsAndChanges) {
    EXPECT_EQ(QvnConfig::GameConfig::MiniGamesRoot(), "Assets/K5/MiniGames/");
    EXPECT_EQ(QvnConfig::GameConfig::ProjectRoot() + "Config/Gen/i18n/", "Assets/K5/Config/Gen/i18n/");
    EXPECT_EQ(QvnConfig::GameConfig::ConfigResRoot(), "Assets/K5/Res/config/");
    EXPECT_EQ(QvnConfig::GameConfig::UIEmojiResRoot(), "Assets/K5/Res/Emoji/");
    EXPECT_EQ(QvnConfig::GameConfig::GemConsumeConfirmMinCnt(), 100);
    auto def = std::make_shared<QvnConfig::GameConfigDef>();
    def->projectRoot = "Game/";
    // The factory hands out the same object on each call, so the test keeps a handle on the asset
    // that the accessors read.
    Engine::BuiltinResources::Register("GameConfigDef", [def] { return def; });
    EXPECT_EQ(QvnConfig::GameConfig::MiniGamesRoot(), "Game/MiniGames/");
    // Changed in place, with no reload or cache clearing: the accessor must build its path from
    // the current field at each call, here "Other/" + "MiniGames/".
    def->projectRoot = "Other/";
    EXPECT_EQ(QvnConfig::GameConfig::MiniGamesRoot(), "Other/MiniGames/");
}
