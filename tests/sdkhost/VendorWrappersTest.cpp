// The attribution, social-app and analytics wrappers over the engine's recording stand-ins
// of the vendors' SDKs: calls before the start, the start with the running application's
// settings, the attribution file and its merge from another thread, the shared dependency
// check, the consent handed over once per install and the instance id with its time-out.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Analytics/VendorSdks.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/SystemInfo.hpp"
#include "sdkhost/Analytics/AdjustAnalytics.hpp"
#include "sdkhost/Analytics/AdjustSettings.hpp"
#include "sdkhost/Analytics/FacebookAnalytics.hpp"
#include "sdkhost/Analytics/FacebookUtility.hpp"
#include "sdkhost/Analytics/FirebaseAnalytics.hpp"
#include "sdkhost/Analytics/FirebaseGlobal.hpp"
#include "sdkhost/SDK/SDKManager.hpp"
#include "sdkhost/VendorWorld.hpp"
#include "support/TestSupport.hpp"

namespace {

using Engine::Vendor::AnalyticsSdk;
using Engine::Vendor::AttributionSdk;
using Engine::Vendor::Call;
using Engine::Vendor::SocialSdk;
using Perm = Qvn::FirebaseAnalytics::ADPermissionType;

constexpr int kAndroid = 11, kWindowsPlayer = 2, kWindowsEditor = 7;

// Starts from the current facts and replaces the platform alone, so the other system facts stay as
// they were. The change is process-wide and lasts until TearDown resets the facts.
void SetPlatform(int platform) {
    auto facts = Engine::SystemInfo::Get();
    facts.platform = platform;
    Engine::SystemInfo::Set(facts);
}

struct VendorWrappersTest : ::testing::Test {
    QvnTest::TempDir dir{"vendors"};
    // Captured when the fixture is constructed, before SetUp applies its own settings, so that
    // TearDown has the untouched values to put back.
    Engine::ApplicationSettings saved = Engine::Application::Current();
    std::unique_ptr<Engine::Loop> loop;

    void SetUp() override {
        auto settings = saved;
        settings.persistentDataPath = dir.Path().string();
        settings.identifier = "com.qvn.client";
        // A truthy result from Apply means failure here, hence ASSERT_FALSE. The preferences are
        // reloaded after the folder has changed, so that a flag such as AdsPermissionsFlag does
        // not carry over from an earlier test.
        ASSERT_FALSE(Engine::Application::Apply(settings));
        Engine::Prefs::Reload();
        loop = std::make_unique<Engine::Loop>();
        Qvn::D::SetEnable(true);
        SetPlatform(kAndroid);
        Reset();
    }
    void TearDown() override {
        // The wrappers are reset while the loop still exists. The settings asset is unregistered
        // before AdjustSettings reloads, otherwise the reload would find the test's asset again,
        // and the saved application settings go back before the preferences reload.
        Reset();
        Engine::SystemInfo::Reset();
        Engine::BuiltinResources::Unregister("AdjustSettings");
        QvnConfig::AdjustSettings::Reload();
        Qvn::D::SetEnable(false);
        loop.reset();
        Engine::Application::Apply(saved);
        Engine::Prefs::Reload();
    }
    static void Reset() { QvnStatsTest::ResetVendorWorld(); }
    // Registers one settings asset with a default token and an entry for com.qvn.client, the
    // identifier SetUp applies. A start that reports abcdef123456 instead of default00000
    // therefore proves the lookup by identifier. The reload has to follow the registration, so
    // that settings loaded earlier are replaced.
    void InstallAdjustSettings() {
        auto settings = std::make_shared<QvnConfig::AdjustSettings>();
        settings->defaultConfig.appToken = "default00000";
        QvnConfig::AdjustConfig mine;
        mine.appToken = "abcdef123456";
        mine.traceEvent = {"dnu111", "login2", "purch3", "retai4"};
        settings->configs["com.qvn.client"] = mine;
        Engine::BuiltinResources::Register("AdjustSettings", [settings] { return settings; });
        QvnConfig::AdjustSettings::Reload();
    }
    // Frames (with the SDK host's queue) until `done` or two seconds.
    bool Pump(const std::function<bool()>& done) {
        // At most 200 rounds, each 0.01 s of loop time and a 10 ms sleep, give about two seconds
        // of both. The sleep leaves other threads time to answer. The condition is tested before
        // each round, so one that already holds runs no frame, and the final return tests it again
        // after the last round.
        for (int i = 0; i < 200 && !done(); ++i) {
            loop->Step(0.01);
            SDK::SDKManager::Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

// ---- attribution ----

TEST_F(VendorWrappersTest, AttributionDropsEverythingBeforeItsStart) {
    Engine::LogCapture log;
    Qvn::AdjustAnalytics::TraceEvent("abc123");
    Qvn::AdjustAnalytics::TracePurchase("pur456", 1.5);
    Qvn::AdjustAnalytics::AddSessionCallbackParameter("open_udid", "u-1");
    Qvn::AdjustAnalytics::OnApplicationPause(true);
    EXPECT_EQ(Qvn::AdjustAnalytics::GetADID(), "");
    EXPECT_TRUE(log.Contains("!AdjustInited TraceEventAdjust name: abc123 Adjust not init?"));
    // A purchase is refused with the same TraceEventAdjust wording as a plain event, so only the
    // name tells the two log lines apart.
    EXPECT_TRUE(log.Contains("!AdjustInited TraceEventAdjust name: pur456 Adjust not init?"));
    EXPECT_TRUE(log.Contains("!AdjustInited AddSessionCallbackParameter key: open_udid value: u-1"));
    EXPECT_TRUE(log.Contains("Adjust has not been initialized."));
    EXPECT_TRUE(AttributionSdk::Calls().empty());

    // The Windows player never starts it.
    SetPlatform(kWindowsPlayer);
    Qvn::AdjustAnalytics::Init(false, "", "");
    EXPECT_FALSE(Qvn::AdjustAnalytics::IsInited());
    EXPECT_TRUE(AttributionSdk::Calls().empty());
}

TEST_F(VendorWrappersTest, AttributionStartsOnceWithTheApplicationsSettings) {
    InstallAdjustSettings();
    Engine::LogCapture log;
    // The first argument true gives the sandbox environment and the verbose level; the Huawei test
    // below passes false and gets production. The capitalised channel is deliberate, since the
    // expected calls further down begin with Start and hold no ReadOaid.
    Qvn::AdjustAnalytics::Init(true, "fb-app-7", "Huawei");
    ASSERT_TRUE(Qvn::AdjustAnalytics::IsInited());
    const auto* config = AttributionSdk::Config();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->appToken, "abcdef123456");
    EXPECT_EQ(config->environment, "sandbox");
    EXPECT_EQ(config->logLevel, "verbose");
    EXPECT_FALSE(config->allowSuppressLogLevel);
    EXPECT_TRUE(config->sendInBackground);
    EXPECT_EQ(config->fbAppId, "fb-app-7");
    EXPECT_TRUE(log.Contains("[Meta Install Referrer] Set Facebook App ID: fb-app-7"));
    EXPECT_TRUE(log.Contains("Adjust initialize succeed."));

    // The first query reaches the SDK and returns empty because no answer has come yet. The answer
    // is then delivered from another thread, and the join ensures it has been handed over before
    // the second query. That query adds no further GetAdid to the recorded calls.
    EXPECT_EQ(Qvn::AdjustAnalytics::GetADID(), "");
    EXPECT_TRUE(log.Contains("Adid has not been retrieved yet."));
    std::thread([] { AttributionSdk::AnswerAdid("adid-42"); }).join();
    EXPECT_EQ(Qvn::AdjustAnalytics::GetADID(), "adid-42");

    Qvn::AdjustAnalytics::TraceEvent("retai4", "prediction", 0.75);
    Qvn::AdjustAnalytics::TracePurchase("purch3", 4.99);
    Qvn::AdjustAnalytics::AddSessionCallbackParameter("user_id", "9001");
    Qvn::AdjustAnalytics::OnApplicationPause(true);
    Qvn::AdjustAnalytics::OnApplicationPause(false);
    // The second Init passes different arguments, yet it adds no Start to the list below and
    // changes nothing the list shows; it just logs that the SDK is up.
    Qvn::AdjustAnalytics::Init(false, "", "");
    EXPECT_TRUE(log.Contains("Adjust has bee initialized already."));
    const std::vector<Call> expected = {
        {"Start", "abcdef123456 sandbox verbose background fb=fb-app-7"},
        {"GetAdid", ""},
        {"TrackEvent", "retai4 prediction=0.75"},
        {"TrackEvent", "purch3 revenue=4.99 USD"},
        {"AddGlobalCallbackParameter", "user_id=9001"},
        {"OnPause", ""},
        {"OnResume", ""},
    };
    EXPECT_EQ(AttributionSdk::Calls(), expected);
}

TEST_F(VendorWrappersTest, OnlyTheExactHuaweiChannelReadsTheOaid) {
    // The near misses differ by case or by a trailing space, so the channel must match byte for
    // byte. Each pass resets first, because a second Init without a reset would be ignored.
    for (const char* channel : {"huawei", "Huawei", "HUAWEI", "huawei ", ""}) {
        Reset();
        Qvn::AdjustAnalytics::Init(false, "", channel);
        const auto calls = AttributionSdk::Calls();
        // The read is looked for at index 0 because it has to be recorded ahead of Start.
        const bool read = !calls.empty() && calls[0].op == "ReadOaid";
        EXPECT_EQ(read, std::string(channel) == "huawei") << channel;
        EXPECT_EQ(AttributionSdk::Config()->environment, "production");
        EXPECT_EQ(AttributionSdk::Config()->appToken, "");  // no settings asset
    }
    // A failing read is logged; the SDK still starts.
    Reset();
    // Armed after the reset and before Init, since Init is what performs the read.
    AttributionSdk::FailOaid("no OAID service");
    Engine::LogCapture log;
    Qvn::AdjustAnalytics::Init(false, "", "huawei");
    EXPECT_TRUE(Qvn::AdjustAnalytics::IsInited());
    EXPECT_TRUE(log.Contains("ReadOaid Exception: no OAID service"));
}

TEST_F(VendorWrappersTest, AttributionFileLoadsEightLinesAndMergesChangesOnTheMainThread) {
    const std::filesystem::path file = Qvn::AdjustAnalytics::AttributionInfoRecordPath();
    QvnTest::WriteFile(file, "a\nb\nc\nd\ne\nf\n");  // seven parts: ignored
    Qvn::AdjustAnalytics::LoadAttribution();
    // The rejected file leaves the record at its initial value, which is the literal word empty
    // and not an empty string.
    EXPECT_EQ(Qvn::AdjustAnalytics::AttributionInfo().adid, "empty");

    QvnTest::WriteFile(file, "adid0\nnet\ngroup\ncamp\ncreat\nclick\ntracker\ntoken\n");
    // Init loads the file as well, without a separate LoadAttribution call. The position of a line
    // decides its field: the first is the adid, the second the network, the fourth the campaign,
    // the fifth the creative and the eighth the tracker token.
    Qvn::AdjustAnalytics::Init(false, "", "");
    auto info = Qvn::AdjustAnalytics::AttributionInfo();
    EXPECT_EQ(info.adid, "adid0");
    EXPECT_EQ(info.network, "net");
    EXPECT_EQ(info.trackerToken, "token");

    // From the SDK's own thread: nothing changes until the host's queue runs.
    Engine::Vendor::AttributionValues values;
    values.network = "net";          // equal: no change
    values.campaign = "";            // empty: kept
    values.creative = "creative-2";  // new
    values.adid = "other";           // never taken from an attribution
    // The join matters: the report has fully run before the next check, so an unchanged creative
    // shows that the merge is waiting in the queue and not that the thread was slow.
    std::thread([values] { AttributionSdk::ReportAttribution(values); }).join();
    EXPECT_EQ(Qvn::AdjustAnalytics::AttributionInfo().creative, "creat");
    SDK::SDKManager::Update();
    info = Qvn::AdjustAnalytics::AttributionInfo();
    EXPECT_EQ(info.creative, "creative-2");
    EXPECT_EQ(info.campaign, "camp");
    EXPECT_EQ(info.adid, "adid0");
    // The whole file is rewritten with the merged values. Only the fifth line differs, from creat
    // to creative-2; the empty campaign and the foreign adid leave theirs alone.
    EXPECT_EQ(QvnTest::ReadFile(file), "adid0\nnet\ngroup\ncamp\ncreative-2\nclick\ntracker\ntoken\n");

    // Nothing new: the file is not written again.
    std::filesystem::remove(file);
    // The same values now match the stored creative, so nothing counts as new, not even the
    // differing adid. With the file removed beforehand, any write would show up as the file
    // existing again.
    std::thread([values] { AttributionSdk::ReportAttribution(values); }).join();
    SDK::SDKManager::Update();
    EXPECT_FALSE(std::filesystem::exists(file));
}

// ---- social app events ----

TEST_F(VendorWrappersTest, SocialEventsNeedInitAndPurchasesCarryTheirParameters) {
    Engine::LogCapture log;
    Qvn::FacebookAnalytics::LogEvent("early");
    EXPECT_TRUE(log.Contains("Facebook not initialized"));
    EXPECT_TRUE(SocialSdk::Calls().empty());

    Qvn::FacebookAnalytics::Init(false);
    // The events are sent straight after Init, with no frame in between. The expected list shows
    // them reaching the SDK before ActivateApp, so they do not wait for the start to complete.
    Qvn::FacebookAnalytics::TraceEvent("fb_mobile_achievement_unlocked", "fb_description", "0.8");
    Qvn::PurchaseInfo info;
    // The price is a float, and 4.99f widened to double is about 4.98999977. The log line and the
    // recorded purchase both expect 4.99, so the formatting must not expose the widened digits.
    info.m_Price = 4.99f;
    info.m_Currency = "USD";
    info.m_ItemCount = 2;
    info.m_ProductType = "gems";
    info.m_ProductId = "com.qvn.gems.small";
    Qvn::FacebookAnalytics::TracePurchase(info);
    EXPECT_TRUE(log.Contains(
        R"(Purchased 4.99 USD, params={"fb_num_items":"2","fb_content_type":"gems","fb_content_id":"com.qvn.gems.small"})"));
    // ActivateApp is the last call of the start and arrives while frames run. Waiting for it makes
    // the comparison of the complete list below independent of timing.
    ASSERT_TRUE(Pump([] {
        auto calls = SocialSdk::Calls();
        return std::find(calls.begin(), calls.end(), Call{"ActivateApp", ""}) != calls.end();
    }));
    EXPECT_TRUE(log.Contains("SDK init complete"));
    const std::vector<Call> expected = {
        {"Init", ""},
        {"LogAppEvent", "fb_mobile_achievement_unlocked fb_description=0.8"},
        {"LogPurchase", "4.99 USD fb_num_items=2,fb_content_type=gems,fb_content_id=com.qvn.gems.small"},
        {"ActivateApp", ""},
    };
    EXPECT_EQ(SocialSdk::Calls(), expected);

    // Up already: the completion runs at once, the SDK is not started again.
    bool called = false;
    Qvn::FacebookUtility::InitFacebook([&called] { called = true; });
    EXPECT_TRUE(called);
    EXPECT_EQ(SocialSdk::Calls().size(), expected.size());

    // In an editor nothing is initialised.
    Qvn::FacebookAnalytics::ResetForTests();
    SetPlatform(kWindowsEditor);
    Qvn::FacebookAnalytics::Init(false);
    EXPECT_FALSE(Qvn::FacebookAnalytics::IsInitialized());
}

TEST_F(VendorWrappersTest, SocialAppIndexComesFromTheMetaDataWhenValid) {
    using Engine::JavaBridge;
    JavaBridge::Clear();
    auto activity = JavaBridge::NewRef("android.app.Activity");
    auto player = JavaBridge::Register(JavaBridge::PlayerClassName);
    player->SetStaticField(JavaBridge::CurrentActivityField, activity);
    auto utility = JavaBridge::Register("com.qvn.android.AndroidUtility");
    int index = 0;
    // The answer captures index by reference, so each case changes the meta-data value without
    // registering the method again. The key is the second argument, and other keys get 0.
    utility->SetMethod("getIntFromMetaData",
                       [&index](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
                           return std::get<std::string>(args.at(1)) == "facebookAppIndex" ? index : 0;
                       });
    SocialSdk::Configure({"app-a", "app-b", "app-c"}, 0);

    Engine::LogCapture log;
    struct Case {
        int index, selected;
        const char* line;
    } cases[] = {
        {0, 0, nullptr},
        {2, 2, "Set facebook app index: 2"},
        {3, 0, "Invalid facebook app index: 3, it should be [0, 3), now use the default value: 0"},
    };
    for (const auto& c : cases) {
        // The reset makes the SDK uninitialised again; without it InitFacebook would just run its
        // completion and the new index would not be read. It is followed by Configure so that the
        // three apps are in place for each case.
        SocialSdk::Reset();
        SocialSdk::Configure({"app-a", "app-b", "app-c"}, 0);
        log.Clear();
        index = c.index;
        Qvn::FacebookUtility::InitFacebook({});
        EXPECT_EQ(SocialSdk::SelectedAppIndex(), c.selected) << c.index;
        if (c.line) {
            EXPECT_TRUE(log.Contains(c.line)) << c.line;
        }
        EXPECT_TRUE(SocialSdk::IsInitialized());
    }
    // The last case fell back to index 0, so the first app's id is reported.
    EXPECT_EQ(Qvn::FacebookAnalytics::AppID(), "app-a");
    // The registered method refers to a local variable of this test, so it must be gone before the
    // test returns.
    JavaBridge::Clear();
}

// ---- analytics ----

TEST_F(VendorWrappersTest, OneDependencyCheckServesEveryWaitingCallerInOrder) {
    // Holding the check keeps it pending while the second caller arrives; otherwise the first
    // could finish early and the sharing would go untested.
    AnalyticsSdk::HoldChecks(true);
    AnalyticsSdk::SetDependencyStatus(Engine::Vendor::DependencyStatus::UnavailableMissing);
    std::mutex mutex;
    std::vector<std::string> heard;
    for (const char* who : {"first", "second"})
        Qvn::FirebaseGlobal::CheckDependenciesAsync([&, who](Engine::Vendor::DependencyStatus status) {
            // The callbacks may run on another thread than the test's, so the list is guarded on
            // both sides.
            std::lock_guard<std::mutex> lock(mutex);
            heard.push_back(std::string(who) + " " + Engine::Vendor::ToString(status));
        });
    EXPECT_EQ(AnalyticsSdk::ChecksStarted(), 1);
    EXPECT_TRUE(Qvn::FirebaseGlobal::IsCheckDependenciesing());
    AnalyticsSdk::ReleaseChecks();
    // Waits up to 200 times 5 ms, about a second, without stepping the loop, so the callbacks have
    // to arrive without frames. The inner scope releases the lock before the sleep, or a callback
    // could not add its entry meanwhile.
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (heard.size() == 2) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(heard, (std::vector<std::string>{"first UnavailableMissing", "second UnavailableMissing"}));
}

TEST_F(VendorWrappersTest, ConsentReachesTheSdkOncePerInstall) {
    // The flags are written lowest bit first: 5 is 1 + 4, so the first and third places are 1 and
    // the others 0. The value 15 used below sets all four.
    EXPECT_EQ(Qvn::FirebaseAnalytics::FormatPermissionsBIText(static_cast<Perm>(5)), "1##0##1##0");
    // Consent given before Init is kept and handed over once the dependency check has passed, as
    // the expected order shows. The event sent at the same stage is dropped and does not appear in
    // the list.
    Qvn::FirebaseAnalytics::SetConsent(static_cast<Perm>(15));
    Qvn::FirebaseAnalytics::TraceEvent("too_early");
    Qvn::FirebaseAnalytics::Init(true);
    ASSERT_TRUE(Pump([] { return Qvn::FirebaseAnalytics::IsInitialized(); }));
    EXPECT_EQ(Engine::Prefs::GetInt("AdsPermissionsFlag"), 1);

    // The new value replaces what Permissions returns, but no second SetConsent appears in the
    // list, because the flag checked above already marks the hand-over as done.
    Qvn::FirebaseAnalytics::SetConsent(static_cast<Perm>(0));
    EXPECT_EQ(Qvn::FirebaseAnalytics::Permissions(), static_cast<Perm>(0));
    // The two purchases differ only in the last argument, 0 and 2, and are expected to record
    // identical events, so it changes neither the value nor the price.
    Qvn::FirebaseAnalytics::TracePurchase("iap", "USD", 0.99, 0);
    Qvn::FirebaseAnalytics::TracePurchase("iap", "USD", 0.99, 2);
    Qvn::PurchaseInfo info;
    info.m_Currency = "EUR";
    info.m_Price = 2.5f;
    Qvn::FirebaseAnalytics::TraceEvent(Qvn::FirebaseAnalytics::EventPurchase, info);
    Qvn::FirebaseAnalytics::TraceEvent("predicted_retained_uers", "prediction", 0.25);
    const std::vector<Call> expected = {
        {"CheckDependenciesAsync", ""},
        {"SetConsent",
         "ad_storage=granted,analytics_storage=granted,ad_user_data=granted,ad_personalization=granted"},
        {"LogEvent", "iap currency=USD value=0.99 price=0.99"},
        {"LogEvent", "iap currency=USD value=0.99 price=0.99"},
        {"LogEvent", "purchase affiliation=gplay currency=EUR value=2.5"},
        {"LogEvent", "predicted_retained_uers prediction=0.25"},
    };
    EXPECT_EQ(AnalyticsSdk::Calls(), expected);

    Engine::LogCapture log;
    Qvn::FirebaseAnalytics::Init(true);
    EXPECT_TRUE(log.Contains("Firebase has been initialized"));
}

TEST_F(VendorWrappersTest, FailedCheckLeavesAnalyticsUninitialised) {
    AnalyticsSdk::SetDependencyStatus(Engine::Vendor::DependencyStatus::UnavailableDisabled);
    Engine::LogCapture log;
    Qvn::FirebaseAnalytics::Init(false);
    // Waits for the failure line and not for IsInitialized, which is false both before and after
    // the failed check and could not show that the check had ended.
    ASSERT_TRUE(Pump(
        [&log] { return log.Contains("Could not resolve all Firebase dependencies: UnavailableDisabled"); }));
    EXPECT_FALSE(Qvn::FirebaseAnalytics::IsInitialized());
    Qvn::FirebaseAnalytics::TraceEvent("dropped");
    // The single recorded call is the dependency check itself; the dropped event would have made
    // it two.
    EXPECT_EQ(AnalyticsSdk::Calls().size(), 1u);
}

TEST_F(VendorWrappersTest, InstanceIdCarriesTheConsentAndGivesUpAfterTwoSecondsOfFrames) {
    {
        Engine::LogCapture log;
        auto early = Qvn::FirebaseAnalytics::GetFirebaseInstanceID();
        ASSERT_TRUE(early.IsCompleted());
        // Before the start the result is a plain empty string, without the consent suffix that a
        // timed-out or cancelled request still carries.
        EXPECT_EQ(early.Result(), "");
        EXPECT_TRUE(
            log.Contains("Failed to get firebase instance id, firebase has not been initialized yet."));
    }
    Qvn::FirebaseAnalytics::Init(false);
    ASSERT_TRUE(Pump([] { return Qvn::FirebaseAnalytics::IsInitialized(); }));
    Qvn::FirebaseAnalytics::SetConsent(static_cast<Perm>(15));

    auto answered = Qvn::FirebaseAnalytics::GetFirebaseInstanceID();
    // One frame passes with the request pending before the answer arrives. The result joins the id
    // and the four consent flags with ## between them.
    loop->Step(0.1);
    AnalyticsSdk::AnswerInstanceId("fid-1");
    ASSERT_TRUE(Pump([&answered] { return answered.IsCompleted(); }));
    EXPECT_EQ(answered.Result(), "fid-1##1##1##1##1");

    Engine::LogCapture log;
    auto silent = Qvn::FirebaseAnalytics::GetFirebaseInstanceID();
    // The limit is counted in loop time, so no sleeping is needed. Nineteen steps of 0.1 s make
    // 1.9 s, still short of two seconds; the next loop allows three more, enough to pass the limit
    // even if the summed steps round slightly low.
    for (int i = 0; i < 19; ++i) loop->Step(0.1);
    EXPECT_FALSE(silent.IsCompleted());
    for (int i = 0; i < 3 && !silent.IsCompleted(); ++i) loop->Step(0.1);
    ASSERT_TRUE(silent.IsCompleted());
    // A time-out is not an error for the caller: the id part is empty and the flags follow it.
    EXPECT_EQ(silent.Result(), "##1##1##1##1");
    EXPECT_TRUE(log.Contains("Failed to get firebase instance ID: "));

    Engine::CancellationTokenSource cancel;
    auto cancelled = Qvn::FirebaseAnalytics::GetFirebaseInstanceID(cancel.Token());
    cancel.Cancel();
    // One short frame is enough for the cancellation to complete the task, far below the two
    // seconds, and the result has the same form as after a time-out.
    loop->Step(0.01);
    ASSERT_TRUE(cancelled.IsCompleted());
    EXPECT_EQ(cancelled.Result(), "##1##1##1##1");
}

}  // namespace
