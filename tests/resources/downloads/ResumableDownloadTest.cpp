// Downloads against nginx: interrupted transfers and how they go on, and every answer that
// must not end up in the cache.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "engine/Log.hpp"
#include "resources/Runtime/Streaming/CacheWatcher.hpp"
#include "resources/Runtime/Streaming/DownloadCommit.hpp"
#include "resources/Runtime/Streaming/DownloadUtil.hpp"
#include "resources/Runtime/Streaming/WebRequest.hpp"
#include "tests/resources/downloads/DownloadFixture.hpp"

using namespace Qvn::ResourceManagement;
using namespace QvnDownloadTest;
using QvnTest::ReadFile;
namespace fs = std::filesystem;

namespace {

// Returns 0 for a missing file as well as for an empty one, so callers can poll a path before the
// download has created it. A test that must tell the two apart needs fs::exists too.
uint64_t FileSize(const fs::path& p) {
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

std::string SelfExe() {
    char buf[4096];
    // readlink does not terminate the text with a NUL, so the string is built from the returned
    // length. A failure gives an empty string, which the KillClient case asserts against before it
    // starts a child.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Filled by the callbacks that Start installs. They hold a reference to it, so it has to stay
// alive for as long as they can still fire.
struct Outcome {
    bool finished = false, completed = false;
    std::vector<float> progress;
};

// The defaults of 0 for crc and size name no expected values. Tests that want the finished file
// checked pass the bundle's own.
std::shared_ptr<WebRequest> Start(const std::string& url, const Bundle& b, Outcome& out, uint32_t crc = 0,
                                  uint64_t size = 0) {
    auto req = WebRequestAssetBundle::GetAssetBundle(url, b.hash, crc, false, size);
    // The callbacks go in before SendWebRequest, so even one that fires during the send is seen.
    req->onProgress = [&out](float p) { out.progress.push_back(p); };
    req->onFinished = [&out] { out.finished = true; };
    req->onComplete = [&out](const RetrieveResult&) { out.completed = true; };
    req->SendWebRequest();
    return req;
}

// A server on 127.0.0.1 that gives every connection the same raw answer and closes it: for
// answers nginx would never send.
class RawAnswerServer {
public:
    // Any failing socket call returns early with m_port still 0 and no thread started, which is
    // what Ready() reports. The address is zero-initialized, so bind gets port 0, the kernel picks
    // a free port, and getsockname reads it back.
    explicit RawAnswerServer(std::string answer) : m_answer(std::move(answer)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_fd, 4) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            // Serves one connection after another. A single recv takes what has arrived of the
            // request and its content is ignored, so a Range or If-Range header has no effect on
            // the answer.
            while (!m_stop) {
                int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                // accept4 also fails once the destructor has shut the listening socket down, and
                // that ends the thread.
                if (client < 0) break;
                char request[4096];
                (void)!::recv(client, request, sizeof request, 0);
                (void)!::send(client, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    // The order matters: shutdown wakes a thread blocked in accept4, join waits for it, and only
    // then is the descriptor closed. Closing first could let the number be reused while the thread
    // still accepts on it.
    ~RawAnswerServer() {
        m_stop = true;
        if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
    }
    // Gives a usable address only when Ready() is true; before that the port in it is 0.
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path;
    }
    bool Ready() const { return m_port != 0; }

private:
    // The answer and the descriptor are set before the thread starts and not changed while it
    // runs, so they need no lock. Only m_stop is written while the thread may read it.
    std::string m_answer;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Who breaks the transfer: the player through the API, the server by losing its workers, or the
// system by killing the whole downloading process.
enum class Cut { Cancel, KillWorker, KillClient };

class ResumableDownload : public DownloadFixture, public ::testing::WithParamInterface<Cut> {};

// An 8 MiB download cut at 30% leaves a prefix and no data file; the next run asks for the
// rest only, starts its progress there and ends with the source's bytes.
TEST_P(ResumableDownload, GoesOnFromThePrefix) {
    const Cut cut = GetParam();
    // The cut's value goes into the seed (100, 101 or 102), so each parameter has a bundle of its
    // own and finds no part left by another case.
    const Bundle b = AddBundle(8u << 20, 100 + static_cast<uint32_t>(cut));
    const std::string slowUrl = Url(b, "slow");
    const uint64_t size = b.data.size();

    if (cut == Cut::KillClient) {
        // The client to be killed has to be a separate process, so the test binary starts itself
        // with a filter that selects only DownloadChild. Its orders travel in an environment
        // variable, one per line: url, hash, cache path.
        std::string exe = SelfExe();
        ASSERT_FALSE(exe.empty());
        setenv("QVN_DL_CHILD", (slowUrl + "\n" + b.hash + "\n" + m_cache->Path().string()).c_str(), 1);
        QvnTest::ChildProcess child;
        bool started =
            child.Start({exe, "--gtest_filter=DownloadChild.DISABLED_Run", "--gtest_also_run_disabled_tests"},
                        m_cache->Path() / "child.out", m_cache->Path() / "child.err");
        // Removed as soon as the child has its copy, so that this process and later children do
        // not see it.
        unsetenv("QVN_DL_CHILD");
        ASSERT_TRUE(started);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The child's progress callbacks are out of reach here, so the size of its part is polled
        // instead. For 8388608 bytes the threshold is 2516582.
        while (FileSize(Tmp(b)) < size * 3 / 10 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The loop also ends at its deadline, so the size is tested again, with the child's error
        // output as the explanation.
        ASSERT_GE(FileSize(Tmp(b)), size * 3 / 10) << ReadFile(m_cache->Path() / "child.err");
        child.Signal(SIGKILL);
        // Waits until the child is gone, so nothing can still be writing the part when its length
        // is taken below.
        child.Wait(std::chrono::seconds(10));
    } else {
        Outcome out;
        auto req = Start(slowUrl, b, out);
        ASSERT_TRUE(RunUntil([&] { return !out.progress.empty() && out.progress.back() >= 0.3f; }));
        if (cut == Cut::Cancel) {
            req->Cancel();
            EXPECT_EQ(req->Result.Code, ErrorCode::UserCancel);
            EXPECT_EQ(req->Result.Error, "Player Cancelled.");
            // Lets the loop go on after the cancel, to show that no late onComplete arrives.
            m_loop->Run(10);
            EXPECT_FALSE(out.completed);
        } else {
            // The connection breaks in the middle of the body, so the request must end with an
            // error. The nginx master process then starts new workers, which the resumed request
            // relies on.
            ASSERT_TRUE(s_cdn->Nginx().KillWorkers());
            ASSERT_TRUE(RunUntil([&] { return out.completed; }));
            EXPECT_NE(req->Result.Code, ErrorCode::Success);
            EXPECT_EQ(req->Result.Target, slowUrl);
        }
        req->Dispose();
    }

    // The cut falls at a different byte on each run, so everything later is computed from L. It
    // must lie strictly between 0 and the full size, or the second request would not be a real
    // resume.
    const uint64_t L = FileSize(Tmp(b));
    ASSERT_GT(L, 0u);
    ASSERT_LT(L, size);
    // The part must be an exact prefix, since the rest is appended to it unseen.
    EXPECT_EQ(ReadFile(Tmp(b)), b.data.substr(0, L));
    EXPECT_FALSE(fs::exists(Data(b)));

    Outcome again;
    const std::string url = Url(b);
    const int64_t stampBefore = WebRequestHandlerAssetBundle::GetUtcTimestamp();
    // The rest comes from another URL than the part did. That works because the part belongs to
    // the version's folder, and both URLs serve the same file with the same ETag.
    auto req = Start(url, b, again, b.crc, size);
    ASSERT_TRUE(RunUntil([&] { return req->IsDone(); }));
    EXPECT_EQ(req->Result.Code, ErrorCode::Success) << req->Result.Error;
    auto log = s_cdn->Log("/" + b.path);
    // nginx logs a request after its answer: wait for the line of this one.
    for (int i = 0; i < 400 && (log.empty() || log.back().path != "/" + b.path); ++i) {
        // Tries for up to 20 seconds. The log can already hold the line of the slow request for
        // this bundle, so the last line's path is compared as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log = s_cdn->Log("/" + b.path);
    }
    ASSERT_FALSE(log.empty());
    const auto& last = log.back();
    EXPECT_EQ(last.path, "/" + b.path);
    // With L = 3000000, for example, the range is "bytes=3000000-", the server sends 5388608
    // bytes, and the first progress value is about 0.358 instead of 0.
    EXPECT_EQ(last.range, "bytes=" + std::to_string(L) + "-");
    EXPECT_FALSE(last.ifRange.empty());
    EXPECT_EQ(last.status, 206);
    EXPECT_EQ(last.bytes, size - L);
    ASSERT_FALSE(again.progress.empty());
    EXPECT_FLOAT_EQ(again.progress.front(), static_cast<float>(static_cast<double>(L) / size));
    EXPECT_EQ(ReadFile(Data(b)), b.data);  // cmp
    EXPECT_FALSE(fs::exists(Tmp(b)));
    // The stamp of the time of writing, in ten-second units: a slow run may cross a boundary.
    // The record lands with the group commit that syncs the file.
    ASSERT_EQ(DownloadCommit::Flush(), "");
    const std::string info = ReadFile(Folder(b) / "__info");
    const int64_t stampAfter = WebRequestHandlerAssetBundle::GetUtcTimestamp();
    bool stampInRange = false;
    // Accepts each stamp between the two readings. If the clock went from 170406720 to 170406721
    // during the run, a record with either number passes.
    for (int64_t stamp = stampBefore; stamp <= stampAfter; ++stamp)
        stampInRange = stampInRange || info == "-1\n" + std::to_string(stamp) + "\n1\n__data\n";
    EXPECT_TRUE(stampInRange) << info;
    EXPECT_TRUE(CacheWatcher::Exists(b.hash));
    EXPECT_TRUE(Engine::BundleCache::IsVersionCached(b.hash, *Engine::Hash128::Parse(b.hash)));
}

INSTANTIATE_TEST_SUITE_P(Cuts, ResumableDownload,
                         ::testing::Values(Cut::Cancel, Cut::KillWorker, Cut::KillClient),
                         [](const auto& testCase) {
                             // Becomes the last part of the test's name. GoogleTest requires these
                             // names to be unique and made of letters, digits and underscores.
                             return std::string(testCase.param == Cut::Cancel       ? "Cancel"
                                                : testCase.param == Cut::KillWorker ? "KillWorker"
                                                                                    : "KillClient");
                         });

// The process the KillClient case kills mid-download.
TEST(DownloadChild, DISABLED_Run) {
    const char* env = std::getenv("QVN_DL_CHILD");
    // Without its orders the test skips, so a run that includes disabled tests does not fail here.
    if (!env) GTEST_SKIP() << "run by ResumableDownload only";
    std::istringstream in(env);
    std::string url, hash, cache;
    std::getline(in, url);
    std::getline(in, hash);
    std::getline(in, cache);
    // Must come before the request is made: the parent measures the part inside this same cache
    // folder.
    Engine::BundleCache::SetPath(cache);
    Engine::Loop loop;
    auto req = WebRequestAssetBundle::GetAssetBundle(url, hash, 0, false);
    req->SendWebRequest();
    // Normally the kill comes first. The limit lets the child end by itself if nobody kills it.
    loop.RunUntil([&] { return req->IsDone(); }, 60);
}

class DownloadVariants : public DownloadFixture {
protected:
    // A run to its end.
    std::shared_ptr<WebRequest> Fetch(const std::string& url, const Bundle& b, uint32_t crc = 0,
                                      uint64_t size = 0) {
        // Waits for completion, not for success, since failed downloads complete too; judging the
        // Result is left to the caller.
        Outcome out;
        auto req = Start(url, b, out, crc, size);
        EXPECT_TRUE(RunUntil([&] { return out.completed; })) << url;
        EXPECT_TRUE(out.finished);
        return req;
    }
    // Sets up what an interrupted download leaves: the part, and beside it the validator that the
    // next request sends as If-Range. The two have to match for the server to continue the part.
    void WritePart(const Bundle& b, const std::string& bytes, const std::string& validator) {
        fs::create_directories(Folder(b));
        QvnTest::WriteFile(Tmp(b), bytes);
        QvnTest::WriteFile(Folder(b) / "__data_tmp.etag", validator);
    }
    // Asks the server itself, so this request adds a line of its own to the access log. Tests that
    // call it therefore wait for two lines. A missing header gives an empty string.
    static std::string ETagOf(const Bundle& b) {
        auto r = Engine::Http::Request::Get(Url(b));
        r->Send();
        r->WaitForCompletion(10000);
        return r->GetResponseHeader("ETag").value_or("");
    }
};

TEST_F(DownloadVariants, CompleteTmpGets416AndPassesTheCheck) {
    const Bundle b = AddBundle(200000, 11);
    // The part already holds all 200000 bytes, so the range starts at 200000, one past the last
    // byte, and the server can only answer 416. Size and CRC then decide whether the part is the
    // finished file.
    WritePart(b, b.data, ETagOf(b));
    auto req = Fetch(Url(b), b, b.crc, b.data.size());
    EXPECT_EQ(req->Result.Code, ErrorCode::Success) << req->Result.Error;
    EXPECT_EQ(s_cdn->AwaitLog("/" + b.path, 2).back().status, 416);  // after ETagOf's
    EXPECT_EQ(ReadFile(Data(b)), b.data);
}

// What a bad 416, a wrong CRC or a wrong size leave behind: nothing of the version.
TEST_F(DownloadVariants, FailedChecksRemoveTheVersion) {
    struct Case {
        const char* name;
        size_t extra;  // bytes after the real content in the tmp
        // With partial set, the tmp holds the first 1000 bytes and the transfer really resumes.
        // Otherwise it holds the whole content plus the extra bytes, which leads to a 416.
        bool wrongCrc, wrongSize, partial;
    };
    const Case cases[] = {
        {"tmp longer than the file", 100, false, false, false},
        {"wrong crc", 0, true, false, true},
        {"wrong size", 0, false, true, true},
    };
    // Each case gets its own seed (21, 22, 23) and so its own version folder, whose removal cannot
    // be mistaken for that of another case.
    uint32_t seed = 20;
    for (const auto& c : cases) {
        const Bundle b = AddBundle(150000, ++seed);
        WritePart(b, c.partial ? b.data.substr(0, 1000) : b.data + std::string(c.extra, 'x'), ETagOf(b));
        // The server's bytes are right in every case; it is the expectation that is shifted by
        // one. For "wrong size" the request expects 150001 bytes and the file has 150000.
        auto req = Fetch(Url(b), b, c.wrongCrc ? b.crc + 1 : b.crc, b.data.size() + (c.wrongSize ? 1 : 0));
        EXPECT_EQ(req->Result.Code, ErrorCode::DataProcessFailed) << c.name;
        EXPECT_EQ(req->Result.Target, Url(b)) << c.name;
        // The whole folder has to go, including the part and its validator, or the next attempt
        // would resume from the same bad bytes.
        EXPECT_FALSE(fs::exists(Folder(b))) << c.name;
        if (c.wrongCrc) {
            EXPECT_NE(req->Result.Error.find("CRC Mismatch"), std::string::npos);
        }
    }
}

// A whole answer never lands behind the part on disk.
TEST_F(DownloadVariants, WholeAnswersRestartThePart) {
    const Bundle b = AddBundle(300000, 31);
    WritePart(b, b.data.substr(0, 5000), ETagOf(b));
    // This location ignores the Range header and sends all 300000 bytes. Appended to the 5000 on
    // disk they would make 305000, so the part has to be emptied first.
    auto req = Fetch(Url(b, "norange"), b, b.crc);
    EXPECT_EQ(req->Result.Code, ErrorCode::Success) << req->Result.Error;
    auto line = s_cdn->AwaitLog(b.path, 2).back();  // after ETagOf's
    EXPECT_EQ(line.status, 200);
    EXPECT_EQ(line.bytes, b.data.size());
    EXPECT_EQ(ReadFile(Data(b)), b.data);

    // The file changed on the server since the part was fetched: If-Range gives a 200.
    Bundle c = AddBundle(300000, 32);
    const std::string oldTag = ETagOf(c);
    WritePart(c, c.data.substr(0, 7000), oldTag);
    // The new content has the same length as the old, so the size gives no hint of the change.
    // Only the validator can.
    const std::string replaced = QvnTest::RandomBytes(c.data.size(), 33);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new mtime, so a new ETag
    QvnTest::WriteFile(s_cdn->Root() / c.path, replaced);
    // Fetched without CRC and size, because those in c describe the content that was just
    // replaced.
    auto req2 = Fetch(Url(c), c);
    EXPECT_EQ(req2->Result.Code, ErrorCode::Success) << req2->Result.Error;
    auto line2 = s_cdn->AwaitLog(c.path, 2).back();
    EXPECT_EQ(line2.ifRange, oldTag);
    EXPECT_EQ(line2.status, 200);
    EXPECT_EQ(ReadFile(Data(c)), replaced);
    // Puts back the bytes that c describes, so the bundle and the server's file agree again.
    QvnTest::WriteFile(s_cdn->Root() / c.path, c.data);

    // A part without a recorded validator cannot prove its origin: it is dropped.
    const Bundle d = AddBundle(100000, 34);
    fs::create_directories(Folder(d));
    QvnTest::WriteFile(Tmp(d), std::string(4000, 'z'));
    auto req3 = Fetch(Url(d), d);
    EXPECT_EQ(req3->Result.Code, ErrorCode::Success);
    // The new request starts at byte 0 but still carries a Range header, so a fresh start shows up
    // in the log as "bytes=0-" and not as an empty range.
    EXPECT_EQ(s_cdn->AwaitLog(d.path, 1).back().range, "bytes=0-");
    EXPECT_EQ(ReadFile(Data(d)), d.data);
}

TEST_F(DownloadVariants, ErrorAnswersNeverReachTheFile) {
    const Bundle b = AddBundle(1000, 41);
    // All three rounds write to the same target, so a round that left something behind would also
    // disturb the next one.
    for (const char* status : {"404", "500", "403"}) {
        // The version folder is named by the hash; the answer is an error page.
        std::string url = s_cdn->Url("status/" + std::string(status));
        auto req = WebRequest::Get(url, (Folder(b) / "__data").string());
        bool done = false;
        req->onComplete = [&](const RetrieveResult&) { done = true; };
        req->SendWebRequest();
        ASSERT_TRUE(RunUntil([&] { return done; }));
        EXPECT_NE(req->Result.Code, ErrorCode::Success) << status;
        EXPECT_EQ(req->Result.Target, url);
        // A length of 0 accepts both a missing tmp and an empty one; what matters is that no byte
        // of the error page was written.
        EXPECT_EQ(FileSize(Tmp(b)), 0u) << status;
        EXPECT_FALSE(fs::exists(Data(b)));
    }
}

// Without a length the error is reported, but a transfer that then succeeds still completes.
TEST_F(DownloadVariants, ChunkedAnswerCompletesAfterTheMissingLengthIsReported) {
    const Bundle b = AddBundle(50000, 51);
    // Has to exist before the fetch, so that the message is logged while it listens.
    Engine::LogCapture log;
    auto req = Fetch(Url(b, "chunked"), b, b.crc, b.data.size());
    EXPECT_EQ(req->Result.Code, ErrorCode::Success) << req->Result.Error;
    EXPECT_TRUE(log.Contains("Failed to get content length: " + Url(b, "chunked")));
    EXPECT_EQ(ReadFile(Data(b)), b.data);
    EXPECT_EQ(req->Size(), b.data.size());
}

// Every 2xx is a success; one other than a 206 carries the whole file and replaces the part.
TEST_F(DownloadVariants, AnyWholeSuccessAnswerCompletesTheDownload) {
    const Bundle b = AddBundle(20000, 53);
    RawAnswerServer server("HTTP/1.1 203 Non-Authoritative Information\r\nContent-Length: " +
                           std::to_string(b.data.size()) + "\r\nConnection: close\r\n\r\n" + b.data);
    ASSERT_TRUE(server.Ready());
    // The server pays no attention to this validator. The part is there to be replaced: 3000 old
    // bytes followed by the 20000 of the answer would fail both checks.
    WritePart(b, b.data.substr(0, 3000), "\"v1\"");
    auto req = Fetch(server.Url(b.path), b, b.crc, b.data.size());
    EXPECT_EQ(req->Result.Code, ErrorCode::Success) << req->Result.Error;
    EXPECT_EQ(ReadFile(Data(b)), b.data);
    EXPECT_FALSE(fs::exists(Tmp(b)));
}

// A negative length is refused by the transfer library before it reaches us; in a 416's
// range it used to wrap into a size of 2^64 - 5.
TEST_F(DownloadVariants, NegativeHeaderNumbersAreRefusedNotWrapped) {
    // The bundle has 5 bytes and the part holds them all. Code that lost the minus sign would read
    // a total of 5, find the part complete and accept it.
    const Bundle b = AddBundle(5, 71);
    RawAnswerServer server(
        "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */-5\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n");
    ASSERT_TRUE(server.Ready());
    WritePart(b, b.data, "\"v1\"");
    auto req = Fetch(server.Url(b.path), b);
    EXPECT_NE(req->Result.Code, ErrorCode::Success);
    EXPECT_NE(req->Result.Error.find("Range not satisfiable: Content-Range bytes */-5"), std::string::npos)
        << req->Result.Error;
    // A wrapped total would be 18446744073709551611, so any small bound exposes it.
    EXPECT_LT(req->Size(), 1000u);
    EXPECT_FALSE(fs::exists(Data(b)));
}

TEST_F(DownloadVariants, FullDiskIsReported) {
    const Bundle b = AddBundle(100000, 61);
    fs::create_directories(Folder(b));
    // Writes to /dev/full fail with ENOSPC, so the download meets a full disk at its first write
    // to the part, without one having to be filled.
    fs::create_symlink("/dev/full", Tmp(b));
    auto req = Fetch(Url(b), b);
    EXPECT_EQ(req->Result.Code, ErrorCode::DiskFull) << req->Result.Error;
    EXPECT_FALSE(fs::exists(Data(b)));
}

TEST_F(DownloadVariants, TwoRequestsShareOneTransfer) {
    const Bundle b = AddBundle(2u << 20, 71);
    Outcome o1, o2;
    // The slow location keeps the first transfer running while the second request joins it. Each
    // request has its own Outcome, because both must get their callbacks although only one of them
    // moves data.
    auto r1 = Start(Url(b, "slow"), b, o1);
    auto r2 = Start(Url(b, "slow"), b, o2);
    ASSERT_TRUE(RunUntil([&] { return o1.completed && o2.completed; }));
    EXPECT_TRUE(o1.finished && o2.finished);
    EXPECT_EQ(r1->Result.Code, ErrorCode::Success);
    EXPECT_EQ(r2->Result.Code, ErrorCode::Success);
    // nginx logs the transfer after its last byte: wait for that line.
    EXPECT_EQ(s_cdn->AwaitLog(b.path, 1).size(), 1u);

    // Cached now: a new request completes without traffic and writes no new __info.
    ASSERT_EQ(DownloadCommit::Flush(), "");
    // A clock fixed at zero makes a rewritten record visible: its stamp would differ from the one
    // written with the first download.
    Engine::BundleCache::SetUtcTicksSourceForTests([] { return int64_t{0}; });
    auto before = ReadFile(Folder(b) / "__info");
    Outcome o3;
    auto r3 = Start(Url(b), b, o3);
    ASSERT_TRUE(RunUntil([&] { return o3.completed; }));
    EXPECT_EQ(r3->Result.Code, ErrorCode::Success);
    // A second line would come late too: give it the time a loopback answer takes.
    EXPECT_EQ(s_cdn->AwaitLog(b.path, 2, std::chrono::milliseconds(300)).size(), 1u);
    Engine::BundleCache::SetUtcTicksSourceForTests(nullptr);
    // A record still waiting for its group commit would not be on disk yet. The flush brings it
    // out before the comparison.
    ASSERT_EQ(DownloadCommit::Flush(), "");
    EXPECT_EQ(ReadFile(Folder(b) / "__info"), before);
}

TEST_F(DownloadVariants, PauseAndResumeSendASecondRange) {
    const Bundle b = AddBundle(4u << 20, 81);
    Outcome out;
    auto req = Start(Url(b, "slow"), b, out);
    // Start does not hand back the operation that SendWebRequest returns, so one is made here for
    // the same request.
    auto op = std::make_shared<WebRequestAsyncOperation>(req);
    ASSERT_TRUE(RunUntil([&] { return !out.progress.empty() && out.progress.back() >= 0.2f; }));
    req->Pause();
    EXPECT_TRUE(req->IsPaused());
    // The loop keeps turning during the pause, so L is read once the transfer has settled, and a
    // completion that wrongly came through would be seen.
    m_loop->Run(20);
    const uint64_t L = FileSize(Tmp(b));
    EXPECT_FALSE(out.completed);
    req->Resume();
    ASSERT_TRUE(RunUntil([&] { return op->isDone(); }));
    EXPECT_EQ(req->Result.Code, ErrorCode::Success);
    auto log = s_cdn->AwaitLog(b.path, 2);
    ASSERT_EQ(log.size(), 2u);
    // The second range has to start exactly at the length on disk: a lower start would repeat
    // bytes, a higher one would leave a gap.
    EXPECT_EQ(log[1].range, "bytes=" + std::to_string(L) + "-");
    EXPECT_EQ(log[1].status, 206);
    EXPECT_EQ(ReadFile(Data(b)), b.data);
}

TEST_F(DownloadVariants, InfoCarriesTheFixedClock) {
    const Bundle b = AddBundle(1000, 91);
    // 2024-01-01 00:00:00 UTC
    Engine::BundleCache::SetUtcTicksSourceForTests([] { return int64_t{638396640000000000}; });
    auto req = Fetch(Url(b), b);
    EXPECT_EQ(req->Result.Code, ErrorCode::Success);
    ASSERT_EQ(DownloadCommit::Flush(), "");
    // The fixed time is 1704067200 seconds after the Unix epoch. The record counts units of ten
    // seconds, which gives 170406720.
    EXPECT_EQ(ReadFile(Folder(b) / "__info"), "-1\n170406720\n1\n__data\n");
}

TEST_F(DownloadVariants, AwaitingACancelledOrDisposedRequestEnds) {
    const Bundle b = AddBundle(2u << 20, 95);
    for (bool dispose : {false, true}) {
        // The crawl location keeps the transfer unfinished, so it is the cancel or the dispose
        // that ends the wait, not a completed download.
        auto req = WebRequestAssetBundle::GetAssetBundle(Url(b, "crawl"), b.hash, 0, false);
        auto op = req->SendWebRequest();
        bool resumed = false;
        // Named, so the captures outlive the coroutine frame that refers to them.
        auto body = [&]() -> Engine::Task<void> {
            co_await *op;
            resumed = true;
        };
        auto waiter = body();
        // Gives the request and the waiting coroutine some turns of the loop, so that the end
        // comes while both are under way.
        m_loop->Run(5);
        if (dispose) {
            req->Dispose();
        } else {
            req->Cancel();
        }
        ASSERT_TRUE(RunUntil([&] { return resumed; }, 5)) << dispose;
        EXPECT_EQ(req->Result.Code, ErrorCode::UserCancel);
        // A request that has ended cannot be sent again. Whoever wants to retry has to create a
        // new one.
        EXPECT_THROW(req->SendWebRequest(), std::logic_error);
    }
}

// The wait object reaches the request's onFinished, and its awaiter's continuation joins the
// finished callbacks until GetResult takes it back.
TEST_F(DownloadVariants, TheOperationsAwaiterAndFinishedCallback) {
    const Bundle b = AddBundle(1000, 96);
    auto req = WebRequestAssetBundle::GetAssetBundle(Url(b), b.hash, 0, false);
    auto op = req->SendWebRequest();
    std::vector<std::string> order;
    // onFinished() gives access to the request's own callback, not to a copy, as the check on
    // req->onFinished shows.
    op->onFinished() = [&] { order.push_back("onFinished"); };
    EXPECT_TRUE(static_cast<bool>(req->onFinished));
    WebRequestAsyncOperationAwaiter withdrawn = op->GetAwaiter();
    WebRequestAsyncOperationAwaiter kept = op->GetAwaiter();
    EXPECT_FALSE(withdrawn.IsCompleted());
    // Both continuations are registered before the loop runs again, so the download cannot finish
    // in between.
    withdrawn.OnCompleted([&] { order.push_back("withdrawn"); });
    kept.UnsafeOnCompleted([&] { order.push_back("kept"); });
    // Called before completion, GetResult does not wait: it returns the request, takes this
    // awaiter's continuation back and empties its asyncOperation. The other awaiter is untouched.
    EXPECT_EQ(withdrawn.GetResult(), req);
    EXPECT_FALSE(withdrawn.asyncOperation.has_value());
    std::shared_ptr<WebRequest> resumedWith;
    auto body = [&]() -> Engine::Task<void> { resumedWith = co_await *op; };
    auto waiter = body();
    ASSERT_TRUE(RunUntil([&] { return resumedWith != nullptr; }));
    EXPECT_EQ(resumedWith, req);
    // The request's own callback runs before the awaiters' continuations, and "withdrawn" must not
    // appear at all.
    EXPECT_EQ(order, (std::vector<std::string>{"onFinished", "kept"}));
    EXPECT_TRUE(op->GetAwaiter().IsCompleted());
    EXPECT_EQ(kept.GetResult(), req);
}

TEST_F(DownloadVariants, AutoLoadFailsOnABundleThatIsNoBundle) {
    const Bundle b = AddBundle(1000, 97);
    // The last argument asks for the bundle to be loaded after the download. The CRC of 0 leaves
    // nothing to compare, so it is the loading that has to refuse these bytes.
    auto req = WebRequestAssetBundle::GetAssetBundle(Url(b), b.hash, 0, true);
    bool done = false;
    req->onComplete = [&](const RetrieveResult&) { done = true; };
    req->SendWebRequest();
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_NE(req->Result.Code, ErrorCode::Success);
    // After a failed load the content is null, while the request still counts as done, so callers
    // must look at the Result and not only at IsDone.
    EXPECT_EQ(WebRequestHandlerAssetBundle::GetContent(req), nullptr);
    EXPECT_TRUE(req->IsDone());
}

}  // namespace
