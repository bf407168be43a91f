#include "sdkhost/Ads/MaxAds.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "common/Runtime/Utils/AndroidUtility.hpp"
#include "engine/Ads/AdMediationSdk.hpp"
#include "engine/Application.hpp"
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

namespace {

bool AllOf(const std::string& text, size_t length, bool (*allowed)(char)) {
    return text.size() == length && std::all_of(text.begin(), text.end(), allowed);
}

std::optional<std::string> ReadMember(const nlohmann::json& doc, const char* name, size_t length,
                                      bool (*allowed)(char), std::string& out) {
    auto it = doc.find(name);
    if (it == doc.end()) return std::nullopt;
    if (!it->is_string()) return std::string(name) + ": a text expected";
    const std::string value = it->get<std::string>();
    if (!value.empty() && !AllOf(value, length, allowed))
        return std::string(name) + ": " + std::to_string(length) + " characters of the allowed set expected";
    out = value;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> MaxAdsSettings::Load(const std::string& path) {
    const bool packaged = path.empty();
    const std::string file = packaged ? Engine::Application::StreamingAssetsPath() + "/" + FileName : path;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::error_code error;
        if (packaged && !std::filesystem::exists(file, error)) {
            Engine::Log::Info("No ad-mediation settings in the package: rewarded ads stay unconfigured");
            return std::nullopt;
        }
        return "cannot read the ad-mediation settings " + file;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return "ad-mediation settings " + file + ": a JSON object expected";
    auto keyChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
    };
    auto hexChar = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    MaxAdsSettings settings;
    for (auto bad :
         {ReadMember(doc, "sdk_key", 86, keyChar, settings.sdkKey),
          ReadMember(doc, "default_ad_unit_id", 16, hexChar, settings.defaultAdUnitId),
          ReadMember(doc, "manifest_fallback_ad_unit_id", 16, hexChar, settings.manifestFallbackAdUnitId)}) {
        if (bad) {
            Engine::Log::Error("ad-mediation settings " + file + ": " + *bad);
            return "ad-mediation settings " + file + ": " + *bad;
        }
    }
    Set(std::move(settings));
    return std::nullopt;
}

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
