// The SDK logger and its collected log file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "SdkTestSupport.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Utils/LogCache.hpp"
#include "sdk/core/Utils/LogScrubber.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

// Outside the anonymous namespace, so that the exported symbol names the frames.
__attribute__((noinline)) std::string ErrorEntryAtDepth(int depth, volatile int* sink) {
    if (depth > 0) {
        // The result is kept in a local and the volatile write follows the call, so the call
        // cannot become a tail call and every level keeps its own stack frame. With depth 40 that
        // makes 41 frames of this function.
        std::string inner = ErrorEntryAtDepth(depth - 1, sink);
        *sink = depth;
        return inner;
    }
    return Zel::Utils::LogUtil::GetLogString(Zel::Utils::LogUtil::Level::Error, "[sdkzel]", "boom");
}

namespace {

namespace fs = std::filesystem;
using Engine::DateTime;
using Engine::DateTimeKind;
using Zel::Utils::LogCache;
using Zel::Utils::LogScrubber;
using Zel::Utils::LogUtil;
using ZelTest::ManualClock;
using ZelTest::SdkScope;

DateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return DateTime(y, mo, d, h, mi, s, ms, DateTimeKind::Utc);
}

// The error_code overload does not throw; a missing or unreadable file counts as 0 bytes. A size
// of 0 therefore does not prove that the file exists.
uintmax_t SizeOf(const fs::path& p) {
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// Counts lines that begin with the prefix; a match further along a line is ignored, and two
// matches in one line count once at most.
int CountLines(const std::string& text, const std::string& prefix) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix)) ++n;
    }
    return n;
}

// With the clock held still the whole entry can be compared as text. The 42 ms appear as ".042",
// and an empty message still leaves the space after the tag and the line end.
TEST(SdkLog, EntryFormatUnderAFixedClock) {
    SdkScope scope;
    ManualClock clock(Utc(2024, 3, 1, 7, 5, 9, 42));
    EXPECT_EQ(LogUtil::GetLogString(LogUtil::Level::Warning, "[sdkzel]", "disk low"),
              "[UTC 2024-03-01 07:05:09.042] [Warning] [sdkzel] disk low\n");
    EXPECT_EQ(LogUtil::GetLogString(LogUtil::Level::Information, "[sdkzel]", ""),
              "[UTC 2024-03-01 07:05:09.042] [Information] [sdkzel] \n");

    // Error entries carry the caller's frames, at most ten, each " -at <frame>".
    volatile int sink = 0;
    // 41 frames of the helper lie on the stack, well over the limit, so exactly ten lines show
    // that the limit cuts and not that the stack was short.
    const std::string deep = ErrorEntryAtDepth(40, &sink);
    ASSERT_TRUE(deep.starts_with("[UTC 2024-03-01 07:05:09.042] [Error] [sdkzel] boom\n")) << deep;
    EXPECT_EQ(CountLines(deep, " -at "), 10) << deep;
    EXPECT_NE(deep.find("ErrorEntryAtDepth"), std::string::npos) << deep;
    const std::string shallow = LogUtil::GetLogString(LogUtil::Level::Error, "[sdkzel]", "x");
    // How many frames lie above a test body depends on the test runner, so only the range is
    // checked here.
    EXPECT_GE(CountLines(shallow, " -at "), 1);
    EXPECT_LE(CountLines(shallow, " -at "), 10);
}

TEST(SdkLog, EachSwitchAlone) {
    struct Case {
        bool internal, collect;
    };
    for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "internal=" << c.internal << " collect=" << c.collect);
        SdkScope scope;
        ManualClock clock(Utc(2024, 3, 1, 7, 0, 0));
        Engine::LogCapture console;
        LogUtil::SetInternalLogEnable(c.internal);
        LogUtil::SetCollectLogEnable(c.collect);
        // I() gives null when both switches are off, which is why callers test the pointer before
        // they log. One switch alone is enough to get a logger.
        EXPECT_EQ(LogUtil::I() != nullptr, c.internal || c.collect);
        if (auto* log = LogUtil::I()) {
            log->Log("hello", "Caller");
            log->LogWarning("careful");
            log->LogError("broken");
        }
        EXPECT_EQ(console.Contains("[sdkzel]Caller: hello"), c.internal);
        EXPECT_EQ(console.Contains("careful"), c.internal);
        // Entries reach the file through a flush, so without this wait the read below could come
        // too early. The result is not checked, because the loop also covers the rounds in which
        // nothing is collected.
        LogCache::Instance().FlushAndWait(std::chrono::seconds(10));
        const std::string file = QvnTest::ReadFile(LogCache::GetCachePath(clock.Now()));
        EXPECT_EQ(
            file.find("[UTC 2024-03-01 07:00:00.000] [Information] [sdkzel] hello\n") != std::string::npos,
            c.collect)
            << file;
        EXPECT_EQ(file.find("[Warning] [sdkzel] careful\n") != std::string::npos, c.collect);
        // The match runs across the line end into " -at ", so it also shows that the frames
        // directly follow their error entry in the file.
        EXPECT_EQ(file.find("[Error] [sdkzel] broken\n -at ") != std::string::npos, c.collect);
        EXPECT_EQ(file.find("Caller"), std::string::npos) << "the caller's tag stays off the file";
    }
}

// The switches go on and off in nested order, and each change has to leave its notice on the
// console, including the last one, which reports that the console log itself went off.
TEST(SdkLog, SwitchNoticesAndConsoleOnlyFormat) {
    SdkScope scope;
    Engine::LogCapture console;
    LogUtil::SetInternalLogEnable(true);
    LogUtil::SetCollectLogEnable(true);
    LogUtil::SetCollectLogEnable(false);
    LogUtil::SetInternalLogEnable(false);
    for (const char* notice : {"[sdkzel] enable sdkzel log", "[sdkzel] enable sdkzel collect log",
                               "[sdkzel] disable sdkzel collect log", "[sdkzel] disable sdkzel log"}) {
        EXPECT_TRUE(console.Contains(notice)) << notice;
    }
    // The format form looks at no switch and needs an argument.
    const Engine::FormatArg args[] = {Engine::FormatArg(7)};
    // Both switches are off again by now, so the line below can reach the console only if this
    // form ignores them.
    LogUtil::Log("count {0}", args);
    LogUtil::Log("no args", std::span<const Engine::FormatArg>());
    EXPECT_TRUE(console.Contains("count 7"));
    EXPECT_FALSE(console.Contains("no args"));
}

// Fixture for tests of the buffer and its day file. Most tests build their own LogCache, so their
// buffer starts empty and can be inspected alone; those that log through LogUtil use the shared
// instance.
class SdkLogCache : public testing::Test {
protected:
    // Runs after the members are built, so the scope and the fixed clock are already in place when
    // collecting goes on. The timed flush does nothing while this switch is off.
    void SetUp() override { LogUtil::SetCollectLogEnable(true); }
    SdkScope scope;
    // Declared after scope, so it is built later and destroyed first; the clock is never held past
    // the end of the scope.
    ManualClock clock{Utc(2024, 3, 1, 12, 0, 0)};
};

TEST_F(SdkLogCache, BufferLimits) {
    {
        LogCache cache;
        cache.WriteLog(std::string(LogCache::MAX_CACHE_SIZE, 'a'));
        EXPECT_EQ(cache.CacheSize(), LogCache::MAX_CACHE_SIZE) << "exactly 1 MiB fits an empty buffer";
    }
    {
        LogCache cache;
        // An entry larger than the whole buffer would not fit even after a flush, so it must not
        // be left waiting: both the buffer and the pending count stay at 0.
        cache.WriteLog(std::string(LogCache::MAX_CACHE_SIZE + 1, 'a'));
        EXPECT_EQ(cache.CacheSize(), 0u) << "one byte more is dropped";
        EXPECT_EQ(cache.PendingBytes(), 0u);
    }
}

TEST_F(SdkLogCache, AnEntryThatDoesNotFitWaitsForTheFlush) {
    LogCache cache;
    cache.WriteLog(std::string(1'000'000, 'a'));
    // 1,000,000 + 100,000 bytes is more than the 1,048,576 the buffer holds.
    cache.WriteLog(std::string(100'000, 'b'));  // does not fit: the buffer is flushed first
    // No flush was asked for by the test; WriteLog started one itself, and the sizes below are
    // settled only once that work is done.
    ASSERT_TRUE(cache.WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(SizeOf(cache.CachePath()), 1'000'000u);
    EXPECT_EQ(cache.CacheSize(), 100'000u) << "the entry is now the buffer's only content";
    cache.Flush().wait();
    const std::string file = QvnTest::ReadFile(cache.CachePath());
    ASSERT_EQ(file.size(), 1'100'000u);
    // The first b at 1,000,000 and the last a at 999,999 show that the blocks meet without mixing,
    // so the waiting entry did not overtake the earlier one.
    EXPECT_EQ(file.find_first_of('b'), 1'000'000u);
    EXPECT_EQ(file.find_last_of('a'), 999'999u);
}

TEST_F(SdkLogCache, AFullDayFileTurnsCollectingOff) {
    LogCache cache;
    { std::ofstream out(cache.CachePath(), std::ios::binary); }
    // resize_file needs an existing file, hence the empty one created just before. It sets the
    // length without the test having to write 52 MB.
    fs::resize_file(cache.CachePath(), 52'000'000);
    cache.WriteLog(std::string(500'000, 'x'));
    Engine::LogCapture console;
    // The flush finds that 52,000,000 + 500,000 bytes are too many for one day and turns the
    // switch off itself. The capture has to exist before this call to see the notice.
    cache.Flush().wait();
    EXPECT_EQ(SizeOf(cache.CachePath()), 52'000'000u) << "nothing appended";
    EXPECT_FALSE(LogUtil::GetCollectLogEnable());
    EXPECT_EQ(cache.CacheSize(), 500'000u) << "the buffer is kept";
    EXPECT_TRUE(console.Contains("[sdkzel] disable sdkzel collect log"));
}

TEST_F(SdkLogCache, FlushWhenDueEverySixtySeconds) {
    LogCache cache;
    cache.WriteLog("entry\n");
    // 30 s after the entry is too early; the 31 s added further down make 61 s, just past the
    // interval.
    clock.AdvanceMs(30'000);
    cache.FlushIfNeeded();
    // The wait matters although no write is expected: it shows that the file is absent because
    // nothing was flushed, not because a write is still under way.
    ASSERT_TRUE(cache.WaitIdle(std::chrono::seconds(10)));
    EXPECT_FALSE(fs::exists(cache.CachePath()));
    clock.AdvanceMs(31'000);
    cache.FlushIfNeeded();
    ASSERT_TRUE(cache.WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(QvnTest::ReadFile(cache.CachePath()), "entry\n");
    // Collected logging off: nothing is due.
    cache.WriteLog("more\n");
    LogUtil::SetCollectLogEnable(false);
    // Two minutes is far past the interval and an entry is in the buffer, so the switch is the
    // only thing left that holds the flush back.
    clock.AdvanceMs(120'000);
    cache.FlushIfNeeded();
    ASSERT_TRUE(cache.WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(QvnTest::ReadFile(cache.CachePath()), "entry\n");
}

TEST_F(SdkLogCache, SweepOfExpiredFiles) {
    // The sweep happens while a LogCache is constructed and measures age from this time, so the
    // clock must be set before the first one is built. At 08:00 on the 10th, the file of the 5th
    // is 5 days and 8 hours old and goes; that of the 6th is 4 days and 8 hours old and stays.
    clock.Set(Utc(2024, 3, 10, 8, 0, 0));
    const fs::path folder = scope.Data() / "zel/log";
    fs::create_directories(folder);
    for (const char* name : {"log_20240305.log", "log_20240306.zip", "log_20240310.log", "notes.txt"}) {
        QvnTest::WriteFile(folder / name, "x");
    }
    testing::internal::CaptureStdout();
    { LogCache cache; }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(folder / "log_20240305.log")) << "more than 5 days after its 00:00";
    EXPECT_TRUE(fs::exists(folder / "log_20240306.zip"));
    EXPECT_TRUE(fs::exists(folder / "log_20240310.log"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    // A name without a date cannot be aged, so the file is left alone and reported on standard
    // output. The sweep carries on: the other files are still handled as they should be.
    EXPECT_NE(
        out.find("CheckExpiredLog remove cache failed,path is " + (folder / "notes.txt").string() + ": "),
        std::string::npos)
        << out;
    // A missing folder is created.
    fs::remove_all(folder);
    { LogCache cache; }
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(SdkLogCache, AProcessStartedBeforeMidnightKeepsItsFirstDaysFile) {
    clock.Set(Utc(2024, 3, 1, 23, 59, 0));
    // The logger is fetched and used before the clock passes midnight, which ties the cache to the
    // file of March 1.
    ASSERT_NE(LogUtil::I(), nullptr);
    LogUtil::I()->Log("before");
    clock.Set(Utc(2024, 3, 2, 0, 1, 0));
    LogUtil::I()->Log("after");
    ASSERT_TRUE(LogCache::Instance().FlushAndWait(std::chrono::seconds(10)));
    const std::string file = QvnTest::ReadFile(scope.Data() / "zel/log/log_20240301.log");
    EXPECT_NE(file.find("[UTC 2024-03-01 23:59:00.000] [Information] [sdkzel] before\n"), std::string::npos);
    // The stamp inside the entry follows the clock to March 2 while the file name does not, so a
    // reader who looks for a day's entries may find them in the file of the day before.
    EXPECT_NE(file.find("[UTC 2024-03-02 00:01:00.000] [Information] [sdkzel] after\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(scope.Data() / "zel/log/log_20240302.log"));
}

TEST_F(SdkLogCache, LinesFromFourThreadsEachExactlyOnce) {
    // More than one buffer's worth, so entries also wait for flushes.
    constexpr int kThreads = 4;
    // 4 x 2,500 lines of about 160 bytes each come to some 1.6 million bytes, against a buffer of
    // 1,048,576.
    constexpr int kLines = 2500;
    const std::string pad(100, '.');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it while the threads run; pad can be shared by
        // reference because it is constant and outlives the join.
        threads.emplace_back([t, &pad] {
            for (int i = 0; i < kLines; ++i) {
                if (auto* log = LogUtil::I())
                    log->Log("t" + std::to_string(t) + "-" + std::to_string(i) + pad);
            }
        });
    }
    for (auto& th : threads) th.join();
    LogCache& cache = LogCache::Instance();
    // One flush may not be enough: entries that waited for room enter the buffer only after it was
    // emptied and need another round. The limit of 20 turns a cache that never drains into a
    // failed count below instead of an endless loop.
    for (int round = 0; round < 20 && (cache.CacheSize() > 0 || cache.PendingBytes() > 0); ++round) {
        ASSERT_TRUE(cache.FlushAndWait(std::chrono::seconds(10)));
    }
    const std::string file = QvnTest::ReadFile(cache.CachePath());
    std::map<std::string, int> seen;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("[sdkzel] ");
        ASSERT_NE(at, std::string::npos) << line;
        // 9 is the length of "[sdkzel] ", so the key is the message alone, without the stamp. A
        // line written twice raises its count, and a torn line fails the tag check or adds a wrong
        // key.
        ++seen[line.substr(at + 9)];
    }
    // 10,000 distinct messages, each seen once, rule out loss and repetition together.
    ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
    for (const auto& [text, count] : seen) ASSERT_EQ(count, 1) << text;
    // Each thread's lines keep their order.
    for (int t = 0; t < kThreads; ++t) {
        size_t last = 0;
        // Every 97th line is a sample, 26 per thread, since each search scans the file from its
        // start.
        for (int i = 0; i < kLines; i += 97) {
            // The dot is the first character of the padding and ends the number; without it
            // "t0-97" would also match "t0-970".
            const size_t at = file.find("t" + std::to_string(t) + "-" + std::to_string(i) + ".");
            ASSERT_NE(at, std::string::npos);
            EXPECT_GE(at, last);
            last = at;
        }
    }
}

TEST_F(SdkLogCache, AFailingDiskIsReportedOnceOnStandardOutput) {
    LogCache cache;
    // Opening the path for writing now fails, which stands in for a disk error without needing
    // special rights.
    fs::create_directories(cache.CachePath());  // the log file's name is taken by a folder
    cache.WriteLog("kept\n");
    Engine::LogCapture console;
    testing::internal::CaptureStdout();
    // The wait has to end before the capture is closed, or the message could be missed.
    cache.Flush().wait();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountLines(out, "Write cache file failed: "), 1) << out;
    EXPECT_EQ(cache.CacheSize(), 5u) << "the entries stay for the next flush";
    EXPECT_FALSE(console.Contains("Write cache file failed")) << "never through the log";
    // remove deletes an empty folder, so the name is free again. The next flush then writes the 5
    // bytes kept from the failed one, with no new WriteLog.
    fs::remove(cache.CachePath());
    cache.Flush().wait();
    EXPECT_EQ(QvnTest::ReadFile(cache.CachePath()), "kept\n");
}

TEST_F(SdkLogCache, DayDataOfMissingFileIsEmpty) {
    EXPECT_TRUE(LogCache::GetCacheLogData(Utc(2020, 1, 1, 0, 0, 0)).empty());
    // Only the date enters the name; the hour 5 leaves no trace, and the archive differs from the
    // log by its extension alone.
    EXPECT_EQ(LogCache::GetCachePath(Utc(2024, 3, 1, 5, 0, 0)),
              (scope.Data() / "zel/log/log_20240301.log").string());
    EXPECT_EQ(LogCache::GetCacheZipPath(Utc(2024, 3, 1, 5, 0, 0)),
              (scope.Data() / "zel/log/log_20240301.zip").string());
}

TEST(SdkLogScrubber, SecretShapes) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A secret is found by its name, and just the value is replaced, so quotes, spacing and
    // escaping around it stay as they were. Names match as a whole and in any case shown:
    // "Access_Token" is hidden, while "passwords" and "device_token_duration" pass. A value in
    // escaped quotes ends at a quote of its own escape level, so the deeper quote within p\\\"q
    // does not cut it short. A null or empty value stays, and an address loses its query and
    // fragment entirely.
    const Case cases[] = {
        {R"({"jwt":"eyJ.abc","user":"bob"})", R"({"jwt":"***","user":"bob"})"},
        {R"({"refresh_token" : "r1", "n":1})", R"({"refresh_token" : "***", "n":1})"},
        {R"({"password":123456,"x":true})", R"({"password":***,"x":true})"},
        {R"({"id_num":null})", R"({"id_num":null})"},
        {R"({"Access_Token":"A"})", R"({"Access_Token":"***"})"},
        {R"({"character_id_token":"c1"})", R"({"character_id_token":"***"})"},
        {R"({"s3_sk":"k","s3_session_token":"t","s3_ak":"public"})",
         R"({"s3_sk":"***","s3_session_token":"***","s3_ak":"public"})"},
        {R"(common_param={\"phone_password\":\"p\\\"q\",\"a\":1})",
         R"(common_param={\"phone_password\":\"***\",\"a\":1})"},
        {R"({"v":"say \"jwt\":\"zzz\""})", R"({"v":"say \"jwt\":\"***\""})"},
        {"password=hunter2&user=bob", "password=***&user=bob"},
        {"form verification_code=9876 email_password=e id_token=i",
         "form verification_code=*** email_password=*** id_token=***"},
        {"Authorization: Bearer abc.def.ghi done", "Authorization: Bearer *** done"},
        {"GET https://h.example/zel/name?client_id=a&jwt=b done", "GET https://h.example/zel/name done"},
        {"url=http://127.0.0.1:8080/x?y=1#frag", "url=http://127.0.0.1:8080/x"},
        {"passwords=1 jwtx=2 my_jwt_x=3", "passwords=1 jwtx=2 my_jwt_x=3"},
        // Every name of a token, password, key or receipt, however it is written.
        {"token=abc", "token=***"},
        {"sk=1 iap_info=2 secret_key=3 private_key=4 store_key=5 api_key=6 signing_key=7 user_id_num=8",
         "sk=*** iap_info=*** secret_key=*** private_key=*** store_key=*** api_key=*** signing_key=*** "
         "user_id_num=***"},
        {"game_jwt=1 SigningKey=2 STOREKEY=3 ApiKey=4 PrivateKey=5 SecretKey=6 x_verification_code=7",
         "game_jwt=*** SigningKey=*** STOREKEY=*** ApiKey=*** PrivateKey=*** SecretKey=*** "
         "x_verification_code=***"},
        {R"({"purchaseToken":"pt","PaypalSecret":"ps","ClientKey":"ck","client_key":"k2"})",
         R"({"purchaseToken":"***","PaypalSecret":"***","ClientKey":"***","client_key":"***"})"},
        {R"({"iap_data":"{\"orderId\":\"GPA.1\"}","signature":"c2ln","receipt":"r"})",
         R"({"iap_data":"***","signature":"***","receipt":"***"})"},
        {R"({"device_token_duration":3600,"ShopProductKey":"gem","token_count":2})",
         R"({"device_token_duration":3600,"ShopProductKey":"gem","token_count":2})"},
        {"plain text with no secrets", "plain text with no secrets"},
        {"password", "password"},
        {"jwt=", "jwt="},
    };
    // The whole output is compared, so hiding too much fails as surely as hiding too little.
    for (const Case& c : cases) EXPECT_EQ(LogScrubber::Scrub(c.in), c.out) << c.in;
}

TEST(SdkLogScrubber, AppliedBeforeConsoleAndFile) {
    SdkScope scope;
    ManualClock clock(Utc(2024, 3, 1, 7, 0, 0));
    LogUtil::SetInternalLogEnable(true);
    LogUtil::SetCollectLogEnable(true);
    Engine::LogCapture console;
    // Two rules meet in one line: the JSON value is replaced by stars, while the second secret
    // vanishes with the address's query.
    LogUtil::I()->Log(R"(answer {"jwt":"SECRET1"} https://x/?refresh_token=SECRET2)", "T");
    LogUtil::I()->LogError("password=SECRET3");
    LogCache::Instance().FlushAndWait(std::chrono::seconds(10));
    const std::string file = QvnTest::ReadFile(LogCache::GetCachePath(clock.Now()));
    for (const char* secret : {"SECRET1", "SECRET2", "SECRET3"}) {
        EXPECT_FALSE(console.Contains(secret)) << secret;
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    }
    // This shows that the line did reach the console, so the secret is absent because it was
    // scrubbed and not because the line was lost.
    EXPECT_TRUE(console.Contains(R"([sdkzel]T: answer {"jwt":"***"} https://x/)"));
}

}  // namespace
