// The choice of content host: the rule by delay, then real probes against nginx on
// loopback (a closed port for a host that fails), the quick and the final choice, and
// what they log and trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>

#include "RecordingTrace.hpp"
#include "engine/Loop.hpp"
#include "engine/Time.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"
#include "sdkhost/SDK/Entrance.hpp"
#include "support/SuiteCdn.hpp"

namespace {

using Qvn::GameBoot;
using Qvn::ResourceMgr;
using QvnBootTest::TraceScope;
namespace RM = Qvn::ResourceManagement;

constexpr float kFailed = std::numeric_limits<float>::max();
const std::string kUnset = "http://127.0.0.1:1/unset/";

// The host list and the delay threshold arrive with an accepted entrance answer.
void SetEntranceCdn(const std::string& cdnUrl, float threshold) {
    Qvn::Entrance::Result answer;
    answer.CdnUrl = cdnUrl;
    answer.SdkConfig = nlohmann::json{{"cdn_delay_threshold", threshold}}.dump();
    Qvn::Entrance::OnEntranceAck(answer);
}

TEST(CdnDelayRuleTest, ThresholdThenFastest) {
    struct Case {
        std::vector<float> delays;
        float threshold;
        std::string want;
    };
    const std::vector<std::string> urls = {"a", "b", "c"};
    const std::vector<Case> cases = {
        {{0.3f, 0.1f, 0.2f}, 0.5f, "a"},        // the first fast enough wins
        {{0.3f, 0.1f, 0.2f}, 0.0f, "b"},        // no threshold: the fastest
        {{0.3f, 0.2f, 0.2f}, 0.1f, "b"},        // equal delays: the earliest
        {{kFailed, 0.7f, kFailed}, 0.5f, "b"},  // a failed probe never wins
        {{0.6f, 0.25f, 0.25f}, 0.25f, "b"},     // at the threshold counts
        {{kFailed, kFailed, 4.0f}, 0.0f, "c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameBoot::DetermineCdnUrlByDelay(urls, c.delays, c.threshold), c.want);
    try {
        GameBoot::DetermineCdnUrlByDelay(urls, {kFailed, kFailed, kFailed}, 0);
        ADD_FAILURE() << "every probe failed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "All cdn url is unreachable.");
    }
}

class CdnSelectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_cdn.Start("cdnselect");
        s_cdn2.Start("cdnselect2");
    }
    static void TearDownTestSuite() {
        s_cdn.Stop();
        s_cdn2.Stop();
    }
    void SetUp() override {
        if (!s_cdn.Ready() || !s_cdn2.Ready()) GTEST_SKIP() << s_cdn.SkipReason();
        m_loop = std::make_unique<Engine::Loop>();
        m_good = s_cdn->Nginx().BaseUrl() + "/";
        m_good2 = s_cdn2->Nginx().BaseUrl() + "/";
        m_dead = "http://127.0.0.1:" + std::to_string(QvnTest::FreeTcpPort()) + "/";
        for (auto* cdn : {&s_cdn, &s_cdn2}) {
            const std::string base = (*cdn)->Nginx().BaseUrl() + "/";
            const std::string path = RM::BundleUtility::GetBundleManifestPath(base, "dynamic", "7");
            ASSERT_FALSE(path.empty());
            (*cdn)->WriteRandom(path.substr(base.size()), 300);
            (*cdn)->ForgetLog();
        }
        auto remote = std::make_shared<RM::BundleSourceManifest>();
        auto source = std::make_shared<RM::BundleSource>();
        source->name = "dynamic";
        source->version = "7";
        remote->sources.push_back(source);
        RM::BundleSourceMgr::SetRemote(remote);
        ResourceMgr::SetRootPath(kUnset);
    }
    void TearDown() override {
        RM::BundleSourceMgr::SetRemote(nullptr);
        Qvn::Entrance::ResetForTests();
        m_loop.reset();
    }
    // Runs the quick choice to its end, then the loop until `done` (bounded).
    void Choose(const std::string& cdnUrl, float threshold, const std::function<bool()>& done,
                Engine::CancellationToken token = {}) {
        SetEntranceCdn(cdnUrl, threshold);
        auto task = GameBoot::DetermineCDNUrl(token);
        ASSERT_TRUE(m_loop->RunUntil([&] { return task.IsCompleted(); }, 20));
        task.Result();
        m_loop->RunUntil(done, 20);
    }
    static bool Has(const QvnBootTest::RecordingTrace& trace, const std::string& name) {
        auto names = trace.Names();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    static inline QvnTest::SuiteCdn s_cdn, s_cdn2;
    std::unique_ptr<Engine::Loop> m_loop;
    std::string m_good, m_good2, m_dead;
};

TEST_F(CdnSelectionTest, OneHostSendsNoProbe) {
    TraceScope trace;
    Choose(m_good, 0, [] { return true; });
    EXPECT_EQ(GameBoot::CDNUrls(), std::vector<std::string>{m_good});
    EXPECT_TRUE(trace->records.empty());
    EXPECT_EQ(ResourceMgr::RootPath(), kUnset);
}

TEST_F(CdnSelectionTest, OnlyTheSecondHostAnswers) {
    TraceScope trace;
    std::vector<std::string> roots;
    auto handle = ResourceMgr::RootPathChanged().Add([&](const std::string& path) { roots.push_back(path); });
    Choose(m_dead + "," + m_good, 0, [&] { return Has(*trace, "CDN Select"); });
    ResourceMgr::RootPathChanged().Remove(handle);

    // The quick choice takes the second host; the final choice keeps it (the first failed),
    // so the root path is set once.
    EXPECT_EQ(roots, std::vector<std::string>{m_good});
    EXPECT_EQ(ResourceMgr::RootPath(), m_good);
    std::vector<std::string> names = trace->Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "CDN Delay"), 2);
    ASSERT_TRUE(Has(*trace, "CDN Select(Quick)"));
    for (const auto& r : trace->records) {
        if (r.eventName == "CDN Select(Quick)" || r.eventName == "CDN Select") {
            EXPECT_EQ(r.parameter, m_good);
        }
        if (r.eventName == "CDN Delay" && r.parameter.starts_with(m_dead)) {
            EXPECT_EQ(r.parameter, m_dead + " -> 3.4028235E+38");
        }
    }
    // nginx writes its log line after the answer went out.
    m_loop->RunUntil([] { return !s_cdn->Log("/manifest/dynamic/7").empty(); }, 5);
    auto probes = s_cdn->Log("/manifest/dynamic/7");
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].method, "GET");
    EXPECT_EQ(probes[0].status, 200);
}

TEST_F(CdnSelectionTest, EmptyPieceIsProbedAndFails) {
    TraceScope trace;
    Choose(m_good + ",," + m_good2, 5000, [&] { return Has(*trace, "CDN Select"); });
    EXPECT_EQ(GameBoot::CDNUrls(), (std::vector<std::string>{m_good, "", m_good2}));
    std::vector<std::string> delays;
    for (const auto& r : trace->records)
        if (r.eventName == "CDN Delay") delays.push_back(r.parameter);
    ASSERT_EQ(delays.size(), 3u);
    EXPECT_NE(std::find(delays.begin(), delays.end(), " -> 3.4028235E+38"), delays.end());
    // A threshold every answer meets, also on a loaded machine: the first listed host wins both choices.
    EXPECT_EQ(ResourceMgr::RootPath(), m_good);
}

TEST_F(CdnSelectionTest, NoGoodAnswerFallsBackToTheFirstHost) {
    TraceScope trace;
    const std::string dead2 = "http://127.0.0.1:" + std::to_string(QvnTest::FreeTcpPort()) + "/";
    const double start = Engine::Time::RealtimeSinceStartup();
    Choose(m_dead + "," + dead2, 0, [] { return true; });
    EXPECT_GE(Engine::Time::RealtimeSinceStartup() - start, 2.9);  // the quick wait ran out
    EXPECT_EQ(ResourceMgr::RootPath(), m_dead);
    EXPECT_TRUE(Has(*trace, "CDN Select(Quick) Failed"));
    // The final choice is not started after a failed quick choice.
    m_loop->Run(30);
    EXPECT_FALSE(Has(*trace, "CDN Select"));
    EXPECT_FALSE(Has(*trace, "CDN Select Failed"));
}

TEST_F(CdnSelectionTest, NoDynamicSourceFallsBackToTheFirstHost) {
    TraceScope trace;
    RM::BundleSourceMgr::SetRemote(std::make_shared<RM::BundleSourceManifest>());
    const size_t before = s_cdn->Log("/manifest/dynamic/").size() + s_cdn2->Log("/manifest/dynamic/").size();
    Choose(m_good2 + "," + m_good, 0, [] { return true; });
    EXPECT_EQ(ResourceMgr::RootPath(), m_good2);
    EXPECT_EQ(trace->Names(), std::vector<std::string>{"CDN Select(Quick) Failed"});
    m_loop->Run(10);
    EXPECT_EQ(s_cdn->Log("/manifest/dynamic/").size() + s_cdn2->Log("/manifest/dynamic/").size(), before);
}

TEST_F(CdnSelectionTest, FinalChoiceFailuresAndCancellation) {
    TraceScope trace;
    SetEntranceCdn(m_good + "," + m_good2, 0);
    GameBoot::CDNUrls() = {m_good, m_good2};

    // Every probe failed: traced, the root path left as it was.
    auto failed = GameBoot::DetermineCdnUrl({}, std::make_shared<std::vector<float>>(2, kFailed), {});
    m_loop->RunUntil([&] { return failed.IsCompleted(); }, 5);
    ASSERT_EQ(trace->records.size(), 1u);
    EXPECT_EQ(trace->records[0].eventName, "CDN Select Failed");
    EXPECT_EQ(trace->records[0].parameter, "All cdn url is unreachable.");
    EXPECT_EQ(ResourceMgr::RootPath(), kUnset);

    // A boot cancelled while the probes run sets nothing when they end.
    Engine::CancellationTokenSource boot;
    Engine::TaskCompletionSource<void> probe;
    auto cancelled = GameBoot::DetermineCdnUrl({probe.Task()}, std::make_shared<std::vector<float>>(2, 0.1f),
                                               boot.Token());
    boot.Cancel();
    probe.TrySetResult();
    m_loop->RunUntil([&] { return cancelled.IsCompleted(); }, 5);
    EXPECT_EQ(cancelled.Status(), Engine::TaskStatus::Canceled);
    EXPECT_EQ(trace->records.size(), 1u);
    EXPECT_EQ(ResourceMgr::RootPath(), kUnset);
}

}  // namespace
