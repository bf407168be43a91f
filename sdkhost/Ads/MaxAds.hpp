#pragma once
// Rewarded video through the ad-mediation SDK: picks the ad unit, starts the SDK, keeps one
// rewarded ad loaded (with an exponential back-off after load failures), shows it on request
// and reports the outcome to one caller-supplied callback. Main thread only; the SDK raises
// its events there.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Qvn {

// The ad-mediation account's deployment values; empty until the host sets them.
struct MaxAdsSettings {
    std::string sdkKey;
    // The unit a new wrapper starts with.
    std::string defaultAdUnitId;
    // The unit used on Android when the manifest names none.
    std::string manifestFallbackAdUnitId;

    // The deployment file in the package content; its members "sdk_key" (86 letters, digits,
    // '-' or '_'), "default_ad_unit_id" and "manifest_fallback_ad_unit_id" (16 lower-case
    // hexadecimal digits each) may each be absent (left empty).
    static constexpr const char* FileName = "max_ads_settings.json";

    static const MaxAdsSettings& Current();
    static void Set(MaxAdsSettings settings);
    // Reads the file (the package's when `path` is empty) and sets its values; a missing
    // package file leaves the settings empty. The reason when the file is bad (nothing
    // changes then).
    static std::optional<std::string> Load(const std::string& path = {});
};

class MaxAds {
public:
    // Outcomes passed to the show callback.
    static constexpr int32_t kRewarded = 0;
    static constexpr int32_t kNotShown = -1;
    using Callback = std::function<void(int32_t)>;

    MaxAds();
    ~MaxAds();
    MaxAds(const MaxAds&) = delete;
    MaxAds& operator=(const MaxAds&) = delete;

    // Throws std::logic_error "Unsupported platform: <name>" off Android and iOS.
    void Initialize();
    std::string ReadAdsUnitIDFromManifest();
    void SetUserID(const std::string& userID);
    void SetAdUnitID(const std::string& unitID);
    bool IsRewardedAdReady() const;
    void ShowRewardedAd(Callback callback);
    void InitializeRewardedAds();
    void LoadRewardedAd();

    bool Playing() const { return m_Playing; }
    void Playing(bool playing) { m_Playing = playing; }
    const std::string& adUnitId() const { return m_adUnitId; }
    int32_t RetryAttempt() const { return m_RetryAttempt; }

    // Seconds before the reload after the n-th consecutive load failure.
    static float RetryDelay(int32_t failures);

private:
    // The SDK keeps its handlers for the process; they reach this wrapper only while it lives.
    std::shared_ptr<MaxAds*> m_self;
    std::string m_adUnitId;
    bool m_Playing = false;
    int32_t m_RetryAttempt = 0;
    Callback m_Callback;
};

}  // namespace Qvn
