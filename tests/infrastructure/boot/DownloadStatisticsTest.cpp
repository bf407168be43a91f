// Download speed summaries: groups per root path, sorted samples and their percentiles,
// the 5-second submission of groups with new samples, and the resource events it follows.
#include <gtest/gtest.h>

#include <map>

#include "RecordingTrace.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "engine/Loop.hpp"
#include "infrastructure/Boot/DownloadStatistics.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"

namespace {

using Qvn::DownloadStatistics;
using Qvn::ResourceMgr;
using QvnBootTest::TraceScope;

// Turns the attributes into a map for lookup by name; their order is lost, so a test that checks
// order reads `attrs` itself. Looking up a missing name with [] gives an empty string, which then
// fails the comparison.
std::map<std::string, std::string> AsMap(const QvnBootTest::TraceRecord& record) {
    return {record.attrs.begin(), record.attrs.end()};
}

// The statistics are static, so each test brackets them with Init and DeInit. Groups, samples and
// the event listeners would otherwise carry over into the next test.
class DownloadStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DownloadStatistics::Init();
        DownloadStatistics::SetDownloadingCount(0);
    }
    void TearDown() override { DownloadStatistics::DeInit(); }
    // Raises the event instead of calling the statistics directly, so the listener that Init adds
    // is tested too. The speed is multiplied by 1024 on the way in: 100 comes back as 102400.
    static void Sample(const std::string& url, float speed, uint64_t size) {
        ResourceMgr::AssetDownloaded().Raise(url, speed, size);
    }
    // Five seconds of per-second updates: one submission.
    static void FiveSeconds() {
        // Whole seconds add up exactly in float, so the fifth call lands on the limit without
        // rounding.
        for (int i = 0; i < 5; ++i) DownloadStatistics::OnPerSecondUpdate(1.0f);
    }
};

TEST_F(DownloadStatisticsTest, SummaryOfOneSample) {
    TraceScope trace;
    // The root path has to be announced before the sample: this event makes the group, and a
    // sample without a matching group is dropped.
    ResourceMgr::RootPathChanged().Raise("http://127.0.0.1:1/cdn/");
    Sample("http://127.0.0.1:1/cdn/a.bundle", 100, 2048);
    FiveSeconds();
    ASSERT_EQ(trace->Names(), std::vector<std::string>{"cdn_summary_v1"});
    const auto& attrs = trace->records[0].attrs;
    // Collected from the list, not from AsMap, because the order of the keys is part of what is
    // expected.
    std::vector<std::string> keys;
    for (const auto& [key, value] : attrs) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"hostname", "files_total", "duration_ms", "sum_bytes", "files_count",
                                        "bps_sum", "bps_min", "bps_max", "bps_q50", "bps_q05"}));
    auto m = AsMap(trace->records[0]);
    EXPECT_EQ(m["hostname"], "http://127.0.0.1:1/cdn/");
    EXPECT_EQ(m["files_total"], "0");
    EXPECT_EQ(m["sum_bytes"], "2048");
    EXPECT_EQ(m["files_count"], "1");
    // With a single sample the sum, the extremes and both percentiles are the same value: 100 *
    // 1024 = 102400.
    for (const char* key : {"bps_sum", "bps_min", "bps_max", "bps_q50", "bps_q05"})
        EXPECT_EQ(m[key], "102400") << key;
}

TEST_F(DownloadStatisticsTest, SortedSamplesAndPercentiles) {
    ResourceMgr::RootPathChanged().Raise("http://h/");
    // Given out of order and with 20 twice: the group must keep its items in ascending order and
    // must not merge equal speeds.
    for (float speed : {30.0f, 10.0f, 40.0f, 20.0f, 20.0f}) Sample("http://h/x", speed, 1);
    // No sample has this URL; the group is found because its root path is a prefix of it.
    auto* group = DownloadStatistics::GetStatisticsGroup("http://h/y");
    ASSERT_NE(group, nullptr);
    std::vector<float> speeds;
    for (const auto& item : group->Items()) speeds.push_back(item.speedAvg);
    EXPECT_EQ(speeds, (std::vector<float>{10240, 20480, 20480, 30720, 40960}));
    EXPECT_FLOAT_EQ(group->BpsQ50(), 20480);  // index floor(0.5 * 4) = 2
    // Index floor(0.05 * 4) = 0, the slowest sample.
    EXPECT_FLOAT_EQ(group->BpsQ05(), 10240);
    // The speeds add up to 120, and 120 * 1024 = 122880.
    EXPECT_FLOAT_EQ(group->SumBps(), 122880);
    EXPECT_EQ(group->SumBytes(), 5u);

    // Four samples: the median is the second (index floor(1.5) = 1).
    ResourceMgr::RootPathChanged().Raise("http://four/");
    for (float speed : {40.0f, 10.0f, 30.0f, 20.0f}) Sample("http://four/x", speed, 1);
    auto* four = DownloadStatistics::GetStatisticsGroup("http://four/x");
    EXPECT_FLOAT_EQ(four->BpsQ50(), 20480);
    EXPECT_FLOAT_EQ(four->BpsQ05(), 10240);
    // The argument is a percentage, not a fraction: 100 gives index 3, the last of the four.
    EXPECT_FLOAT_EQ(four->CalculatePercentile(100), 40960);
}

TEST_F(DownloadStatisticsTest, SamplesThatAreDropped) {
    TraceScope trace;
    ResourceMgr::RootPathChanged().Raise("http://h/");
    ResourceMgr::RootPathChanged().Raise("http://h/");  // a known path makes no second group
    EXPECT_EQ(DownloadStatistics::Groups().size(), 1u);
    Sample("http://h/zero", 50, 0);    // zero size
    Sample("http://other/a", 50, 10);  // no group
    Sample("HTTP://H/case", 50, 10);   // prefixes compare ordinally
    FiveSeconds();
    EXPECT_TRUE(trace->records.empty());
}

// The first URL starts with both root paths but counts once, in the group made earlier, so the
// second group reports only its own 7 bytes. The records follow the order in which the groups were
// made; sorted by name, the shorter path would come first.
TEST_F(DownloadStatisticsTest, NestedHostsCountInTheFirstGroupMade) {
    TraceScope trace;
    ResourceMgr::RootPathChanged().Raise("http://h/cdn/");
    ResourceMgr::RootPathChanged().Raise("http://h/");
    Sample("http://h/cdn/a", 10, 100);
    Sample("http://h/b", 10, 7);
    FiveSeconds();
    ASSERT_EQ(trace->records.size(), 2u);
    EXPECT_EQ(AsMap(trace->records[0])["hostname"], "http://h/cdn/");
    EXPECT_EQ(AsMap(trace->records[0])["sum_bytes"], "100");
    EXPECT_EQ(AsMap(trace->records[1])["hostname"], "http://h/");
    EXPECT_EQ(AsMap(trace->records[1])["sum_bytes"], "7");
}

TEST_F(DownloadStatisticsTest, SubmitsOnlyGroupsWithNewSamples) {
    TraceScope trace;
    ResourceMgr::RootPathChanged().Raise("http://a/");
    ResourceMgr::RootPathChanged().Raise("http://b/");
    Sample("http://a/1", 10, 1);
    // The elapsed time carries over between calls: 4.9 seconds stay below the limit, and the next
    // 0.1 reaches it.
    DownloadStatistics::OnPerSecondUpdate(4.9f);
    EXPECT_TRUE(trace->records.empty());
    DownloadStatistics::OnPerSecondUpdate(0.1f);
    ASSERT_EQ(trace->records.size(), 1u);
    const float firstDuration = std::stof(AsMap(trace->records[0])["duration_ms"]);

    FiveSeconds();  // nothing new: nothing sent
    EXPECT_EQ(trace->records.size(), 1u);

    Sample("http://a/2", 20, 1);  // the group is dirty again and keeps its old samples
    FiveSeconds();
    ASSERT_EQ(trace->records.size(), 2u);
    auto m = AsMap(trace->records[1]);
    EXPECT_EQ(m["hostname"], "http://a/");
    EXPECT_EQ(m["files_count"], "2");
    // The duration counts from Init and is never reset.
    EXPECT_NEAR(std::stof(m["duration_ms"]) - firstDuration, 10000, 1);

    // Without a statistics module nothing is sent, and the sample is still spent.
    Qvn::StatisticsModule::SetStatistics(nullptr);
    Sample("http://b/1", 5, 1);
    FiveSeconds();
    // The flag is cleared although no record could go out, so this sample alone will not cause a
    // later submission.
    EXPECT_FALSE(DownloadStatistics::Groups().at("http://b/").Dirty);
}

TEST_F(DownloadStatisticsTest, FollowsThePerSecondUpdateAndLetsGoOnDeInit) {
    TraceScope trace;
    Engine::Loop loop;
    ResourceMgr::RootPathChanged().Raise("http://h/");
    Sample("http://h/a", 10, 1);
    // Seventy frames of 0.1 make seven seconds, which leaves room beyond the five-second limit;
    // the loop stops at the first record.
    for (int frame = 0; frame < 70 && trace->records.empty(); ++frame) {
        loop.Step(0.1);
        Qvn::FrameUpdateRegistry::Update(0.1f);
    }
    EXPECT_EQ(trace->Names(), std::vector<std::string>{"cdn_summary_v1"});

    DownloadStatistics::DeInit();
    EXPECT_FALSE(DownloadStatistics::Initialized());
    EXPECT_TRUE(DownloadStatistics::Groups().empty());
    ResourceMgr::RootPathChanged().Raise("http://h2/");
    EXPECT_TRUE(DownloadStatistics::Groups().empty());
    // Seven more seconds, longer than one submission period, must add no record after DeInit.
    for (int frame = 0; frame < 70; ++frame) {
        loop.Step(0.1);
        Qvn::FrameUpdateRegistry::Update(0.1f);
    }
    EXPECT_EQ(trace->records.size(), 1u);
    DownloadStatistics::Init();  // twice is once
    DownloadStatistics::Init();
    // A second listener would handle each root path change twice. Ending in the initialized state
    // also gives TearDown something to undo.
    EXPECT_EQ(ResourceMgr::RootPathChanged().Count(), 1u);
}

TEST_F(DownloadStatisticsTest, CountsFilesOnlyForLogoManifests) {
    // Starting at 3 rather than 0 tells adding to the count from overwriting it.
    DownloadStatistics::SetDownloadingCount(3);
    ResourceMgr::ManifestPulled().Raise({Qvn::ResourceManagement::UpdateType::UpdateInGame});
    EXPECT_EQ(DownloadStatistics::DownloadingCount(), 3);
    ResourceMgr::ManifestPulled().Raise({Qvn::ResourceManagement::UpdateType::UpdateInLogo});
    EXPECT_EQ(DownloadStatistics::DownloadingCount(),
              3 + static_cast<int32_t>(Qvn::ResourceManagement::BundleManager::ChangedCount()));
}

}  // namespace
