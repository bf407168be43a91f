#pragma once
// The gameplay's door to the advertising SDK (rewarded video and banners): starts the SDK,
// remembers which placements have an ad loaded, and shows a placement's ad at once or loads
// one first and then shows it by itself. No exception leaves it: failures reach the caller's
// callbacks and listeners. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Runtime/Collection/Singleton.hpp"
#include "engine/Ads/AdvertisingSdk.hpp"

namespace K5::GameScript::Logic::RewardedAds {

using Engine::Vendor::AdsInitializationError;
using Engine::Vendor::AdsLoadError;

// The caller's initialisation callback; message is absent on success.
using OnInitializationFinish = std::function<void(bool succeed, AdsInitializationError error,
                                                  const std::optional<std::string>& message)>;
using OnAdsLoad = std::function<void(bool succeed, const std::string& placementId, AdsLoadError error,
                                     const std::optional<std::string>& message)>;

class RewardedAds;

class ListenerWrapper : public Engine::Vendor::IAdsInitializationListener {
public:
    ListenerWrapper(OnInitializationFinish callback, std::weak_ptr<RewardedAds> owner);
    void OnInitializationComplete() override;
    void OnInitializationFailed(AdsInitializationError error, const std::string& message) override;

private:
    void Finish(bool succeed, AdsInitializationError error, const std::optional<std::string>& message);
    OnInitializationFinish m_Callback;
    std::weak_ptr<RewardedAds> m_Owner;
};

class AdsLoadListenerWrapper : public Engine::Vendor::IAdsLoadListener {
public:
    explicit AdsLoadListenerWrapper(OnAdsLoad callback);
    void OnAdsAdLoaded(const std::string& placementId) override;
    void OnAdsFailedToLoad(const std::string& placementId, AdsLoadError error,
                           const std::string& message) override;

private:
    OnAdsLoad m_Callback;
};

class RewardedAds : public Qvn::Utility::Singleton<RewardedAds>,
                    public std::enable_shared_from_this<RewardedAds> {
public:
    void Init(const std::string& adsGameId, bool testModel, OnInitializationFinish initializationListener);
    bool IsSupported() const;
    bool IsInitialed() const;
    bool IsShowing() const;
    // An initialisation started here has not been answered yet.
    bool IsInitialing() const { return _initialingListener != nullptr; }

    void Load(const std::string& placementId, std::function<void(bool)> loadListener);
    // False for an empty id and before any load.
    bool IsLoadPlacementId(const std::string& placementId) const;
    // Shows a loaded ad (true), or loads one and shows it once loaded (false); an SDK that is
    // unsupported or not started answers the show listener's failure (false).
    bool DisplayRewardAd(const std::string& placementId, const Engine::Vendor::AdsShowOptions& showOptions,
                         std::shared_ptr<Engine::Vendor::IAdsShowListener> showListener);
    void Show(const std::string& placementId, const Engine::Vendor::AdsShowOptions& showOptions,
              std::shared_ptr<Engine::Vendor::IAdsShowListener> showListener);
    void SetMetaData(const Engine::Vendor::AdsMetaData& metaData);

    void LoadBanner(const std::string& placementId, const Engine::Vendor::BannerLoadOptions& options);
    void ShowBanner(const std::string& placementId, const Engine::Vendor::BannerOptions& options);
    void HideBanner(bool destroy);
    void SetBannerPosition(Engine::Vendor::BannerPosition position);
    bool IsBannerLoaded() const;

    // The placements whose ad is loaded and not shown yet, in load order.
    const std::vector<std::string>& LoadedPlacementIds() const { return _loadedPlacementIds; }

private:
    friend class ListenerWrapper;
    friend class AdsLoadListenerWrapper;

    std::shared_ptr<ListenerWrapper> _initialingListener;
    std::vector<std::string> _loadedPlacementIds;
};

}  // namespace K5::GameScript::Logic::RewardedAds
