/*
 * Drives the game from component creation to loaded resources. Awake prepares content types,
 * localization and assets and starts the app shell; Start waits for that, then runs the Boot
 * pipeline: entrance request, patches, version and error checks, and hot resources. Failures
 * surface in RunStartRoutine, where HandleBootFailure picks a prompt or a restart, and RestartBoot
 * runs the pipeline again with a fresh cancellation source. Asset repair spans two launches: a
 * flag file is written before the restart and consumed during the next set-up.
 */
#include "infrastructure/Boot/GameBoot.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Config/GameConfig.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/TextAssetEx/ResourceTextAssetSource.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/Utils/CommonTimestamps.hpp"
#include "engine/Analytics/CrashReportSdk.hpp"
#include "engine/Application.hpp"
#include "engine/Backtrace.hpp"
#include "engine/BundleCache/BundleCache.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Network.hpp"
#include "engine/Prefs.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/ContentRegistrations.hpp"
#include "infrastructure/Boot/BootTrace.hpp"
#include "infrastructure/Boot/DownloadStatistics.hpp"
#include "infrastructure/Boot/LoginExceptions.hpp"
#include "resources/Runtime/Bundle/BundleManifestDownloader.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"
#include "sdkhost/SDK/Entrance.hpp"
#include "sdkhost/SDK/SDKHandler.hpp"
#include "sdkhost/SDK/SDKProviders.hpp"
#include "sdkhost/Statistics/SDKStatistics.hpp"

namespace Qvn {

namespace {

constexpr const char* kInternalError = "Internal Error";
constexpr const char* kDiskFullTextKey = "LC_ERRCODE_resourcerepairtips_02";
constexpr const char* kRussiaStoreChannel = "appstore-russia";

std::string Describe(const std::exception& error) {
    // typeid on the reference yields the thrown type rather than std::exception; the spelling of
    // the name depends on the compiler.
    return std::string(typeid(error).name()) + ": " + error.what();
}

// Failures the user can only retry after the network is back.
bool IsNetworkFailure(const std::exception& error) {
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, and types
    // derived from these three match as well.
    return dynamic_cast<const K5::LoginTimeOutException*>(&error) ||
           dynamic_cast<const EntranceTimeOutException*>(&error) ||
           dynamic_cast<const SDKInitializeException*>(&error);
}

}  // namespace

GameBoot::~GameBoot() {
    // Only the current instance clears the statics, so destroying an older component can't wipe
    // the pointers a newer one has set. OnDestroy makes the same check.
    if (s_Instance == this) {
        s_Instance = nullptr;
        s_LogoRoot = nullptr;
    }
}

// ---- engine callbacks -------------------------------------------------------------------

void GameBoot::Awake() { m_AwakeRun = AwakeAsync(); }

void GameBoot::Start() { m_StartRun = RunStartRoutine(); }

void GameBoot::Update() { AppUpdate(); }

void GameBoot::LateUpdate() { AppLateUpdate(); }

void GameBoot::OnApplicationPause(bool paused) {
    // Recorded even before the app is initialized, so a pause during boot still counts for a later
    // resume.
    if (paused) m_LastPauseTimestamp = Common::GetLocalTimestamp();
    BootTrace::Log("OnApplicationPause", Engine::Format("OnApplicationPause: pause status {0}", paused));
    if (!AppInitialized()) return;
    if (paused) {
        AppPause();
    } else {
        // The app gets the length of the pause first; AppPostResume runs only after AppResume has
        // returned.
        AppResume(DurationSinceLastAppPause());
        AppPostResume();
    }
}

void GameBoot::OnApplicationQuit() {
    // Switched off ahead of AppQuit, so crashes during the shutdown are not collected.
    Engine::Vendor::CrashReportSdk::SetCrashlyticsCollectionEnabled(false);
    AppQuit();
}

void GameBoot::OnDestroy() {
    // A running pipeline stops at its next check rather than outlive its component.
    m_CancelBoot.Cancel();
    if (s_Instance == this) {
        s_Instance = nullptr;
        s_LogoRoot = nullptr;
    }
    AppDeInit();
}

// ---- creation-time set-up ---------------------------------------------------------------

Engine::Task<void> GameBoot::AwakeAsync() {
    // The loading screen's template is loaded below, before the app shell starts.
    RegisterContentTypes();
    s_Instance = this;
    s_LogoRoot = GetSceneObject();
    Localization::LocalizationMgr::Init(QvnConfig::GameConfig::ProjectRoot() + "Config/Gen/i18n/",
                                        AppInfos::IsDomesticEdition ? "cn" : "");
    // The repair button is optional: set-up goes on without it when the weak reference is empty or
    // the object is no longer alive.
    if (auto button = m_FixAssetButton.lock(); button && Engine::IsAlive(button)) {
        if (auto* target = button->FindChild("Button1/Button1")) {
            auto* listener = target->GetComponent<EventTriggerListener>();
            // An existing listener is reused, so the object doesn't end up with two.
            if (!listener) listener = target->AddComponent<EventTriggerListener>();
            listener->AddListener(
                EventTriggerType::Click,
                [this](Engine::SceneObject*, Engine::PointerEventData&) { OnFixAssetClick(); });
        }
    }
    BootTrace::Log("Awake", "InitAssets Start");
    co_await InitAssets();
    // Numbers and dates are formatted by the engine's formatter, which always follows the
    // en-US invariant rules: there is no process culture to set.
    if (!s_EntranceEventsAdded) {
        // These handlers capture no instance and stay subscribed, so the static flag keeps a
        // second GameBoot from adding them again.
        Entrance::RequestEntranceFailedAfterRetries().Add([] { ToggleNetworkErrorMark(true); });
        Entrance::RequestEntranceFinished().Add([](bool) { ToggleNetworkErrorMark(false); });
        s_EntranceEventsAdded = true;
    }
    AppInit();
    if (s_LogoRoot) Engine::DontDestroyOnLoad(s_LogoRoot);
    // Set last because RunStartRoutine waits for it: the pipeline can't start before AppInit has
    // run, nor at all if an exception ended the set-up earlier.
    m_Awaked = true;
}

Engine::Task<void> GameBoot::InitAssets() {
    try {
        // Repair comes before ResourceMgr::Init, so the resource system starts on the cleared
        // manifest and bundle cache instead of having them deleted under it.
        FixAssetsIfNeeded();
        ResourceMgr::SetLoadType(m_LoadType);
        co_await ResourceMgr::Init();
        // Text assets (sound tables, banks, config tables) are read through the resource system.
        Misc::ResourceTextAssetSource::Install();
        ShowLoadingBackground();
        co_await Engine::NextFrame();
    } catch (...) {
        // The button is hidden before the failure is passed on to AwakeAsync, which then ends
        // without starting the app.
        SetFixAssetButtonActive(false);
        throw;
    }
}

void GameBoot::FixAssetsIfNeeded() {
    if (m_LoadType == AssetType::LocalAsset) return;
    try {
        // The throwing forms: a flag that cannot be read or deleted fails the set-up.
        if (!std::filesystem::exists(FixAssetsFlagFile())) return;
        ResourceManagement::BundleManifestDownloader::Clear();
        if (Engine::BundleCache::Valid()) std::filesystem::remove_all(Engine::BundleCache::Path());
        // The flag is deleted last: if clearing fails or the process dies halfway, the flag is
        // still there and the next launch repeats the repair.
        std::filesystem::remove(FixAssetsFlagFile());
    } catch (const std::exception& error) {
        D::Error("Failed to fix asset: " + std::string(error.what()) + "\n" + Engine::CurrentBacktrace());
        throw;
    }
}

// ---- start routine and its failure policy -----------------------------------------------

Engine::Task<void> GameBoot::RunStartRoutine() {
    try {
        co_await Engine::WaitUntil([this] { return m_Awaked; });
        co_await Boot(m_CancelBoot.Token());
    } catch (const Engine::OperationCanceledException& error) {
        // Cancellation is logged without a prompt or retry. It comes from OnDestroy or
        // RestartBoot, or from CheckEntranceError, which has already shown its own prompt. This
        // handler must precede the std::exception one, which would catch it too.
        D::Error(Describe(error) + "\n" + Engine::CurrentBacktrace());
    } catch (const std::exception& error) {
        HandleBootFailure(error);
    }
}

void GameBoot::HandleBootFailure(const std::exception& error) {
    const bool network = IsNetworkFailure(error);
    // While the network is unreachable every failure is treated as a network one, whatever its
    // type, so this test comes before the others.
    if (network || !Engine::Network::IsReachable()) {
        D::Error(Describe(error));
        ShowNetworkErrorPrompt([this] { RestartBoot(); });
        return;
    }
    // A certification failure restarts at once, without asking the user.
    if (dynamic_cast<const K5::CertificationException*>(&error)) {
        D::Error(error.what());
        RestartBoot();
        return;
    }
    D::Error(Describe(error));
    const auto* failed = dynamic_cast<const K5::LoginFailedMessage*>(&error);
    // Only a LoginFailedMessage has its own text shown; other errors appear as the general one,
    // with details in the log.
    ShowInternalErrorPrompt([this] { RestartBoot(); }, failed ? failed->what() : kInternalError);
}

void GameBoot::RestartBoot() {
    // The old run is cancelled before its source is replaced. A new source is needed because a
    // cancelled token stays cancelled and would stop the next run at its first check.
    m_CancelBoot.Cancel();
    ReplaceCancelBoot();
    m_StartRun = RunStartRoutine();
}

// ---- the pipeline -----------------------------------------------------------------------

Engine::Task<void> GameBoot::Boot(Engine::CancellationToken token) {
    BootTrace::Log("Boot", "Boot Start");
    co_await InitRuntimeEnvironment();
    // Runs alongside the entrance request; the wait on m_IsLoadingProgressInitialized below joins
    // the two.
    StartRoutine(InitLoadingProgress());

    // A failed entrance request is raised only once the loading screen is up.
    std::exception_ptr entranceFailure;
    try {
        BootTrace::Log("Boot", "RequestEntrance start");
        BootTrace::Step("Entrance Request start");
        co_await SDKHandler::RequestEntrance();
        SetLoginProcessEntranceFetched();
        BootTrace::Log("Boot", "RequestEntrance end");
        BootTrace::Step("Entrance Requested");
    } catch (...) {
        // Held as an exception_ptr so that the steps up to the loading screen still run and the
        // original type reaches HandleBootFailure.
        entranceFailure = std::current_exception();
    }
    SetCacheWatcherCollectTag();
    if (Entrance::EarlyPatch()) co_await LoadPatches();
    if (Entrance::EnableDownloadStatistics()) DownloadStatistics::Init();
    co_await Engine::WaitUntil([this] { return m_IsLoadingProgressInitialized; }, token);
    // Must come before the null check below, which would otherwise hide the real cause behind
    // "Entrance info is null".
    if (entranceFailure) std::rethrow_exception(entranceFailure);

    if (!Entrance::entranceInfo()) {
        BootTrace::Step("Entrance info is null");
        throw std::runtime_error("Entrance info is null");
    }
    // A version equal to the minimum passes. A lower one ends the pipeline normally, so no failure
    // prompt follows the update prompt.
    if (Version(AppInfos::Version()) < m_MinimumCompatibleVersion) {
        ShowForceUpdatePrompt();
        co_return;
    }
    BootTrace::Step("Version Checked");
    CheckEntranceError();

    if (!AppInfos::IsDomesticEdition) {
        // This channel skips only the ads permission request; attribution below still starts on an
        // iPhone.
        if (AppInfos::ChannelIdentifier() != kRussiaStoreChannel) co_await RequestAdsPermissionsAsync();
        if (Engine::SystemInfo::Platform() == VendorPlatform::kIPhone) StartAttribution();
    }

    BootTrace::Log("Boot", "GSLogin start");
    auto hotResources = std::make_shared<Engine::TaskCompletionSource<void>>();
    // The queued state gets the task before the resource work begins. Every way out below
    // therefore has to settle it, with a result, an exception or a cancellation, or whoever awaits
    // it would never finish.
    QueueHotfixState(hotResources->Task());
    try {
        auto process = HotResourcesProcess(token);
        co_await PrepareResources(process);
    } catch (...) {
        hotResources->TrySetException(std::current_exception());
        throw;
    }
    // The resource step can return normally although the boot was cancelled meanwhile. The task is
    // then marked cancelled, and the throw keeps TrySetResult from being reached.
    if (token.IsCancellationRequested()) {
        hotResources->TrySetCanceled();
        token.ThrowIfCancellationRequested();
    }
    hotResources->TrySetResult();
}

void GameBoot::CheckEntranceError() {
    const auto& message = Entrance::ErrorMsg();
    if (!message || message->empty()) return;
    BootTrace::Trace("Login_Entrance_Error", "");
    ShowInternalErrorPrompt([this] { RestartBoot(); }, "Entrance : " + *message);
    // Thrown as a cancellation so that RunStartRoutine only logs it; another exception type would
    // bring up a second prompt. The restart is left to the prompt's callback.
    throw Engine::OperationCanceledException();
}

void GameBoot::TraceLaunch() {
    // The statistics facade adds the device's facts; another module gets the step only.
    if (auto* statistics = dynamic_cast<SDKStatistics*>(StatisticsModule::Statistics()))
        statistics->TraceApplicationLog(BootTrace::GameBootEvent, "Launch", {}, true);
    else
        BootTrace::Step("Launch");
}

// ---- resource repair --------------------------------------------------------------------

void GameBoot::OnFixAssetClick() { ShowFixAssetMessageBox(); }

void GameBoot::ShowFixAssetMessageBox() {
    ShowFixAssetConfirmPrompt([this] { BuildFixAssetFlagAndRestart(); });
}

void GameBoot::BuildFixAssetFlagAndRestart() {
    int errorNumber = 0;
    // The file is empty because only its existence counts: FixAssetsIfNeeded looks for it after
    // the restart.
    const std::string failure = Engine::WriteFileAtomic(FixAssetsFlagFile(), "", {}, &errorNumber);
    if (failure.empty()) {
        PlatformUtil::RestartGame();
        return;
    }
    const int32_t result = ResourceManagement::HResult::FromErrno(errorNumber);
    // A full disk gets its own localized advice, other failures show the numeric result. Both
    // prompts try the write again through their callback.
    if (ResourceManagement::HResult::ToErrorCode(result) == ResourceManagement::ErrorCode::DiskFull)
        ShowRetryPrompt(Localization::LocalizationMgr::Get(kDiskFullTextKey),
                        [this] { BuildFixAssetFlagAndRestart(); });
    else
        ShowInternalErrorPrompt([this] { BuildFixAssetFlagAndRestart(); }, std::to_string(result));
    D::Error("BuildFixAssetFlag Failed, " + failure + "\r\n" + Engine::CurrentBacktrace());
}

// ---- plain accessors --------------------------------------------------------------------

void GameBoot::SetFixAssetButtonActive(bool active) {
    if (auto button = m_FixAssetButton.lock(); button && Engine::IsAlive(button)) button->SetActive(active);
}

int64_t GameBoot::DurationSinceLastAppPause() const {
    const int64_t now = Common::GetLocalTimestamp();
    // Before the first pause the stored time is the int64 maximum: the difference is
    // negative (never an overflow, since now is not negative) and reads as 0.
    if (now <= m_LastPauseTimestamp) return 0;
    // A pause at 1000 and a resume at 1600 give 600. If the clock was set back in between, the
    // check above has already returned 0.
    return now - m_LastPauseTimestamp;
}

// Logging is on when nothing is stored; any stored value other than 1 turns it off.
bool GameBoot::EnableLog() { return Engine::Prefs::GetInt(EnableLogPrefKey, 1) == 1; }

void GameBoot::SetEnableLog(bool value) { Engine::Prefs::SetInt(EnableLogPrefKey, value ? 1 : 0); }

int32_t GameBoot::LanguageID() const { return Localization::LocalizationMgr::LanguageID(); }

void GameBoot::SetLanguageID(int32_t value) {
    // The value is passed on plus one, so 0 becomes 1. The addition is unsigned, so the largest
    // int32 wraps around instead of overflowing.
    Localization::LocalizationMgr::LanguageID(static_cast<int32_t>(static_cast<uint32_t>(value) + 1u));
    m_Language = Localization::LocalizationMgr::Language();
}

std::string GameBoot::FixAssetsFlagFile() {
    return Engine::Application::PersistentDataPath() + "/FIX_ASSET_FLAG";
}

bool GameBoot::HasFixAssetFlag() {
    std::error_code error;
    // The error_code form doesn't throw for file-system errors: a flag that can't be checked reads
    // as absent here, while FixAssetsIfNeeded fails in that case.
    return std::filesystem::exists(FixAssetsFlagFile(), error);
}

}  // namespace Qvn
