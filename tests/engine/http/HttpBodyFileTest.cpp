// Bodies streamed from a file, the redirect rule and the cookie jar, against the python
// upload peer on loopback.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Http/HttpRequest.hpp"
#include "support/UploadPeer.hpp"

using namespace Engine::Http;
using namespace QvnTest;

namespace {

// Answers the digest in lowercase hex, the form it is compared in with the peer's "sha256". Each
// byte gives two digits, high half first: 0xA7 becomes "a7".
std::string Sha256(const std::string& data) {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

std::string Pattern(size_t size) {
    std::string out(size, '\0');
    // The i >> 8 part makes neighbouring blocks differ: byte 0 is 0 and byte 256 is 1. With i *
    // 131 alone the bytes would repeat every 256, and a chunk sent in the wrong place could leave
    // the digest the same.
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131) ^ (i >> 8));
    return out;
}

class HttpBodyFile : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests can count
    // on a started peer.
    void SetUp() override {
        std::string why;
        if (PythonPath().empty()) GTEST_SKIP() << "python3 with the Debian packages is missing";
        ASSERT_TRUE(peer.Start(dir.Path(), false, &why)) << why;
    }
    // Waits up to 20 seconds and hands back the same request, so a call can be chained. A timeout
    // is recorded without ending the test, since an ASSERT cannot be used in a function that
    // returns a value.
    static std::shared_ptr<Request> Run(std::shared_ptr<Request> r) {
        EXPECT_TRUE(r->Send());
        EXPECT_TRUE(r->WaitForCompletion(20000)) << r->Url();
        return r;
    }
    // With exceptions turned off, a body that is not JSON parses to a discarded value instead of
    // throwing here.
    static nlohmann::json Answer(const Request& r) { return nlohmann::json::parse(r.Text(), nullptr, false); }
    // The peer lists headers as [name, value] pairs. The name must match in case, and a missing
    // header looks the same as an empty one.
    static std::string Header(const nlohmann::json& answer, const std::string& name) {
        for (const auto& h : answer["headers"])
            if (h[0].get<std::string>() == name) return h[1];
        return "";
    }

    // Declared before the peer and so destroyed after it: the peer was started on this directory.
    TempDir dir{"http-body-file"};
    UploadPeer peer;
};

TEST_F(HttpBodyFile, StreamsHeadFileAndTailInChunksForEachMethod) {
    // 307217 bytes are nine blocks of 32 KiB and 12305 bytes more, so the body cannot end on a
    // chunk boundary.
    const std::string content = Pattern(300 * 1024 + 17);
    WriteFile(dir / "big.bin", content);
    WriteFile(dir / "empty.bin", "");
    struct Case {
        const char* method;
        const char* file;
        std::string head, tail;
    };
    // Between them the rows have both head and tail, neither, a head alone, and an empty file
    // between the two.
    const Case cases[] = {
        {"POST", "big.bin", "--b\r\nhead\r\n\r\n", "\r\n--b--\r\n"},
        {"PUT", "big.bin", "", ""},
        {"PATCH", "big.bin", "h", ""},
        {"POST", "empty.bin", "only head", "and tail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.file);
        const std::string file = ReadFile(dir / c.file);
        struct Seen {
            std::mutex mutex;
            std::vector<std::pair<uint64_t, uint64_t>> chunks;
        };
        // The callback holds its own share of the record, so it stays alive as long as the request
        // may still report. The mutex lets the reports come from another thread than the test's.
        auto seen = std::make_shared<Seen>();
        auto r = Request::Create(c.method, peer.Base() + "/echo");
        FileBody body;
        body.path = (dir / c.file).string();
        body.head = c.head;
        body.tail = c.tail;
        body.chunkBytes = 32u << 10;
        body.onChunk = [seen](uint64_t done, uint64_t length) {
            std::lock_guard lock(seen->mutex);
            seen->chunks.emplace_back(done, length);
        };
        ASSERT_EQ(r->SetBodyFile(std::move(body)), SettingResult::Applied);
        // For the empty file this is 9 + 0 + 8 = 17: head and tail are still sent.
        const uint64_t length = c.head.size() + file.size() + c.tail.size();
        EXPECT_EQ(r->BodyFileLength(), length);
        Run(r);
        ASSERT_EQ(r->GetResult(), Result::Success) << r->Error();
        const auto answer = Answer(*r);
        EXPECT_EQ(answer["method"], c.method);
        EXPECT_EQ(answer["length"], length);
        EXPECT_EQ(answer["sha256"], Sha256(c.head + file + c.tail));
        EXPECT_EQ(Header(answer, "Content-Length"), std::to_string(length)) << "sent with its length";
        std::lock_guard lock(seen->mutex);
        if (file.empty()) {
            EXPECT_TRUE(seen->chunks.empty()) << "an empty file reports nothing";
            continue;
        }
        ASSERT_FALSE(seen->chunks.empty());
        // The first number counts file bytes only, the second is the whole body. With the 13-byte
        // head and 9-byte tail of the first row the last report is (307217, 307239).
        EXPECT_EQ(seen->chunks.back(), (std::pair<uint64_t, uint64_t>{file.size(), length}));
        for (size_t i = 0; i < seen->chunks.size(); ++i) {
            // The first step is measured from zero. Steps of at most 32768 bytes mean at least ten
            // reports for the big file.
            const uint64_t before = i ? seen->chunks[i - 1].first : 0;
            EXPECT_GT(seen->chunks[i].first, before);
            EXPECT_LE(seen->chunks[i].first - before, 32u << 10) << "no read beyond the chunk size";
        }
    }
}

TEST_F(HttpBodyFile, ARedirectSendsTheBodyAgainFromItsStart) {
    const std::string content = Pattern(100000);
    WriteFile(dir / "a.bin", content);
    // /bounce answers 307, which keeps the method and the body, so the file has to be read a
    // second time for /echo. The digest matches only if head and file both start over.
    auto r = Request::Create("POST", peer.Base() + "/bounce");
    FileBody body;
    body.path = (dir / "a.bin").string();
    body.head = "head:";
    ASSERT_EQ(r->SetBodyFile(std::move(body)), SettingResult::Applied);
    Run(r);
    ASSERT_EQ(r->GetResult(), Result::Success) << r->Error();
    EXPECT_EQ(r->ResponseCode(), 200);
    EXPECT_EQ(Answer(*r)["sha256"], Sha256("head:" + content)) << "the whole body reached /echo";

    // Told not to follow, the request answers the 307 itself.
    auto stay = Request::Create("PUT", peer.Base() + "/bounce");
    FileBody again;
    again.path = (dir / "a.bin").string();
    ASSERT_EQ(stay->SetBodyFile(std::move(again)), SettingResult::Applied);
    ASSERT_EQ(stay->SetFollowRedirects(false), SettingResult::Applied);
    Run(stay);
    // A redirect the request was told not to follow is a result of its own, not a protocol error.
    EXPECT_EQ(stay->GetResult(), Result::Success) << stay->Error();
    EXPECT_EQ(stay->ResponseCode(), 307);
    // The header is given as the server sent it, still relative.
    EXPECT_EQ(stay->GetResponseHeader("Location"), "/echo");
    EXPECT_EQ(stay->SetFollowRedirects(true), SettingResult::BadValue) << "fixed once sent";
}

TEST_F(HttpBodyFile, RefusalsAndAFileThatShrinksWhileSent) {
    WriteFile(dir / "a.bin", Pattern(200000));
    std::filesystem::create_directories(dir / "folder");
    auto r = Request::Create("POST", peer.Base() + "/echo");
    // Each try is made on the same request, which is never sent, so no refusal here can come from
    // the request having started.
    const auto with = [&](const std::string& path, size_t chunk) {
        FileBody body;
        body.path = path;
        body.chunkBytes = chunk;
        return r->SetBodyFile(std::move(body));
    };
    EXPECT_EQ(with((dir / "none.bin").string(), 64u << 10), SettingResult::BadValue);
    EXPECT_EQ(with((dir / "folder").string(), 64u << 10), SettingResult::BadValue);
    // 1024 bytes is below the accepted chunk sizes and 4 MiB above them; 16 and 32 KiB are taken
    // elsewhere in these tests.
    EXPECT_EQ(with((dir / "a.bin").string(), 1024), SettingResult::BadValue);
    EXPECT_EQ(with((dir / "a.bin").string(), 4u << 20), SettingResult::BadValue);
    EXPECT_EQ(r->BodyFileLength(), 0u) << "a refused body file leaves none";

    // The new options are checked like the others: one libcurl refuses fails the request.
    for (const auto& [option, name] : {std::pair{CURLOPT_READFUNCTION, "CURLOPT_READFUNCTION"},
                                       std::pair{CURLOPT_MAXFILESIZE_LARGE, "CURLOPT_MAXFILESIZE_LARGE"},
                                       std::pair{CURLOPT_COOKIELIST, "CURLOPT_COOKIELIST"}}) {
        auto faulted = Request::Create("PUT", peer.Base() + "/echo");
        FileBody body;
        body.path = (dir / "a.bin").string();
        ASSERT_EQ(faulted->SetBodyFile(std::move(body)), SettingResult::Applied);
        // A body file, a size cap and a filled jar are set together, so the option under fault is
        // needed whichever of the three it is.
        faulted->SetMaxResponseBytes(1000);
        auto jar = std::make_shared<CookieJar>();  // holding a cookie, so it is handed over
        auto seed = Request::Get(peer.Base() + "/setcookie");
        seed->SetCookieJar(jar);
        // The seed must run before the fault is set, or the jar would stay empty.
        Run(seed);
        faulted->SetCookieJar(jar);
        const int refused = option;
        Testing::SetCurlFaultForTests([refused](int call) { return call == refused; });
        Run(faulted);
        // Cleared before the checks, because the hook would otherwise also hit the next round's
        // seed request.
        Testing::SetCurlFaultForTests({});
        EXPECT_EQ(faulted->GetResult(), Result::ConnectionError) << name;
        EXPECT_NE(faulted->Error().find(name), std::string::npos) << faulted->Error();
    }

    // The file loses its tail after the first chunk: the transfer fails, nothing pretends.
    auto shrink = Request::Create("POST", peer.Base() + "/echo");
    FileBody body;
    const std::string path = (dir / "a.bin").string();
    body.path = path;
    body.chunkBytes = 16u << 10;
    // The first chunk of 16384 bytes fits within the 20000 that remain, so sending has begun when
    // the file turns out shorter than the 200000 bytes announced. Later reports cut to the same
    // size again.
    body.onChunk = [path](uint64_t, uint64_t) { (void)::truncate(path.c_str(), 20000); };
    ASSERT_EQ(shrink->SetBodyFile(std::move(body)), SettingResult::Applied);
    Run(shrink);
    EXPECT_EQ(shrink->GetResult(), Result::DataProcessingError);
    EXPECT_NE(shrink->Error().find("shrank"), std::string::npos) << shrink->Error();
    FileBody late;
    // The path still names a file of 20000 bytes, so the refusal comes from the request having
    // been sent.
    late.path = path;
    EXPECT_EQ(shrink->SetBodyFile(std::move(late)), SettingResult::BadValue) << "fixed once sent";
}

TEST_F(HttpBodyFile, CookiesStayInTheirJar) {
    auto jar = std::make_shared<CookieJar>();
    auto set = Request::Get(peer.Base() + "/setcookie");
    ASSERT_EQ(set->SetCookieJar(jar), SettingResult::Applied);
    Run(set);
    ASSERT_EQ(set->GetResult(), Result::Success) << set->Error();
    // The jar is filled by the answer to the request that carried it; the next request only has to
    // be given the same jar.
    ASSERT_EQ(jar->Lines().size(), 1u);

    auto with = Request::Get(peer.Base() + "/echo");
    with->SetCookieJar(jar);
    Run(with);
    EXPECT_EQ(Header(Answer(*with), "Cookie"), "sid=s3cr3t");
    auto without = Run(Request::Get(peer.Base() + "/echo"));
    EXPECT_EQ(Header(Answer(*without), "Cookie"), "") << "no jar, no cookies";
    auto other = Request::Get(peer.Base() + "/echo");
    other->SetCookieJar(std::make_shared<CookieJar>());
    Run(other);
    EXPECT_EQ(Header(Answer(*other), "Cookie"), "") << "another jar has its own";
}

TEST(HttpResolveUrl, RelativeAndAbsoluteReferences) {
    // The reference replaces the last segment of the base path and the base query is dropped, so
    // "b?q=1" gives way to "next". "../up" climbs from /a/ to the root. A base that is no URL
    // gives no value.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"next", "http://h.test/a/next"},
        {"/root?x=1", "http://h.test/root?x=1"},
        {"../up", "http://h.test/up"},
        {"https://o.test/p", "https://o.test/p"},
    };
    for (const auto& [reference, expected] : cases)
        EXPECT_EQ(ResolveUrl("http://h.test/a/b?q=1", reference), expected) << reference;
    EXPECT_FALSE(ResolveUrl("not a url", "x"));
}

}  // namespace
