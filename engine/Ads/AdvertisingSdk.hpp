#pragma once
// Headless stand-in of the advertising SDK (rewarded video and banner ads). Nothing is
// fetched or shown: every call is recorded in order, and the SDK's answers (initialisation
// done or failed, an ad loaded or not, a show's progress, banner events) are given by the
// test side, on the calling thread, as the real SDK answers on the main thread. A listener
// is held by the SDK until it has been answered.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Analytics/VendorSdks.hpp"

namespace Engine::Vendor {

enum class AdsInitializationError { Unknown, InternalError, InvalidArgument, AdBlockerDetected };
enum class AdsLoadError { Unknown, InitializeFailed, InternalError, InvalidArgument, NoFill, Timeout };
enum class AdsShowError {
    Unknown,
    NotInitialized,
    NotReady,
    VideoPlayerError,
    InvalidArgument,
    NoConnection,
    AlreadyShowing,
    InternalError
};
enum class AdsShowCompletionState { Completed, Skipped, Unknown };
enum class BannerPosition { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight, Center };

// The enumeration names ("NoFill").
const char* ToString(AdsInitializationError error);
const char* ToString(AdsLoadError error);
const char* ToString(AdsShowError error);

class IAdsInitializationListener {
public:
    virtual ~IAdsInitializationListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(AdsInitializationError error, const std::string& message) = 0;
};

class IAdsLoadListener {
public:
    virtual ~IAdsLoadListener() = default;
    virtual void OnAdsAdLoaded(const std::string& placementId) = 0;
    virtual void OnAdsFailedToLoad(const std::string& placementId, AdsLoadError error,
                                   const std::string& message) = 0;
};

class IAdsShowListener {
public:
    virtual ~IAdsShowListener() = default;
    virtual void OnAdsShowFailure(const std::string& placementId, AdsShowError error,
                                  const std::string& message) = 0;
    virtual void OnAdsShowStart(const std::string& placementId) = 0;
    virtual void OnAdsShowClick(const std::string& placementId) = 0;
    virtual void OnAdsShowComplete(const std::string& placementId, AdsShowCompletionState state) = 0;
};

struct AdsShowOptions {
    std::string objectId;  // handed back to the game's server-side reward check; "" for none
};

struct BannerLoadOptions {
    std::function<void()> loadCallback;
    std::function<void(const std::string& message)> errorCallback;
};

struct BannerOptions {
    std::function<void()> clickCallback, hideCallback, showCallback;
};

struct AdsMetaData {
    std::string category;
    std::map<std::string, std::string> values;
};

class AdvertisingSdk {
public:
    // ---- calls ----
    static void Initialize(const std::string& gameId, bool testMode,
                           std::shared_ptr<IAdsInitializationListener> listener);
    // False when the device cannot show ads (set by the test side; default true).
    static bool IsSupported();
    static bool IsInitialized();
    static bool IsShowing();
    static void Load(const std::string& placementId, std::shared_ptr<IAdsLoadListener> listener);
    static void Show(const std::string& placementId, const AdsShowOptions& options,
                     std::shared_ptr<IAdsShowListener> listener);
    static void SetMetaData(const AdsMetaData& metaData);
    static void LoadBanner(const std::string& placementId, const BannerLoadOptions& options);
    static void ShowBanner(const std::string& placementId, const BannerOptions& options);
    static void HideBanner(bool destroy);
    static void SetBannerPosition(BannerPosition position);
    static bool IsBannerLoaded();

    // ---- test side ----
    static void SetSupported(bool supported);
    // Answer the oldest initialisation not answered yet; false when none waits.
    static bool CompleteInitialization();
    static bool FailInitialization(AdsInitializationError error, const std::string& message);
    static size_t PendingInitializations();
    // Answer the oldest load of the placement not answered yet; false when none waits. With
    // reportedId given, the SDK names that placement in its answer.
    static bool AnswerLoad(const std::string& placementId);
    static bool AnswerLoad(const std::string& placementId, const std::string& reportedId);
    static bool FailLoad(const std::string& placementId, AdsLoadError error, const std::string& message);
    // The running show starts, then completes with `state`; false without one.
    static bool FinishShow(AdsShowCompletionState state);
    // The banner load asked last succeeds or fails.
    static bool AnswerBannerLoad(bool loaded, const std::string& message = {});
    static std::vector<Call> Calls();
    static void ClearCalls();
    static void Reset();
};

}  // namespace Engine::Vendor
