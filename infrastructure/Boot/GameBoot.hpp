#pragma once
// The boot component: the state the start-up pipeline, the resource update, the CDN choice,
// the loading screen and the hot-update state share, with its plain accessors. One instance
// per process. Main thread only.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Runtime/Utils/Version.hpp"
#include "engine/Cancellation.hpp"
#include "engine/Component.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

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

    bool Awaked() const { return m_Awaked; }
    void SetAwaked(bool value) { m_Awaked = value; }
    bool IsLoadingProgressInitialized() const { return m_IsLoadingProgressInitialized; }
    void SetIsLoadingProgressInitialized(bool value) { m_IsLoadingProgressInitialized = value; }
    const Version& MinimumCompatibleVersion() const { return m_MinimumCompatibleVersion; }
    void SetMinimumCompatibleVersion(const Version& value) { m_MinimumCompatibleVersion = value; }

    // The repair button, set in the scene; may be absent.
    void SetFixAssetButton(const std::shared_ptr<Engine::SceneObject>& button) { m_FixAssetButton = button; }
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
    // What the entrance answer says of the content hosts: its comma-separated "CdnUrl" and
    // its switch "CDNDelayThreshold" (seconds, default 0). Set by whoever fetched it.
    static void SetEntranceCdn(std::string cdnUrl, float delayThreshold) {
        s_EntranceCdnUrl = std::move(cdnUrl);
        s_CDNDelayThreshold = delayThreshold;
    }
    static float CDNDelayThreshold() { return s_CDNDelayThreshold; }

    // Splits the host list and, with more than one host, probes them all and makes the
    // resource root path the first that answers well within 3 s (else the first listed);
    // a final choice by delay follows in the background once every probe has ended.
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

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    static inline GameBoot* s_Instance = nullptr;
    static inline Engine::SceneObject* s_LogoRoot = nullptr;
    static inline std::vector<std::string> m_CDNUrls;
    static inline bool m_StrictModeOpened = false;
    static inline std::string s_EntranceCdnUrl;
    static inline float s_CDNDelayThreshold = 0;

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
