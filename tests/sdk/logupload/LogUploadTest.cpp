// The upload of a day's collected log: gzip copy, PUT to object storage on nginx, the task
// tagged once done.

#include <gtest/gtest.h>

#include <filesystem>

#include "../SdkTestSupport.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "sdk/core/Utils/LogCache.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/UploadLogCacheData.hpp"
#include "support/Nginx.hpp"

namespace {

namespace fs = std::filesystem;
using Zel::Utils::LogCache;
using Zel::Utils::LogUtil;
using Zel::Utils::UploadLogCacheData;

class LogUpload : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QvnTest::NginxServer::Binary().empty()) return;
        s_dir = new QvnTest::TempDir("zelput");
        fs::create_directories(s_dir->Path() / "www" / "put");
        QvnTest::NginxConfig config;
        config.root = s_dir->Path() / "www";
        config.locations =
            "location /put/ { dav_methods PUT; create_full_put_path on; client_max_body_size 64m; }\n"
            "location /denied/ { return 403; }\n"
            "location /moved/ { return 302 /put/moved.zip; }\n";
        s_nginx = new QvnTest::NginxServer();
        std::string error;
        if (!s_nginx->Start(config, s_dir->Path() / "nginx", &error)) {
            ADD_FAILURE() << error;
            delete s_nginx;
            s_nginx = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete s_nginx;
        s_nginx = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        if (!s_nginx) GTEST_SKIP() << "nginx is not installed";
        LogUtil::SetInternalLogEnable(true);
    }
    static std::string Url(const std::string& path) { return s_nginx->BaseUrl() + path; }
    static fs::path Stored(const std::string& name) { return s_dir->Path() / "www" / "put" / name; }
    static std::string WriteLog(const std::string& day, const std::string& text) {
        const std::string path = LogCache::GetCachePath(*LogCache::ParseDay(day));
        fs::create_directories(fs::path(path).parent_path());
        QvnTest::WriteFile(path, text);
        return path;
    }
    static void Run(const std::vector<UploadLogCacheData>& tasks) {
        ASSERT_EQ(LogUtil::UploadLogCache(tasks).wait_for(std::chrono::seconds(60)),
                  std::future_status::ready);
    }

    ZelTest::SdkScope scope;
    ZelTest::ManualClock clock{Engine::DateTime(2026, 3, 10, Engine::DateTimeKind::Utc).AddHours(12)};
    Engine::LogCapture console;
    static inline QvnTest::TempDir* s_dir = nullptr;
    static inline QvnTest::NginxServer* s_nginx = nullptr;
};

TEST_F(LogUpload, CopyIsOneGzipStreamOfTheLogAndTheStoredBodyEqualsIt) {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "[UTC 2026-03-01 10:00:00.000] [Information] [sdkzel] line " + std::to_string(i) + "\n";
    const std::string log = WriteLog("20260301", text);
    Run({{"t1", "20260301", Url("/put/dev1/20260301.zip?X-Sig=abc")}});

    ASSERT_TRUE(fs::exists(Stored("dev1/20260301.zip")));
    EXPECT_FALSE(fs::exists(LogCache::GetCacheZipPath(*LogCache::ParseDay("20260301"))))
        << "the copy goes once sent";
    EXPECT_TRUE(fs::exists(log)) << "the log itself stays";
    EXPECT_TRUE(LogCache::GetIsUploaded("t1"));
    // The stored body is the copy byte for byte (zlib writes the same stream again).
    const std::string again = (scope.Root() / "again.zip").string();
    LogCache::CompressFile(log, again);
    EXPECT_EQ(QvnTest::ReadFile(Stored("dev1/20260301.zip")), QvnTest::ReadFile(again));

    // Independent readers: gzip -t, and python's gzip gives back the log file.
    const std::string gzip = QvnTest::FindProgram("gzip");
    if (!gzip.empty()) {
        QvnTest::ChildProcess check;
        ASSERT_TRUE(check.Start({gzip, "-t", Stored("dev1/20260301.zip").string()}, scope.Root() / "gz.out",
                                scope.Root() / "gz.err"));
        EXPECT_EQ(check.Wait(std::chrono::seconds(30)), 0) << QvnTest::ReadFile(scope.Root() / "gz.err");
    }
    if (ZelTest::HavePython()) {
        const std::string result = ZelTest::RunPython(
            "import gzip,sys\n"
            "paths=open(sys.argv[1]).read().split('\\n')\n"
            "a=gzip.open(paths[0],'rb').read()\n"
            "b=open(paths[1],'rb').read()\n"
            "print('same' if a==b else 'differ')\n",
            Stored("dev1/20260301.zip").string() + "\n" + log);
        EXPECT_EQ(result, "same\n");
    }

    // The same list on the next start sends nothing.
    console.Clear();
    Run({{"t1", "20260301", Url("/put/dev1/again.zip")}});
    EXPECT_FALSE(fs::exists(Stored("dev1/again.zip")));
    EXPECT_TRUE(console.Contains("上传本地缓存日志已上传，不需要重复上传。id:t1,date:20260301"));
}

TEST_F(LogUpload, TagListSkipsBadTasksAndABadDateStopsTheList) {
    Engine::Prefs::SetString(LogCache::CACHE_UPLOAD_TAG_KEY, ",t1,t2");
    EXPECT_TRUE(LogCache::GetIsUploaded("t2"));
    EXPECT_FALSE(LogCache::GetIsUploaded("t3"));
    EXPECT_TRUE(LogCache::GetIsUploaded("")) << "an empty id counts as done";
    LogCache::TagUploadTask("t3");
    LogCache::TagUploadTask("t2");
    Engine::Prefs::Reload();
    EXPECT_EQ(Engine::Prefs::GetString(LogCache::CACHE_UPLOAD_TAG_KEY), ",t1,t2,t3") << "saved at once";
    Engine::Prefs::DeleteKey(LogCache::CACHE_UPLOAD_TAG_KEY);
    LogCache::TagUploadTask("a");
    EXPECT_EQ(Engine::Prefs::GetString(LogCache::CACHE_UPLOAD_TAG_KEY), ",a");

    WriteLog("20260302", "day two\n");
    WriteLog("20260303", "day three\n");
    console.Clear();
    Run({{"", "20260302", Url("/put/empty-id.zip")},
         {"none", "20260304", Url("/put/none.zip")},
         {"denied", "20260302", Url("/denied/x.zip")},
         {"moved", "20260303", Url("/moved/x.zip")},
         {"blank", "20260303", "  "},
         {"ok", "20260303", Url("/put/ok.zip")}});
    EXPECT_FALSE(fs::exists(Stored("empty-id.zip")));
    EXPECT_FALSE(LogCache::GetIsUploaded("none")) << "a day without a file is tried again later";
    EXPECT_FALSE(LogCache::GetIsUploaded("denied"));
    EXPECT_TRUE(fs::exists(LogCache::GetCacheZipPath(*LogCache::ParseDay("20260302"))))
        << "a failed PUT keeps the copy";
    EXPECT_FALSE(LogCache::GetIsUploaded("moved")) << "no redirect is followed";
    EXPECT_FALSE(fs::exists(Stored("moved.zip")));
    EXPECT_TRUE(console.Contains("UploadToOss...file to oss url invalid, return"));
    EXPECT_TRUE(console.Contains("UploadToOssAsync() cause exception, e = HTTP 403"));
    EXPECT_EQ(QvnTest::ReadFile(Stored("ok.zip")).substr(0, 2), std::string("\x1f\x8b", 2));
    EXPECT_TRUE(LogCache::GetIsUploaded("ok"));
    EXPECT_FALSE(console.Contains("X-Sig")) << "no pre-signed query in the log";

    // A date that does not parse stops the list; the tasks after it wait for the next start.
    console.Clear();
    Run({{"bad", "2026-03-01", Url("/put/bad.zip")}, {"after", "20260302", Url("/put/after.zip")}});
    EXPECT_TRUE(console.Contains("上传本地缓存日志文件发生异常。"));
    EXPECT_FALSE(LogCache::GetIsUploaded("bad"));
    EXPECT_FALSE(LogCache::GetIsUploaded("after")) << "not started after the bad task";
    EXPECT_FALSE(fs::exists(Stored("after.zip")));
    Run({{"after", "20260302", Url("/put/after.zip")}});
    EXPECT_TRUE(LogCache::GetIsUploaded("after")) << "the next start carries it out";
}

TEST_F(LogUpload, AnEarlierCopyIsSentAsItIsAndTodaysLogIsFlushedFirst) {
    const std::string log = WriteLog("20260305", "first\n");
    Run({{"g1", "20260305", Url("/denied/g1.zip")}});
    const fs::path copy = LogCache::GetCacheZipPath(*LogCache::ParseDay("20260305"));
    ASSERT_TRUE(fs::exists(copy));
    QvnTest::WriteFile(log, "first\nsecond, after the failed attempt\n");
    Run({{"g1", "20260305", Url("/put/g1.zip")}});
    ASSERT_TRUE(fs::exists(Stored("g1.zip")));
    if (ZelTest::HavePython()) {
        EXPECT_EQ(
            ZelTest::RunPython(
                "import gzip,sys\nprint(gzip.open(open(sys.argv[1]).read(),'rb').read().decode(), end='')\n",
                Stored("g1.zip").string()),
            "first\n")
            << "the copy of the failed attempt, not the grown log";
    }

    // Today: the buffered entries reach the file before the copy is made.
    LogUtil::SetCollectLogEnable(true);
    LogUtil::I()->Log("buffered entry of today");
    Run({{"today", "20260310", Url("/put/today.zip")}});
    ASSERT_TRUE(fs::exists(Stored("today.zip")));
    if (ZelTest::HavePython()) {
        const std::string text = ZelTest::RunPython(
            "import gzip,sys\nprint(gzip.open(open(sys.argv[1]).read(),'rb').read().decode(), end='')\n",
            Stored("today.zip").string());
        EXPECT_NE(text.find("buffered entry of today"), std::string::npos) << text;
    }
}

}  // namespace
