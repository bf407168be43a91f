#pragma once
// Headless stand-in of the ad-mediation SDK (rewarded video only). Nothing is fetched or
// shown: every call is recorded in order so that a host or a test can see what would have
// been asked, and the SDK's events are raised by the test side on the calling thread, as the
// real SDK raises them on the main thread.

#include <functional>
#include <string>
#include <vector>

#include "engine/Analytics/VendorSdks.hpp"

namespace Engine::Vendor {

struct AdInfo {
    std::string adUnitId;
};

struct AdErrorInfo {
    int code = 0;
    std::string message;
};

struct AdReward {
    std::string label;
    int amount = 0;
};

class AdMediationSdk {
public:
    // ---- the SDK's events; a handler stays for the process (or until Reset) ----
    static void OnSdkInitialized(std::function<void()> handler);
    static void OnRewardedAdLoaded(std::function<void(const std::string&, const AdInfo&)> handler);
    static void OnRewardedAdLoadFailed(std::function<void(const std::string&, const AdErrorInfo&)> handler);
    static void OnRewardedAdDisplayed(std::function<void(const std::string&, const AdInfo&)> handler);
    static void OnRewardedAdClicked(std::function<void(const std::string&, const AdInfo&)> handler);
    static void OnRewardedAdRevenuePaid(std::function<void(const std::string&, const AdInfo&)> handler);
    static void OnRewardedAdHidden(std::function<void(const std::string&, const AdInfo&)> handler);
    static void OnRewardedAdDisplayFailed(
        std::function<void(const std::string&, const AdErrorInfo&, const AdInfo&)> handler);
    static void OnRewardedAdReceivedReward(
        std::function<void(const std::string&, const AdReward&, const AdInfo&)> handler);

    // ---- calls ----
    static void SetSdkKey(const std::string& key);
    static void InitializeSdk();
    static bool IsInitialized();
    static void SetUserId(const std::string& userId);
    static void LoadRewardedAd(const std::string& adUnitId);
    static bool IsRewardedAdReady(const std::string& adUnitId);
    // Empty placement and custom data mean none. The shown ad is no longer ready.
    static void ShowRewardedAd(const std::string& adUnitId, const std::string& placement,
                               const std::string& customData);

    // ---- test side: each raises its event to every handler ----
    static void CompleteInitialization();
    static void AnswerLoad(const std::string& adUnitId);
    static void FailLoad(const std::string& adUnitId, const AdErrorInfo& error);
    static void Display(const std::string& adUnitId);
    static void FailDisplay(const std::string& adUnitId, const AdErrorInfo& error);
    static void Reward(const std::string& adUnitId, const AdReward& reward);
    static void Hide(const std::string& adUnitId);
    static std::vector<Call> Calls();
    static void ClearCalls();
    static void Reset();
};

}  // namespace Engine::Vendor
