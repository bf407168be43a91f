// Application facts (environment, client keys, game id, versions, channel facts, consent,
// PC detection), the reported device identifier and the PC input map.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/SystemFakes.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/InputMapping.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SystemInfo.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/InputMappingProviderBehaviour.hpp"
#include "infrastructure/App/PlatformInfo.hpp"
#include "resources/Runtime/Asset/Asset.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "support/PlatformScope.hpp"
#include "support/TestSupport.hpp"
#include "support/TextAssetContent.hpp"

namespace {

using Qvn::AppInfos;
using Qvn::EnvironmentType;
using Qvn::PlatformInfo;

namespace RM = Qvn::ResourceManagement;

// Gives each test its own application identity, temporary data and package directories, empty
// preferences and a capture of the log. The facts under test are cached in process-wide state, so
// the caches are dropped both before and after a test.
class AppInfosTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are saved before Identity replaces them, and TearDown puts them back last,
        // after the preferences were wiped under the settings of the test.
        m_saved = Engine::Application::Current();
        Identity("com.qvn.j4client", "1.2.3");
        Engine::Prefs::Reload();
        Engine::Prefs::DeleteAll();
        AppInfos::ResetForTests();
        Zel::ZqOpenUDID::ResetForTests();
        PlatformInfo::Release();
        Qvn::ResourceManagement::BundleSourceMgr::SetCached(nullptr);
        // The listener captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        m_log = Engine::Log::AddThreadedListener(
            [this](const Engine::LogEntry& entry) { m_lines.push_back(entry.message); });
    }
    void TearDown() override {
        Engine::Log::RemoveListener(m_log);
        Engine::SystemInfo::Reset();
        Engine::JavaBridge::Clear();
        Qvn::ResourceManagement::BundleSourceMgr::SetCached(nullptr);
        AppInfos::ResetForTests();
        PlatformInfo::Release();
        Engine::Prefs::DeleteAll();
        Engine::Application::Apply(m_saved);
    }
    // Starts from the current settings and changes four fields, so whatever else is set stays as
    // it was. A test may call it again in the middle to change the identifier or the version; the
    // directories remain the same.
    void Identity(const std::string& identifier, const std::string& version) {
        Engine::ApplicationSettings app = Engine::Application::Current();
        app.persistentDataPath = (m_dir.Path() / "data").string();
        app.streamingAssetsPath = (m_dir.Path() / "package").string();
        app.identifier = identifier;
        app.version = version;
        ASSERT_FALSE(Engine::Application::Apply(app).has_value());
    }
    // Writes under the temporary directory and creates parent directories as needed. A name that
    // starts with package/ lands in the streaming assets directory set by Identity. The stream is
    // a temporary, so the file is closed before the path is returned.
    std::string WriteFile(const std::string& name, const std::string& text) {
        const auto path = m_dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Looks for the text inside any line captured since SetUp or since the test last cleared
    // m_lines.
    bool Logged(const std::string& text) const {
        for (const auto& line : m_lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    QvnTest::TempDir m_dir;
    Engine::ApplicationSettings m_saved;
    // The handle that AddThreadedListener returned; TearDown needs it to unregister.
    int m_log = 0;
    std::vector<std::string> m_lines;
};

// Each key spells out its game and environment, so a wrong pick is visible in the failure text.
// All have ten letters or digits, the form the checks further down accept.
constexpr const char* kKeys = R"({
  "j4": {"Beta": "j4Beta0001", "Dev": "j4Dev00002", "Gold": "j4Gold0003"},
  "j9": {"Beta": "j9Beta0004", "Dev": "j9Dev00005", "Gold": "j9Gold0006"}
})";

TEST_F(AppInfosTest, EnvironmentAndClientKeyFollowTheDebugSwitchAndThePreference) {
    // The file has to be in place before the first key is read.
    WriteFile("package/client_keys.json", kKeys);
    struct Row {
        bool debug;
        int pref;  // 0: no preference stored
        EnvironmentType type;
        const char* env;
        const char* key;
    };
    // Traced for {true, 2}: debug is on, so the stored 2 selects Dev, the name is dev and the key
    // is j4Dev00002. With debug on and nothing stored the type is Beta. The unknown type 7 is
    // returned as it is, while the name and the key fall back to gold.
    const Row rows[] = {
        {false, 0, EnvironmentType::Gold, "gold", "j4Gold0003"},
        {false, 2, EnvironmentType::Gold, "gold", "j4Gold0003"},  // release ignores the preference
        {true, 0, EnvironmentType::Beta, "beta", "j4Beta0001"},
        {true, 2, EnvironmentType::Dev, "dev", "j4Dev00002"},
        {true, 3, EnvironmentType::Gold, "gold", "j4Gold0003"},
        {true, 7, static_cast<EnvironmentType>(7), "gold", "j4Gold0003"},  // unknown type: gold key
    };
    for (const auto& r : rows) {
        // Preferences stay between rows, so they are wiped first; otherwise a row with 0 would
        // still see the value of the row before it.
        Engine::Prefs::DeleteAll();
        if (r.pref) Engine::Prefs::SetInt("EntranceType", r.pref);
        AppInfos::IsDebug = r.debug;
        EXPECT_EQ(AppInfos::EntranceType(), r.type) << r.debug << " " << r.pref;
        EXPECT_EQ(AppInfos::Env(), r.env) << r.debug << " " << r.pref;
        EXPECT_EQ(AppInfos::ClientKey(), r.key) << r.debug << " " << r.pref;
    }
}

TEST_F(AppInfosTest, GameIdFromTheIdentifierPicksItsKeys) {
    WriteFile("package/client_keys.json", kKeys);
    // The game is j9 when those characters occur anywhere in the identifier, even inside a word as
    // in com.qvnj9x.client. The match is case-sensitive, so J9 gives j4, as does an identifier
    // without j9.
    const std::pair<const char*, const char*> rows[] = {
        {"com.qvn.j4client", "j4"}, {"j9", "j9"}, {"com.qvnj9x.client", "j9"}, {"com.qvn.J9", "j4"}};
    for (const auto& [identifier, game] : rows) {
        Identity(identifier, "1.2.3");
        EXPECT_EQ(AppInfos::BundleID(), identifier);
        EXPECT_EQ(AppInfos::GameID(), game) << identifier;
    }
    Identity("com.qvn.j9", "1.2.3");
    // The identifier picks the game and the release build picks Gold, so the key comes from the
    // second table.
    EXPECT_EQ(AppInfos::ClientKey(), "j9Gold0006");
}

TEST_F(AppInfosTest, ClientKeySettingsAreCheckedAndAMissingEntryThrows) {
    // No file: an empty table, every read fails.
    EXPECT_THROW(AppInfos::ClientKey(), std::out_of_range);

    // In order: text that is not JSON, a key that is too short, a key with a character other than
    // a letter or digit, an environment name that does not exist, and an array where an object is
    // expected.
    const std::string bad[] = {
        "not json",
        R"({"j4": {"Beta": "short"}})",
        R"({"j4": {"Beta": "j4Beta-001"}})",
        R"({"j4": {"Prod": "j4Beta0001"}})",
        R"({"j4": ["j4Beta0001"]})",
    };
    for (const auto& text : bad) {
        const auto path = WriteFile("bad.json", text);
        const auto reason = AppInfos::LoadClientKeys(path);
        ASSERT_TRUE(reason.has_value()) << text;
        // The reason may end up in a log, so it has to explain the refusal without quoting the
        // key.
        EXPECT_EQ(reason->find("j4Beta"), std::string::npos) << "a key reached the log: " << *reason;
    }
    // None of the refused files left a partial entry behind.
    EXPECT_TRUE(AppInfos::ZelClientKey().empty());

    // Only Gold for j4: a debug read of Dev is a lookup failure, not another key.
    ASSERT_FALSE(AppInfos::SetClientKeys({{"j4", {{EnvironmentType::Gold, "AbCdE12345"}}}}).has_value());
    EXPECT_EQ(AppInfos::ClientKey(), "AbCdE12345");
    AppInfos::IsDebug = true;
    // 2 selects Dev while debug is on, and the table set above has no Dev entry for j4.
    Engine::Prefs::SetInt("EntranceType", 2);
    EXPECT_THROW(AppInfos::ClientKey(), std::out_of_range);
    // This key has 13 characters, so the whole table is refused, and the next line shows that the
    // earlier one stays in force.
    EXPECT_TRUE(AppInfos::SetClientKeys({{"j4", {{EnvironmentType::Gold, "tooLongKey123"}}}}).has_value());
    EXPECT_EQ(AppInfos::ZelClientKey().at("j4").at(EnvironmentType::Gold), "AbCdE12345");
}

TEST_F(AppInfosTest, VersionsWithAndWithoutTheHotfixSource) {
    EXPECT_EQ(AppInfos::Version(), "1.2.3");
    // A part the text does not give is stored as -1, which keeps 1.2.3 distinct from 1.2.3.0.
    EXPECT_EQ(AppInfos::ClientVersion(), (Qvn::ClientVersionNumber{1, 2, 3, -1}));
    // With no source manifest cached, the resource version is the application version followed by
    // the fixed ending .988.
    EXPECT_EQ(AppInfos::ResVersion(), "1.2.3.988");

    auto manifest = std::make_shared<Qvn::ResourceManagement::BundleSourceManifest>();
    auto other = std::make_shared<Qvn::ResourceManagement::BundleSource>();
    other->name = "dynamic";
    other->version = "40";
    manifest->sources.push_back(other);
    Qvn::ResourceManagement::BundleSourceMgr::SetCached(manifest);
    EXPECT_EQ(AppInfos::ResVersion(), "1.2.3.988");  // no "hotfix" source

    auto hotfix = std::make_shared<Qvn::ResourceManagement::BundleSource>();
    hotfix->name = "hotfix";
    // From 3;12,7 the 12 between the semicolon and the comma is used, which gives 1.2.3.12.
    hotfix->version = "3;12,7";
    manifest->sources.push_back(hotfix);
    Qvn::ResourceManagement::BundleSourceMgr::SetCached(manifest);
    EXPECT_EQ(AppInfos::ResVersion(), "1.2.3.12");

    // The client version is read once per process.
    Identity("com.qvn.j4client", "2.0");
    // The application now says 2.0, but the parsed value was kept at the first read above.
    // Printing leaves out the missing fourth part.
    EXPECT_EQ(AppInfos::ClientVersion().ToString(), "1.2.3");

    // Without the text asset: "" on a device, the version + ".0" in the editor.
    EXPECT_EQ(AppInfos::HotfixVersion(), "");
    // The facts are copied, changed in one field and set again, so the others keep their values.
    // TearDown resets them.
    Engine::SystemFacts facts = Engine::SystemInfo::Get();
    facts.platform = 0;
    Engine::SystemInfo::Set(facts);
    // The text is built from the current version 2.0 and not from the kept client version 1.2.3.
    EXPECT_EQ(AppInfos::HotfixVersion(), "2.0.0");

    // The asset under the resource root wins everywhere.
    auto loop = std::make_unique<Engine::Loop>();
    auto content = std::make_shared<QvnTest::TextAssetContent>();
    content->SetText("Assets/K5/Res/hotfixVersion.txt", "1.2.3.45");
    // From here on assets come from this in-memory content, so the version file is found without a
    // bundle.
    RM::AssetManager::SetImplForTests(content);
    EXPECT_EQ(AppInfos::HotfixVersion(), "1.2.3.45");
    // Assets are unloaded and the manager released while the test content is still installed; it
    // is taken away last.
    RM::AssetManager::UnloadAll();
    Qvn::ResourceMgr::Release();
    RM::AssetManager::SetImplForTests(nullptr);
}

TEST_F(AppInfosTest, ClientVersionParsing) {
    // Two to four parts are accepted, and printing gives back as many parts as were read.
    const std::pair<const char*, const char*> good[] = {
        {"1.2", "1.2"}, {"1.2.3.4", "1.2.3.4"}, {"0.10.0", "0.10.0"}};
    for (const auto& [text, printed] : good)
        EXPECT_EQ(Qvn::ClientVersionNumber::Parse(text).ToString(), printed) << text;
    // Refused are a single part, an empty part in the middle or at the end, five parts, a sign, a
    // letter and an empty text. Nothing is cut down to a valid prefix.
    for (const char* text : {"1", "1..2", "1.2.3.4.5", "1.-2", "1.2a", "", "1.2."})
        EXPECT_THROW(Qvn::ClientVersionNumber::Parse(text), std::invalid_argument) << text;
}

TEST_F(AppInfosTest, ConsentPreference) {
    // The global edition on any platform counts as consented.
    EXPECT_TRUE(AppInfos::IsUserPrivacyAuthorized());
    // The domestic check looks at the stored preference itself, so it is false until consent is
    // recorded, even though the general check above is already true.
    EXPECT_FALSE(AppInfos::IsDomesticUserPrivacyAuthorized());
    AppInfos::SetUserPrivacyAuthorized();
    EXPECT_EQ(Engine::Prefs::GetInt("UserPrivacyAuthorized"), 1);
    EXPECT_TRUE(AppInfos::IsDomesticUserPrivacyAuthorized());
    // Only the value 1 means consent; another non-zero number does not.
    Engine::Prefs::SetInt("UserPrivacyAuthorized", 2);
    EXPECT_FALSE(AppInfos::IsDomesticUserPrivacyAuthorized());
}

TEST_F(AppInfosTest, ChannelFactsPerPlatform) {
    {
        // The scope sets the platform for this block only, and its end comes before the next
        // platform is chosen.
        QvnTest::PlatformScope windows("windows");
        ASSERT_FALSE(windows.Error().has_value());
        EXPECT_EQ(AppInfos::ProductGroup(), "");
        EXPECT_FALSE(AppInfos::IsGooglePC());
        EXPECT_FALSE(AppInfos::IsPC());
        EXPECT_FALSE(AppInfos::IsGooglePCSimulator());
    }
    // Answers are kept by AppInfos, so they are dropped between platforms; otherwise one platform
    // could report the facts of another.
    AppInfos::ResetForTests();
    {
        QvnTest::PlatformScope ios("ios");
        EXPECT_EQ(AppInfos::ProductGroup(), "ios");
        EXPECT_EQ(AppInfos::ChannelIdentifier(), "");
        EXPECT_FALSE(AppInfos::IsGooglePC());
    }
    AppInfos::ResetForTests();

    // Android: the manifest's "productGroup"; an absent entry is asked again, a found one kept.
    Engine::JavaBridge::Clear();
    DemoPhone::JavaFakes::InstallPlayer();
    auto utility = Engine::JavaBridge::Register("com.qvn.android.AndroidUtility");
    std::optional<std::string> group;
    int asked = 0;
    // Stands in for the Java method and counts every call. An empty group, or another key, is
    // answered with monostate, the missing value of the bridge.
    utility->SetMethod("getStringFromMetaData",
                       [&](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
                           ++asked;
                           if (std::get<std::string>(args.at(1)) != "productGroup" || !group)
                               return std::monostate{};
                           return *group;
                       });
    EXPECT_EQ(AppInfos::ProductGroup(), "");
    group = "pg-7";
    // The first, empty answer was not kept, so this is the second question. Later reads return
    // pg-7 although the manifest value has changed, and the counter stops at 2.
    EXPECT_EQ(AppInfos::ProductGroup(), "pg-7");
    group = "pg-8";
    EXPECT_EQ(AppInfos::ProductGroup(), "pg-7");
    EXPECT_EQ(asked, 2);
}

TEST_F(AppInfosTest, PcDetectionOnAndroidRetriesAFailureAndKeepsAnAnswer) {
    // No Java player: the platform call fails, false, nothing kept.
    Engine::JavaBridge::Clear();
    EXPECT_FALSE(AppInfos::IsGooglePC());
    EXPECT_FALSE(AppInfos::IsGooglePCSimulator());

    // With the player and the device and system fakes installed, the platform call that failed
    // above can answer. The failure was not kept, so no reset is needed.
    DemoPhone::JavaFakes::InstallPlayer();
    DemoPhone::DeviceFakes::Install(DemoPhone::DeviceFakes::Device{});
    DemoPhone::SystemFakes::Install();
    // This feature alone is enough for the PC answer, but not for the simulator answer.
    DemoPhone::SystemFakes::SetFeatures({"org.chromium.arc"});
    EXPECT_TRUE(AppInfos::IsGooglePC());
    EXPECT_TRUE(AppInfos::IsPC());
    EXPECT_FALSE(AppInfos::IsGooglePCSimulator());

    DemoPhone::SystemFakes::SetFeatures({"com.google.android.play.feature.HPE_EXPERIENCE"});
    EXPECT_TRUE(AppInfos::IsGooglePC());
    EXPECT_FALSE(AppInfos::IsGooglePCSimulator());  // kept from the first answer
}

TEST_F(AppInfosTest, DeviceIdentifierComposition) {
    auto info = PlatformInfo::I();
    // A value other than the expected one shows that a failed TryGetUDID clears the output and
    // does not leave it alone.
    std::string udid = "unset";
    EXPECT_FALSE(info->TryGetUDID(udid));
    EXPECT_EQ(udid, "");
    EXPECT_EQ(info->GetUDID(), "");
    EXPECT_TRUE(Logged("UDID service not available for now"));

    // The stored text becomes the base of the identifier once the service is marked available, and
    // @0077 is added at the end.
    Engine::Prefs::SetString(Zel::ZqOpenUDID::KVO_UDID, "aid42@adv9");
    info->MarkUDIDAvailable(true);
    // Cleared so that the check below sees only what the next call logs.
    m_lines.clear();
    EXPECT_EQ(info->GetUDID(), "aid42@adv9@0077");
    EXPECT_TRUE(Logged("Google 广告ID还未正确初始化"));

    // Cached until cleared.
    PlatformInfo::SaveUDIDSuffix("_s1");
    // The new suffix is already saved, yet the identifier built earlier is returned until
    // ClearUDID drops it.
    EXPECT_EQ(info->GetUDID(), "aid42@adv9@0077");
    info->ClearUDID();
    // The suffix goes between the stored base and the ending: aid42@adv9, then _s1, then @0077.
    EXPECT_EQ(info->GetUDID(), "aid42@adv9_s1@0077");
    info->CreateNewUDIDSuffix("_s2");
    EXPECT_EQ(PlatformInfo::GetUdidSuffix(), "_s2");
    // CreateNewUDIDSuffix also drops the built identifier, so _s2 shows without a call to
    // ClearUDID.
    ASSERT_TRUE(info->TryGetUDID(udid));
    EXPECT_EQ(udid, "aid42@adv9_s2@0077");

    // An identifier set from outside is reported as it is, and survives a restart.
    info->SetUniversalUdid("outside-id");
    // Reloading the preferences imitates a restart: the value has to come back from storage.
    Engine::Prefs::Reload();
    EXPECT_EQ(PlatformInfo::GetUniversalUDID(), "outside-id");
    // Neither the suffix nor the @0077 ending is added to it.
    EXPECT_EQ(info->GetUDID(), "outside-id");

    // With this preference stored, building the identifier again does not log the advertising id
    // warning seen earlier.
    Engine::Prefs::SetString(Zel::ZqOpenUDID::KEY_ADID, "adv9");
    info->ClearUDID();
    m_lines.clear();
    info->GetUDID();
    EXPECT_FALSE(Logged("Google 广告ID"));
}

TEST_F(AppInfosTest, InputMapProviderLivesWithTheComponent) {
    auto& client = Engine::InputMapping::GetInputMappingClient();
    // The client is shared by the process, so a provider left by other code is removed before the
    // test begins.
    client.ClearInputMappingProvider();
    auto loop = std::make_unique<Engine::Loop>();
    auto object = Engine::SceneObject::Create("InputMap");
    object->AddComponent<Qvn::InputMappingProviderBehaviour>();
    EXPECT_EQ(client.RequestInputMap(), nullptr);  // registered when it starts
    // One step is enough for the component to start and register itself as the provider.
    loop->Step(0.016);

    const auto map = client.RequestInputMap();
    ASSERT_NE(map, nullptr);
    using Engine::InputMapping::MouseAction;
    struct Row {
        const char* group;
        const char* action;
        int64_t id;
        MouseAction control;
    };
    // The expected actions in the order of the map, read straight through its groups, so the order
    // is checked too.
    const Row want[] = {{"Zoom", "Zoom In", 1, MouseAction::ScrollUp},
                        {"Zoom", "Zoom Out", 2, MouseAction::ScrollDown},
                        {"Tap", "Tap", 0, MouseAction::LeftClick}};
    size_t i = 0;
    for (const auto& group : map->inputGroups) {
        for (const auto& action : group.inputActions) {
            // A surplus action ends the test here, before want is read past its end. The count
            // after the loops catches a missing one.
            ASSERT_LT(i, std::size(want));
            EXPECT_EQ(group.groupLabel, want[i].group);
            EXPECT_EQ(action.actionLabel, want[i].action);
            EXPECT_EQ(action.uniqueId, want[i].id);
            EXPECT_EQ(action.inputControls.mouseActions, std::vector<MouseAction>{want[i].control});
            // The map binds mouse actions alone, so no action may carry a key.
            EXPECT_TRUE(action.inputControls.keycodes.empty());
            ++i;
        }
    }
    EXPECT_EQ(i, std::size(want));
    EXPECT_FALSE(map->mouseSettings.allowMouseSensitivityAdjustment);
    EXPECT_FALSE(map->mouseSettings.invertMouseMovement);

    Engine::DestroyImmediate(object.get());
    // The component takes its registration back when it is destroyed, so the client is not left
    // with a provider that no longer exists.
    EXPECT_EQ(client.Provider(), nullptr);
}

}  // namespace
