/*
 * Forwards calls to the static AdvertisingSdk and keeps what its answers need: the pending
 * initialisation listener and the list of loaded placement ids. A load goes from Load to the SDK
 * and comes back through AdsLoadListenerWrapper, which updates the list first and then calls the
 * lambda made in Load. DisplayRewardAd reads that list to choose between showing now and loading
 * first. The lambdas hold the singleton through a weak_ptr, so a pending load does not keep it
 * alive.
 */
#include "infrastructure/Ads/RewardedAds.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "engine/Log.hpp"

namespace K5::GameScript::Logic::RewardedAds {

namespace {

using Engine::Vendor::AdvertisingSdk;

void Info(const std::string& line) { Engine::Log::Info("[RewardedAds] " + line); }

// True for an empty text too, since all_of over no characters is true. The lambda takes unsigned
// char because std::isspace is undefined for negative char values.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

// ---- initialisation listener ----

ListenerWrapper::ListenerWrapper(OnInitializationFinish callback, std::weak_ptr<RewardedAds> owner)
    : m_Callback(std::move(callback)), m_Owner(std::move(owner)) {}

void ListenerWrapper::OnInitializationComplete() {
    Info("initialization complete");
    Finish(true, AdsInitializationError::Unknown, std::nullopt);
}

void ListenerWrapper::OnInitializationFailed(AdsInitializationError error, const std::string& message) {
    Info(std::string("initialization failed: ") + Engine::Vendor::ToString(error) + " - " + message);
    Finish(false, error, message);
}

// Clears the owner's pending listener before the callback runs, so IsInitialing is already false
// inside the callback, which may then start another Init.
void ListenerWrapper::Finish(bool succeed, AdsInitializationError error,
                             const std::optional<std::string>& message) {
    // Keep this wrapper alive while its owner lets go of it.
    std::shared_ptr<ListenerWrapper> keep;
    // The identity test matters when Init was called twice: a late answer to the first wrapper
    // must not clear the entry of the second. Moving the pointer into keep leaves
    // _initialingListener null without destroying this object, whose m_Callback is still needed
    // below.
    if (auto owner = m_Owner.lock(); owner && owner->_initialingListener.get() == this)
        keep = std::move(owner->_initialingListener);
    if (m_Callback) m_Callback(succeed, error, message);
}

// ---- load listener ----

AdsLoadListenerWrapper::AdsLoadListenerWrapper(OnAdsLoad callback) : m_Callback(std::move(callback)) {}

void AdsLoadListenerWrapper::OnAdsAdLoaded(const std::string& placementId) {
    Info("ad loaded: " + placementId);
    // A blank id is not recorded, though the callback still gets true. For an id of two spaces,
    // the lambda from Load then finds no entry and reports false to its caller.
    if (!IsBlank(placementId)) {
        auto& loaded = RewardedAds::I()->_loadedPlacementIds;
        // A placement loaded twice is kept once, at its first position.
        if (std::find(loaded.begin(), loaded.end(), placementId) == loaded.end())
            loaded.push_back(placementId);
    }
    // Must follow the list update: the lambda from Load asks IsLoadPlacementId before it reports
    // success.
    if (m_Callback) m_Callback(true, placementId, AdsLoadError::Unknown, std::nullopt);
}

void AdsLoadListenerWrapper::OnAdsFailedToLoad(const std::string& placementId, AdsLoadError error,
                                               const std::string& message) {
    Info("ad failed to load: " + placementId);
    // A failed load also drops an earlier entry for the placement, so the next DisplayRewardAd
    // loads again instead of showing.
    if (!IsBlank(placementId)) std::erase(RewardedAds::I()->_loadedPlacementIds, placementId);
    if (m_Callback) m_Callback(false, placementId, error, message);
}

// ---- the wrapper ----

void RewardedAds::Init(const std::string& adsGameId, bool testModel,
                       OnInitializationFinish initializationListener) {
    Info("Init gameId = " + adsGameId + ", testMode = " + (testModel ? "True" : "False"));
    // Stored before Initialize is called, so an answer given during that call already finds itself
    // as the pending listener.
    _initialingListener =
        std::make_shared<ListenerWrapper>(std::move(initializationListener), weak_from_this());
    AdvertisingSdk::Initialize(adsGameId, testModel, _initialingListener);
}

bool RewardedAds::IsSupported() const { return AdvertisingSdk::IsSupported(); }
bool RewardedAds::IsInitialed() const { return AdvertisingSdk::IsInitialized(); }
bool RewardedAds::IsShowing() const { return AdvertisingSdk::IsShowing(); }

void RewardedAds::Load(const std::string& placementId, std::function<void(bool)> loadListener) {
    Info("Load " + placementId);
    // Can be locked only while a shared_ptr owns this object; otherwise the lambda below takes the
    // failure branch even when the SDK loaded the ad.
    auto self = weak_from_this();
    auto listener = std::make_shared<AdsLoadListenerWrapper>(
        [self, placementId, loadListener](bool succeed, const std::string&, AdsLoadError error,
                                          const std::optional<std::string>& message) {
            auto owner = self.lock();
            if (succeed && owner && owner->IsLoadPlacementId(placementId)) {
                Info("Load succeeded: " + placementId);
                if (loadListener) loadListener(true);
            } else {
                Info("Load failed: " + placementId + ", " + Engine::Vendor::ToString(error) + " " +
                     message.value_or(""));
                if (loadListener) loadListener(false);
            }
        });
    AdvertisingSdk::Load(placementId, std::move(listener));
}

bool RewardedAds::IsLoadPlacementId(const std::string& placementId) const {
    if (placementId.empty()) return false;
    return std::find(_loadedPlacementIds.begin(), _loadedPlacementIds.end(), placementId) !=
           _loadedPlacementIds.end();
}

bool RewardedAds::DisplayRewardAd(const std::string& placementId,
                                  const Engine::Vendor::AdsShowOptions& showOptions,
                                  std::shared_ptr<Engine::Vendor::IAdsShowListener> showListener) {
    using Engine::Vendor::AdsShowError;
    if (!IsSupported()) {
        Info("DisplayRewardAd: ads are not supported");
        if (showListener)
            showListener->OnAdsShowFailure(placementId, AdsShowError::Unknown, "Ads are not supported");
        return false;
    }
    if (!IsInitialed()) {
        Info("DisplayRewardAd: ads are not initialized");
        if (showListener)
            showListener->OnAdsShowFailure(placementId, AdsShowError::Unknown, "Ads are not initialized");
        return false;
    }
    if (IsLoadPlacementId(placementId)) {
        Info("DisplayRewardAd: show " + placementId);
        Show(placementId, showOptions, showListener);
        // One load serves one show: with the id gone, the next DisplayRewardAd for this placement
        // starts a new load.
        std::erase(_loadedPlacementIds, placementId);
        return true;
    }
    Info("DisplayRewardAd: load " + placementId + " first");
    auto self = weak_from_this();
    // The first call returns false here. Once the load succeeds, the lambda calls DisplayRewardAd
    // again, which repeats the support and initialisation checks, finds the id in the list and
    // shows the ad; that second result is dropped. Options and listener are captured by value
    // because the first call has long returned by then.
    Load(placementId, [self, placementId, showOptions, showListener](bool succeed) {
        if (!succeed) return;
        Info("DisplayRewardAd: loaded " + placementId + ", show it");
        if (auto owner = self.lock()) owner->DisplayRewardAd(placementId, showOptions, showListener);
    });
    return false;
}

// Checks nothing and leaves the loaded list alone; DisplayRewardAd does both around this call.
void RewardedAds::Show(const std::string& placementId, const Engine::Vendor::AdsShowOptions& showOptions,
                       std::shared_ptr<Engine::Vendor::IAdsShowListener> showListener) {
    Info("Show " + placementId);
    AdvertisingSdk::Show(placementId, showOptions, std::move(showListener));
}

void RewardedAds::SetMetaData(const Engine::Vendor::AdsMetaData& metaData) {
    Info("SetMetaData " + metaData.category);
    AdvertisingSdk::SetMetaData(metaData);
}

// Banners bypass the loaded list: their state is asked from the SDK through IsBannerLoaded.
void RewardedAds::LoadBanner(const std::string& placementId,
                             const Engine::Vendor::BannerLoadOptions& options) {
    AdvertisingSdk::LoadBanner(placementId, options);
}

void RewardedAds::ShowBanner(const std::string& placementId, const Engine::Vendor::BannerOptions& options) {
    AdvertisingSdk::ShowBanner(placementId, options);
}

void RewardedAds::HideBanner(bool destroy) { AdvertisingSdk::HideBanner(destroy); }

void RewardedAds::SetBannerPosition(Engine::Vendor::BannerPosition position) {
    AdvertisingSdk::SetBannerPosition(position);
}

bool RewardedAds::IsBannerLoaded() const { return AdvertisingSdk::IsBannerLoaded(); }

}  // namespace K5::GameScript::Logic::RewardedAds
