/*
 * Drives requests of the HTTP client against local servers and checks what reaches the caller:
 * results, bodies, files, limits, TLS, connection reuse, callbacks and states. Most tests share
 * one Cdn started per suite; others start an nginx of their own or a small socket server. A test
 * builds a Request, sets its options before Send, waits for completion and then reads the outcome;
 * where callbacks belong to the main thread it steps an Engine::Loop. The libcurl fault hook, the
 * defaults and the connect-to table are shared by the whole process, so tests that change them put
 * them back.
 */
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Http/HttpRequest.hpp"
#include "engine/Loop.hpp"
#include "support/Cdn.hpp"
#include "support/SilentListener.hpp"

using namespace Engine::Http;
using namespace QvnTest;

namespace {

// Holds one server and one 300000-byte file for all tests of a suite, since starting nginx for
// each would be slow. HttpStates derives from this class and is a suite of its own, so the static
// set-up and tear-down run again for it.
class HttpRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returns without a failure when a tool is missing; SetUp then skips each test.
        if (NginxServer::Binary().empty() || FindProgram("openssl").empty()) return;
        s_dir = new TempDir("http");
        s_cdn = new Cdn();
        std::string err;
        if (!s_cdn->Start(s_dir->Path(), true, &err)) {
            ADD_FAILURE() << err;
            delete s_cdn;
            // Back to null, so that the assertion in SetUp fails each test instead of letting it
            // use a server that never started. The directory is left for TearDownTestSuite.
            s_cdn = nullptr;
            return;
        }
        // Keeps the content of the served file, against which the tests compare what they
        // downloaded.
        s_file = s_cdn->WriteRandom("files/a.bin", 300000, 7);
    }
    static void TearDownTestSuite() {
        // The server goes before the directory it was started in. Deleting null is harmless, so
        // this also holds after a skipped or failed start.
        delete s_cdn;
        delete s_dir;
        // Null again, so that a later suite sharing these statics cannot take the deleted server
        // for a running one.
        s_cdn = nullptr;
        s_dir = nullptr;
    }
    void SetUp() override {
        // The tools are checked before the pointer: without them s_cdn is null as well, and that
        // has to be a skip, not a failure.
        if (NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
        if (FindProgram("openssl").empty()) GTEST_SKIP() << "openssl not installed";
        ASSERT_NE(s_cdn, nullptr);
    }

    // Gives the request 20 seconds and returns it, so the result can be read in the same
    // expression. It uses EXPECT because an ASSERT cannot stand in a function that returns a
    // value.
    static std::shared_ptr<Request> Run(std::shared_ptr<Request> r) {
        r->Send();
        EXPECT_TRUE(r->WaitForCompletion(20000)) << r->Url();
        return r;
    }

    static TempDir* s_dir;
    static Cdn* s_cdn;
    static std::string s_file;
};
TempDir* HttpRequestTest::s_dir = nullptr;
Cdn* HttpRequestTest::s_cdn = nullptr;
std::string HttpRequestTest::s_file;

TEST_F(HttpRequestTest, GetsBodyStatusAndHeaders) {
    auto r = Run(Request::Get(s_cdn->Url("files/a.bin")));
    EXPECT_EQ(r->GetResult(), Result::Success);
    EXPECT_EQ(r->ResponseCode(), 200);
    EXPECT_EQ(r->Text(), s_file);
    EXPECT_EQ(r->DownloadedBytes(), s_file.size());
    // The name is asked for in lowercase while nginx sends "Content-Length": header lookup ignores
    // case.
    EXPECT_EQ(r->GetResponseHeader("content-length"), std::to_string(s_file.size()));
    auto etag = r->GetResponseHeader("ETag");
    ASSERT_TRUE(etag);
    // A weak tag would start with W/ and could not be used in If-Range to continue a download.
    EXPECT_EQ(etag->front(), '"');  // strong
}

TEST_F(HttpRequestTest, ErrorStatusesAreProtocolErrors) {
    // The request fails, yet the status stays readable in ResponseCode and is named in the error
    // text.
    for (int status : {404, 500, 403}) {
        auto r = Run(Request::Get(s_cdn->Url("status/" + std::to_string(status))));
        EXPECT_EQ(r->GetResult(), Result::ProtocolError) << status;
        EXPECT_EQ(r->ResponseCode(), status);
        EXPECT_NE(r->Error().find(std::to_string(status)), std::string::npos) << r->Error();
    }
    // Nothing listens: a connection error, not a hang.
    auto r = Run(Request::Get("http://127.0.0.1:" + std::to_string(FreeTcpPort()) + "/x"));
    EXPECT_EQ(r->GetResult(), Result::ConnectionError);
    EXPECT_FALSE(r->Error().empty());
}

TEST_F(HttpRequestTest, ResumeWritesOnlyTheMissingPart) {
    // With 100000 bytes on disk the request asks for "bytes=100000-", the server sends the other
    // 200000, and Written counts just those.
    const size_t prefix = 100000;
    auto path = (s_dir->Path() / "resume.bin").string();
    WriteFile(path, s_file.substr(0, prefix));
    auto r = Request::Get(s_cdn->Url("files/a.bin"));
    r->SetRequestHeader("Range", "bytes=" + std::to_string(prefix) + "-");
    auto fh = std::make_shared<FileHandler>(path, FileHandler::Mode::Resume, prefix);
    r->SetDownloadHandler(fh);
    Run(r);
    EXPECT_EQ(r->GetResult(), Result::Success);
    EXPECT_EQ(r->ResponseCode(), 206);
    EXPECT_FALSE(fh->Restarted());
    EXPECT_EQ(fh->Written(), s_file.size() - prefix);
    EXPECT_EQ(ReadFile(path), s_file);
}

// Answers other than the resource itself never reach the file; a full answer restarts it.
TEST_F(HttpRequestTest, ResumeFileHandlerAcceptsOnlyTheResource) {
    // One row is an answer to a resumed download and what it must leave behind: whether the
    // handler started the file over, and whether the file ends as the whole source or as the
    // prefix it had.
    struct Case {
        std::string url;
        size_t prefix;
        long status;
        bool restarted;
        bool fileIsSource;  // else the prefix is untouched
    };
    // In the 416 row the prefix is the whole file: "bytes=300000-" starts one past the last byte,
    // 299999, so the server has nothing to send and the file must stay as it is.
    const std::vector<Case> cases = {
        {"norange/files/a.bin", 1000, 200, true, true},  // Range ignored: whole file, from zero
        {"status/404", 1000, 404, false, false},          {"status/500", 1000, 500, false, false},
        {"files/a.bin", s_file.size(), 416, false, true},  // already complete
        {"redir/files/a.bin", 1000, 206, false, true},     // the 302 body is skipped
    };
    for (const auto& c : cases) {
        auto path = (s_dir->Path() / "case.bin").string();
        // All rows use the same path, so the prefix is written anew each time and nothing is left
        // from the row before.
        WriteFile(path, s_file.substr(0, c.prefix));
        auto r = Request::Get(s_cdn->Url(c.url));
        r->SetRequestHeader("Range", "bytes=" + std::to_string(c.prefix) + "-");
        auto fh = std::make_shared<FileHandler>(path, FileHandler::Mode::Resume, c.prefix);
        r->SetDownloadHandler(fh);
        Run(r);
        EXPECT_EQ(r->ResponseCode(), c.status) << c.url;
        EXPECT_EQ(fh->Restarted(), c.restarted) << c.url;
        EXPECT_EQ(ReadFile(path), c.fileIsSource ? s_file : s_file.substr(0, c.prefix)) << c.url;
    }
}

// The validator is stored once the part is worth continuing: past the given length, or when
// the transfer ends unfinished with bytes in the file. A stale one never outlives a fresh answer.
TEST_F(HttpRequestTest, ValidatorIsStoredForIfRange) {
    // The file has 300000 bytes, so a length of 1 << 20 (1048576) is never reached. With that
    // length only the cut transfer stores its validator; the finished one has nothing left to
    // continue.
    struct Case {
        const char* url;
        uint64_t afterBytes;
        bool cut, stored;
    } const cases[] = {
        {"files/a.bin", 0, false, true},              // at once
        {"files/a.bin", 100000, false, true},         // the body passed the length
        {"files/a.bin", 1u << 20, false, false},      // finished below it: nothing to continue
        {"crawl/files/a.bin", 1u << 20, true, true},  // cut with a prefix
    };
    auto path = (s_dir->Path() / "v.bin").string();
    auto validator = (s_dir->Path() / "v.etag").string();
    for (const auto& c : cases) {
        // The old content lets both outcomes show: a stored row must replace it, and the other row
        // must find the file gone.
        WriteFile(validator, "\"stale\"");
        auto fh = std::make_shared<FileHandler>(path, FileHandler::Mode::Resume, 0);
        fh->SetValidatorPath(validator, c.afterBytes);
        auto r = Request::Get(s_cdn->Url(c.url));
        r->SetDownloadHandler(fh);
        if (c.cut) {
            r->Send();
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The abort has to come after some bytes have arrived, or there would be no prefix to
            // continue. The deadline keeps the loop from running forever if none do.
            while (r->DownloadedBytes() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            r->Abort();
            ASSERT_TRUE(r->WaitForCompletion(20000));
        } else {
            Run(r);
        }
        std::error_code ec;
        // The "?" keeps a missing ETag from comparing equal to an empty validator file.
        if (c.stored)
            EXPECT_EQ(ReadFile(validator), r->GetResponseHeader("ETag").value_or("?"))
                << c.url << c.afterBytes;
        else
            EXPECT_FALSE(std::filesystem::exists(validator, ec)) << c.url << c.afterBytes;
    }
}

TEST_F(HttpRequestTest, WriteFailureCarriesErrno) {
    auto r = Request::Get(s_cdn->Url("files/a.bin"));
    // On Linux /dev/full opens like a normal file and fails each write with ENOSPC, which gives a
    // full disk without filling one.
    auto fh = std::make_shared<FileHandler>("/dev/full");
    r->SetDownloadHandler(fh);
    Run(r);
    EXPECT_EQ(r->GetResult(), Result::DataProcessingError);
    EXPECT_EQ(fh->ErrorErrno(), ENOSPC);
    EXPECT_NE(r->Error().find("/dev/full"), std::string::npos) << r->Error();
}

TEST_F(HttpRequestTest, CallbackAndBufferLimits) {
    // A plain counter is enough, because it is read only after Run has waited for the request to
    // complete.
    size_t seen = 0;
    auto r = Request::Get(s_cdn->Url("files/a.bin"));
    r->SetDownloadHandler(std::make_shared<CallbackHandler>([&](std::span<const uint8_t> d) {
        seen += d.size();
        return true;
    }));
    Run(r);
    EXPECT_EQ(seen, s_file.size());

    auto stop = Request::Get(s_cdn->Url("files/a.bin"));
    // A handler that answers false ends the transfer, and the request reports it as a processing
    // error, not as an abort or a connection error.
    stop->SetDownloadHandler(
        std::make_shared<CallbackHandler>([](std::span<const uint8_t>) { return false; }));
    Run(stop);
    EXPECT_EQ(stop->GetResult(), Result::DataProcessingError);

    auto capped = Request::Get(s_cdn->Url("files/a.bin"));
    capped->SetDownloadHandler(std::make_shared<BufferHandler>(1000));
    Run(capped);
    EXPECT_EQ(capped->GetResult(), Result::DataProcessingError);
    EXPECT_NE(capped->Error().find("larger than 1000"), std::string::npos);
}

TEST_F(HttpRequestTest, AnswerCapHoldsForAnyHandlerWithOrWithoutALength) {
    struct Case {
        const char* what;
        std::string path;
        uint64_t cap;
        bool toFile;
        Result result;
    };
    // The cap is inclusive: 300000 bytes pass a cap of 300000. Zero means no cap. An error page
    // over the cap turns what would be a ProtocolError into a DataProcessingError, so the cap is
    // the stronger of the two.
    const Case cases[] = {
        {"announced length over the cap", "files/a.bin", 1000, false, Result::DataProcessingError},
        {"chunked over the cap", "chunked/files/a.bin", 1000, false, Result::DataProcessingError},
        {"into a file over the cap", "chunked/files/a.bin", 1000, true, Result::DataProcessingError},
        {"exactly the cap", "chunked/files/a.bin", 300000, false, Result::Success},
        {"an error body over the cap", "status/404", 3, false, Result::DataProcessingError},
        {"no cap", "files/a.bin", 0, false, Result::Success},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = s_dir->Path() / "capped.bin";
        // Removes the file of an earlier row, so that the size checked below comes from this
        // transfer.
        std::filesystem::remove(path);
        auto r = Request::Get(s_cdn->Url(c.path));
        if (c.toFile) r->SetDownloadHandler(std::make_shared<FileHandler>(path.string()));
        ASSERT_EQ(r->SetMaxResponseBytes(c.cap), SettingResult::Applied);
        Run(r);
        EXPECT_EQ(r->GetResult(), c.result) << r->Error();
        if (c.result == Result::DataProcessingError) {
            // The message names the cap that was set, for example "larger than 1000".
            EXPECT_NE(r->Error().find("larger than " + std::to_string(c.cap)), std::string::npos)
                << r->Error();
        }
        if (c.toFile) {
            EXPECT_LE(std::filesystem::file_size(path), c.cap) << "no byte past the cap is kept";
        }
        EXPECT_EQ(r->SetMaxResponseBytes(1), SettingResult::BadValue) << "fixed once sent";
    }
}

TEST_F(HttpRequestTest, RedirectsAreFollowedUnlessTheRequestSaysNot) {
    auto follow = Run(Request::Get(s_cdn->Url("redir/files/a.bin")));
    EXPECT_EQ(follow->ResponseCode(), 200);
    EXPECT_EQ(follow->Text().size(), s_file.size());
    auto stay = Request::Get(s_cdn->Url("redir/files/a.bin"));
    ASSERT_EQ(stay->SetFollowRedirects(false), SettingResult::Applied);
    Run(stay);
    // An unfollowed 302 counts as success, unlike the 4xx and 5xx answers, and the caller reads
    // Location itself.
    EXPECT_EQ(stay->GetResult(), Result::Success) << stay->Error();
    EXPECT_EQ(stay->ResponseCode(), 302);
    EXPECT_NE(stay->GetResponseHeader("Location").value_or("").find("/files/a.bin"), std::string::npos);
}

TEST_F(HttpRequestTest, ChunkedAnswerHasNoContentLength) {
    // The same file as elsewhere, but sent in chunks: its size is not known from the headers,
    // which is why the size cap is also tested on this path.
    auto r = Run(Request::Get(s_cdn->Url("chunked/files/a.bin")));
    EXPECT_EQ(r->GetResult(), Result::Success);
    EXPECT_FALSE(r->GetResponseHeader("Content-Length"));
    EXPECT_EQ(r->GetResponseHeader("Transfer-Encoding"), "chunked");
}

TEST_F(HttpRequestTest, AbortEndsATransferAtOnce) {
    auto r = Request::Get(s_cdn->Url("crawl/files/a.bin"));
    r->Send();
    // Leaves time for the slow transfer to get going, so that the abort meets one in flight.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto t0 = std::chrono::steady_clock::now();
    r->Abort();
    ASSERT_TRUE(r->WaitForCompletion(5000));
    // The wait above allows 5 seconds, so an abort that takes 3 still completes and is then caught
    // here by its time.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(r->GetResult(), Result::Aborted);
}

TEST_F(HttpRequestTest, StalledTransferFailsOnTheLowSpeedLimit) {
    auto r = Request::Get(s_cdn->Url("crawl/files/a.bin"));
    // The crawling answer stays under 10000 bytes a second, so one second of it is enough to end
    // the transfer. The word looked for below is from libcurl's own message for this case.
    r->SetLowSpeedLimit(10000, 1);
    Run(r);
    EXPECT_EQ(r->GetResult(), Result::ConnectionError);
    EXPECT_NE(r->Error().find("slow"), std::string::npos) << r->Error();

    auto whole = Request::Get(s_cdn->Url("crawl/files/a.bin"));
    // Here the whole transfer is limited to one second, however steadily it moves. Both limits end
    // in ConnectionError; the request's state tells them apart more finely.
    whole->SetTimeout(1);
    Run(whole);
    EXPECT_EQ(whole->GetResult(), Result::ConnectionError);
}

// A certificate handler with a fixed answer that counts its calls. sawDer and platform hold what
// the latest call was given, so they are to be read once the request is done.
class Recorder : public CertificateHandler {
public:
    explicit Recorder(bool answer) : m_answer(answer) {}
    bool ValidateCertificate(std::span<const uint8_t> der, bool platformAccepted) override {
        calls++;
        sawDer = !der.empty();
        platform = platformAccepted;
        return m_answer;
    }
    int calls = 0;
    bool sawDer = false, platform = false;

private:
    bool m_answer;
};

TEST_F(HttpRequestTest, TlsIsVerifiedAgainstTheConfiguredCa) {
    const std::string ca = s_cdn->Ca().caCert.string();
    const std::string url = s_cdn->Nginx().TlsBaseUrl() + "/files/a.bin";
    auto ok = Request::Get(url);
    ok->SetCaFile(ca);
    Run(ok);
    EXPECT_EQ(ok->GetResult(), Result::Success) << ok->Error();
    EXPECT_EQ(ok->Text(), s_file);

    auto noCa = Run(Request::Get(url));  // system store only: the test CA is unknown
    EXPECT_EQ(noCa->GetResult(), Result::ConnectionError);

    // The CA is the right one here, so the name in the certificate is the one thing that can make
    // the connection fail.
    auto wrongName = Request::Get("https://localhost:" + std::to_string(s_cdn->Nginx().WrongNameTlsPort()) +
                                  "/files/a.bin");
    wrongName->SetCaFile(ca);
    Run(wrongName);
    EXPECT_EQ(wrongName->GetResult(), Result::ConnectionError);

    // The defaults hold for later requests too, so they are put back right after the run and
    // before the check.
    auto defaults = GetDefaults();
    auto withDefault = defaults;
    withDefault.caFile = ca;
    SetDefaults(withDefault);
    auto viaDefault = Run(Request::Get(url));
    SetDefaults(defaults);
    EXPECT_EQ(viaDefault->GetResult(), Result::Success) << viaDefault->Error();
}

TEST_F(HttpRequestTest, CertificateHandlerCanOnlyRefuse) {
    const std::string url = s_cdn->Nginx().TlsBaseUrl() + "/files/a.bin";
    auto accept = std::make_shared<Recorder>(true);
    auto r = Request::Get(url);
    r->SetCaFile(s_cdn->Ca().caCert.string());
    r->SetCertificateHandler(accept);
    Run(r);
    EXPECT_EQ(r->GetResult(), Result::Success) << r->Error();
    EXPECT_GE(accept->calls, 1);
    EXPECT_TRUE(accept->sawDer);
    // The platform check passed because the CA file was set; the handler is told so and agrees.
    EXPECT_TRUE(accept->platform);

    // The same request with the same valid certificate: the handler's "no" alone is enough to fail
    // it.
    auto refuse = std::make_shared<Recorder>(false);
    auto r2 = Request::Get(url);
    r2->SetCaFile(s_cdn->Ca().caCert.string());
    r2->SetCertificateHandler(refuse);
    Run(r2);
    EXPECT_EQ(r2->GetResult(), Result::ConnectionError);

    // Saying yes to an unknown CA does not make it trusted.
    auto yes = std::make_shared<Recorder>(true);
    auto r3 = Request::Get(url);
    // No CA file is set this time, so the platform check fails, and the handler's "yes" cannot
    // make up for it.
    r3->SetCertificateHandler(yes);
    Run(r3);
    EXPECT_EQ(r3->GetResult(), Result::ConnectionError);
    EXPECT_FALSE(yes->platform);
}

// nginx logs each request's connection serial: requests one after another share a connection
// exactly when they carry the same certificate handler (or none), over plain HTTP and TLS.
TEST_F(HttpRequestTest, ConnectionsAreReusedOnlyWithinOneTlsSetting) {
    auto kept = std::make_shared<Recorder>(true);
    auto other = std::make_shared<Recorder>(true);
    struct Step {
        const char* tag;
        std::shared_ptr<CertificateHandler> handler;
        bool tls;
    };
    // The order matters: plain-none-2 comes after plain-kept-1, so it has to find the first
    // connection again rather than take the latest one. In the same way tls-kept-2 follows two
    // connections made under other settings.
    const Step steps[] = {
        {"plain-none-1", nullptr, false}, {"plain-kept-1", kept, false}, {"plain-none-2", nullptr, false},
        {"plain-kept-2", kept, false},    {"tls-kept-1", kept, true},    {"tls-other", other, true},
        {"tls-none", nullptr, true},      {"tls-kept-2", kept, true},    {"tls-kept-3", kept, true},
    };
    std::map<std::string, std::string> connection;
    for (const Step& step : steps) {
        // The tag in the query does not change which file is served, but it makes the request's
        // log line easy to find.
        const std::string path = std::string("files/a.bin?") + step.tag;
        auto r = Request::Get(step.tls ? s_cdn->Nginx().TlsBaseUrl() + "/" + path : s_cdn->Url(path));
        r->SetCaFile(s_cdn->Ca().caCert.string());
        if (step.handler) r->SetCertificateHandler(step.handler);
        Run(r);
        ASSERT_EQ(r->GetResult(), Result::Success) << step.tag << ": " << r->Error();
        // The line may be written after the client has its answer, so the log is waited for rather
        // than read once.
        auto lines = s_cdn->AwaitLog(std::string("?") + step.tag, 1);
        ASSERT_EQ(lines.size(), 1u) << step.tag;
        connection[step.tag] = lines[0].connection;
    }
    EXPECT_EQ(connection["plain-none-1"], connection["plain-none-2"]);
    EXPECT_EQ(connection["plain-kept-1"], connection["plain-kept-2"]);
    // Even over plain HTTP, where no certificate is shown, a request with a handler does not share
    // a connection with one without.
    EXPECT_NE(connection["plain-none-1"], connection["plain-kept-1"]);
    EXPECT_EQ(connection["tls-kept-1"], connection["tls-kept-2"]);
    EXPECT_EQ(connection["tls-kept-1"], connection["tls-kept-3"]);
    EXPECT_NE(connection["tls-kept-1"], connection["tls-other"]);
    EXPECT_NE(connection["tls-kept-1"], connection["tls-none"]);
    EXPECT_NE(connection["tls-other"], connection["tls-none"]);
    // Each handler looked at the one TLS connection made under it.
    EXPECT_EQ(kept->calls, 1);
    // Each handler is called per handshake, not per request: the three TLS steps under "kept"
    // share one connection and make one call, and the plain steps make none.
    EXPECT_EQ(other->calls, 1);
}

TEST_F(HttpRequestTest, CompletionRunsOnTheMainLoop) {
    Engine::Loop loop;
    auto r = Request::Get(s_cdn->Url("files/a.bin"));
    bool onMain = false, called = false;
    r->OnCompleted([&] {
        called = true;
        onMain = Engine::Loop::IsMainThread();
    });
    r->Send();
    bool awaited = false;
    // The lambda must outlive its coroutine: the frame refers to the lambda's captures.
    auto body = [&]() -> Engine::Task<void> {
        co_await r->WaitAsync();
        awaited = true;
    };
    auto task = body();
    // Steps the loop on this thread until both the callback and the coroutine have run, or 20
    // seconds have passed. Waiting with WaitForCompletion instead would not step the loop.
    EXPECT_TRUE(loop.RunUntil([&] { return called && awaited; }, 20));
    EXPECT_TRUE(onMain);
}

// The network-thread completion sees a done request before the main thread hears of it, and
// holds no lock of the client: it may send the next request at once.
TEST_F(HttpRequestTest, NetworkThreadCompletionRunsFirstAndMaySendAgain) {
    Engine::Loop loop;
    const auto mainId = std::this_thread::get_id();
    auto r = Request::Get(s_cdn->Url("files/a.bin"));
    // onMain starts true and doneSeen false, the values the checks below reject, so a callback
    // that never ran cannot pass.
    std::atomic<bool> onMain{true}, doneSeen{false}, mainHeardFirst{false}, mainCalled{false};
    std::atomic<size_t> bodyBytes{0};
    std::shared_ptr<Request> next = Request::Get(s_cdn->Url("files/a.bin"));
    r->OnCompleted([&] { mainCalled = true; });
    // The callback takes a raw pointer because the request owns the callback: a shared one would
    // make the request keep itself alive.
    EXPECT_EQ(r->OnDoneOnNetworkThread([&, raw = r.get()] {
        onMain = std::this_thread::get_id() == mainId;
        doneSeen = raw->IsDone() && raw->State() == RequestState::Finished;
        bodyBytes = raw->Text().size();
        // Copies the flag at this moment, since the main-thread completion will set it later
        // anyway.
        mainHeardFirst = mainCalled.load();
        // Sending from inside the callback would hang here if the client still held a lock that
        // Send needs.
        next->Send();
    }),
              SettingResult::Applied);
    r->Send();
    EXPECT_EQ(r->OnDoneOnNetworkThread([] {}), SettingResult::BadValue) << "refused after Send";
    // Waits for both requests: the second is sent by the callback of the first, and its locals
    // must outlive that callback.
    ASSERT_TRUE(loop.RunUntil([&] { return mainCalled && next->IsDone(); }, 20));
    EXPECT_FALSE(onMain);
    EXPECT_TRUE(doneSeen);
    EXPECT_EQ(bodyBytes, 300000u);
    EXPECT_FALSE(mainHeardFirst);
    EXPECT_TRUE(next->Succeeded()) << next->Error();
}

// Requests sent one after another from the main thread (libcurl may write them out right
// there), mixed with ones whose handler only the network thread may run and with bursts in
// flight: each ends once with its own body, and no handler of the caller's runs on the sender.
TEST_F(HttpRequestTest, BackToBackSendsFromTheMainThreadEachEndOnce) {
    const auto mainId = std::this_thread::get_id();
    std::atomic<int> handlerOnSender{0};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::shared_ptr<Request>> burst;
        std::vector<std::shared_ptr<std::atomic<int>>> ends;
        std::vector<std::shared_ptr<std::atomic<size_t>>> streamed;
        // Every third round sends three requests at once, the others one.
        for (int k = 0; k < (round % 3 == 0 ? 3 : 1); ++k) {
            auto r = Request::Get(s_cdn->Url("files/a.bin"));
            auto bytes = std::make_shared<std::atomic<size_t>>(0);
            // Odd sums get a streaming handler. Round 0 gives it to the second of its three
            // requests, round 1 to its single one, round 2 to none, so both kinds follow each
            // other in changing order.
            if ((round + k) % 2)
                r->SetDownloadHandler(
                    std::make_shared<CallbackHandler>([&, bytes](std::span<const uint8_t> d) {
                        // The count is checked once at the end; a single handler call on the
                        // sending thread fails the test.
                        if (std::this_thread::get_id() == mainId) ++handlerOnSender;
                        *bytes += d.size();
                        return true;
                    }));
            // The counter is shared with the callback, which may still run after the waiter has
            // gone on.
            auto ended = std::make_shared<std::atomic<int>>(0);
            r->OnDoneOnNetworkThread([ended] { ++*ended; });
            r->Send();
            burst.push_back(r);
            ends.push_back(ended);
            streamed.push_back(bytes);
        }
        for (size_t k = 0; k < burst.size(); ++k) {
            ASSERT_TRUE(burst[k]->WaitForCompletion(20000));
            EXPECT_TRUE(burst[k]->Succeeded()) << burst[k]->Error();
            // The body is either in the request's buffer or went through the handler, so the two
            // sizes add up to the file's 300000 in both cases.
            EXPECT_EQ(burst[k]->Text().size() + streamed[k]->load(), 300000u);
        }
        // The completion runs after the waiters are told; give it the moment it needs.
        for (auto& ended : ends) {
            // Up to about two seconds for the callback to run; the check after it wants exactly
            // one call, so a second one fails too.
            for (int i = 0; i < 2000 && ended->load() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(ended->load(), 1);
        }
    }
    EXPECT_EQ(handlerOnSender.load(), 0);
}

TEST(HttpUrlForLog, DropsQueryFragmentAndUser) {
    // An "@" in the path is not user information and stays. The host keeps its port when user and
    // password are dropped, and a text without a scheme still loses its query.
    const std::pair<std::string, std::string> cases[] = {
        {"http://h/a/b.bin?token=secret", "http://h/a/b.bin"},
        {"https://user:pw@h:8080/x#frag", "https://h:8080/x"},
        {"http://h/p@q", "http://h/p@q"},
        {"no-scheme?x=1", "no-scheme"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(UrlForLog(in), out) << in;
}

TEST_F(HttpRequestTest, HeaderLineBreaksAreRefused) {
    auto r = Request::Get(s_cdn->Url("files/a.bin?h=1"));
    // Taken as it stands, this value would add a Range line of its own to the request. The header
    // is dropped and the request still goes out.
    r->SetRequestHeader("If-Range", "x\r\nRange: bytes=0-1");
    EXPECT_TRUE(r->Send());
    // A request can be sent once; the second call answers false and leaves the first running.
    EXPECT_FALSE(r->Send());
    ASSERT_TRUE(r->WaitForCompletion(20000));
    // 200 and not 206: no range reached the server, as the log line below confirms for both
    // headers.
    EXPECT_EQ(r->ResponseCode(), 200);
    auto log = s_cdn->AwaitLog("a.bin?h=1", 1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].range, "");
    EXPECT_EQ(log[0].ifRange, "");
}

// Clears the libcurl fault seam however the test ends.
struct CurlFaultScope {
    // Only the call with this number is refused, all others go through. kEasyInit and kMultiAdd
    // are numbers of the same kind for calls that are not options.
    explicit CurlFaultScope(int refused) {
        Testing::SetCurlFaultForTests([refused](int call) { return call == refused; });
    }
    ~CurlFaultScope() { Testing::SetCurlFaultForTests({}); }
};

TEST_F(HttpRequestTest, RefusedCurlCallFailsTheRequestBeforeAnythingIsSent) {
    const std::string ca = s_cdn->Ca().caCert.string();
    // The tls rows use an https URL because their options concern the certificate check. errorPart
    // is what the error text must contain, so each failure can be traced to the refused call.
    struct Case {
        int call;
        std::string errorPart;
        bool tls;
    } cases[] = {
        {CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", false},
        {CURLOPT_REDIR_PROTOCOLS_STR, "CURLOPT_REDIR_PROTOCOLS_STR", false},
        {CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST", true},
        {CURLOPT_CAINFO, "CURLOPT_CAINFO", true},
        {CURLOPT_HTTPHEADER, "CURLOPT_HTTPHEADER", false},
        {Testing::kEasyInit, "could not create a transfer", false},
        {Testing::kMultiAdd, "could not start the transfer", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Gives each row its own query, fault=1 to fault=7. The log is searched by this text, so
        // from ten rows on "fault=1" would also match "fault=10".
        const std::string path = "files/a.bin?fault=" + std::to_string(++n);
        auto r = Request::Get(c.tls ? s_cdn->Nginx().TlsBaseUrl() + "/" + path : s_cdn->Url(path));
        r->SetCaFile(ca);
        r->SetRequestHeader("X-Test", "1");
        {
            // The scope ends before the checks, which takes the fault away again before the next
            // row starts.
            CurlFaultScope fault(c.call);
            Run(r);
        }
        EXPECT_EQ(r->GetResult(), Result::ConnectionError) << c.errorPart;
        EXPECT_NE(r->Error().find(c.errorPart), std::string::npos) << r->Error();
        // An empty log shows that the failure came before any request line was sent, not from the
        // server's answer.
        EXPECT_TRUE(s_cdn->Log("fault=" + std::to_string(n)).empty()) << c.errorPart << " reached the server";
    }
    // The network thread carries on once libcurl takes every option again.
    auto ok = Run(Request::Get(s_cdn->Url("files/a.bin")));
    EXPECT_EQ(ok->GetResult(), Result::Success) << ok->Error();
}

TEST(HttpSettings, SettersAnswerWhetherTheyTookTheValue) {
    TempDir dir("http-settings");
    WriteFile(dir / "ca.pem", "not checked until a TLS connection");
    auto r = Request::Get("http://127.0.0.1:9/x");
    // Whether HTTP/2 can be asked for depends on how libcurl was built, so the expected answer is
    // worked out from its feature bits.
    const bool http2 = (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP2) != 0;
    // The setters run while the table is built, in the order of its rows, all on one request that
    // is never sent. The pairs are compared afterwards, and a failure is named by its row number,
    // counted from zero.
    const std::pair<SettingResult, SettingResult> cases[] = {
        {r->SetTimeout(-1), SettingResult::BadValue},
        {r->SetTimeout(0), SettingResult::Applied},
        {r->SetConnectTimeoutMs(-5), SettingResult::BadValue},
        {r->SetConnectTimeoutMs(2000), SettingResult::Applied},
        {r->SetLowSpeedLimit(-1, 5), SettingResult::BadValue},
        {r->SetLowSpeedLimit(10, -1), SettingResult::BadValue},
        {r->SetLowSpeedLimit(0, 0), SettingResult::Applied},
        {r->SetCaFile((dir / "missing.pem").string()), SettingResult::BadValue},
        {r->SetCaFile(dir.Path().string()), SettingResult::BadValue},
        {r->SetCaFile((dir / "ca.pem").string()), SettingResult::Applied},
        {r->SetCaFile(""), SettingResult::Applied},
        {r->SetRequestHeader("Bad:Name", "v"), SettingResult::BadValue},
        {r->SetRequestHeader("X", "a\nb"), SettingResult::BadValue},
        {r->SetRequestHeader("X", "ok"), SettingResult::Applied},
        {r->SetHttpVersion(static_cast<HttpVersion>(42)), SettingResult::BadValue},
        {r->SetHttpVersion(HttpVersion::Http2), http2 ? SettingResult::Applied : SettingResult::NotBuiltIn},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(static_cast<int>(cases[i].first), static_cast<int>(cases[i].second)) << "case " << i;

    const Defaults before = GetDefaults();
    // Each variant changes one field of the current defaults, so the refusal can only be due to
    // that field.
    Defaults tiny = before;
    tiny.receiveBufferBytes = 10;
    EXPECT_EQ(SetDefaults(tiny), SettingResult::BadValue);
    Defaults noCa = before;
    noCa.caFile = (dir / "missing.pem").string();
    EXPECT_EQ(SetDefaults(noCa), SettingResult::BadValue);
    Defaults negative = before;
    negative.maxConnectionsPerHost = -1;
    EXPECT_EQ(SetDefaults(negative), SettingResult::BadValue);
    // A refused set must change nothing: all three fields still have the values read before the
    // first try.
    EXPECT_EQ(GetDefaults().maxConnectionsPerHost, before.maxConnectionsPerHost);
    EXPECT_EQ(GetDefaults().receiveBufferBytes, before.receiveBufferBytes);
    EXPECT_EQ(GetDefaults().caFile, before.caFile);
}

TEST(HttpRedirect, HttpsNeverFollowsARedirectToPlainHttp) {
    if (NginxServer::Binary().empty() || FindProgram("openssl").empty())
        GTEST_SKIP() << "nginx or openssl not installed";
    TempDir dir("http-redirect");
    std::string err;
    TestCa ca;
    ASSERT_TRUE(ca.Create(dir / "ca", &err)) << err;
    std::filesystem::create_directories(dir / "www");
    WriteFile(dir / "www/a.txt", "the resource");
    NginxConfig config;
    config.root = dir / "www";
    // Redirects to whatever the query names, so one server can be used for each pairing of http
    // and https.
    config.locations = "    location = /to { return 302 $arg_to; }\n";
    config.tls = true;
    config.cert = ca.serverCert;
    config.key = ca.serverKey;
    NginxServer nginx;
    ASSERT_TRUE(nginx.Start(config, dir / "nginx", &err)) << err;
    // Asks "from" to redirect to a.txt on "to". The CA is set each time, so a failure is not due
    // to an unknown certificate.
    auto run = [&](const std::string& from, const std::string& to) {
        auto r = Request::Get(from + "/to?to=" + to + "/a.txt");
        r->SetCaFile(ca.caCert.string());
        r->Send();
        EXPECT_TRUE(r->WaitForCompletion(20000));
        return r;
    };

    auto down = run(nginx.TlsBaseUrl(), nginx.BaseUrl());
    EXPECT_EQ(down->GetResult(), Result::ConnectionError);
    // The trailing space matters: the first request's line also holds "/a.txt" in its query, but
    // not as "GET /a.txt ". This check has to come before the runs below, which do fetch the file.
    EXPECT_EQ(nginx.ReadAccessLog().find("GET /a.txt "), std::string::npos) << "the plain server was asked";

    // The other three pairings are followed, the step up from http to https among them.
    for (const auto& [from, to] :
         {std::pair{nginx.TlsBaseUrl(), nginx.TlsBaseUrl()}, std::pair{nginx.BaseUrl(), nginx.TlsBaseUrl()},
          std::pair{nginx.BaseUrl(), nginx.BaseUrl()}}) {
        auto r = run(from, to);
        EXPECT_EQ(r->GetResult(), Result::Success) << from << " -> " << to << ": " << r->Error();
        EXPECT_EQ(r->Text(), "the resource");
    }
}

}  // namespace

namespace {

TEST(HttpMethods, MethodsFieldsAndRawBodies) {
    if (NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
    TempDir dir("http-methods");
    std::filesystem::create_directories(dir / "www");
    NginxConfig config;
    config.root = dir / "www";
    // Sends back what nginx saw as "method|length|type", so a request without a body shows two
    // empty fields, as in "GET||".
    config.locations =
        "    location = /echo { default_type text/plain; "
        "return 200 \"$request_method|$content_length|$content_type\"; }\n";
    NginxServer nginx;
    std::string err;
    ASSERT_TRUE(nginx.Start(config, dir / "nginx", &err)) << err;
    struct Case {
        const char* method;
        std::vector<std::pair<std::string, std::string>> fields;
        std::optional<std::string> raw;
        const char* expected;
    };
    // The first row comes to 33 bytes: 21 for the field a, 3 for "&b=" and 9 for "&c=%C3%A9". A
    // POST without fields still announces length 0. A raw body wins over fields, and its 8 bytes
    // include the zero in the middle, which is why the length is given to std::string.
    const Case cases[] = {
        // "a=x%26y%3Dz%2B1%20%25&b=&c=%C3%A9": every byte that would split a field is escaped
        {"POST",
         {{"a", "x&y=z+1 %"}, {"b", ""}, {"c", "\xC3\xA9"}},
         {},
         "POST|33|application/x-www-form-urlencoded"},
        {"POST", {}, {}, "POST|0|application/x-www-form-urlencoded"},
        {"POST", {{"ignored", "1"}}, std::string("raw\0body", 8), "POST|8|application/x-www-form-urlencoded"},
        {"PUT", {{"k", "v"}}, {}, "PUT|3|application/x-www-form-urlencoded"},
        {"DELETE", {}, {}, "DELETE||"},
        {"GET", {}, {}, "GET||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.expected);
        auto r = Request::Create(c.method, nginx.BaseUrl() + "/echo");
        for (const auto& [name, value] : c.fields)
            EXPECT_EQ(r->AddField(name, value), SettingResult::Applied);
        if (c.raw) r->SetRawBody({c.raw->begin(), c.raw->end()});
        ASSERT_TRUE(r->Send());
        ASSERT_TRUE(r->WaitForCompletion(20000));
        EXPECT_EQ(r->GetResult(), Result::Success) << r->Error();
        EXPECT_EQ(r->Text(), c.expected);
    }
    // The location has a text to return, but an answer to HEAD carries no body, and its absence is
    // not an error.
    auto head = Request::Create("HEAD", nginx.BaseUrl() + "/echo");
    head->Send();
    ASSERT_TRUE(head->WaitForCompletion(20000));
    EXPECT_EQ(head->GetResult(), Result::Success) << head->Error();
    EXPECT_EQ(head->Text(), "");

    auto sent = Request::Create("POST", nginx.BaseUrl() + "/echo");
    // An empty name is refused before the request is sent, a good one after it, both with
    // BadValue.
    EXPECT_EQ(sent->AddField("", "v"), SettingResult::BadValue);
    sent->Send();
    EXPECT_EQ(sent->AddField("late", "v"), SettingResult::BadValue) << "the body is fixed once sent";
    EXPECT_TRUE(sent->WaitForCompletion(20000));
    // A method must be a plain HTTP token. Create has no SettingResult to answer with, so a space,
    // a line break, a parenthesis or an empty name throws.
    for (const char* bad : {"", "GE T", "GET\r\nX: 1", "P(ST"})
        EXPECT_THROW(Request::Create(bad, nginx.BaseUrl()), std::invalid_argument) << bad;
}

}  // namespace

// Request states on the main loop, progress counts, and the connect-to table.

namespace {

// Adds a main loop to the shared server. The loop is a member, so each test has a fresh one, and
// the callbacks run when the test steps it.
class HttpStates : public HttpRequestTest {
protected:
    // Runs even after a failed assertion, so a connect-to table set by one test never redirects
    // the hosts of the next.
    void TearDown() override { Testing::SetConnectTo({}); }

    // Sends the request and steps the loop until its completion ran; answers the states
    // the main thread saw, in order.
    std::vector<RequestState> StatesOf(const std::shared_ptr<Request>& r) {
        std::vector<RequestState> seen;
        bool completed = false;
        // The callbacks refer to locals of this function, so it stays until the completion has
        // run; that is the last call, as the check on "completed" makes sure.
        EXPECT_EQ(r->OnStateChanged([&](RequestState s) {
            EXPECT_TRUE(Engine::Loop::IsMainThread());
            EXPECT_FALSE(completed) << "states come before the completion";
            seen.push_back(s);
        }),
                  SettingResult::Applied);
        r->OnCompleted([&] { completed = true; });
        r->Send();
        EXPECT_TRUE(loop.RunUntil([&] { return completed; }, 20)) << r->Url();
        EXPECT_EQ(r->OnStateChanged({}), SettingResult::BadValue) << "fixed once sent";
        return seen;
    }

    Engine::Loop loop;
};

TEST_F(HttpStates, EachRequestEndsInOneFinalState) {
    SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    const std::string ca = s_cdn->Ca().caCert.string();
    // The request is made by a function so that it is built only when its row runs. The port for
    // the refused connection is then picked right before it is used.
    struct Case {
        const char* what;
        std::function<std::shared_ptr<Request>()> make;
        RequestState final;
    };
    const Case cases[] = {
        {"200", [&] { return Request::Get(s_cdn->Url("files/a.bin")); }, RequestState::Finished},
        {"404 is an answer", [&] { return Request::Get(s_cdn->Url("status/404")); }, RequestState::Finished},
        {"refused", [&] { return Request::Get("http://127.0.0.1:" + std::to_string(FreeTcpPort()) + "/"); },
         RequestState::Error},
        {"TLS refused without the CA",
         [&] { return Request::Get(s_cdn->Nginx().TlsBaseUrl() + "/files/a.bin"); }, RequestState::Error},
        {"no TLS handshake within the connect limit",
         [&] {
             auto r = Request::Get("https://127.0.0.1:" + std::to_string(silent.Port()) + "/");
             // The listener lets the TCP connection come about but never answers the handshake, so
             // the connect limit has to cover TLS as well.
             r->SetConnectTimeoutMs(400);
             return r;
         },
         RequestState::ConnectionTimedOut},
        {"the whole-transfer limit while the body crawls",
         [&] {
             auto r = Request::Get(s_cdn->Url("crawl/files/a.bin"));
             r->SetTimeout(1);
             return r;
         },
         RequestState::TimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = c.make();
        const auto seen = StatesOf(r);
        // Two states and no more: Processing, then the final one. A 404 ends as Finished, because
        // the state tells that an answer came and the result tells what it was worth.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], RequestState::Processing);
        EXPECT_EQ(seen[1], c.final);
        EXPECT_EQ(r->State(), c.final);
    }

    // An abort before the transfer started still ends once, as Aborted.
    auto aborted = Request::Get(s_cdn->Url("crawl/files/a.bin"));
    // Depending on how far the request got, Processing may or may not be seen, so only the last
    // state and the single Aborted are checked.
    std::vector<RequestState> seen;
    aborted->OnStateChanged([&](RequestState s) { seen.push_back(s); });
    aborted->Send();
    aborted->Abort();
    // The request can be done before the loop has passed the state on, so both are waited for.
    ASSERT_TRUE(loop.RunUntil(
        [&] { return aborted->IsDone() && !seen.empty() && seen.back() != RequestState::Processing; }, 20));
    EXPECT_EQ(seen.back(), RequestState::Aborted);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), RequestState::Aborted), 1);
}

// The final state and the completions reach the loop together, in order, and one that
// throws keeps none of the others from running.
TEST_F(HttpStates, FinalStateAndCompletionsRunInOneFrameDespiteAThrow) {
    auto r = Request::Get(s_cdn->Url("files/a.bin"));
    std::vector<std::string> ran;
    r->OnStateChanged([&](RequestState s) {
        // The first state passes quietly; only the listener's call for the final state throws.
        if (s == RequestState::Processing) return;
        ran.push_back("state");
        throw std::runtime_error("state listener failed");
    });
    r->OnCompleted([&] {
        ran.push_back("first");
        throw std::runtime_error("completion failed");
    });
    r->OnCompleted([&] { ran.push_back("second"); });
    r->Send();
    // Stops at the first entry. That all three are there right after it shows they ran in the same
    // step of the loop.
    ASSERT_TRUE(loop.RunUntil([&] { return !ran.empty(); }, 20)) << r->Url();
    EXPECT_EQ(ran, (std::vector<std::string>{"state", "first", "second"}));
}

TEST_F(HttpStates, ProgressCountsGrowToTheBodySize) {
    std::mutex mutex;
    std::vector<std::pair<uint64_t, uint64_t>> down;
    auto r = Request::Get(s_cdn->Url("files/a.bin"));
    // The reports may come from the network thread while the test goes on, hence the lock here and
    // again before the list is read.
    r->SetDownloadProgress([&](uint64_t done, uint64_t total) {
        std::lock_guard lock(mutex);
        down.emplace_back(done, total);
    });
    r->Send();
    ASSERT_TRUE(r->WaitForCompletion(20000));
    std::lock_guard lock(mutex);
    ASSERT_FALSE(down.empty());
    EXPECT_EQ(down.back(), (std::pair<uint64_t, uint64_t>{300000, 300000}));
    // Neighbouring reports must differ as pairs: the byte count may stay the same if the total has
    // changed, as when the length becomes known.
    for (size_t i = 1; i < down.size(); ++i) {
        EXPECT_GE(down[i].first, down[i - 1].first) << "never backwards";
        EXPECT_NE(down[i], down[i - 1]) << "only changes are reported";
    }
}

TEST(HttpUploadProgress, ReachesTheBodySize) {
    if (NginxServer::Binary().empty()) GTEST_SKIP() << "nginx not installed";
    TempDir dir("http-upload");
    std::filesystem::create_directories(dir / "www");
    NginxConfig config;
    config.root = dir / "www";
    config.httpExtra = "  client_max_body_size 8m;\n";
    // nginx reads and discards the body before it answers.
    config.locations = "    location = /sink { return 200 \"$content_length\"; }\n";
    NginxServer nginx;
    std::string err;
    ASSERT_TRUE(nginx.Start(config, dir / "nginx", &err)) << err;
    // Only the last report is kept; the atomics allow it to be written by another thread than the
    // one that reads it.
    std::atomic<uint64_t> lastDone{0}, lastTotal{0};
    auto r = Request::Create("POST", nginx.BaseUrl() + "/sink");
    r->SetRawBody(std::vector<uint8_t>(200000, 'x'));
    r->SetUploadProgress([&](uint64_t done, uint64_t total) {
        lastDone = done;
        lastTotal = total;
    });
    r->Send();
    ASSERT_TRUE(r->WaitForCompletion(20000));
    EXPECT_EQ(r->GetResult(), Result::Success) << r->Error();
    // The server's own count of the announced body, as a check on the progress numbers below.
    EXPECT_EQ(r->Text(), "200000");
    EXPECT_EQ(lastDone.load(), 200000u);
    EXPECT_EQ(lastTotal.load(), 200000u);
    EXPECT_EQ(r->SetUploadProgress({}), SettingResult::BadValue);
}

TEST_F(HttpStates, ConnectToReachesLoopbackAndStillChecksTheName) {
    const std::string ca = s_cdn->Ca().caCert.string();
    const std::string tls = std::to_string(s_cdn->Nginx().TlsPort());
    // Each entry reads host:port:address:port, so both names lead to the same nginx without any
    // DNS. The certificate is still checked against the name in the URL, which is why one of them
    // passes and the other does not.
    Testing::SetConnectTo({"cdn.zel.test:443:127.0.0.1:" + tls, "cdn.other.test:443:127.0.0.1:" + tls});
    auto ok = Request::Get("https://cdn.zel.test/files/a.bin");
    ok->SetCaFile(ca);
    ok->Send();
    ASSERT_TRUE(ok->WaitForCompletion(20000));
    EXPECT_EQ(ok->GetResult(), Result::Success) << ok->Error();
    EXPECT_EQ(ok->Text().size(), 300000u);

    auto wrongName = Request::Get("https://cdn.other.test/files/a.bin");
    wrongName->SetCaFile(ca);
    wrongName->Send();
    ASSERT_TRUE(wrongName->WaitForCompletion(20000));
    EXPECT_EQ(wrongName->GetResult(), Result::ConnectionError) << "the certificate does not name it";
}

}  // namespace

namespace {

// A URL the client itself refuses is never sent, and says so; a reachable one that fails
// was sent. A header left out is checked like one set.
TEST(HttpRequestRefusals, NeverSentAndOmittedHeaders) {
    auto run = [](std::shared_ptr<Request> r) {
        r->Send();
        EXPECT_TRUE(r->WaitForCompletion(20000));
        return r;
    };
    // A space in the URL and a scheme the client does not allow: both are turned down before a
    // connection is tried, which NeverSent tells apart from a server that cannot be reached.
    for (const char* url : {"http://127.0.0.1:1/a b", "gopher://127.0.0.1/x"}) {
        SCOPED_TRACE(url);
        auto r = run(Request::Get(url));
        EXPECT_EQ(r->GetResult(), Result::ConnectionError);
        EXPECT_TRUE(r->NeverSent());
    }
    auto refused = run(Request::Get("http://127.0.0.1:" + std::to_string(FreeTcpPort()) + "/x"));
    EXPECT_EQ(refused->GetResult(), Result::ConnectionError);
    EXPECT_FALSE(refused->NeverSent()) << "a connection was tried";

    // Only the setters are tried here; this request is not sent.
    auto r = Request::Create("POST", "http://127.0.0.1:1/");
    EXPECT_EQ(r->OmitRequestHeader("Content-Type"), SettingResult::Applied);
    EXPECT_EQ(r->OmitRequestHeader("Bad:Name"), SettingResult::BadValue);
    EXPECT_EQ(r->OmitRequestHeader("X\r\nY"), SettingResult::BadValue);
}

// A loopback server that answers each request after a pause, one connection a request,
// and counts the connections open at once.
class PausingServer {
public:
    explicit PausingServer(
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok",
        std::chrono::milliseconds pause = std::chrono::milliseconds(200))
        : m_answer(std::move(answer)), m_pause(pause) {
        // The port is left at zero, so the system picks a free one, and getsockname reads it back
        // for Url.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_fd, 64) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            ADD_FAILURE() << "no loopback listener";
        m_port = ntohs(addr.sin_port);
        // Started only after the socket listens. It gives each connection a thread of its own, so
        // one that pauses does not hold up the next, and ends when accept4 fails.
        m_accept = std::thread([this] {
            while (true) {
                const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) return;
                std::lock_guard lock(m_mutex);
                m_workers.emplace_back([this, c] { Serve(c); });
            }
        });
    }
    // The shutdown wakes an accept4 that is still blocked; closing the descriptor alone would not
    // be sure to, and the join would then hang.
    ~PausingServer() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        // The accept thread ends first, so no worker can be added while the others are joined. The
        // workers do not take the mutex, so holding it here cannot block them.
        m_accept.join();
        std::lock_guard lock(m_mutex);
        for (auto& worker : m_workers) worker.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/x"; }
    int MostAtOnce() const { return m_most.load(); }

private:
    void Serve(int c) {
        const int now = ++m_open;
        // Raises the maximum without a lock. A failed exchange loads the newer value into "most":
        // if now is 3 and another thread has just stored 4, the loop ends and 4 stays.
        for (int most = m_most.load(); now > most && !m_most.compare_exchange_weak(most, now);) {
        }
        std::string head;
        char buffer[1024];
        // Reads to the blank line that ends the request head, however it is split over packets. A
        // request body is not read, so this serves requests without one.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        std::this_thread::sleep_for(m_pause);
        (void)::send(c, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
        // Counted down before the close: a connection opened once this one is seen to close is
        // then not counted on top of it.
        --m_open;
        ::close(c);
    }
    const std::string m_answer;
    const std::chrono::milliseconds m_pause;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<int> m_open{0}, m_most{0};
    // Guards m_workers, which the accept thread fills and the destructor joins.
    std::mutex m_mutex;
    std::vector<std::thread> m_workers;
    std::thread m_accept;
};

// The per-host limit holds the transfers beyond it until a connection is free; each still
// completes. No limit: every transfer has its own connection at once.
TEST(HttpConnectionLimit, TransfersToOneHostShareTheAllowedConnections) {
    const Defaults before = GetDefaults();
    for (const long limit : {3L, 0L}) {
        SCOPED_TRACE(limit);
        Defaults limited = before;
        limited.maxConnectionsPerHost = limit;
        ASSERT_EQ(SetDefaults(limited), SettingResult::Applied);
        // A new server each round has its own count from zero and no connections left over from
        // the round before.
        PausingServer server;
        std::vector<std::shared_ptr<Request>> requests;
        // All eight are sent before any is waited for. With a limit of 3 and a pause of 200 ms
        // they go in waves of 3, 3 and 2, about 600 ms in all.
        for (int i = 0; i < 8; ++i) {
            requests.push_back(Request::Get(server.Url()));
            requests.back()->Send();
        }
        for (const auto& r : requests) {
            ASSERT_TRUE(r->WaitForCompletion(20000));
            EXPECT_EQ(r->GetResult(), Result::Success) << r->Error();
            EXPECT_EQ(r->Text(), "ok");
        }
        // With a limit the maximum must be met exactly: more would break it, fewer would mean the
        // allowed connections were not used.
        if (limit > 0)
            EXPECT_EQ(server.MostAtOnce(), limit);
        else
            EXPECT_GT(server.MostAtOnce(), 3);
    }
    // The limit would otherwise hold for the requests of later tests as well.
    SetDefaults(before);
}

// A chunked answer whose trailer lines reach libcurl's header callback after the body: the
// end of those lines is not a second start of the answer, so the body already read stays.
TEST(HttpChunkedTrailers, TrailersAfterTheBodyLeaveTheAnswerAsItWas) {
    // The chunks give 5 bytes "hello" and 6 bytes " world"; the chunk of size 0 ends the body and
    // the trailer follows it. The pause is zero, as nothing here needs connections to overlap.
    PausingServer server(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Digest\r\nConnection: close\r\n\r\n"
        "5\r\nhello\r\n6\r\n world\r\n0\r\nX-Digest: abc\r\n\r\n",
        std::chrono::milliseconds(0));
    auto r = Request::Get(server.Url());
    r->Send();
    EXPECT_TRUE(r->WaitForCompletion(20000));
    EXPECT_EQ(r->GetResult(), Result::Success) << r->Error();
    EXPECT_EQ(r->ResponseCode(), 200);
    // Both chunks joined; taking the trailer's blank line for a new answer would have emptied
    // this.
    EXPECT_EQ(r->Text(), "hello world");
    EXPECT_EQ(r->GetResponseHeader("Transfer-Encoding"), "chunked");
}

}  // namespace
