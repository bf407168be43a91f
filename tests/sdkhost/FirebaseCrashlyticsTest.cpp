// The crash-report module: the identity written at every context change and again at the
// start, calls before the start logged and dropped, the argument errors, a failed check.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Analytics/CrashReportSdk.hpp"
#include "engine/Analytics/VendorSdks.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SystemInfo.hpp"
#include "sdkhost/Analytics/VendorPlatform.hpp"
#include "sdkhost/SDK/FirebaseCrashlytics.hpp"
#include "sdkhost/SDK/SDKManager.hpp"
#include "sdkhost/SDK/SDKProviders.hpp"
#include "sdkhost/TestProvider.hpp"
#include "sdkhost/VendorWorld.hpp"

namespace {

using Engine::Vendor::AnalyticsSdk;
using Engine::Vendor::Call;
using Engine::Vendor::CrashReportSdk;
using Qvn::FirebaseCrashlytics;

// A player of the given device id and player id on server 7.
QvnStatsTest::TestProvider Player(std::string udid, int64_t playerId) {
    // Both identity values come from the caller, while the server stays 7 to match the server_id=7
    // entry that Identity expects.
    QvnStatsTest::TestProvider player;
    player.udid = std::move(udid);
    player.playerId = playerId;
    player.serverId = 7;
    return player;
}

// The fixture keeps its own pointer to the module it registers, so a test can start it through
// SDKManager and then call it directly.
struct FirebaseCrashlyticsTest : ::testing::Test {
    std::unique_ptr<Engine::Loop> loop;
    std::shared_ptr<FirebaseCrashlytics> crash = std::make_shared<FirebaseCrashlytics>();

    void SetUp() override {
        QvnStatsTest::ResetVendorWorld();
        CrashReportSdk::Reset();
        // The facts are read, changed in one field and set back whole, so the other fields keep
        // their values.
        auto facts = Engine::SystemInfo::Get();
        facts.platform = Qvn::VendorPlatform::kIPhone;
        Engine::SystemInfo::Set(facts);
        loop = std::make_unique<Engine::Loop>();
        ASSERT_TRUE(SDK::SDKManager::Register(crash));
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT while checks are held never reaches its own
        // release, so the hold is lifted here for the next test.
        AnalyticsSdk::HoldChecks(false);
        QvnStatsTest::ResetVendorWorld();
        CrashReportSdk::Reset();
        loop.reset();
        Engine::SystemInfo::Reset();
    }
    // Frames until `done` holds; the check answers on a worker thread (at most five seconds).
    template <class F>
    bool Await(F done) {
        // The check's answer needs both real time for the worker and frames on this thread, hence
        // a short sleep after each Step. The condition is read once more at the end, so one met by
        // the last frame still counts and a timeout returns false.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            loop->Step(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    static std::vector<Call> Identity(const std::string& udid, const std::string& player) {
        // One identity is four calls in a fixed order. Index 1 holds the quality, whose value here
        // is only a placeholder that the test overwrites.
        return {{"SetUserId", udid},
                {"SetCustomKey", "quality=" + std::string("Undefined")},
                {"SetCustomKey", "player_id=" + player},
                {"SetCustomKey", "server_id=7"}};
    }
};

TEST_F(FirebaseCrashlyticsTest, IdentityAtEveryContextChangeAndAgainAtTheStart) {
    // The check is held before Init, so it can't finish between the two contexts, and every call
    // counted below belongs to the time before the start.
    AnalyticsSdk::HoldChecks(true);
    auto first = Player("udid-1", 41), second = Player("udid-2", 42);
    Engine::LogCapture log;
    SDK::SDKManager::Init(&first);
    SDK::SDKManager::SetContext(&second);
    auto expected = Identity("udid-1", "41");
    for (const auto& call : Identity("udid-2", "42")) expected.push_back(call);
    // Two contexts give 4 + 4 = 8 calls. This has to be an ASSERT, because the next lines index up
    // to 5, the quality entry of the second identity (4 + 1).
    ASSERT_EQ(CrashReportSdk::Calls().size(), expected.size());
    expected[1] = CrashReportSdk::Calls()[1];  // the quality in force, whatever it is
    expected[5] = CrashReportSdk::Calls()[5];
    EXPECT_EQ(CrashReportSdk::Calls(), expected);
    EXPECT_TRUE(log.Contains("Set crashlytics: udid-2"));

    // Before the start: keys, lines and exceptions are dropped with an error line.
    log.Clear();
    crash->SetCustomKey("hotfix", "12");
    crash->Log("line");
    crash->LogException(std::runtime_error("boom"));
    EXPECT_EQ(log.Count(Engine::LogType::Error), 3u);
    EXPECT_TRUE(log.Contains("Firebase crashlytics has not been initialized yet"));
    // Still 8 calls: the three refused ones reached the log but not the SDK.
    EXPECT_EQ(CrashReportSdk::Calls().size(), expected.size());
    // Argument errors hold before and after the start.
    EXPECT_THROW(crash->SetCustomKey("", "1"), std::invalid_argument);

    // Clearing the recorded calls here leaves just those that the start itself makes.
    CrashReportSdk::Reset();
    AnalyticsSdk::ReleaseChecks();
    ASSERT_TRUE(Await([this] { return crash->Initialized(); }));
    EXPECT_TRUE(log.Contains("Firebase Crashlytics initialized"));
    auto calls = CrashReportSdk::Calls();
    // The start writes one identity, that of the latest context, and doesn't replay udid-1.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], (Call{"SetUserId", "udid-2"}));

    CrashReportSdk::Reset();
    crash->SetCustomKey("hotfix", "12");
    crash->Log("line");
    crash->LogException(std::runtime_error("boom"));
    EXPECT_EQ(CrashReportSdk::Calls(),
              (std::vector<Call>{{"SetCustomKey", "hotfix=12"}, {"Log", "line"}, {"LogException", "boom"}}));
    // EXPECT_THROW can't look at the message, so the exception is caught by hand, and FAIL covers
    // the case where nothing is thrown.
    try {
        crash->SetCustomKey("", "1");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Custom key can not be empty");
    }
    EXPECT_THROW(crash->SetCustomKey("hotfix", std::nullopt), std::invalid_argument);
}

TEST_F(FirebaseCrashlyticsTest, AFailedCheckLeavesTheModuleDown) {
    AnalyticsSdk::SetDependencyStatus(Engine::Vendor::DependencyStatus::UnavailableMissing);
    Engine::LogCapture log;
    auto player = Player("udid-1", 41);
    SDK::SDKManager::Init(&player);
    // Initialized() is false before the check answers as well, so the test first waits for the
    // failure line; asserting at once would prove nothing.
    EXPECT_TRUE(Await(
        [&log] { return log.Contains("Could not resolve all Firebase dependencies: UnavailableMissing"); }));
    EXPECT_FALSE(crash->Initialized());
}

}  // namespace
