#include "engine/Ads/AdMediationSdk.hpp"

#include <mutex>
#include <set>

namespace Engine::Vendor {

namespace {

template <class... A>
using Handlers = std::vector<std::function<void(A...)>>;

struct State {
    std::mutex mutex;
    std::vector<Call> calls;
    std::set<std::string> ready;
    bool initialized = false;
    Handlers<> initializedHandlers;
    Handlers<const std::string&, const AdInfo&> loaded, displayed, clicked, revenue, hidden;
    Handlers<const std::string&, const AdErrorInfo&> loadFailed;
    Handlers<const std::string&, const AdErrorInfo&, const AdInfo&> displayFailed;
    Handlers<const std::string&, const AdReward&, const AdInfo&> rewarded;
};

State& S() {
    static State state;
    return state;
}

void Record(std::string op, std::string args = {}) {
    std::lock_guard lock(S().mutex);
    S().calls.push_back({std::move(op), std::move(args)});
}

template <class H>
void Add(H& list, typename H::value_type handler) {
    std::lock_guard lock(S().mutex);
    list.push_back(std::move(handler));
}

// Handlers run outside the lock: they call back into the SDK.
template <class H, class... A>
void Raise(const H& list, const A&... args) {
    H copy;
    {
        std::lock_guard lock(S().mutex);
        copy = list;
    }
    for (const auto& handler : copy)
        if (handler) handler(args...);
}

}  // namespace

void AdMediationSdk::OnSdkInitialized(std::function<void()> handler) {
    Add(S().initializedHandlers, std::move(handler));
}
void AdMediationSdk::OnRewardedAdLoaded(std::function<void(const std::string&, const AdInfo&)> handler) {
    Add(S().loaded, std::move(handler));
}
void AdMediationSdk::OnRewardedAdLoadFailed(
    std::function<void(const std::string&, const AdErrorInfo&)> handler) {
    Add(S().loadFailed, std::move(handler));
}
void AdMediationSdk::OnRewardedAdDisplayed(std::function<void(const std::string&, const AdInfo&)> handler) {
    Add(S().displayed, std::move(handler));
}
void AdMediationSdk::OnRewardedAdClicked(std::function<void(const std::string&, const AdInfo&)> handler) {
    Add(S().clicked, std::move(handler));
}
void AdMediationSdk::OnRewardedAdRevenuePaid(std::function<void(const std::string&, const AdInfo&)> handler) {
    Add(S().revenue, std::move(handler));
}
void AdMediationSdk::OnRewardedAdHidden(std::function<void(const std::string&, const AdInfo&)> handler) {
    Add(S().hidden, std::move(handler));
}
void AdMediationSdk::OnRewardedAdDisplayFailed(
    std::function<void(const std::string&, const AdErrorInfo&, const AdInfo&)> handler) {
    Add(S().displayFailed, std::move(handler));
}
void AdMediationSdk::OnRewardedAdReceivedReward(
    std::function<void(const std::string&, const AdReward&, const AdInfo&)> handler) {
    Add(S().rewarded, std::move(handler));
}

void AdMediationSdk::SetSdkKey(const std::string& key) { Record("SetSdkKey", key); }

void AdMediationSdk::InitializeSdk() {
    Record("InitializeSdk");
    std::lock_guard lock(S().mutex);
    S().initialized = true;
}

bool AdMediationSdk::IsInitialized() {
    std::lock_guard lock(S().mutex);
    return S().initialized;
}

void AdMediationSdk::SetUserId(const std::string& userId) { Record("SetUserId", userId); }

void AdMediationSdk::LoadRewardedAd(const std::string& adUnitId) { Record("LoadRewardedAd", adUnitId); }

bool AdMediationSdk::IsRewardedAdReady(const std::string& adUnitId) {
    std::lock_guard lock(S().mutex);
    return S().ready.contains(adUnitId);
}

void AdMediationSdk::ShowRewardedAd(const std::string& adUnitId, const std::string& placement,
                                    const std::string& customData) {
    Record("ShowRewardedAd", adUnitId + "," + placement + "," + customData);
    std::lock_guard lock(S().mutex);
    S().ready.erase(adUnitId);
}

void AdMediationSdk::CompleteInitialization() { Raise(S().initializedHandlers); }

void AdMediationSdk::AnswerLoad(const std::string& adUnitId) {
    {
        std::lock_guard lock(S().mutex);
        S().ready.insert(adUnitId);
    }
    Raise(S().loaded, adUnitId, AdInfo{adUnitId});
}

void AdMediationSdk::FailLoad(const std::string& adUnitId, const AdErrorInfo& error) {
    Raise(S().loadFailed, adUnitId, error);
}

void AdMediationSdk::Display(const std::string& adUnitId) {
    Raise(S().displayed, adUnitId, AdInfo{adUnitId});
}

void AdMediationSdk::FailDisplay(const std::string& adUnitId, const AdErrorInfo& error) {
    Raise(S().displayFailed, adUnitId, error, AdInfo{adUnitId});
}

void AdMediationSdk::Reward(const std::string& adUnitId, const AdReward& reward) {
    Raise(S().rewarded, adUnitId, reward, AdInfo{adUnitId});
}

void AdMediationSdk::Hide(const std::string& adUnitId) { Raise(S().hidden, adUnitId, AdInfo{adUnitId}); }

std::vector<Call> AdMediationSdk::Calls() {
    std::lock_guard lock(S().mutex);
    return S().calls;
}

void AdMediationSdk::ClearCalls() {
    std::lock_guard lock(S().mutex);
    S().calls.clear();
}

void AdMediationSdk::Reset() {
    std::lock_guard lock(S().mutex);
    auto& s = S();
    s.calls.clear();
    s.ready.clear();
    s.initialized = false;
    s.initializedHandlers.clear();
    s.loaded.clear();
    s.displayed.clear();
    s.clicked.clear();
    s.revenue.clear();
    s.hidden.clear();
    s.loadFailed.clear();
    s.displayFailed.clear();
    s.rewarded.clear();
}

}  // namespace Engine::Vendor
