/*
 * Drives the log dispatcher end to end and reads back the text files it leaves in a temporary
 * folder. A test sets up the dispatcher with a clock of its choice, logs through the engine, then
 * flushes or shuts down before it parses or searches the file, because writing runs on a separate
 * thread. The dispatcher, the redactor, the debug switch and the settings loader are process-wide,
 * so the fixture or the test puts them back at the end. Crash behaviour needs a real death: one
 * test starts this same binary again, passes it a mode through an environment variable, and checks
 * the file that the killed child shared with it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Debug/LogDispatcher.hpp"
#include "core/Runtime/Debug/LogFileSettings.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "support/TestSupport.hpp"

using namespace Qvn;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Shared by the child that logs the burst and the parent that counts it; both run the same binary,
// so the numbers agree.
constexpr int kFrameLines = 20000;

class LogFiles : public ::testing::Test {
protected:
    // Computes the log folder path but does not create it: tests that plant files there first
    // create the folder themselves.
    void SetUp() override {
        Engine::ApplicationSettings s;
        s.persistentDataPath = (m_dir / "data").string();
        s.temporaryCachePath = (m_dir / "temp").string();
        ASSERT_EQ(Engine::Application::Apply(s), std::nullopt);
        m_logFolder = m_dir / "data" / "log";
    }
    // DeInit comes first so that no writer is running while the rest is reset. Many tests have
    // already called it, so a second call must do nothing.
    void TearDown() override {
        LogDispatcher::DeInit();
        Engine::Log::SetRedactor(nullptr);
        D::SetEnable(false);
    }
    // A fixed clock makes the file name predictable: 2024-05-06 07:08:09 gives
    // log-20240506070809.txt. The delay is counted in days.
    static LogFileWriter::Options At(Engine::DateTime now, int expirationDelay = 7) {
        return {[now] { return now; }, expirationDelay};
    }
    // Entries of a file as (header line, stack text) pairs; fails on a line that is not an entry.
    struct Entry {
        std::string type, time, message, stack;
    };
    // Splits the text at header lines; whatever lies between two headers becomes the stack of the
    // entry above it. A message with a line break would therefore show its later lines as stack,
    // so the tests that parse entries log messages of one line.
    static std::vector<Entry> Entries(const std::string& text) {
        static const std::regex header(
            R"(^\[(Error|Assert|Warning|Log|Exception)\]\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3})\](.*)$)");
        std::vector<Entry> out;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_match(line, m, header)) {
                // The match refers into line, which the next getline overwrites; the conversion to
                // strings makes the copies that outlive it.
                out.push_back({m[1], m[2], m[3], ""});
                continue;
            }
            // A non-fatal failure, so parsing goes on and the caller still gets the entries that
            // follow.
            if (out.empty()) {
                ADD_FAILURE() << "text before the first entry: " << line;
                continue;
            }
            // The stack-trace lines of the last entry, then the empty end of the entry.
            if (!out.back().stack.empty() || !line.empty()) out.back().stack += line + "\n";
        }
        return out;
    }

    // The test framework calls TearDown before it destroys the fixture, so this object outlives
    // the dispatcher's writer.
    QvnTest::TempDir m_dir{"logfiles"};
    fs::path m_logFolder;
};

TEST_F(LogFiles, EveryLineFromEveryThreadLandsOnceInOrderPerThread) {
    EXPECT_EQ(LogDispatcher::LogFilePath(), "");
    Engine::Log::SetConsole(false);
    LogDispatcher::Init(At(Engine::DateTime(2024, 5, 6, 7, 8, 9, Engine::DateTimeKind::Local)));
    LogDispatcher::Init();  // a second Init does nothing
    // Kept in a local because the dispatcher answers an empty path after DeInit.
    std::string path = LogDispatcher::LogFilePath();
    EXPECT_EQ(path, (m_logFolder / "log-20240506070809.txt").string());

    constexpr int kLines = 300;
    // Numbers its lines from 0, so that the reader can check both the count and the order for each
    // tag.
    auto producer = [](const std::string& tag) {
        for (int i = 0; i < kLines; ++i) Engine::Log::Info(tag + " line " + std::to_string(i));
    };
    // Both threads log while the main thread runs the same producer, so three sources compete for
    // one file with 900 numbered lines in total.
    std::thread a(producer, "worker-a"), b(producer, "worker-b");
    producer("main");
    Engine::Log::Write(Engine::LogType::Warning, "careful", "  at Foo.Bar()\n  at Foo.Baz()");
    D::Error("through D");
    // Both threads must end before DeInit; a line logged after the shutdown would be missing from
    // the file and break the counts.
    a.join();
    b.join();
    LogDispatcher::DeInit();
    Engine::Log::SetConsole(true);
    EXPECT_EQ(LogDispatcher::LogFilePath(), "");

    std::string text = QvnTest::ReadFile(path);
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");  // no byte-order mark
    std::map<std::string, int> count;
    // Starts at -1 so that the first line expected of each tag is index 0. Lines of different tags
    // may interleave freely.
    std::map<std::string, int> lastIndex{{"worker-a", -1}, {"worker-b", -1}, {"main", -1}};
    for (const Entry& e : Entries(text)) {
        ++count[e.message];
        auto space = e.message.find(" line ");
        // The messages "careful" and "through D" have no number and take no part in the order
        // check; their counts are checked below.
        if (space == std::string::npos) continue;
        std::string tag = e.message.substr(0, space);
        int index = std::stoi(e.message.substr(space + 6));
        EXPECT_EQ(index, lastIndex[tag] + 1) << "order of " << tag;
        lastIndex[tag] = index;
        EXPECT_EQ(e.type, "Log");
        EXPECT_EQ(e.stack, "");
    }
    for (const char* tag : {"worker-a", "worker-b", "main"})
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(count[std::string(tag) + " line " + std::to_string(i)], 1) << tag << " " << i;
    EXPECT_EQ(count["careful"], 1);
    EXPECT_EQ(count["through D"], 1);
    // The warning as the file holds it: word, time, message, line end, stack trace, line end.
    std::regex warning(
        R"(\[Warning\]\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\]careful\n  at Foo\.Bar\(\)\n  at Foo\.Baz\(\)\n)");
    EXPECT_TRUE(std::regex_search(text, warning)) << text.substr(text.find("careful") - 40, 120);
}

// The runs of a crash-restart loop, all within one second: each adds to the file, an error
// line logged just before a kill -9 is in it, and so is what was still queued at a crash.
TEST_F(LogFiles, ARestartWithinTheSecondKeepsThePreviousRunAndCrashesLoseNoQueuedLine) {
    // Must equal the time the child uses, since the file name comes from it. With another second
    // the child would write to a different file and its lines would not be found here.
    const Engine::DateTime at(2024, 3, 4, 5, 6, 7, Engine::DateTimeKind::Local);
    LogDispatcher::Init(At(at));
    const std::string path = LogDispatcher::LogFilePath();
    Engine::Log::Info("first run");
    // The first run has to be closed before a child opens the same file, as in a real restart.
    LogDispatcher::DeInit();

    char exe[4096];
    // Asks Linux for the path of the running test binary. readlink adds no terminator, hence the
    // byte held back here and the zero written below.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    struct Run {
        const char* mode;
        // The expected result of Wait: a child ended by a signal is reported as the negative
        // signal number.
        int status;
    } runs[] = {{"kill", -SIGKILL}, {"abort", -SIGABRT}, {"frame", -SIGKILL}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.mode);
        ::setenv("QVN_LOGFILE_CHILD", (std::string(run.mode) + "\n" + (m_dir / "data").string()).c_str(), 1);
        QvnTest::ChildProcess child;
        // The child inherits the variable set just above, so that must happen before Start. The
        // filter picks the one crashing test, and the second flag is needed because tests with the
        // DISABLED_ prefix are otherwise passed over.
        bool started = child.Start({exe, "--gtest_filter=LogFilesChild.DISABLED_CrashAfterLogging",
                                    "--gtest_also_run_disabled_tests"},
                                   m_dir / "child.out", m_dir / "child.err");
        ::unsetenv("QVN_LOGFILE_CHILD");
        // Checked after the variable is removed, so that a failed start does not leave it set for
        // later tests.
        ASSERT_TRUE(started);
        EXPECT_EQ(child.Wait(30s), run.status) << QvnTest::ReadFile(m_dir / "child.err");
    }
    EXPECT_EQ(fs::path(path).filename(), "log-20240304050607.txt");
    std::map<std::string, int> count;
    for (const Entry& e : Entries(QvnTest::ReadFile(path))) ++count[e.message];
    // Still there after three more runs opened the same file, so a restart appends and does not
    // truncate.
    EXPECT_EQ(count["first run"], 1);
    EXPECT_EQ(count["the last words before a kill"], 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(count["queued " + std::to_string(i)], 1) << i;
    // Info lines of a frame that ended are in the file, however busy the writer thread was.
    int framed = 0;
    // One sum gives one failure message instead of up to 20000.
    for (int i = 0; i < kFrameLines; ++i) framed += count["frame line " + std::to_string(i)];
    EXPECT_EQ(framed, kFrameLines);
}

TEST_F(LogFiles, SecretsMaskedByTheRedactorNeverReachTheFile) {
    // Replaces "tok_" and the eight characters after it, 12 in all, with three stars. The search
    // resumes at the same position, where the stars now stand, so it moves on and ends.
    Engine::Log::SetRedactor([](std::string_view s) {
        std::string out(s);
        for (auto pos = out.find("tok_"); pos != std::string::npos; pos = out.find("tok_", pos))
            out.replace(pos, 12, "***");
        return out;
    });
    LogDispatcher::Init(At(Engine::DateTime::Now()));
    Engine::Log::Info("login with tok_12345678 ok");
    // The second argument is the stack text: it must pass through the redactor just like the
    // message.
    Engine::Log::Exception("failed", "at Login(tok_abcdefgh)");
    // The file is read while the writer is still open, so the queued entries have to be written
    // out first.
    ASSERT_TRUE(LogDispatcher::Flush(5s));
    std::string text = QvnTest::ReadFile(LogDispatcher::LogFilePath());
    EXPECT_EQ(text.find("tok_"), std::string::npos) << text;
    EXPECT_NE(text.find("login with *** ok"), std::string::npos);
    EXPECT_NE(text.find("at Login(***)"), std::string::npos);
}

TEST_F(LogFiles, ExpiryDeletesOldLogFilesOnly) {
    fs::create_directories(m_logFolder);
    // Sets the modification time back by the given age, whatever date the name carries.
    auto makeFile = [&](const std::string& name, std::chrono::hours age) {
        fs::path p = m_logFolder / name;
        QvnTest::WriteFile(p, "old");
        fs::last_write_time(p, fs::file_time_type::clock::now() - age);
        return p;
    };
    using days = std::chrono::hours;
    // Both names carry dates from 2020, yet the file of six days must survive a delay of seven.
    // Age therefore comes from the modification time and not from the name.
    fs::path eight = makeFile("log-20200101000000.txt", days(8 * 24));
    fs::path six = makeFile("log-20200103000000.txt", days(6 * 24));
    fs::path other = makeFile("notes.txt", days(30 * 24));
    fs::path otherLog = makeFile("log-x.bak", days(30 * 24));
    D::SetEnable(true);
    Engine::LogCapture cap;
    LogDispatcher::Init(At(Engine::DateTime::Now(), 7));
    fs::path own = LogDispatcher::LogFilePath();
    LogDispatcher::DeInit();  // joins the expiry pass too
    EXPECT_FALSE(fs::exists(eight));
    EXPECT_TRUE(fs::exists(six));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(otherLog));
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(cap.Contains("Delete expired log file: " + eight.string()));

    // Thirty days later by the clock, the previous run's file goes, this run's file stays.
    LogDispatcher::Init(At(Engine::DateTime::Now().AddDays(30), 7));
    fs::path own2 = LogDispatcher::LogFilePath();
    LogDispatcher::DeInit();
    // The file was written moments ago, but the clock given to the second run is 30 days ahead, so
    // it counts as 30 days old and is over the limit of 7.
    EXPECT_FALSE(fs::exists(own));
    EXPECT_FALSE(fs::exists(six));
    // By that clock this file is 30 days old too; it stays because it belongs to the current run.
    EXPECT_TRUE(fs::exists(own2));
}

TEST_F(LogFiles, ExpirationDelayComesFromTheSettingsAsset) {
    auto settings = std::make_shared<LogFileSettings>();
    // One day, against a file two days old: under the delay of 7 used by the other tests the file
    // would survive, so its deletion shows that this value was used.
    settings->expirationDelay = 1;
    Settings::SerializedUtils::SetSerializedLoader([settings](const std::string& path) {
        return path.find("LogFileSettings") != std::string::npos ? settings : nullptr;
    });
    // Must follow the loader's installation, since it is the loader that supplies the settings
    // object above.
    LogFileSettings::Reload();
    fs::create_directories(m_logFolder);
    fs::path twoDays = m_logFolder / "log-20200101000000.txt";
    QvnTest::WriteFile(twoDays, "old");
    fs::last_write_time(twoDays, fs::file_time_type::clock::now() - std::chrono::hours(48));
    {
        // Default options leave the delay unset, which sends the writer to the settings. The block
        // ends the writer before the loader is taken away.
        LogFileWriter writer(LogFileWriter::Options{});
        writer.Start();
        // The expiry pass runs in the background; without the wait the check for the deleted file
        // would race with it.
        EXPECT_TRUE(writer.WaitForExpiry(5s));
    }
    Settings::SerializedUtils::SetSerializedLoader(nullptr);
    // Drops the settings object with the delay of one day, which later tests would otherwise pick
    // up.
    Settings::SerializedUtils::ClearCacheForTests();
    EXPECT_FALSE(fs::exists(twoDays));
}

TEST_F(LogFiles, WriteFailureIsReportedOnceAndShutdownDoesNotHang) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is missing";
    fs::create_directories(m_logFolder);
    Engine::DateTime at(2024, 1, 2, 3, 4, 5, Engine::DateTimeKind::Local);
    // The link bears the very name the writer derives from the clock, so opening the log file
    // opens /dev/full, where Linux fails each write as if the disk were full.
    fs::create_symlink("/dev/full", m_logFolder / "log-20240102030405.txt");
    Engine::LogCapture cap;
    LogDispatcher::Init(At(at));
    for (int i = 0; i < 50; ++i) Engine::Log::Info("line " + std::to_string(i));
    // Flush has to succeed even though nothing can be stored: entries that fail must leave the
    // queue, or waiting callers would hang.
    ASSERT_TRUE(LogDispatcher::Flush(5s));
    auto start = std::chrono::steady_clock::now();
    LogDispatcher::DeInit();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    size_t reports = 0;
    // Adds 0 or 1 for each captured message. Fifty lines fail to reach the file, but one report is
    // expected.
    for (auto& e : cap.Entries())
        reports += e.message.find("Log file writer cannot write") != std::string::npos;
    EXPECT_EQ(reports, 1u);
}

TEST_F(LogFiles, WithoutAFolderTheAppRunsWithoutALogFile) {
    // A plain file takes the name of the log folder, so the folder cannot be created.
    QvnTest::WriteFile(m_dir / "data" / "log", "a file where the folder should be");
    Engine::LogCapture cap;
    LogDispatcher::Init();
    EXPECT_EQ(LogDispatcher::LogFilePath(), "");
    EXPECT_TRUE(cap.Contains("Log file writer has not been initialized yet"));
    // With no writer, logging and the DeInit after it must simply return.
    Engine::Log::Info("goes nowhere");
    LogDispatcher::DeInit();
}

TEST_F(LogFiles, QuittingReleasesTheWriter) {
    LogDispatcher::Init(At(Engine::DateTime::Now()));
    std::string path = LogDispatcher::LogFilePath();
    Engine::Log::Info("before quit");
    // Stands in for the explicit DeInit of the other tests: the dispatcher listens for quitting
    // and shuts itself down, with the queued line already written when the call returns.
    Engine::Application::NotifyQuitting();
    EXPECT_FALSE(LogDispatcher::IsInitialized());
    Engine::Log::Info("after quit");
    std::string text = QvnTest::ReadFile(path);
    EXPECT_NE(text.find("before quit"), std::string::npos);
    EXPECT_EQ(text.find("after quit"), std::string::npos);
    // The dispatcher has also removed its own handler, so repeated Init and quit cycles do not
    // pile up handlers.
    EXPECT_EQ(Engine::Application::Quitting().Count(), 0u);
}

// The crashing process of the restart test: "kill" logs an error line and is killed at once;
// "abort" queues lines on a writer whose thread never ran and aborts; "frame" logs a burst of
// info lines in a frame, ends the frame and is killed at once.
TEST(LogFilesChild, DISABLED_CrashAfterLogging) {
    const char* env = std::getenv("QVN_LOGFILE_CHILD");
    // Guards against a run with disabled tests enabled by hand, which would otherwise kill the
    // whole test process.
    if (!env) GTEST_SKIP() << "run by the restart test only";
    std::istringstream in(env);
    std::string mode, data;
    // Reads the two lines in the order the parent joined them: the mode, then the data folder that
    // both processes share.
    std::getline(in, mode);
    std::getline(in, data);
    Engine::ApplicationSettings s;
    s.persistentDataPath = data;
    ASSERT_EQ(Engine::Application::Apply(s), std::nullopt);
    Engine::Log::SetConsole(false);
    const Engine::DateTime at(2024, 3, 4, 5, 6, 7, Engine::DateTimeKind::Local);
    if (mode == "kill") {
        LogDispatcher::Init({[at] { return at; }, 7});
        // No flush follows, and SIGKILL cannot be caught, so the entry must have reached the file
        // by the time this call returns.
        Engine::Log::Error("the last words before a kill");
        ::kill(::getpid(), SIGKILL);
    }
    if (mode == "frame") {
        LogDispatcher::Init({[at] { return at; }, 7});
        Engine::Loop loop;
        loop.Step(1.0 / 60);
        for (int i = 0; i < kFrameLines; ++i) Engine::Log::Info("frame line " + std::to_string(i));
        // Ends the frame opened by the first Step. The kill comes right after, so this call has to
        // get the whole burst into the file before it returns.
        loop.Step(1.0 / 60);
        ::kill(::getpid(), SIGKILL);
    }
    // Start is not called, so the entries below stay in the queue until the abort.
    LogFileWriter writer({[at] { return at; }, 7});
    for (int i = 0; i < 3; ++i)
        writer.Write(LogDispatcher::FormatEntry("queued " + std::to_string(i), "", Engine::LogType::Log, at));
    // abort runs no destructors, so the writer's own cleanup cannot save the lines. Unlike
    // SIGKILL, its signal can be handled, which leaves a chance to write the queue.
    std::abort();
}

}  // namespace
