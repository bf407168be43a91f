// The data-stream uploader against the loopback identity pool and stream: one request in
// flight with a memory queue, the retry tiers and their files across a restart, the start-up
// scan of the cache folder, damaged files and names, eviction at the cache limit, the
// settings and the region pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/Analytics/DataStream.hpp"
#include "engine/Log.hpp"
#include "sdkhost/Statistics/KinesisAnalytics.hpp"
#include "sdkhost/StreamPeer.hpp"

namespace {

namespace fs = std::filesystem;
using Qvn::KinesisAnalytics;
using QvnConfig::KinesisConfig;
using QvnStatsTest::UploaderWorld;

// ControlId is the mark by which the tests tell one record from another once the peer's copy is
// decoded.
std::shared_ptr<Qvn::UserClick> Click(const std::string& control) {
    auto click = std::make_shared<Qvn::UserClick>();
    click->ControlId = control;
    click->GameCd = 1105;
    click->JsonAttrs.TryAdd("attribute1", "x");
    return click;
}

void Trace(const std::string& control) {
    KinesisAnalytics::TraceEvent(KinesisConfig::Event_UserClick.EventName,
                                 KinesisConfig::Event_UserClick.ParameterName, Click(control));
}

// Directory order is unspecified, so the names are sorted to compare with literal lists.
// directory_iterator throws on a missing folder, so the folder must exist by the time of the call.
std::vector<std::string> Files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The file holds nothing but the encoded record. Its id, partition key, stream and kind stand in
// the name alone, which is why the tests can damage name and content separately.
void WriteRecordFile(const fs::path& dir, const std::string& name, const Qvn::IBIRecord& record) {
    std::string bytes;
    record.Encode(bytes);
    QvnTest::WriteFile(dir / name, bytes);
}

using KinesisAnalyticsTest = UploaderWorld;

TEST_F(KinesisAnalyticsTest, SendsOneAtATimeAndDrainsTheQueueOncePerSecond) {
    Engine::LogCapture log;
    KinesisAnalytics::Init(false);
    ASSERT_TRUE(KinesisAnalytics::HasClient());
    EXPECT_TRUE(log.Contains("Kinesis Init Result : True"));

    // The first record takes the single request slot at once; the second finds it taken and goes
    // to the memory queue.
    Trace("first");
    Trace("second");
    EXPECT_EQ(KinesisAnalytics::CurRunningRequestNum(), 1);
    ASSERT_EQ(KinesisAnalytics::MemoryQueueKeys().size(), 1u);
    // A queue key joins the partition key, the stream and the record id with semicolons. The id is
    // 2 because "first" already took 1, and the leading four digits aren't fixed, so only their
    // form is matched.
    EXPECT_TRUE(std::regex_match(KinesisAnalytics::MemoryQueueKeys()[0],
                                 std::regex(R"(\d{4}-pb_user_click;bi_client_pb;2)")));
    EXPECT_EQ(KinesisAnalytics::CurCachedDataNum(), 1);
    EXPECT_EQ(Engine::Prefs::GetString("KinesisRecordId"), "2");

    // Finishing the first request doesn't send the queued record by itself: the peer has one
    // record until the next tick moves the other from the queue into flight, which turns the
    // cached count from 1 to 0.
    ASSERT_TRUE(Idle());
    EXPECT_EQ(peer.Records().size(), 1u);
    Tick();
    EXPECT_EQ(KinesisAnalytics::CurRunningRequestNum(), 1);
    EXPECT_EQ(KinesisAnalytics::CurCachedDataNum(), 0);
    ASSERT_TRUE(Idle());

    auto records = peer.Records();
    ASSERT_EQ(records.size(), 2u);
    // The peer lists records in order of arrival, so the index also proves that the queue kept the
    // order of the Trace calls.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(records[i]["StreamName"], "bi_client_pb");
        EXPECT_EQ(records[i]["Region"], "us-west-2");
        EXPECT_TRUE(std::regex_match(records[i]["PartitionKey"].get<std::string>(),
                                     std::regex(R"(\d{4}-pb_user_click)")));
        auto click = QvnStatsTest::DecodeData<Qvn::UserClick>(records[i]);
        EXPECT_EQ(click.ControlId, i == 0 ? "first" : "second");
        EXPECT_EQ(click.JsonAttrs.at("attribute1"), "x");
    }
    // Waiting in memory and then succeeding leaves nothing on disk; files are for failed sends.
    EXPECT_TRUE(Files(CacheDir()).empty());
}

TEST_F(KinesisAnalyticsTest, FailedRecordWalksThreeTiersThenWaitsForTheNextStart) {
    KinesisAnalytics::Init(false);
    // Each attempt uses up one refusal, as a 400 isn't retried inside a send. Four cover the first
    // send and the three ticks after it, so the peer is willing again just when the restart below
    // begins.
    peer.Refuse(4, 400);
    Trace("stubborn");
    ASSERT_TRUE(Idle());
    // This list is taken once and compared after every later step, which shows that the file keeps
    // its name while it moves from tier to tier and across the restart.
    const auto files = Files(CacheDir());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        files[0], std::regex(R"(KinesisRecord_1;\d{4}-pb_user_click;bi_client_pb;UserClick\.bin)")));
    EXPECT_EQ(KinesisAnalytics::CachedTier(0), files);

    // Tick one is the second failure and moves the file from tier 0 to 1; tick two is the third
    // and moves it to 2. The count stays at 1, since the entry is moved and not copied.
    for (int tier = 1; tier <= 2; ++tier) {
        Tick();
        ASSERT_TRUE(Idle());
        EXPECT_EQ(KinesisAnalytics::CachedTier(tier), files) << tier;
        EXPECT_TRUE(KinesisAnalytics::CachedTier(tier - 1).empty());
        EXPECT_EQ(KinesisAnalytics::CurCachedDataNum(), 1);
    }
    Tick();  // the fourth failure
    ASSERT_TRUE(Idle());
    // After the last tier the entry leaves the lists and the count, but its file stays, so in this
    // state the count is 0 with one file on disk.
    for (int tier = 0; tier < 3; ++tier) EXPECT_TRUE(KinesisAnalytics::CachedTier(tier).empty());
    EXPECT_EQ(KinesisAnalytics::CurCachedDataNum(), 0);
    EXPECT_EQ(Files(CacheDir()), files);
    EXPECT_TRUE(peer.Records().empty());

    // A new process lists it in tier 0 again, and a success deletes it.
    KinesisAnalytics::ResetForTests();
    Engine::Prefs::Reload();
    KinesisAnalytics::Init(false);
    EXPECT_EQ(KinesisAnalytics::CachedTier(0), files);
    EXPECT_EQ(KinesisAnalytics::CurCachedDataNum(), 1);
    EXPECT_EQ(KinesisAnalytics::KinesisRecordId(), 1);
    Tick();
    ASSERT_TRUE(Idle());
    ASSERT_EQ(peer.Records().size(), 1u);
    EXPECT_EQ(QvnStatsTest::DecodeData<Qvn::UserClick>(peer.Records()[0]).ControlId, "stubborn");
    EXPECT_TRUE(Files(CacheDir()).empty());
    // The new record gets id 2, so resending the cached one used up no id.
    Trace("next");
    EXPECT_EQ(Engine::Prefs::GetString("KinesisRecordId"), "2");
}

TEST_F(KinesisAnalyticsTest, TransientAnswersAreRetriedByTheClientAndCredentialFailuresCache) {
    Engine::LogCapture log;
    KinesisAnalytics::Init(false);
    // Both 503 answers are taken up within one send: the record arrives without a tick and no
    // cache file appears, unlike the 400 case, where every refusal ends an attempt.
    peer.Refuse(2, 503);
    Trace("retried");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(peer.Records().size(), 1u);
    EXPECT_TRUE(Files(CacheDir()).empty());

    // Fresh credentials are asked for by a new process; the pool refuses them.
    KinesisAnalytics::ResetForTests();
    KinesisAnalytics::Init(false);
    peer.Control("POST", "/_knob", R"({"identity_refuse": 1})");
    // A send that fails for want of credentials ends like a refused record: its file goes to tier
    // 0 for a later try.
    Trace("no credentials");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(KinesisAnalytics::CachedTier(0).size(), 1u);
    EXPECT_TRUE(log.Contains("Exception: identity request failed: BadRequest"));
    // Every captured line is searched, not just the failure's, because no log entry may carry the
    // secret key field of a credentials answer.
    for (const auto& entry : log.Entries())
        EXPECT_EQ(entry.message.find("SecretKey"), std::string::npos) << entry.message;
}

TEST_F(KinesisAnalyticsTest, StartUpScanDeletesStrangersAndBadNamesWhenTheirTurnComes) {
    // The folder is made by hand, since the files must already be there when Init scans it.
    fs::create_directories(CacheDir());
    Qvn::UserClick good;
    good.ControlId = "kept";
    WriteRecordFile(CacheDir(), "KinesisRecord_3;0042-pb_user_click;bi_client_pb;UserClick.bin", good);
    // The next three each break the pattern the scan looks for: one has neither prefix nor ending,
    // one ends in .tmp, one starts with another word. Init deletes them.
    QvnTest::WriteFile(CacheDir() / "notes.txt", "x");
    QvnTest::WriteFile(CacheDir() / "KinesisRecord_4;0001-pb_user_click;bi_client_pb;UserClick.tmp", "x");
    QvnTest::WriteFile(CacheDir() / "Other_5;0001-pb_user_click;bi_client_pb;UserClick.bin", "x");
    // The remaining three have the right prefix and ending but fail later: too few parts in the
    // name, a kind that doesn't exist, and content that can't be decoded.
    QvnTest::WriteFile(CacheDir() / "KinesisRecord_6;two.bin", "x");
    QvnTest::WriteFile(CacheDir() / "KinesisRecord_7;0001-pb_user_click;bi_client_pb;NoSuchKind.bin", "x");
    QvnTest::WriteFile(CacheDir() / "KinesisRecord_8;0001-pb_user_click;bi_client_pb;UserClick.bin",
                       std::string("\x0a\xff", 2));

    Engine::LogCapture log;
    KinesisAnalytics::Init(false);
    // The scan goes by prefix and ending alone, so the three bad files survive it and are counted
    // with the good one, 4 in all. They are found out when their turn to be sent comes.
    EXPECT_EQ(Files(CacheDir()),
              (std::vector<std::string>{"KinesisRecord_3;0042-pb_user_click;bi_client_pb;UserClick.bin",
                                        "KinesisRecord_6;two.bin",
                                        "KinesisRecord_7;0001-pb_user_click;bi_client_pb;NoSuchKind.bin",
                                        "KinesisRecord_8;0001-pb_user_click;bi_client_pb;UserClick.bin"}));
    EXPECT_EQ(KinesisAnalytics::CurCachedDataNum(), 4);

    // Four ticks are enough for four files. Waiting for idle after each keeps the one request slot
    // free for the next.
    for (int i = 0; i < 4; ++i) {
        Tick();
        ASSERT_TRUE(Idle());
    }
    EXPECT_TRUE(Files(CacheDir()).empty());
    EXPECT_TRUE(
        log.Contains("Kinesis cached data wrong, cannot get correct origin data, Delete this file "
                     "KinesisRecord_6;two.bin"));
    EXPECT_TRUE(log.Contains("[KinesisAnalytics] load cached data failed : " + (CacheDir() / "").string() +
                             "KinesisRecord_7;"));
    EXPECT_TRUE(
        log.Contains("KinesisRecord_8;0001-pb_user_click;bi_client_pb;UserClick.bin , be deleted, e = "));
    // The one good record goes out under the partition key from its file name, 0042, and not under
    // a newly made one.
    auto records = peer.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["PartitionKey"], "0042-pb_user_click");
    EXPECT_EQ(QvnStatsTest::DecodeData<Qvn::UserClick>(records[0]).ControlId, "kept");
}

TEST_F(KinesisAnalyticsTest, CacheLimitKeepsFiveHundred) {
    fs::create_directories(CacheDir());
    Qvn::UserClick click;
    for (int i = 1; i <= 510; ++i)
        WriteRecordFile(
            CacheDir(),
            "KinesisRecord_" + std::to_string(i) + ";0001-pb_user_click;bi_client_pb;UserClick.bin", click);
    // The order is taken straight from directory_iterator and left unsorted, unlike in Files,
    // because eviction follows the order in which the scan meets the files and not their ids.
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(CacheDir()))
        listed.push_back(entry.path().filename().string());

    KinesisAnalytics::Init(false);
    EXPECT_EQ(KinesisAnalytics::CurCachedDataNum(), 500);
    // With 510 files and a limit of 500, the first ten met are deleted and the other 500 are
    // listed in the same order.
    EXPECT_EQ(KinesisAnalytics::CachedTier(0), std::vector<std::string>(listed.begin() + 10, listed.end()));
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(fs::exists(CacheDir() / listed[i])) << listed[i];
    EXPECT_EQ(Files(CacheDir()).size(), 500u);

    // A new failure at the limit makes room first: still 500, on disk and counted.
    peer.Refuse(1, 400);
    // One entry has to go before the new file is added: 500 - 1 + 1 = 500. Both changes fall in
    // tier 0, so its size stays the same too.
    Trace("at the limit");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(KinesisAnalytics::CurCachedDataNum(), 500);
    EXPECT_EQ(Files(CacheDir()).size(), 500u);
    EXPECT_EQ(KinesisAnalytics::CachedTier(0).size(), 500u);
}

TEST_F(KinesisAnalyticsTest, InitRefusesMissingSettingsBadRegionsAndASecondCall) {
    struct Case {
        std::string pool, region, error;
    } cases[] = {
        {"", "us-west-2", "[KinesisAnalytics] Some Param is Null! poolId = , region = us-west-2"},
        {QvnStatsTest::kPool, "",
         "[KinesisAnalytics] Some Param is Null! poolId = " + QvnStatsTest::kPool + ", region = "},
        {QvnStatsTest::kPool, "us-east-1;us-west-2;eu-west-1",
         "[KinesisAnalytics] regs == null || regs.Length != 2!"},
    };
    for (const auto& c : cases) {
        // The reset comes first, so that each case meets Init without a client. The setters accept
        // empty text and a list of three regions; it is Init that refuses them.
        KinesisAnalytics::ResetForTests();
        ASSERT_TRUE(QvnConfig::KinesisSettings::SetPoolId(c.pool));
        ASSERT_TRUE(QvnConfig::KinesisSettings::SetRegion(c.region));
        // A capture made inside the loop sees the lines of its own case only, so an earlier case's
        // error can't satisfy this one.
        Engine::LogCapture log;
        KinesisAnalytics::Init(false);
        EXPECT_FALSE(KinesisAnalytics::HasClient()) << c.error;
        EXPECT_TRUE(log.Contains(c.error)) << c.error;
    }
    // Malformed values, in contrast, are turned away by the setters themselves, which report it by
    // returning false.
    EXPECT_FALSE(QvnConfig::KinesisSettings::SetPoolId("us-west-2:not-a-uuid"));
    EXPECT_FALSE(QvnConfig::KinesisSettings::SetRegion("us west"));
    EXPECT_FALSE(QvnConfig::KinesisSettings::SetEndpoints("ftp://x", ""));

    // Without a client every record is dropped, yet the record id moves on.
    Trace("dropped");
    // The last case above left no client, so nothing is in flight, yet the stored id is now 1.
    EXPECT_EQ(KinesisAnalytics::CurRunningRequestNum(), 0);
    EXPECT_EQ(Engine::Prefs::GetString("KinesisRecordId"), "1");

    // Credentials from the first region, records to the second.
    KinesisAnalytics::ResetForTests();
    ASSERT_TRUE(QvnConfig::KinesisSettings::SetRegion("us-east-1;eu-west-1"));
    KinesisAnalytics::Init(false);
    EXPECT_EQ(KinesisAnalytics::KinesisCognitoIdentityRegion(), "us-east-1");
    EXPECT_EQ(KinesisAnalytics::KinesisRegion(), "eu-west-1");
    Trace("paired");
    ASSERT_TRUE(Idle());
    // The peer's whole state is read here because it also lists the identity paths, which show the
    // region that credentials were asked from.
    auto state = peer.Control("GET", "/_records");
    ASSERT_EQ(state["records"].size(), 1u);
    EXPECT_EQ(state["records"][0]["Region"], "eu-west-1");
    EXPECT_EQ(state["identity_paths"].back(), "/identity/us-east-1");
    // The id goes from the dropped record's 1 to 2, so it wasn't lost in the reset between them.
    EXPECT_EQ(KinesisAnalytics::KinesisRecordId(), 2);

    Engine::LogCapture log;
    // With a client in place a second Init logs the complaint.
    KinesisAnalytics::Init(true);
    EXPECT_TRUE(log.Contains("[KinesisAnalytics] InitKinesis KinesisClient != null Aready Init?"));
}

TEST_F(KinesisAnalyticsTest, SettingsFileIsCheckedWhole) {
    const auto file = dir / "kinesis.json";
    QvnTest::WriteFile(file, R"({"PoolId": "us-west-2:bad", "Region": "eu-west-1"})");
    // LoadFile returns the reason for a refusal, so a value means failure and an empty optional
    // means the file was taken.
    EXPECT_TRUE(QvnConfig::KinesisSettings::LoadFile(file.string()).has_value());
    // The region in this file is valid but isn't applied, because the pool id beside it is bad: a
    // file counts as a whole or not at all.
    EXPECT_EQ(KinesisConfig::Region(), "us-west-2");
    QvnTest::WriteFile(file, R"({"PoolId": ")" + QvnStatsTest::kPool +
                                 R"(", "Region": "eu-west-1", "StreamEndpoint": "https://localhost:1/s"})");
    EXPECT_FALSE(QvnConfig::KinesisSettings::LoadFile(file.string()).has_value());
    EXPECT_EQ(KinesisConfig::Region(), "eu-west-1");
    EXPECT_EQ(KinesisConfig::PoolId(), QvnStatsTest::kPool);
    // A damaged or foreign file: deep nesting and a huge file are refused with a reason, and
    // what was loaded stays.
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    // The 40000 brackets come to about 39 KiB, below the size limit, so this file is refused for
    // its nesting and not for its length.
    QvnTest::WriteFile(file, R"({"PoolId": )" + deep + "}");
    auto refused = QvnConfig::KinesisSettings::LoadFile(file.string());
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("not a JSON object"), std::string::npos) << *refused;
    // Spaces before an empty object are valid JSON, so size is the only ground for refusing these
    // 70 KiB.
    QvnTest::WriteFile(file, std::string(70 * 1024, ' ') + "{}");
    refused = QvnConfig::KinesisSettings::LoadFile(file.string());
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("larger than 64 KiB"), std::string::npos) << *refused;
    // The region is still the one from the second file, after two refused loads.
    EXPECT_EQ(KinesisConfig::Region(), "eu-west-1");
}

TEST(DataStreamAnswersTest, ReadersTakeOnlyWholeAnswers) {
    // One complete answer, then one flaw or more in each of the others: an empty secret, a number
    // for a secret, text in place of the object, an array at the top, no JSON, and bare nesting.
    struct Case {
        std::string text;
        bool credentials;
    } cases[] = {
        {R"({"IdentityId":"i","Credentials":{"AccessKeyId":"A","SecretKey":"S","SessionToken":"T","Expiration":9}})",
         true},
        {R"({"Credentials":{"AccessKeyId":"A","SecretKey":"","SessionToken":"T"}})", false},
        {R"({"Credentials":{"AccessKeyId":"A","SecretKey":5,"SessionToken":"T"}})", false},
        {R"({"Credentials":"A"})", false},
        {R"([{"Credentials":{}}])", false},
        {"not json", false},
        {std::string(40, '[') + std::string(40, ']'), false},
    };
    for (const auto& c : cases) {
        auto read = Engine::DataStream::ReadCredentialsAnswer(c.text);
        EXPECT_EQ(read.has_value(), c.credentials) << c.text;
        // Reading through an empty optional is undefined, so the fields are checked only for the
        // answer that was accepted.
        if (read) {
            EXPECT_EQ(read->SecretKey, "S");
            EXPECT_EQ(read->Expiration, 9);
        }
    }
    Engine::DataStream::PutRecordResponse response;
    Engine::DataStream::ReadPutRecordAnswer(R"({"SequenceNumber":"77","ShardId":"s-1"})", response);
    EXPECT_EQ(response.SequenceNumber, "77");
    EXPECT_EQ(response.ShardId, "s-1");
    Engine::DataStream::PutRecordResponse untouched;
    // A number where text is expected isn't converted: the field keeps its default, the empty
    // string.
    Engine::DataStream::ReadPutRecordAnswer(R"({"SequenceNumber":77})", untouched);
    EXPECT_EQ(untouched.SequenceNumber, "");
}

}  // namespace
