/*
 * Starts the SDK modules and the game-service SDK, then holds the entrance request back until that
 * SDK has reported. Init stores the context as provider, and InitZel reads the application's facts
 * from it. OnZelInit records the outcome in the shared state, which RequestEntrance polls once a
 * frame. The ads calls work on one wrapper created by InitMaxAds, and the recording calls go
 * straight to the SDK's audio manager.
 */
#include "sdkhost/SDK/SDKHandler.hpp"

#include <stdexcept>
#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "sdkhost/Ads/MaxAds.hpp"
#include "sdkhost/SDK/BaiduAppSettings.hpp"
#include "sdkhost/SDK/Entrance.hpp"
#include "sdkhost/SDK/FirebaseCrashlytics.hpp"
#include "sdkhost/SDK/SDKManager.hpp"
#include "sdkhost/SDK/SDKProviders.hpp"
#include "sdkhost/Share/FacebookShare.hpp"
#include "sdkhost/Share/WhatsAppShare.hpp"
#include "sdkhost/Statistics/SDKStatistics.hpp"

namespace Qvn {

namespace {

struct State {
    // Borrowed from the caller of Init, and read again by later restarts and by InitMaxAds, so it
    // must outlive them.
    IAppInfoProvider* provider = nullptr;
    SDKHandler::ZelState zel = SDKHandler::ZelState::Pending;
    std::unique_ptr<MaxAds> maxAds;
    // When empty, the real SDK is started.
    SDKHandler::ZelStarter starter;
};

State& S() {
    static State state;
    return state;
}

// One callback serves every start.
void OnZelInit(bool success, const std::string& message, const std::optional<std::string>& data) {
    if (const auto* d = D::I(); d && data) d->Log(*data, __func__);
    // This is the one place that leaves Pending; until the report arrives, RequestEntrance keeps
    // waiting, with no time limit of its own.
    S().zel = success ? SDKHandler::ZelState::Succeeded : SDKHandler::ZelState::Failed;
    if (success)
        Engine::Log::Info("V3SDKManager Init success");
    else
        Engine::Log::Error("V3SDKManager init failed: " + message);
}

}  // namespace

void SDKHandler::Init(SDK::ISDKContext* context) {
    Engine::Log::Info("SDK.Init Start ....");
    // Checked before anything is registered or stored, so a wrong or null context throws and
    // leaves the state as it was.
    auto* provider = dynamic_cast<IAppInfoProvider*>(context);
    if (!provider) throw std::invalid_argument("SDKHandler.Init: the context is not an IAppInfoProvider");
    S().provider = provider;
    SDK::SDKManager::Register<SDKStatistics>();
    // The share modules are left out in one case: an x86 device that is not ChromeOS. With
    // ChromeOS and X86 both true they are registered.
    if (provider->ChromeOS() || !provider->X86()) {
        SDK::SDKManager::Register<WhatsAppShare>();
        SDK::SDKManager::Register<FacebookShare>();
    }
    SDK::SDKManager::Register<FirebaseCrashlytics>();
    // Has to follow the registrations, because SDKManager::Init starts the modules it finds in the
    // list at that moment.
    SDK::SDKManager::Init(context);
    InitZel();
    Engine::Log::Info("SDK.Init End ....");
}

// Runs at the first start and again after a failed one, reading the provider's facts afresh each
// time.
void SDKHandler::InitZel() {
    const IAppInfoProvider* provider = S().provider;
    if (!provider) throw std::logic_error("SDKHandler.InitZel before Init");
    Zel::SDKAppInfo info;
    info.GameId = provider->GameID();
    info.ClientKey = provider->ClientKey();
    info.GameVersion = Engine::Application::Version();
    info.Env = provider->Env();
    info.NameAddress = provider->NameAddress();
    info.IsPublishedOnMainland = provider->DomesticEdition();
    // Without these settings the two Baidu fields keep their defaults and the start goes on.
    if (auto push = Settings::ProjectSettings::Get<BaiduAppSettings>()) {
        info.BaiduSppAppKey = push->appKey;
        info.BaiduSppAppSec = push->appSecret;
    }
    info.WindowsBundleId = provider->BundleID();
    if (S().starter)
        S().starter(info, OnZelInit);
    else
        Zel::V3SDKManager::Instance().Init(info, OnZelInit, nullptr);
}

void SDKHandler::SetContext(SDK::ISDKContext* context) { SDK::SDKManager::SetContext(context); }

SDKStatistics* SDKHandler::Statistics() { return SDK::SDKManager::Get<SDKStatistics>(); }

Engine::Task<void> SDKHandler::RequestEntrance() {
    while (S().zel == ZelState::Pending) co_await Engine::NextFrame();
    if (S().zel == ZelState::Failed) {
        // Reset before the restart, not after: a starter may report before InitZel returns, and a
        // later reset would wipe that result and leave the next request waiting. This call throws
        // even if the restart succeeds at once; calling RequestEntrance again waits for the new
        // report.
        S().zel = ZelState::Pending;
        InitZel();
        Engine::Log::Error("V3SDKManager init failed");
        throw EntranceTimeOutException("Failed to request entrance");
    }
    // A local override ends the request without asking the service; a bad file throws out of this
    // coroutine.
    if (Entrance::GetLocalEntranceInfo()) co_return;
    co_await Entrance::EntranceReq();
}

void SDKHandler::SetExitCallback(Zel::V3SDKManager::ExitCallBack callback) {
    Zel::V3SDKManager::SetCommonCallback(callback);
}

void SDKHandler::InitMaxAds() {
    // A repeated call keeps the existing wrapper and does not set the user id again.
    if (S().maxAds) return;
    S().maxAds = std::make_unique<MaxAds>();
    S().maxAds->Initialize();
    // Before Init there is no provider, and the user id is set to an empty string.
    const std::string userId = S().provider ? S().provider->UDID() : std::string();
    S().maxAds->SetUserID(userId);
    Engine::Log::Info("Set Max SDK user id: " + userId);
}

bool SDKHandler::IsMaxAdsReady() { return S().maxAds && S().maxAds->IsRewardedAdReady(); }

// Without a wrapper the callback runs at once with kNotShown, so a caller waiting for the outcome
// still gets one.
void SDKHandler::ShowMaxAds(std::function<void(int32_t)> callback) {
    if (S().maxAds)
        S().maxAds->ShowRewardedAd(std::move(callback));
    else if (callback)
        callback(MaxAds::kNotShown);
}

bool SDKHandler::IsMaxAdsPlaying() { return S().maxAds && S().maxAds->Playing(); }

// An id given before InitMaxAds is dropped, not remembered; InitMaxAds then sets the provider's
// UDID.
void SDKHandler::SetMaxAdsUserID(const std::string& userID) {
    if (S().maxAds) S().maxAds->SetUserID(userID);
}

void SDKHandler::SetMaxAdsUnitID(const std::string& unitID) {
    if (S().maxAds) S().maxAds->SetAdUnitID(unitID);
}

void SDKHandler::StartRecording(const std::string& path, Zel::Utils::AudioFormat format,
                                std::function<void(float)> volumeCallback, RecordingFinished finishCallback) {
    Zel::Utils::AudioRecordManager::RecordingFinished finished;
    if (finishCallback)
        finished = [finishCallback = std::move(finishCallback)](Zel::Utils::ZelAudioRecordResultCode code,
                                                                const std::string& message, float seconds) {
            // Result codes other than Success all become false, leaving the message to tell them
            // apart.
            finishCallback(code == Zel::Utils::ZelAudioRecordResultCode::Success, message, seconds);
        };
    Zel::Utils::AudioRecordManager::Instance().StartRecording(path, format, std::move(volumeCallback),
                                                              std::move(finished));
}

void SDKHandler::StopRecording() { Zel::Utils::AudioRecordManager::Instance().StopRecording(); }

bool SDKHandler::IsRecording() { return Zel::Utils::AudioRecordManager::Instance().IsRecording(); }

void SDKHandler::PlayRecording(const std::string& path, std::function<void()> onFinish) {
    Zel::Utils::AudioRecordManager::Instance().PlayRecording(path, std::move(onFinish));
}

void SDKHandler::StopPlaying() { Zel::Utils::AudioRecordManager::Instance().StopPlaying(); }

SDKHandler::ZelState SDKHandler::ZelInitialized() { return S().zel; }

// The handler keeps ownership; the pointer is null before InitMaxAds and dangles after
// ResetForTests.
MaxAds* SDKHandler::MaxAdsWrapper() { return S().maxAds.get(); }

void SDKHandler::SetZelStarterForTests(ZelStarter starter) { S().starter = std::move(starter); }

// Modules registered with SDKManager stay in its list; that host has its own ResetForTests.
void SDKHandler::ResetForTests() {
    S().provider = nullptr;
    S().zel = ZelState::Pending;
    S().maxAds.reset();
    S().starter = nullptr;
}

}  // namespace Qvn
