// The SDK facade: its start (modules, the game-service SDK's start parameters with the push
// credentials of the settings asset), the entrance request gated on that start, the ads
// pass-through and the recorder's results.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Ads/AdMediationSdk.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SystemInfo.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"
#include "sdkhost/Ads/MaxAds.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"
#include "sdkhost/SDK/BaiduAppSettings.hpp"
#include "sdkhost/SDK/Entrance.hpp"
#include "sdkhost/SDK/SDKHandler.hpp"
#include "sdkhost/SDK/SDKManager.hpp"
#include "sdkhost/SDK/SDKProviders.hpp"
#include "sdkhost/SDK/StatisticsModule.hpp"
#include "sdkhost/Statistics/KinesisAnalytics.hpp"
#include "sdkhost/Statistics/KinesisConfig.hpp"
#include "sdkhost/Statistics/SDKStatistics.hpp"
#include "sdkhost/TestProvider.hpp"
#include "sdkhost/VendorWorld.hpp"
#include "support/TestSupport.hpp"

namespace {

using Engine::Vendor::AdMediationSdk;
using Qvn::SDKHandler;
using ZelState = SDKHandler::ZelState;

// An x86 device that is not ChromeOS, of the mainland edition, on the beta environment.
QvnStatsTest::TestProvider AppFacts() {
    // The start test compares the start parameters with these literals, so changing the address,
    // key, environment or edition here means changing its expectations too.
    QvnStatsTest::TestProvider facts;
    facts.debug = false;
    facts.x86 = true;
    facts.domestic = true;
    facts.nameAddress = "127.0.0.1:7100";
    facts.clientKey = "client-key";
    facts.env = Zel::Names::Env::beta;
    return facts;
}

// Implements the context interface and nothing more, so Init receives a valid object that still
// cannot serve as a provider.
class BareContext final : public SDK::ISDKContext {
public:
    bool Debug() const override { return false; }
};

// Puts fakes in place of the two outward calls of the facade. The starter fake records each start
// in `starts` and keeps its callback in `report`; the entrance fake counts its calls in
// `entranceAsked`. No start finishes until a test calls `report`, which is how a test holds the
// SDK in its pending state.
struct SDKHandlerTest : ::testing::Test {
    QvnTest::TempDir dir{"sdkhandler"};
    // Copied while the fixture is constructed, before SetUp changes the data path, so TearDown can
    // put the original settings back.
    Engine::ApplicationSettings saved = Engine::Application::Current();
    std::unique_ptr<Engine::Loop> loop;
    QvnStatsTest::TestProvider provider = AppFacts();
    std::vector<Zel::SDKAppInfo> starts;
    // Holds the callback of the latest start only. After a restart, calling it answers the new
    // start, not the failed one.
    Zel::V3SDKManager::ManagerCallback report;
    int entranceAsked = 0;

    void SetUp() override {
        auto settings = saved;
        settings.persistentDataPath = dir.Path().string();
        ASSERT_FALSE(Engine::Application::Apply(settings));
        auto facts = Engine::SystemInfo::Get();
        facts.platform = Qvn::VendorPlatform::kIPhone;
        Engine::SystemInfo::Set(facts);
        loop = std::make_unique<Engine::Loop>();
        // The state behind the facade is static and outlives a test, so it is cleared here before
        // the fakes go in and again in TearDown.
        Reset();
        SDKHandler::SetZelStarterForTests([this](const Zel::SDKAppInfo& info, auto callback) {
            starts.push_back(info);
            report = std::move(callback);
        });
        // This fake answers inside the call. Any waiting a test sees therefore comes from the
        // start report and not from the entrance source.
        Qvn::Entrance::SetSourceForTests([this](Qvn::Entrance::AnswerCallback callback) {
            ++entranceAsked;
            Qvn::Entrance::Result answer;
            answer.GateAddr = "127.0.0.1:7001";
            callback(true, "", answer);
        });
    }
    void TearDown() override {
        Reset();
        // Undoes InstallPushSettings: the loader goes first, then the cache and the loaded
        // settings, so the credentials of one test cannot appear in the next. Tests that never
        // installed any pass through here as well.
        Qvn::Settings::SerializedUtils::SetSerializedLoader(nullptr);
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        Qvn::BaiduAppSettings::Reload();
        loop.reset();
        Engine::JavaBridge::Clear();
        Engine::SystemInfo::Reset();
        Engine::Application::Apply(saved);
    }
    static void Reset() {
        SDKHandler::ResetForTests();
        Qvn::Entrance::ResetForTests();
        Qvn::StatisticsModule::SetStatistics(nullptr);
        Qvn::SDKStatistics::ResetForTests();
        Qvn::KinesisAnalytics::ResetForTests();
        QvnConfig::KinesisSettings::ResetForTests();
        AdMediationSdk::Reset();
        QvnStatsTest::ResetVendorWorld();
    }
    // The push credentials as a settings asset of the project.
    static void InstallPushSettings(const char* fields) {
        Qvn::BaiduAppSettings::RegisterAssetType();
        auto decoded =
            std::dynamic_pointer_cast<Qvn::BaiduAppSettings>(Qvn::Settings::SettingsAssetTypes::Decode(
                std::make_shared<Engine::DataAsset>("BaiduAppSettings", "BaiduAppSettings", fields)));
        // The lambda captures the shared pointer by value, which keeps the decoded asset alive for
        // as long as the loader is installed.
        Qvn::Settings::SerializedUtils::SetSerializedLoader(
            [decoded](const std::string& path) -> std::shared_ptr<Qvn::Settings::ScriptableObject> {
                // Other settings look absent this way. Without the check, a lookup of a different
                // asset would receive an object of the wrong type.
                if (path.find("BaiduAppSettings") == std::string::npos) return nullptr;
                return decoded;
            });
        // Done after the loader is in place, so that the reload reads through it and not from an
        // entry cached earlier.
        Qvn::Settings::SerializedUtils::ClearCacheForTests();
        Qvn::BaiduAppSettings::Reload();
    }
    // Each step advances the loop by 0.1, so Frames(20) covers two seconds of loop time without
    // any real waiting.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) loop->Step(0.1);
    }
};

TEST_F(SDKHandlerTest, InitRegistersTheModulesAndStartsTheSdkWithTheAppsFacts) {
    // Has to precede Init: the start parameters are filled during that call, as the single
    // recorded start below shows.
    InstallPushSettings(R"({"appKey":"push-key","appSecret":"push-secret"})");
    Engine::LogCapture log;
    SDKHandler::Init(&provider);
    EXPECT_TRUE(log.Contains("SDK.Init Start ...."));
    EXPECT_TRUE(log.Contains("SDK.Init End ...."));
    ASSERT_NE(SDKHandler::Statistics(), nullptr);
    EXPECT_EQ(Qvn::StatisticsModule::Statistics(), SDKHandler::Statistics()) << "the module was started";
    // An x86 device that is not ChromeOS: statistics and crash reports only.
    std::vector<std::string> modules;
    for (auto* module : SDK::SDKManager::GetByEvent<SDK::SDKBase>()) modules.push_back(module->Name());
    // Comparing the whole vector checks the order and also that no further module was registered
    // for this device class.
    EXPECT_EQ(modules, (std::vector<std::string>{"SDKStatistics", "FirebaseCrashlytics"}));

    // No frame has been stepped yet, so the start is asked for inside Init itself.
    ASSERT_EQ(starts.size(), 1u);
    const auto& info = starts[0];
    EXPECT_EQ(info.GameId, "1105");
    EXPECT_EQ(info.ClientKey, "client-key");
    EXPECT_EQ(info.GameVersion, Engine::Application::Version())
        << "the installed version, not the resources'";
    EXPECT_EQ(info.Env, Zel::Names::Env::beta);
    EXPECT_EQ(info.NameAddress, "127.0.0.1:7100");
    EXPECT_TRUE(info.IsPublishedOnMainland);
    EXPECT_EQ(info.BaiduSppAppKey, "push-key");
    EXPECT_EQ(info.BaiduSppAppSec, "push-secret");
    EXPECT_EQ(info.WindowsBundleId, "com.qvn.client");
    EXPECT_EQ(info.InitTimeOut.count(), 0);

    // The state and the log line are checked with no frame in between: the report is handled
    // within this call.
    report(true, "", std::string("{\"ok\":1}"));
    EXPECT_EQ(SDKHandler::ZelInitialized(), ZelState::Succeeded);
    EXPECT_TRUE(log.Contains("V3SDKManager Init success"));
}

TEST_F(SDKHandlerTest, ASettingsAssetOfTheWrongKindIsRefusedAndAContextThatIsNoProviderThrows) {
    Qvn::BaiduAppSettings::RegisterAssetType();
    for (const char* bad : {R"({"appKey":5})", R"({"appSecret":["x"]})"}) {
        auto data = std::make_shared<Engine::DataAsset>("BaiduAppSettings", "BaiduAppSettings", bad);
        EXPECT_EQ(Qvn::Settings::SettingsAssetTypes::Decode(data), nullptr) << bad;
    }
    BareContext bare;
    // The context is refused before the starter is reached, which the empty `starts` proves. The
    // facade stays usable, since Init with a real provider succeeds right after.
    EXPECT_THROW(SDKHandler::Init(&bare), std::invalid_argument);
    EXPECT_TRUE(starts.empty());

    // No asset: the push credentials stay unset.
    SDKHandler::Init(&provider);
    ASSERT_EQ(starts.size(), 1u);
    // Absent credentials are passed on as an empty optional, which the receiver can tell apart
    // from an empty string.
    EXPECT_FALSE(starts[0].BaiduSppAppKey.has_value());
}

TEST_F(SDKHandlerTest, EntranceWaitsForTheStartReport) {
    SDKHandler::Init(&provider);
    auto task = SDKHandler::RequestEntrance();
    // Passing frames alone must not release the request. After twenty of them it is still open and
    // the entrance source has not been asked.
    Frames(20);
    EXPECT_FALSE(task.IsCompleted());
    EXPECT_EQ(entranceAsked, 0);
    report(true, "", std::nullopt);
    // The request resumes over the following frames. The bound of 20 makes a request that never
    // finishes fail the test and not hang it.
    for (int i = 0; i < 20 && !task.IsCompleted(); ++i) Frames(1);
    ASSERT_TRUE(task.IsCompletedSuccessfully());
    EXPECT_EQ(entranceAsked, 1);
    EXPECT_EQ(Qvn::Entrance::GatewayAddress(), "127.0.0.1:7001");

    // After the start a request goes straight on; a local override file is taken instead.
    std::ofstream(Qvn::Entrance::LocalEntranceFile()) << R"({"gate_addr":"127.0.0.1:7002"})";
    // The ofstream above is a temporary that closes at the end of its statement, so the file is
    // completely written before this request looks for it.
    auto again = SDKHandler::RequestEntrance();
    Frames(2);
    ASSERT_TRUE(again.IsCompletedSuccessfully());
    // Still 1 from the first request: the address ending in 7002 came from the file, without a
    // call to the source.
    EXPECT_EQ(entranceAsked, 1);
    EXPECT_EQ(Qvn::Entrance::GatewayAddress(), "127.0.0.1:7002");
}

TEST_F(SDKHandlerTest, AFailedStartFailsTheRequestAndRestartsTheSdk) {
    SDKHandler::Init(&provider);
    auto task = SDKHandler::RequestEntrance();
    Engine::LogCapture log;
    report(false, "name server refused", std::nullopt);
    Frames(3);
    // Checked first because rethrow_exception requires a non-null exception pointer.
    ASSERT_TRUE(task.IsFaulted());
    try {
        // Rethrowing is the way to see the type of the stored exception. The caller gets only a
        // general message; the reason given by the start goes to the log.
        std::rethrow_exception(task.Exception());
    } catch (const Qvn::EntranceTimeOutException& e) {
        EXPECT_STREQ(e.what(), "Failed to request entrance");
    }
    EXPECT_TRUE(log.Contains("V3SDKManager init failed: name server refused"));
    EXPECT_EQ(starts.size(), 2u) << "the SDK starts again in the background";
    // Pending and not a failed state, because the restart has already begun by the time the
    // request has faulted.
    EXPECT_EQ(SDKHandler::ZelInitialized(), ZelState::Pending);
    EXPECT_EQ(entranceAsked, 0);

    // The next request waits for the restarted SDK.
    auto second = SDKHandler::RequestEntrance();
    Frames(10);
    EXPECT_FALSE(second.IsCompleted());
    // `report` was replaced when the SDK restarted, so this call answers the second start.
    report(true, "", std::nullopt);
    for (int i = 0; i < 20 && !second.IsCompleted(); ++i) Frames(1);
    EXPECT_TRUE(second.IsCompletedSuccessfully());
    // One call in total: the failed request never got as far as the source.
    EXPECT_EQ(entranceAsked, 1);
}

TEST_F(SDKHandlerTest, AdsWithoutAWrapperAnswerNoAndTheWrapperIsMadeOnce) {
    std::vector<int> outcomes;
    // Without a wrapper the callback is answered at once with -1. The second call has an empty
    // callback, which must be left uncalled.
    SDKHandler::ShowMaxAds([&outcomes](int32_t code) { outcomes.push_back(code); });
    SDKHandler::ShowMaxAds({});
    EXPECT_EQ(outcomes, std::vector<int>{-1});
    EXPECT_FALSE(SDKHandler::IsMaxAdsPlaying());
    EXPECT_FALSE(SDKHandler::IsMaxAdsReady());
    SDKHandler::SetMaxAdsUserID("u");
    SDKHandler::SetMaxAdsUnitID("x");
    // The two setters above were accepted silently and reached no SDK.
    EXPECT_TRUE(AdMediationSdk::Calls().empty());

    SDKHandler::Init(&provider);
    Engine::LogCapture log;
    SDKHandler::InitMaxAds();
    auto* wrapper = SDKHandler::MaxAdsWrapper();
    ASSERT_NE(wrapper, nullptr);
    SDKHandler::InitMaxAds();
    EXPECT_EQ(SDKHandler::MaxAdsWrapper(), wrapper);
    int initializations = 0;
    // The comparison adds 1 for a match and 0 otherwise, so this counts the SDK initializations
    // over both InitMaxAds calls.
    for (const auto& call : AdMediationSdk::Calls()) initializations += call.op == "InitializeSdk";
    EXPECT_EQ(initializations, 1);
    // The id sent is the provider's udid. The "u" set before the wrapper existed was not kept for
    // later.
    EXPECT_EQ(AdMediationSdk::Calls().back(), (Engine::Vendor::Call{"SetUserId", "udid-0001"}));
    EXPECT_TRUE(log.Contains("Set Max SDK user id: udid-0001"));

    // With the wrapper the calls reach it.
    AdMediationSdk::CompleteInitialization();
    // Brings the wrapper to a loaded ad: initialization completes, the unit is set, then the load
    // for that same unit is answered. Only after this is readiness expected.
    SDKHandler::SetMaxAdsUnitID("feedfacefeedface");
    AdMediationSdk::AnswerLoad("feedfacefeedface");
    EXPECT_TRUE(SDKHandler::IsMaxAdsReady());
    SDKHandler::ShowMaxAds([&outcomes](int32_t code) { outcomes.push_back(code); });
    EXPECT_TRUE(SDKHandler::IsMaxAdsPlaying());
    AdMediationSdk::Reward("feedfacefeedface", {"coins", 1});
    // The reward ends the show with code 0, appended behind the -1 from the call without a
    // wrapper.
    EXPECT_EQ(outcomes, (std::vector<int>{-1, 0}));
}

TEST_F(SDKHandlerTest, RecordingResultsReachTheCallerAsSuccessOrNot) {
    using Engine::JavaBridge;
    JavaBridge::Clear();
    JavaBridge::Register(JavaBridge::PlayerClassName)
        ->SetStaticField(JavaBridge::CurrentActivityField, JavaBridge::NewRef("android.app.Activity"));
    std::shared_ptr<Engine::JavaProxy> listener;
    auto recorder = JavaBridge::Register("com.kvo.utils.AudioRecordManager");
    // The listener is taken from the third argument. at() throws if there are fewer arguments and
    // std::get throws if it is not a proxy, so a changed call signature shows up as a failure
    // here.
    recorder->SetMethod("startRecording",
                        [&listener](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
                            listener = std::get<std::shared_ptr<Engine::JavaProxy>>(args.at(2));
                            return {};
                        });
    // Fixed to true, so the IsRecording check at the end shows that the answer is read from the
    // Java side.
    recorder->SetMethod("isRecording",
                        [](const std::vector<Engine::JavaValue>&) -> Engine::JavaValue { return true; });

    struct Case {
        int32_t code;
        bool success;
    } cases[] = {{1, true}, {0, false}, {2, false}, {5, false}};
    // Code 1 alone counts as success. The first listener argument is false in every case,
    // including the successful one, so the outcome has to come from the code and not from that
    // flag.
    for (const auto& c : cases) {
        // The optional separates a callback that never ran from one that ran with false.
        std::optional<std::tuple<bool, std::string, float>> finished;
        SDKHandler::StartRecording("/tmp/voice.aac", Zel::Utils::AudioFormat::AAC, {},
                                   [&finished](bool ok, const std::string& message, float seconds) {
                                       finished.emplace(ok, message, seconds);
                                   });
        ASSERT_TRUE(listener);
        listener->Invoke("onRecordingFinished", {false, c.code, std::string("msg"), 2.5f});
        ASSERT_TRUE(finished) << c.code;
        EXPECT_EQ(*finished, std::make_tuple(c.success, std::string("msg"), 2.5f)) << c.code;
    }
    // No finish callback: the result goes nowhere.
    SDKHandler::StartRecording("/tmp/voice.aac", Zel::Utils::AudioFormat::AAC, {}, {});
    listener->Invoke("onRecordingFinished", {false, int32_t{1}, std::string(""), 1.0f});
    EXPECT_TRUE(SDKHandler::IsRecording());
}

}  // namespace
