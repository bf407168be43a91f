#pragma once
// Pieces of the start-up fixtures that run the production start-up against a local back end:
// a clean app shell, the package's client keys, the phone's fakes and the name-service
// settings naming the local service.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "engine/Analytics/CrashReportSdk.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Network.hpp"
#include "engine/SceneObject.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/DeepLinkManager.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/Boot/UI/LoginUIProxy.hpp"
#include "infrastructure/GameState/GSHotfix.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"
#include "infrastructure/boot/BootWorld.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "sdk/BackendPeer.hpp"
#include "sdkhost/Analytics/FirebaseAnalytics.hpp"
#include "sdkhost/SDK/SDKHandler.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"
#include "sdkhost/Statistics/SDKStatistics.hpp"

namespace QvnStartupTest {

// The app shell and the SDK host as before any start-up.
inline void ResetAppShell() {
    if (Qvn::GameApp::Initialized()) Qvn::GameApp::I()->DeInit();
    Qvn::GameApp::ResetForTests();
    Qvn::GameState::GameStateManager::ResetForTests();
    Qvn::GameState::GSHotfix::ResetForTests();
    Qvn::SDKHandler::ResetForTests();
    ::SDK::SDKManager::ResetForTests();
    Qvn::SDKStatistics::ResetForTests();
    Qvn::DeepLinkManager::ResetForTests();
    Qvn::AppInfos::ResetForTests();
    Qvn::FirebaseAnalytics::ResetForTests();
}

// The package's client keys: the test key for game j4 in every environment.
inline void SetTestClientKeys() {
    ASSERT_FALSE(Qvn::AppInfos::SetClientKeys({{"j4",
                                                {{Qvn::EnvironmentType::Beta, QvnBootTest::kClientKey},
                                                 {Qvn::EnvironmentType::Dev, QvnBootTest::kClientKey},
                                                 {Qvn::EnvironmentType::Gold, QvnBootTest::kClientKey}}}})
                     .has_value());
}

// The phone: an emulator's Java side, device, system and channel fakes, an advertising id.
inline void InstallPhoneFakes() {
    DemoPhone::JavaFakes::InstallAll();
    DemoPhone::DeviceFakes::Install({});
    DemoPhone::SystemFakes::Install();
    DemoPhone::JavaFakes::InstallGoogleApiAvailability();
    DemoPhone::ChannelFakes::InstallAll();
    Engine::Prefs::SetString("player_adid", "adid-1");
}

// The package's name-service settings name `names` for every environment of game j4.
inline void RegisterNamesSettings(const std::string& names) {
    Engine::BuiltinResources::Register("NamesSettings", [names] {
        auto settings = std::make_shared<Qvn::NamesSettings>();
        Qvn::GameNamesAddress game;
        game.gameID = "j4";
        for (auto env : {Zel::Names::Env::gold, Zel::Names::Env::beta, Zel::Names::Env::dev})
            game.namesAddresses.push_back({env, names});
        settings->NamesAddresses.push_back(game);
        settings->DomesticNamesAddresses.push_back(game);
        return settings;
    });
}

// The services and the phone of a start-up case: the package's client keys, the local back
// end seeded with `seed` in `folder`, the SDK's network trusting it, the phone online, and
// the name-service settings naming the back end, read anew (an earlier case's settings name
// its own back end).
inline void StartServicesAndPhone(QvnTest::BackendProcess& backend, const std::filesystem::path& folder,
                                  const nlohmann::json& seed) {
    ASSERT_NO_FATAL_FAILURE(SetTestClientKeys());
    ASSERT_TRUE(ZelTest::StartBackend(backend, folder, seed));
    ZelTest::ResetSdkNetwork(backend, 3);
    InstallPhoneFakes();
    Engine::Network::SetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    RegisterNamesSettings(backend.HttpsUrl(0) + "/zel/name");
    Qvn::Settings::SerializedUtils::ClearCacheForTests();
    Qvn::NamesSettings::Reload();
}

// The first scene, as the client loads it: the boot component on its root object (which
// the caller keeps alive).
inline std::shared_ptr<Engine::SceneObject> CreateBootScene(Qvn::GameBoot** boot) {
    auto live = Engine::SceneObject::Create("GameBoot");
    live->SetActive(false);
    *boot = live->AddComponent<Qvn::GameBoot>();
    (*boot)->SetLoadType(Qvn::AssetType::RemoteBundle);
    live->SetActive(true);
    return live;
}

// What a start-up case leaves besides the app shell: the prompts' defaults, the signed-in
// account, the crash reporter, the package's resources and the Java side.
inline void ClearStartupLeftovers() {
    Qvn::UI::CommonMsgUIProxy::ResetToDefaults();
    Qvn::UI::LoginUIProxy::ResetToDefaultsForTests();
    Zel::V3SDKManager::Instance().Logout();
    Engine::Vendor::CrashReportSdk::Reset();
    Engine::BuiltinResources::Clear();
    Engine::JavaBridge::Clear();
}

}  // namespace QvnStartupTest
