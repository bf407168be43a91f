#include "sdkhost/Ads/MaxAds.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "common/Runtime/Utils/AndroidUtility.hpp"
#include "engine/Ads/AdMediationSdk.hpp"
#include "engine/Log.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"

namespace Qvn {

namespace {

using Sdk = Engine::Vendor::AdMediationSdk;

MaxAdsSettings& SettingsSlot() {
    static MaxAdsSettings settings;
    return settings;
}

std::string PlatformName(int platform) {
    switch (platform) {
        case VendorPlatform::kMacEditor:
            return "OSXEditor";
        case VendorPlatform::kWindowsPlayer:
            return "WindowsPlayer";
        case VendorPlatform::kWindowsEditor:
            return "WindowsEditor";
        case VendorPlatform::kIPhone:
            return "IPhonePlayer";
        case VendorPlatform::kAndroid:
            return "Android";
        default:
            return std::to_string(platform);
    }
}

// Runs `action` on the wrapper when it still lives.
template <class F>
auto Guarded(const std::shared_ptr<MaxAds*>& self, F action) {
    return [weak = std::weak_ptr<MaxAds*>(self), action](const auto&...) {
        if (auto alive = weak.lock()) action(**alive);
    };
}

}  // namespace

const MaxAdsSettings& MaxAdsSettings::Current() { return SettingsSlot(); }
void MaxAdsSettings::Set(MaxAdsSettings settings) { SettingsSlot() = std::move(settings); }

MaxAds::MaxAds()
    : m_self(std::make_shared<MaxAds*>(this)), m_adUnitId(MaxAdsSettings::Current().defaultAdUnitId) {}

MaxAds::~MaxAds() = default;

void MaxAds::Initialize() {
    m_adUnitId = ReadAdsUnitIDFromManifest();
    Sdk::OnSdkInitialized(Guarded(m_self, [](MaxAds& ads) { ads.InitializeRewardedAds(); }));
    Sdk::SetSdkKey(MaxAdsSettings::Current().sdkKey);
    Sdk::InitializeSdk();
}

std::string MaxAds::ReadAdsUnitIDFromManifest() {
    const int platform = Engine::SystemInfo::Platform();
    if (platform == VendorPlatform::kAndroid) {
        std::optional<std::string> value;
        try {
            value = Android::AndroidUtility::GetStringFromMetaData("maxAdsUnitID");
        } catch (const std::exception&) {
            value.reset();  // no meta-data: the fallback unit below
        }
        Engine::Log::Info("Read Max Ads Unit ID from manifest: " + value.value_or(""));
        if (!value || value->empty()) return MaxAdsSettings::Current().manifestFallbackAdUnitId;
        return *value;
    }
    if (platform == VendorPlatform::kIPhone) return "";
    throw std::logic_error("Unsupported platform: " + PlatformName(platform));
}

void MaxAds::SetUserID(const std::string& userID) { Sdk::SetUserId(userID); }

void MaxAds::SetAdUnitID(const std::string& unitID) { m_adUnitId = unitID; }

bool MaxAds::IsRewardedAdReady() const { return Sdk::IsRewardedAdReady(m_adUnitId); }

void MaxAds::ShowRewardedAd(Callback callback) {
    if (IsRewardedAdReady()) {
        m_Callback = std::move(callback);
        m_Playing = true;
        Sdk::ShowRewardedAd(m_adUnitId, "", "");
    } else if (callback) {
        callback(kNotShown);
    }
}

void MaxAds::InitializeRewardedAds() {
    Sdk::OnRewardedAdLoaded(Guarded(m_self, [](MaxAds& ads) { ads.m_RetryAttempt = 0; }));
    Sdk::OnRewardedAdLoadFailed(Guarded(m_self, [](MaxAds& ads) {
        ++ads.m_RetryAttempt;
        RoutineMgr::DelayCall(RetryDelay(ads.m_RetryAttempt),
                              Guarded(ads.m_self, [](MaxAds& again) { again.LoadRewardedAd(); }));
    }));
    Sdk::OnRewardedAdDisplayed([](const std::string&, const Engine::Vendor::AdInfo&) {});
    Sdk::OnRewardedAdClicked([](const std::string&, const Engine::Vendor::AdInfo&) {});
    Sdk::OnRewardedAdRevenuePaid([](const std::string&, const Engine::Vendor::AdInfo&) {});
    Sdk::OnRewardedAdHidden(Guarded(m_self, [](MaxAds& ads) {
        ads.LoadRewardedAd();
        ads.m_Playing = false;
    }));
    Sdk::OnRewardedAdDisplayFailed(Guarded(m_self, [](MaxAds& ads) { ads.LoadRewardedAd(); }));
    Sdk::OnRewardedAdReceivedReward(Guarded(m_self, [](MaxAds& ads) {
        // Cleared before the call: the callback may start the next show.
        auto callback = std::exchange(ads.m_Callback, nullptr);
        ads.m_Playing = false;
        if (callback) callback(kRewarded);
    }));
    LoadRewardedAd();
}

void MaxAds::LoadRewardedAd() { Sdk::LoadRewardedAd(m_adUnitId); }

float MaxAds::RetryDelay(int32_t failures) {
    return static_cast<float>(std::pow(2.0, std::min(6, failures)));
}

}  // namespace Qvn
