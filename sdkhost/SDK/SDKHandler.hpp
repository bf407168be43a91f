#pragma once
// The one door through which the boot flow, the app shell and the gameplay reach the SDKs:
// registers and starts the SDK modules, starts the game-service SDK with the application's
// facts, gates the entrance request on that start, owns the rewarded-ads wrapper and passes
// voice recording and the SDK's exit callback through. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Task.hpp"
#include "sdk/core/Audio/AudioRecordManager.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdkhost/SDK/SDKBase.hpp"

namespace Qvn {

class IAppInfoProvider;
class MaxAds;
class SDKStatistics;

class SDKHandler {
public:
    enum class ZelState { Pending, Succeeded, Failed };

    // Registers the modules, starts them and starts the game-service SDK. The context must
    // be an IAppInfoProvider (std::invalid_argument otherwise).
    static void Init(SDK::ISDKContext* context);
    static void InitZel();
    static void SetContext(SDK::ISDKContext* context);
    // The registered statistics module; nullptr when none.
    static SDKStatistics* Statistics();

    // Waits (a frame at a time) for the SDK's start report, then fetches the entrance
    // answer. A failed start restarts the SDK and throws EntranceTimeOutException.
    static Engine::Task<void> RequestEntrance();
    static void SetExitCallback(Zel::V3SDKManager::ExitCallBack callback);

    // ---- rewarded ads; without InitMaxAds nothing fails ----
    static void InitMaxAds();
    static bool IsMaxAdsReady();
    static void ShowMaxAds(std::function<void(int32_t)> callback);
    static bool IsMaxAdsPlaying();
    static void SetMaxAdsUserID(const std::string& userID);
    static void SetMaxAdsUnitID(const std::string& unitID);

    // ---- voice recording ----
    using RecordingFinished = std::function<void(bool success, const std::string& message, float seconds)>;
    static void StartRecording(const std::string& path, Zel::Utils::AudioFormat format,
                               std::function<void(float)> volumeCallback, RecordingFinished finishCallback);
    static void StopRecording();
    static bool IsRecording();
    static void PlayRecording(const std::string& path, std::function<void()> onFinish);
    static void StopPlaying();

    static ZelState ZelInitialized();
    static MaxAds* MaxAdsWrapper();

    // Replaces the game-service SDK's start (tests): gets the start parameters and the
    // report callback.
    using ZelStarter = std::function<void(const Zel::SDKAppInfo&, Zel::V3SDKManager::ManagerCallback)>;
    static void SetZelStarterForTests(ZelStarter starter);
    static void ResetForTests();
};

}  // namespace Qvn
