// The statistics facade: its start (provider, vendor wrappers by device class, the uploader,
// the session's network record, the application-log seam), the record heads and per-kind
// sequence ids, attribute order and extra arguments, the vendor-only events, and records
// arriving at the loopback stream.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Analytics/VendorSdks.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Log.hpp"
#include "engine/SystemInfo.hpp"
#include "sdkhost/Analytics/AdjustAnalytics.hpp"
#include "sdkhost/Analytics/AdjustSettings.hpp"
#include "sdkhost/Analytics/FacebookAnalytics.hpp"
#include "sdkhost/Analytics/FirebaseAnalytics.hpp"
#include "sdkhost/SDK/SDKManager.hpp"
#include "sdkhost/SDK/StatisticsModule.hpp"
#include "sdkhost/Statistics/SDKStatistics.hpp"
#include "sdkhost/StreamPeer.hpp"
#include "sdkhost/TestProvider.hpp"
#include "sdkhost/VendorWorld.hpp"

namespace {

using Engine::Vendor::AnalyticsSdk;
using Engine::Vendor::AttributionSdk;
using Engine::Vendor::Call;
using Engine::Vendor::SocialSdk;
using Qvn::SDKStatistics;

using Provider = QvnStatsTest::TestProvider;

// Knows nothing of the application: not a provider.
class BareContext final : public SDK::ISDKContext {
public:
    bool Debug() const override { return false; }
};

// Returns the keys in the map's own iteration order, so the comparisons below check the order of
// attributes as well as their names.
std::vector<std::string> Keys(const Qvn::BIMap& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

// Builds on the uploader fixture, whose loopback peer collects the records. The facade object is
// new for each test, but the session, the provider and the vendor state are static, which is why
// SetUp and TearDown both reset them.
struct SDKStatisticsTest : QvnStatsTest::UploaderWorld {
    Provider provider;
    std::shared_ptr<SDKStatistics> stats = std::make_shared<SDKStatistics>();

    void SetUp() override {
        UploaderWorld::SetUp();
        // A skip in the base SetUp leaves only that function, so it has to be checked here before
        // more state is touched.
        if (IsSkipped()) return;
        auto facts = Engine::SystemInfo::Get();
        facts.platform = 11;
        Engine::SystemInfo::Set(facts);
        Qvn::D::SetEnable(true);
        ResetVendors();
        SDKStatistics::ResetForTests();
        Qvn::StatisticsModule::SetStatistics(nullptr);
    }
    void TearDown() override {
        // The module's pointer to the facade is dropped first, before the facade's static state is
        // reset. The base fixture is torn down last, the reverse of SetUp.
        Qvn::StatisticsModule::SetStatistics(nullptr);
        SDKStatistics::ResetForTests();
        ResetVendors();
        Engine::BuiltinResources::Unregister("AdjustSettings");
        // Follows the unregistration so that tokens loaded earlier are not kept. Tests that never
        // installed tokens run this as well.
        QvnConfig::AdjustSettings::Reload();
        Qvn::D::SetEnable(false);
        Engine::SystemInfo::Reset();
        UploaderWorld::TearDown();
    }
    static void ResetVendors() { QvnStatsTest::ResetVendorWorld(); }
    // Supplies event tokens by position: new user, login, purchase, retain prediction. Call it
    // before Init, as the tests do, so the attribution wrapper starts with them.
    void InstallTokens() {
        auto settings = std::make_shared<QvnConfig::AdjustSettings>();
        settings->defaultConfig.traceEvent = {"dnu111", "login2", "purch3", "retai4"};
        Engine::BuiltinResources::Register("AdjustSettings", [settings] { return settings; });
        QvnConfig::AdjustSettings::Reload();
    }
    // Every queued record out, one per tick.
    bool Drain(size_t expected) {
        // Waits for the uploader to go idle before each tick, and gives up after 20 ticks so that
        // a missing record ends in a failure.
        for (int i = 0; i < 20 && peer.Records().size() < expected; ++i) {
            if (!Idle()) return false;
            Tick();
        }
        // The last wait lets a request still under way finish. Comparing for equality then catches
        // a surplus record as well as a missing one.
        return Idle() && peer.Records().size() == expected;
    }
};

TEST_F(SDKStatisticsTest, StartOpensASessionWithANetworkRecordAndTakesTheApplicationLogs) {
    // Started by the module host, as the application starts it.
    ASSERT_TRUE(SDK::SDKManager::Register(stats));
    SDK::SDKManager::Init(&provider);
    EXPECT_EQ(SDK::SDKManager::Get<SDKStatistics>(), stats.get());
    // regex_match covers the whole string: exactly 32 lower-case hex digits, without separators.
    EXPECT_TRUE(std::regex_match(SDKStatistics::SessionID(), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(Qvn::StatisticsModule::Statistics(), stats.get());
    EXPECT_TRUE(Qvn::FacebookAnalytics::IsInitialized());
    EXPECT_TRUE(Qvn::AdjustAnalytics::IsInited());
    ASSERT_TRUE(Qvn::KinesisAnalytics::HasClient());
    // The attribution wrapper was not up when the provider came: "open_udid" was refused.
    for (const auto& call : AttributionSdk::Calls()) EXPECT_NE(call.op, "AddGlobalCallbackParameter");

    Qvn::StatisticsModule::Statistics()->TraceApplicationLog("Game Boot", "Launch");
    // Two records are due: the network record that Init sends by itself, then the boot log. They
    // arrive in that order, so they are read by index.
    ASSERT_TRUE(Drain(2));
    auto records = peer.Records();
    auto network = QvnStatsTest::DecodeData<Qvn::ClientNetworkInfo>(records[0]);
    EXPECT_EQ(network.Sid, 0);
    EXPECT_EQ(network.TestFlag, 1);
    EXPECT_EQ(network.GameCd, 1105);
    EXPECT_EQ(network.UserId, "9001");
    EXPECT_EQ(network.SessionId, SDKStatistics::SessionID());
    EXPECT_EQ(network.Platform, "Android");
    EXPECT_EQ(network.BundleId, Engine::Application::Identifier());
    EXPECT_EQ(network.BundleVersion, Engine::Application::Version());
    EXPECT_EQ(network.NetworkType, "ReachableViaLocalAreaNetwork");
    EXPECT_FALSE(network.LocaleLanguage.empty());
    // The key is four digits, a hyphen and the record kind. The digits are matched by pattern, so
    // the test does not depend on their value.
    EXPECT_TRUE(std::regex_match(records[0]["PartitionKey"].get<std::string>(),
                                 std::regex(R"(\d{4}-pb_client_network_info)")));
    auto boot = QvnStatsTest::DecodeData<Qvn::ClientApplicationLog>(records[1]);
    EXPECT_EQ(boot.EventName, "Game Boot");
    EXPECT_EQ(boot.AppVersion, Engine::Application::Version());
    EXPECT_EQ(Keys(boot.JsonAttrs), (std::vector<std::string>{"EventParameter", "udid"}));
    EXPECT_EQ(boot.JsonAttrs.at("EventParameter"), "Launch");
    EXPECT_EQ(boot.JsonAttrs.at("udid"), "udid-0001");
    // The preference stores the next id to hand out, so it reads "1" after the first application
    // log.
    EXPECT_EQ(Engine::Prefs::GetString("Kinesis_pb_client_application_log"), "1");

    // A later context sets the session parameter.
    Provider next;
    next.udid = "udid-0002";
    // The wrapper is running by now, so the parameter that was refused during Init goes through.
    stats->OnContextChanged(&next);
    EXPECT_EQ(AttributionSdk::Calls().back(), (Call{"AddGlobalCallbackParameter", "open_udid=udid-0002"}));
    stats->OnApplicationPause(true);
    EXPECT_EQ(AttributionSdk::Calls().back(), (Call{"OnPause", ""}));
}

TEST_F(SDKStatisticsTest, EachKindCountsItsOwnSequenceAcrossRestarts) {
    stats->Init(&provider);
    // Building the record already takes the sequence id, whether or not it is ever sent: this one
    // gets 0 and the preference moves to "1".
    auto first = SDKStatistics::KinesisParamterUserClick("btn", "home", "shop", "store", {});
    EXPECT_EQ(first->Sid, 0);
    EXPECT_EQ(Engine::Prefs::GetString("Kinesis_pb_user_click"), "1");
    EXPECT_EQ(SDKStatistics::KinesisParamterUserClick("btn", "", "", "", {})->Sid, 1);
    EXPECT_EQ(first->EventId, "-1");
    EXPECT_EQ(first->ControlId, "btn");
    EXPECT_EQ(first->FromPageId, "home");
    EXPECT_EQ(first->ToPageId, "shop");
    EXPECT_EQ(first->BusinessName, "store");
    EXPECT_EQ(SDKStatistics::KinesisParameterUserEvent("e", "p", {})->Sid, 0);  // its own counter

    Engine::Prefs::SetString("Kinesis_pb_user_click", "not a number");
    // Stored text that is no number counts as 0, so the sequence begins again: the record gets 0
    // and "1" is written back.
    EXPECT_EQ(SDKStatistics::KinesisParamterUserClick("btn", "", "", "", {})->Sid, 0);
    EXPECT_EQ(Engine::Prefs::GetString("Kinesis_pb_user_click"), "1");
    Engine::Prefs::Save();
    // Saving and reloading stands in for a restart. The stored "1" survives, and IncrementSID
    // returns the value from before its increment, hence 1.
    Engine::Prefs::Reload();
    EXPECT_EQ(SDKStatistics::IncrementSID("Kinesis_pb_user_click"), 1);

    // The setting record takes no sequence id, no test flag and no user id.
    stats->TraceUserSetting("low", "high", {"ignored"});
    EXPECT_FALSE(Engine::Prefs::HasKey("Kinesis_pb_user_client_setting"));
    // The two records are Init's network record and the setting. The clicks and the event above
    // were only built, never traced, so they do not arrive.
    ASSERT_TRUE(Drain(2));
    auto setting = QvnStatsTest::DecodeData<Qvn::UserClientSetting>(peer.Records()[1]);
    EXPECT_EQ(setting.Sid, 0);
    EXPECT_EQ(setting.TestFlag, 0);
    EXPECT_EQ(setting.UserId, "");
    EXPECT_EQ(setting.GameCd, 1105);
    EXPECT_EQ(setting.SessionId, SDKStatistics::SessionID());
    EXPECT_EQ(setting.BeforeValue, "low");
    EXPECT_EQ(setting.AfterValue, "high");
    // The extra argument passed to the trace is dropped for this kind.
    EXPECT_TRUE(setting.JsonAttrs.empty());
}

TEST_F(SDKStatisticsTest, AttributesKeepTheirOrderAndExtraArgumentsFollow) {
    Engine::LogCapture log;
    auto click = SDKStatistics::KinesisParamterUserClick("c", "", "", "", {"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(Keys(click->JsonAttrs), (std::vector<std::string>{"attribute1", "attribute2", "attribute3",
                                                                "attribute4", "attribute5", "attribute6"}));
    EXPECT_EQ(click->JsonAttrs.at("attribute6"), "f");
    auto fte =
        SDKStatistics::KinesisParameterUserFte("ev", "task", "main", {"1", "2", "3", "4", "5", "6", "7"});
    // Seven arguments are one more than the click above, which gave no warning. The extra one is
    // still kept; going over the count only adds a warning.
    EXPECT_EQ(fte->JsonAttrs.size(), 7u);
    size_t warnings = 0;
    for (const auto& entry : log.Entries()) warnings += entry.message == "打点事件参数过多....";
    EXPECT_EQ(warnings, 1u);

    auto event = SDKStatistics::KinesisParameterUserEvent("open", "shop", {"x"});
    // The key here is "EventParamter", while the application log below uses "EventParameter". The
    // keys are compared literally, so the two are not interchangeable.
    EXPECT_EQ(Keys(event->JsonAttrs), (std::vector<std::string>{"EventParamter", "attribute1"}));
    EXPECT_EQ(event->EventId, "");

    auto withDevice = SDKStatistics::KinesisParameterApplicationLog("Launch", "p", {"x"}, true);
    // The last argument, true, puts deviceInfo between the fixed keys and the numbered attributes.
    EXPECT_EQ(Keys(withDevice->JsonAttrs),
              (std::vector<std::string>{"EventParameter", "udid", "deviceInfo", "attribute1"}));
    // rfind from position 0 that returns 0 is a starts-with test; the rest of the text depends on
    // the machine.
    EXPECT_EQ(withDevice->JsonAttrs.at("deviceInfo").rfind(R"({"model":)", 0), 0u);
    EXPECT_EQ(withDevice->JsonAttrs.at("udid"), "");  // no provider yet

    Qvn::ApplicationLogAttrs attrs{{"step", "2"}, {"cdn", "a"}};
    auto pairs = SDKStatistics::KinesisParameterApplicationLog("cdn_summary_v1", attrs);
    // This overload has no EventParameter. The udid comes first, then the caller's pairs in the
    // order given and not sorted, as "step" stands before "cdn".
    EXPECT_EQ(Keys(pairs->JsonAttrs), (std::vector<std::string>{"udid", "step", "cdn"}));

    // A caller's "udid" clashes with the fixed one: the trace fails with the duplicate key,
    // nothing is sent, the id is taken.
    Qvn::ApplicationLogAttrs clash{{"udid", "mine"}};
    // Reading the counter takes an id itself. If this returns 2, the failing trace takes 3 and the
    // check below gets 4, which is before + 2.
    const int64_t before = SDKStatistics::IncrementSID(SDKStatistics::ApplicationLogPrefKey());
    try {
        stats->TraceApplicationLog("clash", clash);
        // Without this line a trace that does not throw would leave the try block unnoticed.
        ADD_FAILURE() << "the trace did not fail";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "An item with the same key has already been added. Key: udid");
    }
    EXPECT_EQ(SDKStatistics::IncrementSID(SDKStatistics::ApplicationLogPrefKey()), before + 2);
    EXPECT_EQ(Qvn::KinesisAnalytics::KinesisRecordId(), 0);

    Qvn::BIMap rewards{{"gold", "100"}, {"gem", "5"}};
    auto mail =
        SDKStatistics::KinesisParameterInGameMail("m1", "sys", "read", "me", "subj", "gm", "1", "p", "2",
                                                  "act", "3", "hello", "att", &rewards, {"x", "y"});
    EXPECT_EQ(mail->MailSubject, "subj");
    // "gold" stays ahead of "gem", so the reward list keeps the caller's order too.
    EXPECT_EQ(Keys(mail->RewardList), (std::vector<std::string>{"gold", "gem"}));
    EXPECT_EQ(Keys(mail->JsonAttrs), (std::vector<std::string>{"attribute1", "attribute2"}));
    EXPECT_EQ(mail->SessionId, "");

    // The values are neighbouring integers that a compiler would accept in any order. They all
    // differ, so two swapped arguments would show in the comparison; the two calls below work the
    // same way.
    auto beat = SDKStatistics::KinesisParameterClientHeartbeatLatency("conn", 9, 450, 10, 90, 25, 50, 75, 99);
    EXPECT_EQ((std::vector<int64_t>{beat->HeartBeatTimes, beat->TimeSum, beat->TimeMin, beat->TimeMax,
                                    beat->TimeP25, beat->TimeP50, beat->TimeP75, beat->TimeP99}),
              (std::vector<int64_t>{9, 450, 10, 90, 25, 50, 75, 99}));
    auto tcp = SDKStatistics::KinesisParameterClientTcpConnect("c1", "login", "tcp", "gs.local", 9000, "",
                                                               "10.0.0.7", 1, 2, 3, 4);
    EXPECT_EQ((std::vector<int32_t>{tcp->Port, tcp->TimeNameLookup, tcp->TimeConnect, tcp->TimeAppconnect,
                                    tcp->TimeStarttransfer}),
              (std::vector<int32_t>{9000, 1, 2, 3, 4}));
    // The total time comes first among the timings, and the response code is passed earlier, after
    // the method. The expected list follows the record's fields and not the argument order.
    auto http = SDKStatistics::KinesisParameterClientHttpRequest("2", "https", "h", 443, "/p", "GET", 200, "",
                                                                 "1.2.3.4", 50, 1, 2, 3, 4);
    EXPECT_EQ((std::vector<int32_t>{http->TimeTotal, http->TimeNameLookup, http->TimeConnect,
                                    http->TimeAppConnect, http->TimeStartTransfer, http->Code}),
              (std::vector<int32_t>{50, 1, 2, 3, 4, 200}));
}

TEST_F(SDKStatisticsTest, TracesBeforeStartCarryAnEmptyHeadAndAreDropped) {
    auto click = SDKStatistics::KinesisParamterUserClick("c", "", "", "", {});
    EXPECT_EQ(click->TestFlag, 0);
    EXPECT_EQ(click->UserId, "");
    EXPECT_EQ(click->SessionId, "");
    stats->TraceFps("High", "city", {30, 29, 31}, 3.0f);
    EXPECT_EQ(Qvn::KinesisAnalytics::CurRunningRequestNum(), 0);
    // No request was started, yet the trace used up a sequence id: the id is taken when the record
    // is built, before the missing client stops it.
    EXPECT_EQ(Engine::Prefs::GetString("Kinesis_pb_client_fps"), "1");

    Engine::LogCapture log;
    BareContext bare;
    // A context that is no provider is logged and not thrown. Init then ends with no provider, no
    // client and no session.
    stats->Init(&bare);
    EXPECT_TRUE(log.Contains("Invalid sdk context: "));
    EXPECT_TRUE(log.Contains("BareContext"));
    EXPECT_EQ(SDKStatistics::Provider(), nullptr);
    EXPECT_FALSE(Qvn::KinesisAnalytics::HasClient());
    EXPECT_EQ(SDKStatistics::SessionID(), "");
}

TEST_F(SDKStatisticsTest, X86AndroidLeavesSocialAndAnalyticsWrappersOut) {
    InstallTokens();
    // Set before Init, because the choice of vendor wrappers is made there from the provider's
    // facts.
    provider.x86 = true;
    stats->Init(&provider);
    EXPECT_FALSE(Qvn::FacebookAnalytics::IsInitialized());
    EXPECT_EQ(AnalyticsSdk::ChecksStarted(), 0);
    ASSERT_TRUE(Qvn::AdjustAnalytics::IsInited());

    Engine::LogCapture log;
    Qvn::PurchaseInfo info;
    info.m_ProductId = "gems";
    // 4.5, like the 0.5 prediction below, is exact in binary floating point, so the texts compared
    // further down have no rounding digits.
    info.m_Price = 4.5f;
    info.m_Currency = "USD";
    stats->TracePurchase(info, 3);
    EXPECT_TRUE(log.Contains("Trace Purchase, productID: gems, price: 4.5, isOldUser: False"));
    // The wrapper that was left out only logs its refusal; the purchase still reaches the
    // attribution SDK.
    EXPECT_TRUE(log.Contains("Facebook not initialized"));
    EXPECT_TRUE(AnalyticsSdk::Calls().empty());
    stats->TraceDNU();
    stats->TraceLogin("9001");
    stats->TraceRetainPrediction(0.5);
    auto calls = AttributionSdk::Calls();
    // Init makes calls of its own before these, so only the last five are compared. The check also
    // keeps the iterator arithmetic below inside the vector.
    ASSERT_GE(calls.size(), 5u);
    const std::vector<Call> tail(calls.end() - 5, calls.end());
    // Four traces give five calls, since a login first sets user_id as a global parameter and then
    // tracks its event.
    EXPECT_EQ(tail, (std::vector<Call>{{"TrackEvent", "purch3 revenue=4.5 USD"},
                                       {"TrackEvent", "dnu111"},
                                       {"AddGlobalCallbackParameter", "user_id=9001"},
                                       {"TrackEvent", "login2"},
                                       {"TrackEvent", "retai4 prediction=0.5"}}));
    EXPECT_TRUE(SocialSdk::Calls().empty());
}

TEST_F(SDKStatisticsTest, ChromeOsAndArmDevicesStartSocialAndAnalyticsWrappers) {
    InstallTokens();
    provider.x86 = true;
    // Together with x86 this selects the full set of wrappers, unlike the previous test, which
    // differs in this flag alone.
    provider.chromeOS = true;
    stats->Init(&provider);
    EXPECT_TRUE(Qvn::FacebookAnalytics::IsInitialized());
    // The social wrapper is up as soon as Init returns, but this one becomes ready later. Each try
    // runs the module host's Update until it does.
    ASSERT_TRUE(PumpUntil([] {
        SDK::SDKManager::Update();
        return Qvn::FirebaseAnalytics::IsInitialized();
    }));
    Qvn::PurchaseInfo info;
    info.m_ProductId = "gems";
    info.m_Price = 1.5f;
    info.m_Currency = "EUR";
    stats->TracePurchase(info, 1);
    stats->TraceRetainPrediction(0.5);
    EXPECT_EQ(AnalyticsSdk::Calls().back(), (Call{"LogEvent", "predicted_retained_uers prediction=0.5"}));
    auto social = SocialSdk::Calls();
    EXPECT_EQ(social.back(), (Call{"LogAppEvent", "fb_mobile_achievement_unlocked fb_description=0.5"}));
    auto analytics = AnalyticsSdk::Calls();
    // Searched for and not taken from the end, because the prediction event was logged after the
    // purchase.
    EXPECT_NE(std::find(analytics.begin(), analytics.end(),
                        Call{"LogEvent", "purchase affiliation=gplay currency=EUR value=1.5"}),
              analytics.end());
}

}  // namespace
