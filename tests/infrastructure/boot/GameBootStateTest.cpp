// The boot component's state: its accessors, the log switch preference, the repair flag
// file, the repair button, the pause clock, the language id and the boot settings asset.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/Utils/CommonTimestamps.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "infrastructure/Boot/GameBootConfig.hpp"
#include "infrastructure/Boot/LoginExceptions.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"
#include "support/TestSupport.hpp"

namespace {

using Qvn::GameBoot;

// Gives each test its own data directory, emptied preferences and a running loop. Tests of static
// functions alone need no component and skip MakeBoot.
class GameBootStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ApplicationSettings app;
        app.persistentDataPath = (m_dir.Path() / "data").string();
        // Apply returns an empty optional on success, so a value here means the settings were
        // refused.
        ASSERT_FALSE(Engine::Application::Apply(app).has_value());
        // Reload comes after the path change and before DeleteAll, so that preferences held from
        // the earlier path are not what gets cleared.
        Engine::Prefs::Reload();
        Engine::Prefs::DeleteAll();
        m_loop = std::make_unique<Engine::Loop>();
    }
    void TearDown() override {
        m_object.reset();
        m_loop.reset();
        Engine::Prefs::DeleteAll();
    }
    // The returned pointer is not owning: the component belongs to the object in m_object and is
    // valid only as long as that object is. A second call would replace the object.
    GameBoot* MakeBoot() {
        m_object = Engine::SceneObject::Create("GameBoot");
        return m_object->AddComponent<GameBoot>();
    }

    // Declared first and therefore destroyed last, after the loop and the scene object.
    QvnTest::TempDir m_dir;
    std::unique_ptr<Engine::Loop> m_loop;
    std::shared_ptr<Engine::SceneObject> m_object;
};

TEST_F(GameBootStateTest, FreshComponentDefaultsAndInstance) {
    auto* boot = MakeBoot();
    EXPECT_EQ(GameBoot::Instance(), boot);
    EXPECT_EQ(GameBoot::LogoRoot(), m_object.get());
    // Instance() is already set at this point, so a non-null instance does not mean that the boot
    // has awaked.
    EXPECT_FALSE(boot->Awaked());
    EXPECT_FALSE(boot->IsLoadingProgressInitialized());
    EXPECT_EQ(boot->LastPauseTimestamp(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(boot->Language(), "EN");
    EXPECT_EQ(boot->MinimumCompatibleVersion(), Qvn::Version(0, 0, 0));
    EXPECT_FALSE(boot->CancelBoot().IsCancellationRequested());
    EXPECT_EQ(GameBoot::PreDownloadGroup, "PreDownload");

    // A replaced source is fresh; the old token stays cancelled.
    auto old = boot->CancelBoot().Token();
    boot->CancelBoot().Cancel();
    boot->ReplaceCancelBoot();
    EXPECT_TRUE(old.IsCancellationRequested());
    EXPECT_FALSE(boot->CancelBoot().IsCancellationRequested());

    // m_object still holds a reference here, so the static pointers must be cleared by the
    // destruction in the engine, not by the release of the memory.
    Engine::DestroyImmediate(m_object.get());
    m_loop->Step(0.02);
    EXPECT_EQ(GameBoot::Instance(), nullptr);
    EXPECT_EQ(GameBoot::LogoRoot(), nullptr);
}

// Times are in milliseconds, and a stored time later than now gives 0 instead of a negative
// duration. That covers both the initial maximum and a clock set back by a minute, where the plain
// difference would be about -60000.
TEST_F(GameBootStateTest, DurationSinceLastAppPauseNeverNegative) {
    auto* boot = MakeBoot();
    // Before any pause the stored time is the int64 maximum.
    EXPECT_EQ(boot->DurationSinceLastAppPause(), 0);
    const int64_t now = Qvn::Common::GetLocalTimestamp();
    boot->SetLastPauseTimestamp(now - 60'000);
    EXPECT_GE(boot->DurationSinceLastAppPause(), 60'000);
    // The clock runs on between the calls, so the result is bounded, with ten seconds to spare,
    // rather than compared exactly.
    EXPECT_LT(boot->DurationSinceLastAppPause(), 70'000);
    boot->SetLastPauseTimestamp(now + 60'000);  // the wall clock went back
    EXPECT_EQ(boot->DurationSinceLastAppPause(), 0);
}

TEST_F(GameBootStateTest, EnableLogPreference) {
    EXPECT_TRUE(GameBoot::EnableLog());  // default 1
    GameBoot::SetEnableLog(false);
    // The default of -1 tells a stored 0 from a preference that was never written.
    EXPECT_EQ(Engine::Prefs::GetInt("EnableLog", -1), 0);
    EXPECT_FALSE(GameBoot::EnableLog());
    GameBoot::SetEnableLog(true);
    EXPECT_EQ(Engine::Prefs::GetInt("EnableLog", -1), 1);
    Engine::Prefs::SetInt("EnableLog", 2);  // only 1 means on
    EXPECT_FALSE(GameBoot::EnableLog());
}

TEST_F(GameBootStateTest, FixAssetFlagFile) {
    EXPECT_EQ(GameBoot::FixAssetsFlagFile(), (m_dir.Path() / "data").string() + "/FIX_ASSET_FLAG");
    EXPECT_FALSE(GameBoot::HasFixAssetFlag());
    // An output stream creates the file but not its directory; without this line the open could
    // fail silently.
    std::filesystem::create_directories(m_dir.Path() / "data");
    // An empty file is enough: its presence is the flag, not its content.
    std::ofstream(GameBoot::FixAssetsFlagFile()) << "";
    EXPECT_TRUE(GameBoot::HasFixAssetFlag());
}

TEST_F(GameBootStateTest, FixAssetButton) {
    auto* boot = MakeBoot();
    boot->SetFixAssetButtonActive(true);  // no button: nothing happens
    auto button = Engine::SceneObject::Create("FixAsset", m_object.get());
    boot->SetFixAssetButton(button);
    boot->SetFixAssetButtonActive(false);
    EXPECT_FALSE(button->ActiveSelf());
    boot->SetFixAssetButtonActive(true);
    EXPECT_TRUE(button->ActiveSelf());
    // The boot component and this test still hold the button after this, so the last call meets a
    // destroyed object rather than a null pointer. It has no expectation of its own; it only has
    // to return normally.
    Engine::DestroyImmediate(button.get());
    m_loop->Step(0.02);
    boot->SetFixAssetButtonActive(false);  // a destroyed button is left alone
}

// The setter stores its argument plus one, while the getter returns the stored value. Writing back
// what LanguageID() returned would therefore move the language on by one.
TEST_F(GameBootStateTest, LanguageIdStoresOneMore) {
    using Qvn::Localization::LocalizationMgr;
    auto* boot = MakeBoot();
    boot->SetLanguageID(0);
    EXPECT_EQ(LocalizationMgr::LanguageID(), 1);
    EXPECT_EQ(boot->LanguageID(), 1);
    EXPECT_EQ(boot->Language(), LocalizationMgr::Language());
    EXPECT_NE(boot->Language(), "EN");
    boot->SetLanguageID(std::numeric_limits<int32_t>::max());  // wraps, as 32-bit arithmetic does
    EXPECT_EQ(LocalizationMgr::LanguageID(), std::numeric_limits<int32_t>::min());
    // No language belongs to the wrapped id, and the result is an empty name, not the "EN" of a
    // fresh component.
    EXPECT_EQ(boot->Language(), "");
    // The id is static and outlives this test, so the wrapped value must not stay behind for the
    // next one.
    LocalizationMgr::LanguageID(0);
}

TEST(LoginExceptionsTest, MessagesAndTypes) {
    EXPECT_STREQ(K5::LoginFailedMessage("bad password").what(), "bad password");
    EXPECT_STREQ(K5::LoginFailedMessage().what(), "");
    EXPECT_STREQ(K5::CertificationException("cert").what(), "cert");
    EXPECT_STREQ(K5::LoginInterruptException("stop").what(), "stop");
    // The order of the handlers matters: the first would catch the timeout if it derived from
    // LoginFailedMessage, and the second shows that it is still a std::exception.
    try {
        throw K5::LoginTimeOutException();
    } catch (const K5::LoginFailedMessage&) {
        ADD_FAILURE() << "the types are told apart";
    } catch (const std::exception&) {
    }
}

TEST(GameBootConfigTest, ReadsSettingsAsset) {
    // Registered before any decoding, so that the null results at the end mean refused content and
    // not an unknown type.
    Qvn::GameBootConfig::RegisterAssetType();
    auto data = std::make_shared<Engine::DataAsset>(
        "GameBootConfig", "GameBootConfig",
        R"({"additionalBundleSources":[{"sourceName":"lua","updateType":2},{"sourceName":"art"}],)"
        R"("InstalledAssemblyGroups":["core","ui"]})");
    auto config =
        std::dynamic_pointer_cast<Qvn::GameBootConfig>(Qvn::Settings::SettingsAssetTypes::Decode(data));
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->additionalBundleSources.size(), 2u);
    EXPECT_EQ(config->additionalBundleSources[0].sourceName, "lua");
    EXPECT_EQ(config->additionalBundleSources[0].updateType,
              Qvn::ResourceManagement::UpdateType::UpdateInLogo);
    // The second source has no updateType in the JSON, and a missing one reads as disabled.
    EXPECT_EQ(config->additionalBundleSources[1].updateType,
              Qvn::ResourceManagement::UpdateType::UpdateDisabled);
    EXPECT_EQ(config->InstalledAssemblyGroups, (std::vector<std::string>{"core", "ui"}));

    // An update type outside the known values, an object in place of a list, and a string in place
    // of a list. One bad field refuses the whole asset; no partly filled config comes back.
    for (const char* bad :
         {R"({"additionalBundleSources":[{"sourceName":"x","updateType":9}]})",
          R"({"additionalBundleSources":{"sourceName":"x"}})", R"({"InstalledAssemblyGroups":"core"})"}) {
        auto refused = std::make_shared<Engine::DataAsset>("GameBootConfig", "GameBootConfig", bad);
        EXPECT_EQ(Qvn::Settings::SettingsAssetTypes::Decode(refused), nullptr) << bad;
    }
}

}  // namespace
