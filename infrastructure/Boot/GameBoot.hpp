#pragma once
// The boot component: the state the start-up pipeline, the resource update, the CDN choice,
// the loading screen and the hot-update state share, with its plain accessors. One instance
// per process. Main thread only.

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Runtime/Utils/Version.hpp"
#include "engine/Cancellation.hpp"
#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "engine/Routine.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Utility/RetrieveResult.hpp"
#include "sdk/core/Manager/EntranceResult.hpp"

namespace Qvn {

class GameBoot : public Engine::Component {
public:
    static constexpr std::string_view PreDownloadGroup = "PreDownload";
    static constexpr std::string_view EnableLogPrefKey = "EnableLog";

    ~GameBoot() override;

    // The live boot component (set when it wakes), nullptr before and after.
    static GameBoot* Instance() { return s_Instance; }
    // The boot component's own object; the logo and loading screens attach under it.
    static Engine::SceneObject* LogoRoot() { return s_LogoRoot; }
    // The root that a boot component's wake-up sets, for tests of the loading screen alone.
    static void SetLogoRootForTests(Engine::SceneObject* root) { s_LogoRoot = root; }

    bool Awaked() const { return m_Awaked; }
    void SetAwaked(bool value) { m_Awaked = value; }
    bool IsLoadingProgressInitialized() const { return m_IsLoadingProgressInitialized; }
    void SetIsLoadingProgressInitialized(bool value) { m_IsLoadingProgressInitialized = value; }
    const Version& MinimumCompatibleVersion() const { return m_MinimumCompatibleVersion; }
    void SetMinimumCompatibleVersion(const Version& value) { m_MinimumCompatibleVersion = value; }

    // The repair button, set in the scene; may be absent.
    void SetFixAssetButton(const std::shared_ptr<Engine::SceneObject>& button) { m_FixAssetButton = button; }
    Engine::SceneObject* FixAssetButton() const { return m_FixAssetButton.lock().get(); }
    // Shows or hides the repair button when it exists.
    void SetFixAssetButtonActive(bool active);

    // Milliseconds of the local wall clock since the last move to the background, never
    // below 0 (huge before the first pause is recorded, since that time is the int64 maximum).
    int64_t DurationSinceLastAppPause() const;
    int64_t LastPauseTimestamp() const { return m_LastPauseTimestamp; }
    void SetLastPauseTimestamp(int64_t value) { m_LastPauseTimestamp = value; }

    AssetType LoadType() const { return m_LoadType; }
    void SetLoadType(AssetType value) { m_LoadType = value; }

    // Preference "EnableLog" (int, default 1): on when it holds 1; written as 1 or 0.
    static bool EnableLog();
    static void SetEnableLog(bool value);

    // The localisation manager's language id; writing stores value + 1 there and refreshes
    // the cached language name.
    int32_t LanguageID() const;
    void SetLanguageID(int32_t value);
    const std::string& Language() const { return m_Language; }

    // The repair flag file: persistent data folder + "/FIX_ASSET_FLAG".
    static std::string FixAssetsFlagFile();
    static bool HasFixAssetFlag();

    // Cancels the running pipeline; replaced when the boot restarts.
    Engine::CancellationTokenSource& CancelBoot() { return m_CancelBoot; }
    void ReplaceCancelBoot() { m_CancelBoot = Engine::CancellationTokenSource(); }

    // The entrance answer's CDN list, rewritten by every pipeline run.
    static std::vector<std::string>& CDNUrls() { return m_CDNUrls; }
    static bool StrictModeOpened() { return m_StrictModeOpened; }

    // ---- CDN choice ----
    // Splits the entrance answer's comma-separated "CdnUrl" (none reads as "") and, with more than one host,
    // probes them all and makes the resource root path the first that answers well within 3 s (else the first
    // listed); a final choice by delay follows in the background once every probe has ended.
    static Engine::Task<void> DetermineCDNUrl(Engine::CancellationToken token);
    // Starts every probe and the final choice; the index of the quick choice. Fails when the
    // remote source manifest has no "dynamic" source, and with a cancellation when no probe
    // answered well within 3 s (the final choice is then not started).
    static Engine::Task<int32_t> PingBundleManifests(Engine::CancellationToken token);
    // Seconds one host took to serve that source's bundle manifest; the float maximum when
    // it failed.
    static Engine::Task<float> PingBundleManifest(std::string url, std::string sourceName,
                                                  std::string version);
    // The final choice, once every probe has ended; nothing is set when `token` is cancelled.
    static Engine::Task<void> DetermineCdnUrl(std::vector<Engine::Task<void>> tasks,
                                              std::shared_ptr<std::vector<float>> delays,
                                              Engine::CancellationToken token);
    // The first host at or below the threshold, else the fastest (the earliest of equal
    // ones); throws std::runtime_error("All cdn url is unreachable.") when every probe failed.
    static std::string DetermineCdnUrlByDelay(const std::vector<std::string>& urls,
                                              const std::vector<float>& delays, float threshold);
    static void SetStrictModeOpened(bool value) { m_StrictModeOpened = value; }

    // ---- resource hot update ----
    // Bundle sources, host choice, downloads and manifests, patches again, download groups,
    // quality variant, clean-up; then the background pre-download. Every await honours
    // `token` at its checks.
    Engine::Task<void> HotResourcesProcess(Engine::CancellationToken token);
    // The entrance answer's bundle sources, then the project's additional ones (not with
    // local assets), become the remote source manifest.
    void PullBundleSources();
    Engine::Task<void> PullResources(Engine::CancellationToken token);
    Engine::Task<void> GetVersion(Engine::CancellationToken token);
    Engine::Task<void> LoadRes(std::string rootPath, Engine::CancellationToken token);
    // Progress of the boot-time download: the bar is full at 90 % of the bytes.
    static void OnAssetsDownloading(float downloaded, float total);
    // Traced; a full disk waits for the user's click on the retry prompt.
    static Engine::Task<void> HandleDownloadException(ResourceManagement::RetrieveResult result);
    // Crash-report keys "hotfix" (the cached hot-update version) and "patch" (the cached
    // patch versions whose bundles are all present, each followed by ",").
    static void LogHotfixResVersion();
    Engine::Task<void> ProcessRemoteResources(Engine::CancellationToken token);
    static void WarmUpShaderVariants();
    Engine::Task<void> InitStreamingManager(Engine::CancellationToken token);
    static void OnStreamingDownloadException(const std::string& group,
                                             const ResourceManagement::RetrieveResult& result);
    Engine::Task<void> OnExitResourcesHotUpdate(Engine::CancellationToken token);
    Engine::Task<void> OnProcessPreDownloadStreaming(Engine::CancellationToken token);
    // The text the progress bar shows for (downloaded, total) bytes, and its value.
    static std::string DownloadLabel(float downloaded, float total);
    static float DownloadProgress(float downloaded, float total);

    // ---- start-up ----
    // The pipeline: runtime environment, entrance, early patches, version gate, consent,
    // then the hot-update state and the resource update. Ends normally at the force-update
    // prompt; raises everything else for the start routine's policy.
    Engine::Task<void> Boot(Engine::CancellationToken token);
    // Cancels the running pipeline and runs the start routine again; every retry button of
    // the boot prompts calls it.
    void RestartBoot();
    // The creation-time set-up and the current start routine (tests wait on them).
    const Engine::Task<void>& AwakeRun() const { return m_AwakeRun; }
    const Engine::Task<void>& StartRun() const { return m_StartRun; }
    // The entrance answer's error, shown once with a retry; then a cancellation.
    void CheckEntranceError();
    void OnFixAssetClick();
    void ShowFixAssetMessageBox();
    // Writes the repair flag and restarts the process; a failed write offers a retry.
    void BuildFixAssetFlagAndRestart();

    // ---- pipeline steps ----
    using BundleSourceItem = sdkzel::Runtime::Manager::BundleSourceItem;
    static constexpr int RemoteEvaluationPort = 9999;
    Engine::Task<void> InitRuntimeEnvironment();
    void InitializeDevelopmentSettings();
    static void OpenStrictMode();
    static Engine::Task<void> PollStrictExceptionLog();
    static void SetupAirTest();
    static void SilenceDevToolsInit();
    static void PingInternalNet();
    void InitializeEntrance();
    void OnEntranceParsed(sdkzel::Runtime::Manager::EntranceResult& result);
    static void GMUpdateBundSourceVersion(std::vector<BundleSourceItem>& list, const std::string& name);
    void ReadVersionInfo(const sdkzel::Runtime::Manager::EntranceResult& result);
    static Engine::Task<void> WaitForUDIDInit();
    Engine::Routine InitLoadingProgress();
    static void SetCacheWatcherCollectTag();
    // The method-patch load, from the resources as they are now; a failed patch is shown
    // once and the boot goes on unpatched after the click.
    Engine::Task<void> LoadPatches();
    // Patches come only from downloaded bundles.
    static bool ShouldApplyPatch(const std::string& patchName);
    static Engine::Task<void> RequestAdsPermissionsAsync();
    static void StartAttribution();
    // The answer's bundle-source list as the resource update reads it (the debug version
    // overrides were applied to it when the answer was parsed); none without an answer.
    static const std::optional<std::vector<BundleSourceItem>>& EntranceBundleSources();

    // ---- seams ----
    // Replaces the remote evaluation service's start (port, discovery) for tests; unset:
    // the service itself starts, with the JSON result dumper.
    static void SetRemoteEvaluationStarterForTests(std::function<void(int, bool)> starter) {
        s_RemoteEvaluationStarter = std::move(starter);
    }
    // The UI-automation agent that "air-test" starts (a platform interface; none exists
    // here, so only AppInfos::AirTest is set unless a host plugs one in).
    static void SetAirTestStarter(std::function<void()> starter) { s_AirTestStarter = std::move(starter); }
    // The HTTPS address of the maker's internal host (a build setting); empty: no check.
    static void SetInternalNetUrl(std::string url) { s_InternalNetUrl = std::move(url); }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    Engine::Task<void> AwakeAsync();
    Engine::Task<void> InitAssets();
    void FixAssetsIfNeeded();
    Engine::Task<void> RunStartRoutine();
    void HandleBootFailure(const std::exception& error);
    static void TraceLaunch();
    static Engine::Task<void> PingInternalNetAsync();

    // Calls into the boot prompts and the loading screen.
    static void ShowNetworkErrorPrompt(std::function<void()> onClick);
    static void ShowInternalErrorPrompt(std::function<void()> onClick, const std::string& text);
    static void ShowForceUpdatePrompt();
    static void ShowFixAssetConfirmPrompt(std::function<void()> onConfirm);
    static void ShowLoadingBackground();
    static void SetLoginProcessEntranceFetched();
    static void ToggleNetworkErrorMark(bool show);
    // Calls into the app shell, the game states and customer service.
    static void InitCustomerService();
    static void AppInit();
    static bool AppInitialized();
    static void AppUpdate();
    static void AppLateUpdate();
    static void AppPause();
    static void AppResume(int64_t duration);
    static void AppPostResume();
    static void AppQuit();
    static void AppDeInit();
    static void QueueHotfixState(Engine::Task<void> hotResourcesTask);
    static Engine::Task<void> PrepareResources(Engine::Task<void> hotResourcesTask);

    bool m_UpdateIncomplete = false;
    Engine::Task<void> m_AwakeRun;
    Engine::Task<void> m_StartRun;
    static inline bool s_EntranceEventsAdded = false;
    static inline std::optional<Engine::EventHandle> s_EntranceHandle;
    static inline std::function<void(int, bool)> s_RemoteEvaluationStarter;
    static inline std::function<void()> s_AirTestStarter;
    static inline std::string s_InternalNetUrl;
    // Calls into the prompts, the app shell and customer service.
    static void ShowLoadingProgress(float progress, const std::string& label);
    static void ShowRetryPrompt(const std::string& text, std::function<void()> onClick);
    static void UpdateCustomerServiceConfig();
    static void ApplyGameQuality();
    static void SubscribeStreamingToAppEvents();

    static inline bool s_StreamingHandlersAdded = false;
    static inline GameBoot* s_Instance = nullptr;
    static inline Engine::SceneObject* s_LogoRoot = nullptr;
    static inline std::vector<std::string> m_CDNUrls;
    // Set once the final choice of this run has set the root path, which the quick one then keeps.
    static inline bool m_CdnFinalChosen = false;
    static inline bool m_StrictModeOpened = false;

    std::weak_ptr<Engine::SceneObject> m_FixAssetButton;
    bool m_IsLoadingProgressInitialized = false;
    int64_t m_LastPauseTimestamp = std::numeric_limits<int64_t>::max();
    AssetType m_LoadType = AssetType::LocalAsset;
    std::string m_Language = "EN";
    bool m_Awaked = false;
    Engine::CancellationTokenSource m_CancelBoot;
    Version m_MinimumCompatibleVersion;
};

}  // namespace Qvn
