// The web-asset cache without a server: the index file against an independent python reader
// and writer, damaged indexes, file names, writes and clearing.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "resources/Runtime/WebAssets/WebAssetsCaching.hpp"
#include "support/TestSupport.hpp"
#include "tests/resources/webassets/WebAssetsTestUtil.hpp"

namespace fs = std::filesystem;
using namespace Qvn;
using namespace QvnWebAssetsTest;

namespace {

// Tests the static web-asset cache on a new data folder for each test. A write hands its bytes to
// a worker, which stores them in a file named after the url and records url and version in the
// index; lookups of a version go to the index in memory, reads of bytes to the file. Tests
// therefore wait for the workers before they look at results. Running the start routine again
// stands for a restart, because it reads the index from disk. Other tests exchange the index with
// a python peer or leave it behind in a killed child process.
class WebAssetsCachingTest : public ::testing::Test {
protected:
    // The settings come first because they decide where the cache looks for its index. The thread
    // manager has to be up before a test starts a write.
    void SetUp() override {
        Engine::ApplicationSettings app;
        app.persistentDataPath = (m_dir.Path() / "data").string();
        ASSERT_FALSE(Engine::Application::Apply(app).has_value());
        ThreadMgr::Init();
        StartCache();
    }
    void TearDown() override {
        // A cache write still under way would record its url in the next test's index.
        EXPECT_TRUE(WaitForWorkers());
        // Comes after the wait, so that no worker is still writing when the thread manager goes
        // down.
        ThreadMgr::DeInit();
    }

    // Runs the cache's start routine to its end.
    static void StartCache() {
        // The routine is stepped by hand because there is no engine loop here; when it returns,
        // the index has been read.
        Engine::Routine start = WebAssetsCaching::Initialize();
        while (start.MoveNext()) {
        }
    }

    // Writes and waits for the write to end.
    static void Write(const std::string& url, const std::string& version, const std::string& bytes) {
        WebAssetsCaching::WriteCache(url, version, Bytes(bytes));
        // A failed ASSERT leaves just this helper. The calling test goes on and fails at its own
        // checks.
        ASSERT_TRUE(WaitForWorkers());
    }

    fs::path Folder() const { return WebAssetsCaching::CachingPath(); }
    fs::path IndexFile() const { return Folder() / WebAssetsCaching::ManifestName; }

    QvnTest::TempDir m_dir{"webcache"};
};

std::vector<WebAssetCache> Entries(std::initializer_list<WebAssetCache> list) { return list; }

TEST_F(WebAssetsCachingTest, IndexFileMatchesAnIndependentReaderAndWriter) {
    if (QvnTest::PythonPath().empty()) GTEST_SKIP() << "python3 with the peer packages not found";
    // 320 characters in all, more than the 127 that fit into one seven-bit group.
    const std::string longUrl = "https://cdn.example/" + std::string(300, 'x');  // two-byte length
    // Written by the peer, read by us.
    const std::string json =
        "[[\"http://h/a?x=1\", \"1\", 5, -3], [\"https://主机/图.png\", \"版本2\", -1, 2147483647], [\"" +
        longUrl + "\", \"v\", 0, 0]]";
    // The cache creates its folder with the first write, not at its start, so the peer needs it
    // made here.
    fs::create_directories(Folder());
    // The peer prints nothing on success, so unexpected output shows up in this comparison.
    ASSERT_EQ(RunIndexPeer({"write", IndexFile().string(), json}, m_dir.Path()), "");
    // The start in SetUp ran before this file existed; the index is read again here.
    StartCache();
    auto manifest = WebAssetsCaching::Manifest();
    ASSERT_TRUE(manifest);
    std::vector<WebAssetCache> expected = Entries({{"http://h/a?x=1", "1", 5, -3},
                                                   {"https://主机/图.png", "版本2", -1, 2147483647},
                                                   {longUrl, "v", 0, 0}});
    EXPECT_EQ(manifest->assetCaches, expected);
    // No data file was written for this url, so the answer comes from the index alone.
    EXPECT_TRUE(WebAssetsCaching::IsVersionCached("https://主机/图.png", "版本2"));
    EXPECT_FALSE(WebAssetsCaching::IsVersionCached("https://主机/图.png", "版本3"));

    // Written by us (a run-time entry updates its url in place), read by the peer.
    Write("http://h/a?x=1", "2", "payload");
    Write("http://new/b", "7", "other");
    WebAssetsCaching::SaveManifest();
    std::string dump = RunIndexPeer({"dump", IndexFile().string()}, m_dir.Path());
    EXPECT_EQ(dump,
              "[\"http://h/a?x=1\", \"2\", 5, -3]\n"
              "[\"https://主机/图.png\", \"版本2\", -1, 2147483647]\n"
              "[\"" +
                  longUrl +
                  "\", \"v\", 0, 0]\n"
                  "[\"http://new/b\", \"7\", 0, 0]\n");
}

TEST_F(WebAssetsCachingTest, DamagedIndexReadsAsEmpty) {
    // One complete entry: url "u", version "1", cacheTime 0, expiration 0.
    const std::string entry = std::string(
                                  "\x01u\x01"
                                  "1",
                                  4) +
                              std::string(12, '\0');
    // Each input breaks one rule of the format. With count 2 and one entry the reader gets through
    // the first entry and runs out at the second, and even the good entry is dropped. A text
    // length of 0x7f asks for 127 bytes where 13 remain. A 32-bit length needs at most five
    // seven-bit groups, so a sixth is refused.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"count 2, one entry", std::string("\x02\0\0\0", 4) + entry},
        {"count beyond the bytes", std::string("\xff\xff\xff\x7f", 4) + entry},
        {"negative count", std::string("\xff\xff\xff\xff", 4) + entry},
        {"count cut short", std::string("\x01\0\0", 3)},
        {"text longer than the file", std::string("\x01\0\0\0\x7fu", 6) + std::string(12, '\0')},
        {"length of six groups",
         std::string("\x01\0\0\0\xff\xff\xff\xff\xff\x01", 10) + std::string(16, '\0')},
        {"entry cut in its numbers", std::string("\x01\0\0\0", 4) + entry.substr(0, entry.size() - 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebAssetsCachingManifest manifest;
        // The old entry shows that a failed read empties the list and doesn't leave the earlier
        // state in place.
        manifest.assetCaches = Entries({{"old", "1", 0, 0}});
        Engine::LogCapture log;
        manifest.Read({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()});
        EXPECT_TRUE(manifest.assetCaches.empty());
        EXPECT_TRUE(log.Contains("[WebAssetsManifest] Failed to read manifest: "));
    }

    // Empty input is refused and changes nothing.
    WebAssetsCachingManifest manifest;
    manifest.assetCaches = Entries({{"old", "1", 0, 0}});
    Engine::LogCapture log;
    // Unlike damaged bytes, empty input is turned away before the list is touched.
    manifest.Read({});
    EXPECT_EQ(manifest.assetCaches.size(), 1u);
    EXPECT_TRUE(log.Contains("[WebAssetsManifest] Illegal bytes input."));

    // A damaged file on disk: the cache starts empty.
    fs::create_directories(Folder());
    QvnTest::WriteFile(IndexFile(), std::string("\x02\0\0\0", 4) + entry);
    StartCache();
    // The first entry on disk is complete, yet it isn't taken over: an index is accepted whole or
    // not at all.
    EXPECT_FALSE(WebAssetsCaching::IsVersionCached("u", "1"));
    EXPECT_TRUE(WebAssetsCaching::Manifest()->assetCaches.empty());
}

TEST_F(WebAssetsCachingTest, EveryUrlHasItsOwnSafeFile) {
    // Urls that replacing ':' and '/' by '.' would merge, and names that are no file names.
    const std::vector<std::string> urls = {
        "http://a/b", "http:..a.b",           "http://a:b",         "http://a.b",          "..",
        ".",          std::string("a\0b", 3), "a/../../etc/passwd", std::string(4000, 'u')};
    std::set<std::string> names;
    for (const auto& url : urls) {
        std::string name = WebAssetsCaching::URLToName(url);
        // The name has 64 lower-case hex digits for a url of one character as well as for one of
        // 4000, so nothing of the url can act as a path.
        EXPECT_EQ(name.size(), 64u);
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(WebAssetsCaching::GetAssetPath(url), Folder().string() + "/" + name);
        names.insert(name);
    }
    // A set drops duplicates, so equal sizes mean that no two urls share a name.
    EXPECT_EQ(names.size(), urls.size());

    // Each keeps its own bytes.
    for (size_t i = 0; i < urls.size(); ++i) Write(urls[i], "1", "bytes " + std::to_string(i));
    for (size_t i = 0; i < urls.size(); ++i)
        EXPECT_EQ(Text(WebAssetsCaching::LoadFromCache(urls[i])), "bytes " + std::to_string(i));
    std::set<fs::path> files;
    for (const auto& item : fs::directory_iterator(Folder())) files.insert(item.path());
    // The data files and the index saved after them; no temporary files left.
    EXPECT_EQ(files.size(), urls.size() + 1);
    EXPECT_TRUE(files.count(IndexFile()));
}

// A process killed right after a write keeps the written file in the index; what the index
// does not know (a file cut off by a crash, a temporary file) goes at the next start.
TEST_F(WebAssetsCachingTest, AKilledProcessKeepsItsWritesAndTheStartRemovesUnknownFiles) {
    char exe[4096];
    // readlink adds no terminating zero, so one byte of the buffer is kept free for it.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    ::setenv("QVN_WEBCACHE_CHILD", Engine::Application::PersistentDataPath().c_str(), 1);
    QvnTest::ChildProcess child;
    // The test program starts itself again and runs just the child test, which needs the extra
    // flag because it is disabled. The child inherits the variable set above and so works in this
    // test's data folder.
    bool started = child.Start(
        {exe, "--gtest_filter=WebAssetsCacheChild.DISABLED_WriteAndDie", "--gtest_also_run_disabled_tests"},
        m_dir.Path() / "child.out", m_dir.Path() / "child.err");
    ::unsetenv("QVN_WEBCACHE_CHILD");
    // Checked after the variable is removed, so that a failed start doesn't leave it set for later
    // tests.
    ASSERT_TRUE(started);
    // Death by a signal is reported as its negative number. An ordinary exit, as after a failed
    // assertion in the child, wouldn't match.
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)), -SIGKILL)
        << QvnTest::ReadFile(m_dir.Path() / "child.err");

    // Named the way the cache would name it, so the name alone doesn't give it away; what counts
    // is that the index has no entry for it.
    const fs::path orphan = Folder() / WebAssetsCaching::URLToName("http://h/never-recorded");
    const fs::path temp = Folder() / ".WebAssetsManifest.tmp.AbC123";
    QvnTest::WriteFile(orphan, "cut off");
    QvnTest::WriteFile(temp, "half");
    fs::create_directories(Folder() / "sub");
    Engine::LogCapture log;
    // This process read its index before the child wrote anything, so the child's entry becomes
    // visible with this start.
    StartCache();
    EXPECT_TRUE(WebAssetsCaching::IsVersionCached("http://h/kept", "7"));
    EXPECT_EQ(Text(WebAssetsCaching::LoadFromCache("http://h/kept")), "survives a kill");
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::is_directory(Folder() / "sub"));
    // The two are the orphan and the temporary file. The index, the recorded data file and the
    // subfolder are left alone and not counted.
    EXPECT_TRUE(log.Contains("[WebAssetsCaching] Removed 2 files the index does not know."));
}

TEST_F(WebAssetsCachingTest, IllegalWritesAreRefused) {
    // Each case has one bad argument and valid others, so each check is met by itself.
    struct Case {
        const char* name;
        std::string url, version;
        bool bytes;
    } cases[] = {{"empty url", "", "1", true},
                 {"empty version", "http://h/a", "", true},
                 {"no bytes", "http://h/a", "1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::LogCapture log;
        WebAssetsCaching::WriteCache(c.url, c.version, c.bytes ? Bytes("x") : nullptr);
        EXPECT_TRUE(log.Contains("[WebAssetsCaching] Illegal arguments."));
    }
    // The refusal comes before any effect on disk: not even the folder is created.
    EXPECT_FALSE(fs::exists(Folder()));
    EXPECT_TRUE(WebAssetsCaching::Manifest()->assetCaches.empty());
}

// The text form takes its arguments as they are, and no form calls back.
TEST_F(WebAssetsCachingTest, TextWritesTakeTheirArgumentsAsTheyAreAndNothingCallsBack) {
    Engine::LogCapture log;
    bool called = false;
    // The explicit string_view selects the text form. The byte form refuses an empty url or
    // version, as the test above shows.
    WebAssetsCaching::WriteCache("", "", std::string_view("text"), [&] { called = true; });
    WebAssetsCaching::WriteCache("http://h/b", "1", Bytes("bytes"), [&] { called = true; });
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_FALSE(log.Contains("[WebAssetsCaching] Illegal arguments."));
    // The empty url gets a file name like other urls, so its text can be read back.
    EXPECT_EQ(Text(WebAssetsCaching::LoadFromCache("")), "text");
    EXPECT_TRUE(WebAssetsCaching::IsVersionCached("", ""));
    EXPECT_TRUE(WebAssetsCaching::IsVersionCached("http://h/b", "1"));
    EXPECT_FALSE(called);
}

TEST_F(WebAssetsCachingTest, OverlappingWritesOfOneUrlKeepTheLastAskedFor) {
    const std::string url = "http://h/big";
    // The first write is large, so it tends to end after the second.
    WebAssetsCaching::WriteCache(url, "1", Bytes(std::string(8 << 20, 'a')));
    WebAssetsCaching::WriteCache(url, "2", Bytes("second"));
    ASSERT_TRUE(WaitForWorkers());
    // File and index have to agree on the later request, whichever worker ends last. Bytes of the
    // first write under version 2 would be served as current.
    EXPECT_EQ(Text(WebAssetsCaching::LoadFromCache(url)), "second");
    EXPECT_TRUE(WebAssetsCaching::IsVersionCached(url, "2"));
    EXPECT_EQ(WebAssetsCaching::Manifest()->assetCaches.size(), 1u);
}

// LoadText answers on the worker that read the file, not on the main thread.
TEST_F(WebAssetsCachingTest, ReadsOfMissingFilesReportNothing) {
    Engine::LogCapture log;
    EXPECT_EQ(WebAssetsCaching::LoadFromCache("http://h/missing"), nullptr);
    // Written by a worker while the test polls it, hence the mutex. The callback shares ownership,
    // so the answer stays alive even if the wait gives up before the worker replies.
    struct Answer {
        std::mutex mutex;
        bool called = false;
        std::optional<std::string> text;
        std::thread::id thread;
    };
    auto loadText = [](const std::string& url) {
        auto answer = std::make_shared<Answer>();
        WebAssetsCaching::LoadText(url, [answer](std::optional<std::string> t) {
            std::lock_guard lock(answer->mutex);
            answer->called = true;
            answer->text = std::move(t);
            answer->thread = std::this_thread::get_id();
        });
        EXPECT_TRUE(PumpUntil([&] {
            std::lock_guard lock(answer->mutex);
            return answer->called;
        }));
        std::lock_guard lock(answer->mutex);
        // The test's thread does the pumping, so a different id proves that the answer didn't pass
        // through the main-thread queue.
        EXPECT_NE(answer->thread, std::this_thread::get_id());
        return answer->text;
    };
    // A missing file gives no value, which a caller can tell apart from an empty text.
    EXPECT_EQ(loadText("http://h/missing"), std::nullopt);
    EXPECT_TRUE(log.Contains("[WebAssetsCaching] Failed to read cache of http://h/missing"));

    Write("http://h/t", "1", "héllo");
    EXPECT_EQ(loadText("http://h/t"), "héllo");
}

TEST_F(WebAssetsCachingTest, ClearingByExpirationRemovesEveryEntryAndItsFile) {
    for (int32_t expiration : {0, -1, 365}) {
        SCOPED_TRACE(expiration);
        // Both entries are written anew in each round, because the round before removed them.
        Write("http://h/a", "1", "a");
        Write("http://h/b", "1", "b");
        // Puts the index on disk, so that the last check of the round can show that clearing
        // leaves it there.
        WebAssetsCaching::SaveManifest();
        WebAssetsCaching::ClearCache(expiration);
        EXPECT_TRUE(WebAssetsCaching::Manifest()->assetCaches.empty());
        EXPECT_FALSE(fs::exists(WebAssetsCaching::GetAssetPath("http://h/a")));
        EXPECT_FALSE(fs::exists(WebAssetsCaching::GetAssetPath("http://h/b")));
        EXPECT_TRUE(fs::exists(IndexFile()));  // changes only at the next save
    }
}

TEST_F(WebAssetsCachingTest, ClearingOneUrlOrTheWholeFolder) {
    Write("http://h/a", "1", "a");
    Write("http://h/b", "1", "b");
    // Clearing one url drops its entry and its file at once; the entry of the other url stays.
    WebAssetsCaching::ClearCache("http://h/a");
    EXPECT_FALSE(WebAssetsCaching::IsVersionCached("http://h/a", "1"));
    EXPECT_FALSE(fs::exists(WebAssetsCaching::GetAssetPath("http://h/a")));
    EXPECT_TRUE(WebAssetsCaching::IsVersionCached("http://h/b", "1"));

    // Makes sure that there is an index file for the clearing below to remove.
    WebAssetsCaching::SaveManifest();
    fs::create_directories(Folder() / "empty");
    fs::create_directories(Folder() / "full");
    QvnTest::WriteFile(Folder() / "full" / "kept", "x");
    // Without an argument the clearing works on the folder and not on the index in memory, so
    // afterwards the index still names files that are gone.
    WebAssetsCaching::ClearCache();
    EXPECT_FALSE(fs::exists(IndexFile()));
    EXPECT_FALSE(fs::exists(WebAssetsCaching::GetAssetPath("http://h/b")));
    EXPECT_FALSE(fs::exists(Folder() / "empty"));
    EXPECT_TRUE(fs::exists(Folder() / "full" / "kept"));                // only empty folders go
    EXPECT_TRUE(WebAssetsCaching::IsVersionCached("http://h/b", "1"));  // the index in memory stays
}

// The process the kill test starts: one write, then death before any clean quit.
TEST(WebAssetsCacheChild, DISABLED_WriteAndDie) {
    const char* data = std::getenv("QVN_WEBCACHE_CHILD");
    // Guards against a manual run with disabled tests switched on, which would otherwise kill the
    // whole test program.
    if (!data) GTEST_SKIP() << "run by the kill test only";
    Engine::ApplicationSettings app;
    app.persistentDataPath = data;
    ASSERT_FALSE(Engine::Application::Apply(app).has_value());
    ThreadMgr::Init();
    Engine::Routine start = WebAssetsCaching::Initialize();
    while (start.MoveNext()) {
    }
    WebAssetsCaching::WriteCache("http://h/kept", "7", Bytes("survives a kill"));
    // The kill must come after the write has ended. The index isn't saved explicitly, so what the
    // parent finds was saved by the write itself.
    ASSERT_TRUE(WaitForWorkers());
    ::kill(::getpid(), SIGKILL);
}

}  // namespace
