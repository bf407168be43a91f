// Pipeline steps on their own: the entrance answer's debug version overrides and minimum
// version, the wait for the advertising id on the driven clock, consent without an answer,
// and the cache-watcher tag.
#include <gtest/gtest.h>

#include "BootWorld.hpp"
#include "apps/DemoPhone/ChannelFakes.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/GameState/GSHotfix.hpp"
#include "sdkhost/Analytics/FirebaseAnalytics.hpp"
#include "support/SuiteCdn.hpp"

namespace {

using namespace QvnBootTest;
using Qvn::GameBoot;

std::vector<std::string> Items(const std::optional<std::vector<GameBoot::BundleSourceItem>>& list) {
    std::vector<std::string> out;
    if (!list) return out;
    for (const auto& i : *list)
        out.push_back(i.Name.value_or("-") + " " + i.Version.value_or("-") + " " +
                      std::to_string(i.UpdateType));
    return out;
}

class BootStepsTest : public BootWorld {
protected:
    void TearDown() override {
        Qvn::AppInfos::IsDebug = false;
        Qvn::FirebaseAnalytics::ResetForTests();
        BootWorld::TearDown();
    }
    // The accepted answer, parsed by the boot as its entrance handler does.
    void Parse(const std::vector<Item>& sources, std::optional<std::string> minimum) {
        Answer(sources, CdnUrl());
        Qvn::Entrance::Result answer = *Qvn::Entrance::entranceInfo();
        answer.MinCompatibleVersion = std::move(minimum);
        m_boot->OnEntranceParsed(answer);
    }
};

TEST_F(BootStepsTest, DebugOverridesOfSourceVersionsApplyToTheAnswersList) {
    struct Case {
        bool debug;
        std::vector<std::pair<std::string, std::string>> prefs;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        // An empty override leaves the item; a value replaces its version.
        {true, {{"hotfix", ""}, {"dynamic", "9"}}, {"dynamic 9 1", "hotfix 2 2"}},
        // An override without an item appends one, on demand.
        {true, {{"ondemand", "5"}, {"hotfix", "4"}}, {"dynamic 7 1", "hotfix 4 2", "ondemand 5 1"}},
        // Outside debug mode nothing changes.
        {false, {{"hotfix", "4"}}, {"dynamic 7 1", "hotfix 2 2"}},
    };
    for (const auto& c : cases) {
        Engine::Prefs::DeleteAll();
        for (const auto& [key, value] : c.prefs) Engine::Prefs::SetString(key, value);
        Qvn::AppInfos::IsDebug = c.debug;
        Parse({{"dynamic", "7", 1}, {"hotfix", "2", 2}}, "1.0");
        EXPECT_EQ(Items(GameBoot::EntranceBundleSources()), c.want);
        // The resource update builds its sources from that list.
        m_boot->PullBundleSources();
        EXPECT_EQ(RM::BundleSourceMgr::Remote()->sources.size(), c.want.size());
    }
    // A later answer without overrides is read as it came.
    Qvn::AppInfos::IsDebug = false;
    Answer({{"hotfix", "3", 2}}, CdnUrl());
    EXPECT_EQ(Items(GameBoot::EntranceBundleSources()), std::vector<std::string>{"hotfix 3 2"});
}

TEST_F(BootStepsTest, MinimumVersionComesFromTheAnswerOrStaysTheClients) {
    Parse({}, "1.3");
    EXPECT_EQ(m_boot->MinimumCompatibleVersion(), Qvn::Version(1, 3, 0));
    // Missing or empty: the client's own version (1.0.0 here), so the gate passes.
    Parse({}, std::nullopt);
    EXPECT_EQ(m_boot->MinimumCompatibleVersion(), Qvn::Version(1, 0, 0));
    Parse({}, "");
    EXPECT_EQ(m_boot->MinimumCompatibleVersion(), Qvn::Version(1, 0, 0));
    try {
        Parse({}, "one.two");
        ADD_FAILURE() << "a malformed minimum version is refused";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Illegal version string.");
    }
}

TEST_F(BootStepsTest, AdvertisingIdIsAwaitedForAboutThreeSeconds) {
    // Real time is the test's: each frame advances it by 0.5 s.
    double now = 0;
    m_loop.reset();
    Engine::Loop::Options options;
    options.realClock = [&now] { return now; };
    m_loop = std::make_unique<Engine::Loop>(options);
    DemoPhone::JavaFakes::InstallGoogleApiAvailability();
    auto frames = [&](const Engine::Task<void>& task) {
        int n = 0;
        while (!task.IsCompleted() && n < 100) {
            now += 0.5;
            m_loop->Step(0.5);
            ++n;
        }
        return n;
    };
    // Never there: the wait ends just past 3 s.
    auto never = GameBoot::WaitForUDIDInit();
    const int waited = frames(never);
    EXPECT_TRUE(never.IsCompletedSuccessfully());
    EXPECT_GE(waited, 6);
    EXPECT_LE(waited, 8);
    // Arriving on the way: the wait ends with it.
    auto arriving = GameBoot::WaitForUDIDInit();
    now += 0.5;
    m_loop->Step(0.5);
    Engine::Prefs::SetString("player_adid", "adid-7");
    EXPECT_LE(frames(arriving), 2);
    // Without Play services nothing is awaited.
    DemoPhone::JavaFakes::InstallGoogleApiAvailability({1, false});
    Engine::Prefs::DeleteAll();
    EXPECT_TRUE(GameBoot::WaitForUDIDInit().IsCompleted());
}

TEST_F(BootStepsTest, ConsentAsksWithTheAnswersCountryElseTheDevices) {
    DemoPhone::ChannelFakes::InstallAdPermissions(
        {DemoPhone::ChannelFakes::Reply::Success, "ad_storage,analytics_storage"});
    // No answer yet: the device's country (outside the EU: everything granted).
    Await(GameBoot::RequestAdsPermissionsAsync());
    ASSERT_TRUE(Qvn::FirebaseAnalytics::Permissions());
    EXPECT_EQ(static_cast<int>(*Qvn::FirebaseAnalytics::Permissions()), 15);
    // An EU country from the answer asks the dialog, whose answer is handed on.
    Engine::Prefs::DeleteAll();
    Qvn::Entrance::Result answer;
    answer.IsoCode = "DE";
    Qvn::Entrance::OnEntranceAck(answer);
    Await(GameBoot::RequestAdsPermissionsAsync());
    EXPECT_EQ(static_cast<int>(*Qvn::FirebaseAnalytics::Permissions()), 3);
}

TEST_F(BootStepsTest, CacheWatcherTagFollowsTheAnswer) {
    for (bool on : {true, false, true}) {
        Qvn::Entrance::Result answer;
        answer.SdkConfig = nlohmann::json{{"cache_watcher_collect_sync", on}}.dump();
        Qvn::Entrance::OnEntranceAck(answer);
        GameBoot::SetCacheWatcherCollectTag();
        EXPECT_EQ(Engine::Prefs::GetInt("CacheWatcherCollectSync", -1), on ? 1 : 0);
        // Stored on disk: a fresh read sees it.
        Engine::Prefs::Reload();
        EXPECT_EQ(Engine::Prefs::GetInt("CacheWatcherCollectSync", -1), on ? 1 : 0);
    }
}

TEST_F(BootStepsTest, InternalNetworkCheckOpensTheDeveloperToolsOnlyInside) {
    QvnTest::SuiteCdn internal;
    internal.Start("bootinternal", true);
    if (!internal.Ready()) GTEST_SKIP() << internal.SkipReason();
    internal->WriteRandom("inside", 16);
    auto http = Engine::Http::GetDefaults();
    auto trusting = http;
    trusting.caFile = internal->Ca().caCert.string();
    ASSERT_EQ(Engine::Http::SetDefaults(trusting), Engine::Http::SettingResult::Applied);
    const std::string base = internal->Nginx().TlsBaseUrl();
    struct Case {
        std::string url;
        bool debug;
        bool opens;
    };
    const std::vector<Case> cases = {
        {base + "/inside", false, true},
        {base + "/status/404", false, false},
        // Debug mode has the tools already: no request.
        {base + "/inside", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::vector<int> starts;
        GameBoot::SetRemoteEvaluationStarterForTests([&](int port, bool) { starts.push_back(port); });
        GameBoot::SetStrictModeOpened(c.debug);
        Qvn::GameState::GSHotfix::LoadPdb = false;
        Qvn::AppInfos::IsDebug = c.debug;
        const size_t requests = internal->Log().size();
        GameBoot::SetInternalNetUrl(c.url);
        GameBoot::PingInternalNet();
        if (c.debug) {
            for (int i = 0; i < 20; ++i) m_loop->Step(0.02);
            EXPECT_EQ(internal->Log().size(), requests);
        } else {
            // nginx logs the request before the answer reaches the client: a case that opens
            // waits for the opening itself, or its answer lands in the next case.
            RunUntil([&] { return c.opens ? !starts.empty() : internal->Log().size() > requests; }, 20);
            for (int i = 0; i < 20; ++i) m_loop->Step(0.02);
        }
        EXPECT_EQ(starts, c.opens ? std::vector<int>{9999} : std::vector<int>{});
        EXPECT_EQ(Qvn::GameState::GSHotfix::LoadPdb, c.opens);
        EXPECT_EQ(Qvn::AppInfos::IsDebug, c.debug) << "debug mode is switched on only for the check";
    }
    GameBoot::SetRemoteEvaluationStarterForTests(nullptr);
    GameBoot::SetInternalNetUrl("");
    Qvn::GameState::GSHotfix::LoadPdb = false;
    GameBoot::SetStrictModeOpened(false);
    ASSERT_EQ(Engine::Http::SetDefaults(http), Engine::Http::SettingResult::Applied);
}

}  // namespace
