// Rewarded video ads over the recording advertising SDK: initialisation bookkeeping, the
// loaded-placement list, and showing at once or after a load.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Ads/AdvertisingSdk.hpp"
#include "infrastructure/Ads/RewardedAds.hpp"

namespace {

using namespace Engine::Vendor;
using K5::GameScript::Logic::RewardedAds::RewardedAds;

// Writes each show callback down as one line of text in the order of arrival, so a test can
// compare the whole sequence at once.
class ShowJournal : public IAdsShowListener {
public:
    void OnAdsShowFailure(const std::string& id, AdsShowError error, const std::string& message) override {
        events.push_back("failure " + id + " " + ToString(error) + " " + message);
    }
    void OnAdsShowStart(const std::string& id) override { events.push_back("start " + id); }
    void OnAdsShowClick(const std::string& id) override { events.push_back("click " + id); }
    // The completion state is left out of the line, so the journal does not tell a completed show
    // from a skipped one.
    void OnAdsShowComplete(const std::string& id, AdsShowCompletionState) override {
        events.push_back("complete " + id);
    }
    std::vector<std::string> events;
};

// The recording SDK and the RewardedAds instance are shared by the whole process. Both are reset
// before and after each test, so no pending request or loaded placement passes from one test to
// another.
struct RewardedAdsTest : ::testing::Test {
    void SetUp() override {
        AdvertisingSdk::Reset();
        RewardedAds::Release();
    }
    void TearDown() override {
        AdvertisingSdk::Reset();
        RewardedAds::Release();
    }
    // Flattens each recorded SDK call to op(args), such as Show(reward,obj-1), which lets one
    // comparison check calls, arguments and order together.
    static std::vector<std::string> Ops() {
        std::vector<std::string> ops;
        for (const auto& call : AdvertisingSdk::Calls()) ops.push_back(call.op + "(" + call.args + ")");
        return ops;
    }
    // Brings the SDK to the initialised state and then clears the record, so that Ops() shows just
    // what the test itself causes. An ASSERT in a helper leaves the helper and not the test that
    // called it.
    static void StartSdk() {
        RewardedAds::I()->Init("game-1", true, nullptr);
        ASSERT_TRUE(AdvertisingSdk::CompleteInitialization());
        AdvertisingSdk::ClearCalls();
    }
};

TEST_F(RewardedAdsTest, InitialisationIsRunningUntilTheLatestWrapperAnswers) {
    auto ads = RewardedAds::I();
    std::vector<std::string> results;
    auto record = [&](bool ok, AdsInitializationError error, const std::optional<std::string>& message) {
        results.push_back(std::string(ok ? "ok " : "failed ") + ToString(error) + " " +
                          message.value_or("<null>"));
    };
    ads->Init("game-1", true, record);
    // The second Init comes while the first is still unanswered. Both reach the SDK, and the flag
    // shows up as test for true and live for false.
    ads->Init("game-1", false, record);
    EXPECT_TRUE(ads->IsInitialing());
    EXPECT_EQ(Ops(), (std::vector<std::string>{"Initialize(game-1,test)", "Initialize(game-1,live)"}));

    // Only the first (no longer current) wrapper reports: still initialising.
    ASSERT_TRUE(AdvertisingSdk::FailInitialization(AdsInitializationError::AdBlockerDetected, "blocked"));
    EXPECT_TRUE(ads->IsInitialing());
    // Answers go to the requests in the order they were made: the failure above went to the first
    // wrapper, this success goes to the second, which is the current one and ends the running
    // state.
    ASSERT_TRUE(AdvertisingSdk::CompleteInitialization());
    EXPECT_FALSE(ads->IsInitialing());
    EXPECT_TRUE(ads->IsInitialed());
    // The outdated wrapper still calls its own callback; it just no longer changes the state. A
    // success comes with the error value Unknown and no message.
    EXPECT_EQ(results, (std::vector<std::string>{"failed AdBlockerDetected blocked", "ok Unknown <null>"}));
}

TEST_F(RewardedAdsTest, DisplayOfAnUnloadedPlacementLoadsItThenShowsItByItself) {
    StartSdk();
    auto ads = RewardedAds::I();
    auto journal = std::make_shared<ShowJournal>();
    // False means nothing is on screen yet. The request is kept, with its object id and listener,
    // until the load is answered.
    EXPECT_FALSE(ads->DisplayRewardAd("reward", {"obj-1"}, journal));
    EXPECT_EQ(Ops(), (std::vector<std::string>{"Load(reward)"}));

    ASSERT_TRUE(AdvertisingSdk::AnswerLoad("reward"));
    // The answer alone starts the show, and obj-1 from the first call is passed along.
    EXPECT_EQ(Ops(), (std::vector<std::string>{"Load(reward)", "Show(reward,obj-1)"}));
    EXPECT_FALSE(ads->IsLoadPlacementId("reward")) << "shown: gone from the list";
    ASSERT_TRUE(AdvertisingSdk::FinishShow(AdsShowCompletionState::Completed));
    EXPECT_EQ(journal->events, (std::vector<std::string>{"start reward", "complete reward"}));

    // A load that fails shows nothing and tells no listener.
    AdvertisingSdk::ClearCalls();
    EXPECT_FALSE(ads->DisplayRewardAd("other", {}, journal));
    ASSERT_TRUE(AdvertisingSdk::FailLoad("other", AdsLoadError::NoFill, "none"));
    EXPECT_EQ(Ops(), (std::vector<std::string>{"Load(other)"}));
    // The count is still the two events of the earlier show.
    EXPECT_EQ(journal->events.size(), 2u);
}

TEST_F(RewardedAdsTest, ALoadedPlacementShowsOnceThenLoadsAgain) {
    StartSdk();
    auto ads = RewardedAds::I();
    std::vector<bool> outcomes;
    // Two loads of one placement are two SDK requests, each with its own callback and its own
    // answer, but the list holds the id once.
    ads->Load("reward", [&](bool ok) { outcomes.push_back(ok); });
    ads->Load("reward", [&](bool ok) { outcomes.push_back(ok); });
    ASSERT_TRUE(AdvertisingSdk::AnswerLoad("reward"));
    ASSERT_TRUE(AdvertisingSdk::AnswerLoad("reward"));
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true}));
    EXPECT_EQ(ads->LoadedPlacementIds(), std::vector<std::string>{"reward"}) << "no duplicates";

    AdvertisingSdk::ClearCalls();
    // Showing takes the placement off the list at once. The second call therefore finds it
    // unloaded, starts a new load and returns false. Both accept a null listener.
    EXPECT_TRUE(ads->DisplayRewardAd("reward", {}, nullptr));
    EXPECT_FALSE(ads->DisplayRewardAd("reward", {}, nullptr));
    EXPECT_EQ(Ops(), (std::vector<std::string>{"Show(reward)", "Load(reward)"}));

    // A later failed load of a loaded placement takes it off the list.
    ads->Load("second", nullptr);
    ASSERT_TRUE(AdvertisingSdk::AnswerLoad("second"));
    ASSERT_TRUE(ads->IsLoadPlacementId("second"));
    // The placement is still on the list when this second load is requested, and the failure is
    // what removes it.
    ads->Load("second", [&](bool ok) { outcomes.push_back(ok); });
    ASSERT_TRUE(AdvertisingSdk::FailLoad("second", AdsLoadError::Timeout, "slow"));
    EXPECT_FALSE(ads->IsLoadPlacementId("second"));
    EXPECT_FALSE(outcomes.back());
}

TEST_F(RewardedAdsTest, ABlankPlacementReportedLoadedChangesNoList) {
    StartSdk();
    auto ads = RewardedAds::I();
    std::vector<std::string> seen;
    // This wrapper is driven by hand, without Load, to show what it does with an id the SDK
    // reports.
    K5::GameScript::Logic::RewardedAds::AdsLoadListenerWrapper direct(
        [&](bool ok, const std::string& id, AdsLoadError, const std::optional<std::string>&) {
            seen.push_back(std::string(ok ? "ok '" : "failed '") + id + "'");
        });
    direct.OnAdsAdLoaded("  ");
    direct.OnAdsAdLoaded("");
    // The callback receives the id unchanged and is told ok, even though a blank id is kept out of
    // the list.
    EXPECT_EQ(seen, (std::vector<std::string>{"ok '  '", "ok ''"}));
    EXPECT_TRUE(ads->LoadedPlacementIds().empty());
    EXPECT_FALSE(ads->IsLoadPlacementId(""));

    // Through Load: the SDK names a blank id, so the placement asked for is not loaded.
    bool outcome = true;
    ads->Load("reward", [&](bool ok) { outcome = ok; });
    // The second argument is the id the SDK reports, which here differs from the one requested.
    // The outcome began as true, so false proves that the callback ran.
    ASSERT_TRUE(AdvertisingSdk::AnswerLoad("reward", " "));
    EXPECT_FALSE(outcome);
}

TEST_F(RewardedAdsTest, DisplayBeforeTheSdkCanShowTellsTheShowListener) {
    // StartSdk is not called here, so the instance has never been initialised.
    auto ads = RewardedAds::I();
    auto journal = std::make_shared<ShowJournal>();
    EXPECT_FALSE(ads->DisplayRewardAd("reward", {}, journal));
    // The same refusal without a listener has nobody to tell and must simply return false.
    EXPECT_FALSE(ads->DisplayRewardAd("reward", {}, nullptr));
    AdvertisingSdk::SetSupported(false);
    EXPECT_FALSE(ads->DisplayRewardAd("reward", {}, journal));
    // The SDK is still not initialised in the last call, yet the message is about support: that
    // check comes first. The call with the null listener adds no line, so two remain.
    EXPECT_EQ(journal->events, (std::vector<std::string>{"failure reward Unknown Ads are not initialized",
                                                         "failure reward Unknown Ads are not supported"}));
    // Unlike an unloaded placement on a running SDK, a refused display does not queue a load.
    EXPECT_TRUE(Ops().empty()) << "nothing loaded or shown";
}

}  // namespace
