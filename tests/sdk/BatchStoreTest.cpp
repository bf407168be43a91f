// The batch log's store (a snapshot and a journal): what reads back as a store, a process
// killed at each point of a write, and the journal folded as it grows.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SdkTestSupport.hpp"
#include "core/Runtime/Utils/DataFormatter.hpp"
#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "sdk/core/Collector/BatchLogGraph.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"

namespace {

using Zel::UploadLogUtil;

std::vector<std::string> Actions(const std::vector<UploadLogUtil::BatchRecord>& records) {
    std::vector<std::string> out;
    for (const auto& record : records)
        for (const auto& [name, value] : record)
            if (name == "action") out.push_back(value);
    return out;
}

TEST(BatchStore, WhatReadsBackAsAStore) {
    struct Case {
        const char* what;
        std::string text;
        bool reads;
    };
    const std::string deep = std::string(40, '[') + std::string(40, ']');
    const Case cases[] = {
        {"a whole store", R"({"next_id":3,"records":[{"id":1,"record":[["action","a"],["timestamp","5"]]}]})",
         true},
        {"an empty list", R"({"next_id":1,"records":[]})", true},
        {"cut short", R"({"next_id":3,"records":[{"id":1,"record":[["action","a"])", false},
        {"a value that is no text", R"({"next_id":3,"records":[{"id":1,"record":[["action",7]]}]})", false},
        {"a pair of three", R"({"next_id":3,"records":[{"id":1,"record":[["a","b","c"]]}]})", false},
        {"a negative id", R"({"next_id":3,"records":[{"id":-1,"record":[]}]})", false},
        {"the last id there is", R"({"next_id":3,"records":[{"id":18446744073709551615,"record":[]}]})",
         false},
        {"no next id", R"({"records":[]})", false},
        {"nested deeper than a store", R"({"next_id":1,"records":[{"id":1,"record":)" + deep + "}]}", false},
        {"not JSON", "\x01\x02garbage", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UploadLogUtil::ReadStore(c.text).has_value(), c.reads);
    }
    const auto store = UploadLogUtil::ReadStore(
        R"({"next_id":2,"records":[{"id":9,"record":[["action","a"]]},{"id":4,"record":[]}]})");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->nextId, 10u) << "past every stored id";
    ASSERT_EQ(store->records.size(), 2u);
    EXPECT_EQ(store->records[0].first, 9u);
    EXPECT_EQ(store->records[0].second, (UploadLogUtil::BatchRecord{{"action", "a"}}));
}

// A damaged store file reads as missing; the next record starts a new list over it.
TEST(BatchStore, ADamagedFileStartsANewList) {
    ZelTest::SdkScope scope;
    std::filesystem::create_directories(scope.Data());
    QvnTest::WriteFile(Zel::Utils::GlobalUtil::sLogInfoPath(), R"({"next_id":3,"records":[{"id":1,)");
    auto& util = UploadLogUtil::Instance();
    util.ResetBatchLogForTests();
    util.IsEnableBatchLog = true;
    EXPECT_TRUE(util.StoredBatchLogs().empty());
    util.SaveBatchLog("fresh", "m", "default");
    util.ResetBatchLogForTests();
    EXPECT_EQ(Actions(util.StoredBatchLogs()), std::vector<std::string>{"fresh"});
    util.IsEnableBatchLog = false;
    util.ResetBatchLogForTests();
}

// The actions of the snapshot file as an object graph (none when it is not one).
std::vector<std::string> StoredActions() {
    std::vector<std::string> out;
    if (auto graph = Zel::Utils::CommonUtil::DeserializeObject<Zel::BatchLogGraph>(
            Zel::Utils::GlobalUtil::sLogInfoPath()))
        for (const auto& item : graph->Items)
            if (const auto action = item.find("action"); action != item.end()) out.push_back(action->second);
    return out;
}

std::vector<std::filesystem::path> Temporaries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> temps;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (Engine::IsAtomicTempName(entry.path().filename().string())) temps.push_back(entry.path());
    return temps;
}

// A process killed in the middle of a journal line, right after its sync, as a new snapshot
// is about to be written, and between its rename and the journal's reset: every record
// acknowledged before the kill is there once, in order, and the store goes on.
TEST(BatchStore, AKillAtAnyPointOfAWriteKeepsEveryAcknowledgedRecord) {
    using Point = UploadLogUtil::StorePoint;
    struct Case {
        const char* what;
        Point point;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"half a journal line written", Point::AppendHalfWritten, {"first", "second"}},
        {"a journal line synced", Point::AppendSynced, {"first", "second", "third"}},
        {"a new snapshot about to be written", Point::SnapshotStarting, {"first", "second", "third"}},
        {"a new snapshot renamed, the journal not reset",
         Point::SnapshotRenamed,
         {"first", "second", "third"}},
    };
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZelTest::SdkScope scope;
        auto& util = UploadLogUtil::Instance();
        util.ResetBatchLogForTests();
        util.IsEnableBatchLog = true;
        util.SaveBatchLog("first", "m", "default");
        ASSERT_EQ(Actions(util.StoredBatchLogs()), std::vector<std::string>{"first"});

        ::setenv("ZEL_BATCH_STORE_CHILD", Engine::Application::PersistentDataPath().c_str(), 1);
        ::setenv("ZEL_BATCH_STORE_POINT", std::to_string(static_cast<int>(c.point)).c_str(), 1);
        QvnTest::ChildProcess child;
        const bool started = child.Start(
            {exe, "--gtest_filter=BatchStoreChild.DISABLED_SaveAndDie", "--gtest_also_run_disabled_tests"},
            scope.Root() / "child.out", scope.Root() / "child.err");
        ::unsetenv("ZEL_BATCH_STORE_CHILD");
        ::unsetenv("ZEL_BATCH_STORE_POINT");
        ASSERT_TRUE(started);
        ASSERT_EQ(child.Wait(std::chrono::seconds(30)), -SIGKILL)
            << QvnTest::ReadFile(scope.Root() / "child.out") << QvnTest::ReadFile(scope.Root() / "child.err");

        // The child died where it was meant to.
        const std::string journal = QvnTest::ReadFile(UploadLogUtil::JournalPath());
        if (c.point == Point::AppendHalfWritten) {
            ASSERT_FALSE(journal.empty());
            EXPECT_NE(journal.back(), '\n') << "the journal ends in part of a line";
        }
        if (c.point == Point::SnapshotStarting) {
            EXPECT_EQ(StoredActions(), (std::vector<std::string>{"first"})) << "the snapshot before";
            EXPECT_NE(journal.find("third"), std::string::npos);
        }
        if (c.point == Point::SnapshotRenamed) {
            EXPECT_EQ(StoredActions(), (std::vector<std::string>{"first", "second", "third"}));
            EXPECT_NE(journal.find("third"), std::string::npos) << "both hold it";
        }

        util.ResetBatchLogForTests();  // this process reads the store again, as a new start would
        EXPECT_EQ(Actions(util.StoredBatchLogs()), c.kept);
        EXPECT_TRUE(Temporaries(scope.Data()).empty()) << "leftovers swept";
        util.SaveBatchLog("fourth", "m", "default");
        util.ResetBatchLogForTests();
        auto after = c.kept;
        after.push_back("fourth");
        EXPECT_EQ(Actions(util.StoredBatchLogs()), after);
        util.IsEnableBatchLog = false;
        util.ResetBatchLogForTests();
    }
}

// The process the kill test starts: "second" stored; then killed at the point it is given,
// while storing "third" (journal points) or while folding the journal at its next open.
TEST(BatchStoreChild, DISABLED_SaveAndDie) {
    const char* data = std::getenv("ZEL_BATCH_STORE_CHILD");
    const char* point = std::getenv("ZEL_BATCH_STORE_POINT");
    if (!data || !point) GTEST_SKIP() << "run by the kill test only";
    using Point = UploadLogUtil::StorePoint;
    const auto at = static_cast<Point>(std::atoi(point));
    Engine::ApplicationSettings app;
    app.persistentDataPath = data;
    app.temporaryCachePath = std::string(data) + "/../temp";
    ASSERT_FALSE(Engine::Application::Apply(app).has_value());
    auto& util = UploadLogUtil::Instance();
    util.IsEnableBatchLog = true;
    util.SaveBatchLog("second", "m", "default");
    ASSERT_EQ(Actions(util.StoredBatchLogs()), (std::vector<std::string>{"first", "second"}));
    auto die = [at](Point reached) {
        if (reached == at) ::kill(::getpid(), SIGKILL);
    };
    if (at == Point::AppendHalfWritten || at == Point::AppendSynced) {
        UploadLogUtil::SetStoreHookForTests(die);
        util.SaveBatchLog("third", "m", "default");
    } else {
        util.SaveBatchLog("third", "m", "default");
        ASSERT_EQ(Actions(util.StoredBatchLogs()), (std::vector<std::string>{"first", "second", "third"}));
        UploadLogUtil::SetStoreHookForTests(die);
        util.ResetBatchLogForTests();  // the next open folds the journal into a snapshot
    }
    (void)util.StoredBatchLogs();  // waits for the store, which never finishes
    ADD_FAILURE() << "still alive";
}

// Many adds: the journal is folded into the snapshot as it grows (so the bytes written stay
// in proportion to the records), both files are the owner's only, and a restart reads every
// record in order.
TEST(BatchStore, ManyAddsFoldTheJournalAndReadBackInOrder) {
    ZelTest::SdkScope scope;
    auto& util = UploadLogUtil::Instance();
    util.ResetBatchLogForTests();
    util.IsEnableBatchLog = true;
    const std::string body(300, 'x');
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        expected.push_back("a" + std::to_string(i));
        util.SaveBatchLog(expected.back(), body + std::to_string(i), "default");
    }
    EXPECT_EQ(Actions(util.StoredBatchLogs()), expected);
    const std::filesystem::path snapshot = Zel::Utils::GlobalUtil::sLogInfoPath();
    const std::filesystem::path journal = UploadLogUtil::JournalPath();
    EXPECT_FALSE(UploadLogUtil::ReadStore(QvnTest::ReadFile(snapshot))) << "no JSON store";
    EXPECT_GT(StoredActions().size(), 100u) << "folded at least once, as an object graph";
    EXPECT_LT(std::filesystem::file_size(journal), 2 * std::filesystem::file_size(snapshot) + 4096)
        << "folded once twice the snapshot";
    for (const auto& file : {snapshot, journal})
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << file;
    util.ResetBatchLogForTests();
    EXPECT_EQ(Actions(util.StoredBatchLogs()), expected);
    EXPECT_EQ(std::filesystem::file_size(journal), 0u) << "folded at the open";
    util.IsEnableBatchLog = false;
    util.ResetBatchLogForTests();
}

}  // namespace

namespace {

std::vector<std::string> Field(const std::vector<UploadLogUtil::BatchRecord>& records,
                               const std::string& key) {
    std::vector<std::string> out;
    for (const auto& record : records)
        for (const auto& [name, value] : record)
            if (name == key) out.push_back(value);
    return out;
}

}  // namespace

// Records saved within one millisecond are all kept, each with a timestamp of its own.
TEST(BatchStore, RecordsOfOneMillisecondEachKeepTheirOwnTimestamp) {
    ZelTest::SdkScope scope;
    std::filesystem::create_directories(scope.Data());
    ZelTest::ManualClock clock(Engine::DateTime::UtcNow());
    auto& util = UploadLogUtil::Instance();
    util.ResetBatchLogForTests();
    util.IsEnableBatchLog = true;
    for (const char* action : {"a", "b", "c"}) util.SaveBatchLog(action, "m", "default");
    util.ResetBatchLogForTests();  // read back from the file
    const auto stored = util.StoredBatchLogs();
    EXPECT_EQ(Actions(stored), (std::vector<std::string>{"a", "b", "c"}));
    const auto stamps = Field(stored, "timestamp");
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_LT(std::stoll(stamps[0]), std::stoll(stamps[1]));
    EXPECT_LT(std::stoll(stamps[1]), std::stoll(stamps[2]));
    util.IsEnableBatchLog = false;
    util.ResetBatchLogForTests();
}

// The snapshot written straight from the records is the generic object-graph writer's, byte
// for byte: texts shared within and across records, empty records and texts, lengths past
// one length byte, text beyond ASCII; a record naming a field twice is left to the generic path.
TEST(BatchStore, TheSnapshotIsTheObjectGraphWritersBytes) {
    using Fields = Zel::BatchLogFields;
    const std::string longText(300, 'L');
    std::vector<Fields> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({{"trace_id", "t"},
                        {"action", "a" + std::to_string(i % 7)},
                        {"timestamp", std::to_string(1000 + i)},
                        {"message", i % 3 ? "m" : longText + std::to_string(i)}});
    struct Case {
        const char* what;
        std::vector<Fields> records;
    };
    const Case cases[] = {
        {"no record", {}},
        {"one empty record", {{}}},
        {"empty records around full ones", {{}, {{"a", "1"}}, {}, {{"a", "1"}, {"b", ""}}, {}}},
        {"a value equal to a name", {{{"action", "action"}, {"x", "action"}}, {{"action", "x"}}}},
        {"text beyond ASCII and a long text", {{{"message", "é & \"q\" 日本"}, {"long", longText}}}},
        {"many records", many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Zel::BatchLogGraph graph;
        std::vector<const Fields*> pointers;
        for (const Fields& fields : c.records) {
            pointers.push_back(&fields);
            Zel::BatchLogRecord item;
            for (const auto& [name, value] : fields) item.InsertOrAssign(name, value);
            graph.Items.push_back(std::move(item));
        }
        const auto direct = Zel::BatchLogGraphBytes(pointers);
        ASSERT_TRUE(direct);
        EXPECT_EQ(*direct, Qvn::DataFormatter::ToBytes(graph));
    }
    const Fields twice = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
    const Fields* one[] = {&twice};
    EXPECT_FALSE(Zel::BatchLogGraphBytes(one));
}

// A record naming a field twice (an earlier store may hold one) is folded as the generic
// writer does: the first place, the last value.
TEST(BatchStore, ARecordNamingAFieldTwiceFoldsAsTheGraphHoldsIt) {
    ZelTest::SdkScope scope;
    std::filesystem::create_directories(scope.Data());
    QvnTest::WriteFile(Zel::Utils::GlobalUtil::sLogInfoPath(),
                       R"({"next_id":2,"records":[{"id":1,"record":[["action","a"],["timestamp","5"],)"
                       R"(["action","b"]]}]})");
    auto& util = UploadLogUtil::Instance();
    util.ResetBatchLogForTests();
    (void)util.StoredBatchLogs();  // the first open moves the store into the graph
    util.ResetBatchLogForTests();
    EXPECT_EQ(util.StoredBatchLogs(),
              (std::vector<UploadLogUtil::BatchRecord>{{{"action", "b"}, {"timestamp", "5"}}}));
    util.ResetBatchLogForTests();
}

// Texts that JSON escapes come back from the journal as they were saved (text that is not
// UTF-8 as replacement characters, as the JSON writer gives it).
TEST(BatchStore, EscapedTextsReadBackFromTheJournal) {
    ZelTest::SdkScope scope;
    std::filesystem::create_directories(scope.Data());
    const std::pair<std::string, std::string> cases[] = {
        {"quote \" and \\ backslash", "quote \" and \\ backslash"},
        {"lines\nand\ttabs\x01\x1f", "lines\nand\ttabs\x01\x1f"},
        {"é 日本 😀", "é 日本 😀"},
        {"cut \xff\xfe here", "cut \xEF\xBF\xBD\xEF\xBF\xBD here"},
        {"", ""},
    };
    auto& util = UploadLogUtil::Instance();
    util.ResetBatchLogForTests();
    util.IsEnableBatchLog = true;
    std::vector<std::string> expected;
    for (const auto& [saved, read] : cases) {
        util.SaveBatchLog("a", saved, "default");
        expected.push_back(read);
    }
    (void)util.StoredBatchLogs();
    EXPECT_GT(std::filesystem::file_size(UploadLogUtil::JournalPath()), 0u) << "not folded yet";
    util.ResetBatchLogForTests();  // replays the journal
    EXPECT_EQ(Field(util.StoredBatchLogs(), "message"), expected);
    util.IsEnableBatchLog = false;
    util.ResetBatchLogForTests();
}

// A store in the object-graph format is read with every record and field (pairs of one
// timestamp included); the store's own crash leftovers go at first open.
TEST(BatchStore, AGraphStoreReadsBackWholeAndLeftoversSwept) {
    ZelTest::SdkScope scope;
    std::filesystem::create_directories(scope.Data());
    const std::filesystem::path path = Zel::Utils::GlobalUtil::sLogInfoPath();
    Zel::BatchLogGraph legacy;
    for (int i = 0; i < 7; ++i) {
        Qvn::InsertionOrderedMap<std::string, std::string> record;
        record.InsertOrAssign("trace_id", "t");
        record.InsertOrAssign("action", "old" + std::to_string(i));
        record.InsertOrAssign("timestamp", std::to_string(1000 + i / 2));  // pairs share one
        record.InsertOrAssign("message", "é & \"q\"");
        legacy.Items.push_back(std::move(record));
    }
    const auto bytes = Qvn::DataFormatter::ToBytes(legacy);
    QvnTest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    const std::filesystem::path leftover =
        path.parent_path() / ("." + path.filename().string() + ".tmp.Ab12Cd");
    const std::filesystem::path foreign = path.parent_path() / ".other.tmp.Ab12Cd";
    QvnTest::WriteFile(leftover, "half a store");
    QvnTest::WriteFile(foreign, "not ours");

    auto& util = UploadLogUtil::Instance();
    util.ResetBatchLogForTests();
    const auto moved = util.StoredBatchLogs();
    ASSERT_EQ(moved.size(), 7u);
    for (size_t i = 0; i < moved.size(); ++i)
        EXPECT_EQ(moved[i], (UploadLogUtil::BatchRecord{{"trace_id", "t"},
                                                        {"action", "old" + std::to_string(i)},
                                                        {"timestamp", std::to_string(1000 + i / 2)},
                                                        {"message", "é & \"q\""}}));
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(foreign)) << "another file's";
    EXPECT_EQ(StoredActions().size(), 7u);
    util.ResetBatchLogForTests();
    EXPECT_EQ(util.StoredBatchLogs(), moved);
    util.ResetBatchLogForTests();
}

// The JSON store of the releases before (a snapshot with ids and a journal of id lines) is
// read once and moved into the object graph; the journal then starts afresh.
TEST(BatchStore, AnEarlierJsonStoreIsMovedIntoTheGraph) {
    ZelTest::SdkScope scope;
    std::filesystem::create_directories(scope.Data());
    QvnTest::WriteFile(Zel::Utils::GlobalUtil::sLogInfoPath(),
                       R"({"next_id":3,"records":[{"id":1,"record":[["action","a"],["timestamp","5"]]},)"
                       R"({"id":2,"record":[["action","b"],["timestamp","6"]]}]})");
    QvnTest::WriteFile(UploadLogUtil::JournalPath(),
                       "{\"id\":2,\"record\":[[\"action\",\"b\"],[\"timestamp\",\"6\"]]}\n"
                       "{\"id\":3,\"record\":[[\"action\",\"c\"],[\"timestamp\",\"7\"]]}\n"
                       "{\"remove\":[1]}\n");
    auto& util = UploadLogUtil::Instance();
    util.ResetBatchLogForTests();
    EXPECT_EQ(Actions(util.StoredBatchLogs()), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(StoredActions(), (std::vector<std::string>{"b", "c"})) << "now an object graph";
    EXPECT_EQ(std::filesystem::file_size(UploadLogUtil::JournalPath()), 0u);
    util.IsEnableBatchLog = true;
    util.SaveBatchLog("d", "m", "default");
    util.ResetBatchLogForTests();
    EXPECT_EQ(Actions(util.StoredBatchLogs()), (std::vector<std::string>{"b", "c", "d"}));
    util.IsEnableBatchLog = false;
    util.ResetBatchLogForTests();
}
