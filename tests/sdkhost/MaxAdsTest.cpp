/*
 * Drives the rewarded-ad wrapper through a mediation SDK whose answers the tests give by hand, and
 * checks the calls it makes in return. The fixture sets up the loop, the platform and an Android
 * manifest behind the Java bridge, from which the wrapper takes its ad unit on Initialize. A test
 * then plays the SDK's part (load answered or failed, display, reward, hide) and compares the
 * recorded calls or the outcome codes passed to the callback. Retry delays run on frame time, so
 * minutes of waiting pass without real delay. The call record is shared, so it has to be emptied
 * before a step that counts new loads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "engine/Ads/AdMediationSdk.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Time.hpp"
#include "sdkhost/Ads/MaxAds.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"

namespace {

using Engine::Vendor::AdMediationSdk;
using Engine::Vendor::Call;
using Qvn::MaxAds;

struct MaxAdsTest : ::testing::Test {
    std::unique_ptr<Engine::Loop> loop;
    // Read while the fixture is constructed, before SetUp installs the test values, so that
    // TearDown can put the earlier settings back.
    Qvn::MaxAdsSettings savedSettings = Qvn::MaxAdsSettings::Current();

    void SetUp() override {
        AdMediationSdk::Reset();
        Engine::JavaBridge::Clear();
        loop = std::make_unique<Engine::Loop>();
        ASSERT_NE(Qvn::RoutineMgr::CreateRunner(), nullptr);
        // The second value is the unit a new wrapper starts with; the third is the Android
        // fallback when the manifest gives none.
        Qvn::MaxAdsSettings::Set({"test-sdk-key", "0000000000000001", "00000000000000ff"});
        SetPlatform(Qvn::VendorPlatform::kAndroid);
        ServeManifestUnit("a1b2c3d4e5f60718");
    }
    void TearDown() override {
        loop.reset();
        AdMediationSdk::Reset();
        Engine::JavaBridge::Clear();
        Engine::SystemInfo::Reset();
        Qvn::MaxAdsSettings::Set(savedSettings);
    }
    static void SetPlatform(int platform) {
        auto facts = Engine::SystemInfo::Get();
        facts.platform = platform;
        Engine::SystemInfo::Set(facts);
    }
    // The Android manifest as the platform bridge answers it.
    static void ServeManifestUnit(std::optional<std::string> unit) {
        using Engine::JavaBridge;
        // Clearing first makes each call replace the previous manifest, so a test can serve
        // several in turn.
        JavaBridge::Clear();
        auto activity = JavaBridge::NewRef("android.app.Activity");
        JavaBridge::Register(JavaBridge::PlayerClassName)
            ->SetStaticField(JavaBridge::CurrentActivityField, activity);
        JavaBridge::Register("com.qvn.android.AndroidUtility")
            ->SetMethod("getStringFromMetaData",
                        [unit](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
                            // The key is the second argument. Another key, or no unit to serve,
                            // gets an empty value, as distinct from an empty string.
                            if (std::get<std::string>(args.at(1)) != "maxAdsUnitID" || !unit) return {};
                            return *unit;
                        });
    }
    // Loads asked of the SDK so far, then forgets the calls.
    static std::vector<std::string> TakeLoads() {
        std::vector<std::string> loads;
        for (const auto& call : AdMediationSdk::Calls())
            if (call.op == "LoadRewardedAd") loads.push_back(call.args);
        // This forgets every recorded call, not just the loads, so a later comparison of the whole
        // record starts from nothing.
        AdMediationSdk::ClearCalls();
        return loads;
    }
    // Seconds of frame time until the next load is asked (at most 100).
    double SecondsUntilLoad() {
        // 2000 frames of 0.05 make the 100 seconds. A load asked earlier must be taken first, or
        // the first frame would find it and report about 0.05. The -1 at the end means that no
        // load came.
        const double start = Engine::Time::ScaledTime();
        for (int i = 0; i < 2000; ++i) {
            loop->Step(0.05);
            if (!TakeLoads().empty()) return Engine::Time::ScaledTime() - start;
        }
        return -1;
    }
    std::unique_ptr<MaxAds> Started() {
        auto ads = std::make_unique<MaxAds>();
        // Completing the initialisation already asks for the first load, so callers that count
        // loads have to take that one first.
        ads->Initialize();
        AdMediationSdk::CompleteInitialization();
        return ads;
    }
};

TEST_F(MaxAdsTest, StartsTheSdkWithTheManifestUnitAndLoadsOnceInitialised) {
    MaxAds ads;
    EXPECT_EQ(ads.adUnitId(), "0000000000000001");
    Engine::LogCapture log;
    ads.Initialize();
    EXPECT_EQ(ads.adUnitId(), "a1b2c3d4e5f60718");
    EXPECT_TRUE(log.Contains("Read Max Ads Unit ID from manifest: a1b2c3d4e5f60718"));
    // The whole list is compared because order matters: the key must be set before the SDK is
    // started.
    EXPECT_EQ(AdMediationSdk::Calls(),
              (std::vector<Call>{{"SetSdkKey", "test-sdk-key"}, {"InitializeSdk", ""}}));
    // Nothing loads before the SDK says it is up.
    AdMediationSdk::ClearCalls();
    AdMediationSdk::CompleteInitialization();
    EXPECT_EQ(TakeLoads(), std::vector<std::string>{"a1b2c3d4e5f60718"});

    // A later unit is used by the next load and show.
    ads.SetAdUnitID("feedfacefeedface");
    // The failed display of the old unit is merely the trigger for a reload, which already asks
    // for the new unit.
    AdMediationSdk::FailDisplay("a1b2c3d4e5f60718", {1, "x"});
    EXPECT_EQ(TakeLoads(), std::vector<std::string>{"feedfacefeedface"});
    AdMediationSdk::AnswerLoad("feedfacefeedface");
    ads.ShowRewardedAd({});
    EXPECT_EQ(AdMediationSdk::Calls(), (std::vector<Call>{{"ShowRewardedAd", "feedfacefeedface,,"}}));
}

TEST_F(MaxAdsTest, UnitChoicePerPlatform) {
    // An empty unit, a missing one and a missing bridge all end at the same fallback.
    ServeManifestUnit(std::string());
    EXPECT_EQ(MaxAds().ReadAdsUnitIDFromManifest(), "00000000000000ff");
    ServeManifestUnit(std::nullopt);
    EXPECT_EQ(MaxAds().ReadAdsUnitIDFromManifest(), "00000000000000ff");
    Engine::JavaBridge::Clear();  // no bridge at all
    EXPECT_EQ(MaxAds().ReadAdsUnitIDFromManifest(), "00000000000000ff");

    SetPlatform(Qvn::VendorPlatform::kIPhone);
    EXPECT_EQ(MaxAds().ReadAdsUnitIDFromManifest(), "");

    SetPlatform(Qvn::VendorPlatform::kWindowsPlayer);
    MaxAds ads;
    try {
        ads.Initialize();
        FAIL() << "no unit off the phones";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Unsupported platform: WindowsPlayer");
    }
    // The exception comes before the SDK is touched; not even the key was set.
    EXPECT_TRUE(AdMediationSdk::Calls().empty());
}

TEST_F(MaxAdsTest, LoadFailuresBackOffExponentiallyAndASuccessResets) {
    auto ads = Started();
    const std::string unit = ads->adUnitId();
    TakeLoads();
    // The delay doubles with each failure in a row: 2, 4, then 8 seconds. The tolerance of 0.11
    // allows for about two frames of 0.05.
    for (double expected : {2.0, 4.0, 8.0}) {
        AdMediationSdk::FailLoad(unit, {-1, "no fill"});
        EXPECT_NEAR(SecondsUntilLoad(), expected, 0.11);
    }
    AdMediationSdk::AnswerLoad(unit);
    EXPECT_EQ(ads->RetryAttempt(), 0);
    AdMediationSdk::FailLoad(unit, {-1, "no fill"});
    // The answered load set the count to 0, so this failure is a first one again and waits 2
    // seconds instead of 16.
    EXPECT_NEAR(SecondsUntilLoad(), 2.0, 0.11);

    struct {
        int failures;
        // The exponent stops at 6: five failures give 32, six give 64, and forty still give 64.
        float seconds;
    } table[] = {{1, 2}, {5, 32}, {6, 64}, {7, 64}, {40, 64}};
    for (const auto& row : table) EXPECT_EQ(MaxAds::RetryDelay(row.failures), row.seconds) << row.failures;

    // A wrapper gone before its reload asks nothing more.
    AdMediationSdk::FailLoad(unit, {-1, "no fill"});
    // The wrapper is destroyed while its reload is pending, and the full 100 seconds must then
    // pass without a load.
    ads.reset();
    EXPECT_LT(SecondsUntilLoad(), 0);
}

TEST_F(MaxAdsTest, ShowReportsTheRewardOnceAndNotReadyAtOnce) {
    auto ads = Started();
    const std::string unit = ads->adUnitId();
    std::vector<int> outcomes;
    auto record = [&outcomes](int32_t code) { outcomes.push_back(code); };

    // No load has been answered yet, so the callback gets -1 inside the call itself and no show
    // begins.
    ads->ShowRewardedAd(record);
    EXPECT_EQ(outcomes, std::vector<int>{-1});
    EXPECT_FALSE(ads->Playing());
    ads->ShowRewardedAd({});  // no callback: nothing to tell

    AdMediationSdk::AnswerLoad(unit);
    ASSERT_TRUE(ads->IsRewardedAdReady());
    TakeLoads();
    ads->ShowRewardedAd(record);
    EXPECT_TRUE(ads->Playing());
    AdMediationSdk::Display(unit);
    AdMediationSdk::Reward(unit, {"coins", 1});
    AdMediationSdk::Hide(unit);
    // The reward adds 0 to the earlier -1, and the hide that follows reports nothing further.
    EXPECT_EQ(outcomes, (std::vector<int>{-1, 0}));
    EXPECT_FALSE(ads->Playing());
    EXPECT_EQ(TakeLoads(), std::vector<std::string>{unit});  // the close loads the next ad

    // A display failure reloads and leaves the show as it was; a close without a reward
    // ends the show but tells nobody.
    AdMediationSdk::AnswerLoad(unit);
    ads->ShowRewardedAd(record);
    AdMediationSdk::FailDisplay(unit, {3, "render"});
    EXPECT_TRUE(ads->Playing());
    EXPECT_EQ(TakeLoads(), std::vector<std::string>{unit});
    AdMediationSdk::Hide(unit);
    EXPECT_FALSE(ads->Playing());
    EXPECT_EQ(outcomes, (std::vector<int>{-1, 0}));

    // The reward's callback may start the next show at once.
    AdMediationSdk::AnswerLoad(unit);
    bool chained = false;
    // The callback loads and shows again before the outer Reward has returned, so the wrapper must
    // have let go of the finished show before it calls back.
    ads->ShowRewardedAd([&](int32_t code) {
        outcomes.push_back(code);
        AdMediationSdk::AnswerLoad(unit);
        ads->ShowRewardedAd([&chained](int32_t) { chained = true; });
    });
    AdMediationSdk::Reward(unit, {"coins", 1});
    // Still playing: ending the first show didn't wipe out the one begun inside its callback, and
    // the second reward therefore reaches the chained callback.
    EXPECT_TRUE(ads->Playing());
    AdMediationSdk::Reward(unit, {"coins", 1});
    EXPECT_TRUE(chained);
}

}  // namespace
