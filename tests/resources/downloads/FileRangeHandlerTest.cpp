/*
 * Checks that a download continues from the bytes already on disk and that an answer which does
 * not fit them leaves the file alone; the last test covers the pool that lends out download
 * buffers. In the tests with a server, a handler is built from a path and a request, attached, and
 * the request is sent; the file is then compared with the expected bytes. The handler must exist
 * before Send, because the range asked for depends on the size of the part.
 */
#include "engine/Log.hpp"
#include "resources/Runtime/Streaming/DownloadBufferPool.hpp"
#include "resources/Runtime/Streaming/DownloadHandlerFileRange.hpp"
#include "tests/resources/downloads/DownloadFixture.hpp"

using namespace Qvn::ResourceManagement;
using namespace QvnDownloadTest;
using QvnTest::ReadFile;

namespace {

class FileRangeHandler : public DownloadFixture {};

TEST_F(FileRangeHandler, ContinuesTheFileAndReportsProgress) {
    const Bundle b = AddBundle(2000, 301);
    auto path = (m_cache->Path() / "part.bin").string();
    QvnTest::WriteFile(path, b.data.substr(0, 500));
    auto req = Engine::Http::Request::Get(Url(b));
    auto h = std::make_shared<DownloadHandlerFileRange>(path, *req);
    // Starts at -1 to show that the event fired. At that moment 500 of 2000 bytes are present, so
    // progress begins at 0.25 and not at 0.
    float firstProgress = -1;
    h->AddStartDownloadEvent([&] { firstProgress = h->GetProgress(); });
    req->SetDownloadHandler(h);
    req->Send();
    ASSERT_TRUE(req->WaitForCompletion(10000));
    EXPECT_TRUE(req->Succeeded()) << req->Error();
    // nginx can write its log line after the client has the answer, hence the wait.
    EXPECT_EQ(s_cdn->AwaitLog(b.path, 1).back().range, "bytes=500-");
    EXPECT_EQ(h->FileSize(), 2000u);
    EXPECT_FLOAT_EQ(firstProgress, 0.25f);
    EXPECT_FLOAT_EQ(h->GetProgress(), 1.0f);
    // The bytes go to the file, so the handler has nothing to offer from memory.
    EXPECT_FALSE(h->GetData());
    EXPECT_FALSE(h->GetText());
    EXPECT_EQ(ReadFile(path), b.data);
}

// Content-Length values: a plain decimal length counts beside the part on disk; anything
// else, or a length whose total would not fit in 64 bits, is logged and ignored.
TEST(FileRangeLength, OnlyLengthsThatFitCount) {
    QvnTest::TempDir dir;
    const std::string path = (dir.Path() / "part.bin").string();
    // The part holds 5 bytes. 10 gives 15, and 18446744073709551610 + 5 is exactly UINT64_MAX; one
    // more would wrap around, so that length is ignored and the size stays 5. A sign makes the
    // value invalid too.
    const std::pair<std::string, uint64_t> cases[] = {
        {"10", 15}, {"18446744073709551610", UINT64_MAX}, {"18446744073709551611", 5}, {"-5", 5}, {"+10", 5},
    };
    for (const auto& [header, total] : cases) {
        QvnTest::WriteFile(path, "12345");
        auto req = Engine::Http::Request::Get("http://127.0.0.1/part.bin");
        DownloadHandlerFileRange h(path, *req);
        Engine::LogCapture log;
        h.ReceiveContentLengthHeader(0, header);
        EXPECT_EQ(h.FileSize(), total) << header;
        // A total of 5 marks the refused headers, which works because no accepted one adds up to
        // 5.
        EXPECT_EQ(log.Contains("获取文件长度失败"), total == 5) << header;
    }
}

// Error pages and a whole file over a part are refused; the part stays as it was.
TEST_F(FileRangeHandler, RefusesAnswersThatAreNotTheRest) {
    const Bundle b = AddBundle(3000, 302);
    const std::pair<std::string, size_t> cases[] = {
        {s_cdn->Url("status/404"), 700},
        {s_cdn->Url("status/500"), 700},
        {Url(b, "norange"), 700},
    };
    // The norange location sends all 3000 bytes. Appended to a part of 700 they would make a wrong
    // file of 3700.
    for (const auto& [url, prefix] : cases) {
        auto path = (m_cache->Path() / "refused.bin").string();
        QvnTest::WriteFile(path, b.data.substr(0, prefix));
        auto req = Engine::Http::Request::Get(url);
        auto h = std::make_shared<DownloadHandlerFileRange>(path, *req);
        req->SetDownloadHandler(h);
        Engine::LogCapture log;
        req->Send();
        ASSERT_TRUE(req->WaitForCompletion(10000));
        EXPECT_FALSE(req->Succeeded()) << url;
        EXPECT_TRUE(log.Contains("Receive data error, length: ")) << url;
        EXPECT_EQ(ReadFile(path), b.data.substr(0, prefix)) << url;
    }
    // A whole file is fine while the file is empty.
    auto path = (m_cache->Path() / "empty.bin").string();
    // No part is written first, so the whole file is exactly what is missing.
    auto req = Engine::Http::Request::Get(Url(b, "norange"));
    auto h = std::make_shared<DownloadHandlerFileRange>(path, *req);
    req->SetDownloadHandler(h);
    req->Send();
    ASSERT_TRUE(req->WaitForCompletion(10000));
    EXPECT_TRUE(req->Succeeded());
    EXPECT_EQ(ReadFile(path), b.data);
}

TEST_F(FileRangeHandler, BufferPoolKeepsReleasedBuffersForTheDelay) {
    auto a = DownloadBufferPool::Get(4096);
    EXPECT_EQ(a->Capacity(), 4096u);
    DownloadBufferPool::Release(a, 10);
    EXPECT_EQ(DownloadBufferPool::Get(4096), a);  // within the delay: the same buffer

    // Dropping the buffer needs the loop to run, which is why the count is polled inside RunUntil.
    DownloadBufferPool::Release(a, 0.05f);
    m_loop->Run(1);
    EXPECT_TRUE(RunUntil([] { return DownloadBufferPool::Count() == 0; }, 2));
    EXPECT_NE(DownloadBufferPool::Get(4096), a);

    // A request for 0 yields 128 bytes, and released buffers are matched by that real capacity, so
    // asking for 0 again does not find it.
    auto zero = DownloadBufferPool::Get(0);
    EXPECT_EQ(zero->Capacity(), 128u);
    DownloadBufferPool::Release(zero, 10);
    EXPECT_NE(DownloadBufferPool::Get(0), zero);  // 128 is not 0
    // Dispose removes a waiting buffer at once, without its delay. Buffers handed out and not
    // released are not part of Count.
    DownloadBufferPool::Dispose(zero);
    EXPECT_EQ(DownloadBufferPool::Count(), 0u);
}

}  // namespace
