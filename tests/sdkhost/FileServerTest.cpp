// The game's file-server wrapper: the public address read from an upload answer, downloads
// from nginx through the SDK's native transport with progress as (total, done), and the
// failures that reach only the logs and the failure callbacks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "apps/DemoPhone/NetworkFakes.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Loop.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdkhost/SDK/FileServer.hpp"
#include "support/Cdn.hpp"
#include "support/TestSupport.hpp"
#include "tests/sdk/services/AnswerPeer.hpp"

namespace {

using Qvn::FileServer;

// Exercises the FileServer wrapper from the plain parsing of an upload answer to real transfers.
// Downloads come from a local nginx and uploads go to a peer with a fixed answer, whose address is
// put into the SDK's name table first. Results return through the SDK's thread queue, so the
// fixture's Until has to keep running that queue while it waits. The upload tests also depend on
// the process-wide character token, which they set themselves.
TEST(FileServerAnswer, ThePublicAddressIsReadFromTheEnRegionOnly) {
    struct Case {
        std::string answer;
        std::optional<std::string> url;
    };
    // The "cn" address is no fallback for a missing "en", and a missing "code" does not matter. A
    // number is turned into text, so 7 gives "7". The last case is well-formed JSON, 100 arrays
    // deep, with no object to read from.
    const std::vector<Case> cases = {
        {R"({"code":200,"result":{"cn":{"visit_url":"c"},"en":{"visit_url":"https://cdn/a.png"}}})",
         "https://cdn/a.png"},
        {R"({"code":200,"result":{"cn":{"visit_url":"c"}}})", std::nullopt},
        {R"({"code":200,"result":"https://cdn/a.png"})", std::nullopt},
        {R"({"result":{"en":"https://cdn/a.png"}})", std::nullopt},
        {R"({"result":{"en":{"visit_url":7}}})", "7"},
        {"not json", std::nullopt},
        {std::string(100, '[') + std::string(100, ']'), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FileServer::VisitUrl(c.answer), c.url) << c.answer;
}

class FileServerWrapper : public testing::Test {
protected:
    // The HTTP manager is reset after the network fakes are installed and before Init, so each
    // test starts with a manager that has no requests from an earlier one.
    void SetUp() override {
        Engine::JavaBridge::Clear();
        DemoPhone::NetworkFakes::InstallNetworkManager({});
        Zel::Network::Http::ZelHttpManager::ResetForTests();
        FileServer::Init("dev", true);
    }
    void TearDown() override {
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }
    // Runs the SDK's queue once per turn of the loop before asking the condition, since callbacks
    // are delivered from there. It gives up after 15 seconds and returns false.
    bool Until(const std::function<bool()>& done) {
        return loop.RunUntil(
            [&] {
                Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
                return done();
            },
            15);
    }
    QvnTest::TempDir dir{"fileserver"};
    Engine::Loop loop;
};

TEST_F(FileServerWrapper, DownloadsHandBackBytesAndProgressTotalFirst) {
    QvnTest::Cdn cdn;
    std::string error;
    if (!cdn.Start(dir.Path(), false, &error)) GTEST_SKIP() << "nginx: " << error;
    EXPECT_EQ(FileServer::Env(), "dev");
    EXPECT_EQ(FileServer::CheckProvider(), FileServer::Provider::Aliyun);
    const std::string content = cdn.WriteRandom("a.bin", 300000);

    std::optional<std::vector<uint8_t>> got;
    std::vector<std::string> texts;
    std::vector<std::pair<int64_t, int64_t>> progress;
    // Guards progress, which may be reported from a thread other than the test's.
    std::mutex mutex;
    FileServer::DownloadData(
        cdn.Url("a.bin"),
        [&](const std::vector<uint8_t>& data, const std::string& a, const std::string& b) {
            got = data;
            texts = {a, b};
        },
        [&](const std::string& e) {
            texts = {"failed", e};
        },
        [&](int64_t total, int64_t done) {
            std::lock_guard lock(mutex);
            progress.emplace_back(total, done);
        });
    // Success fills got and failure fills only texts, so the wait ends on either. If got is still
    // empty afterwards, texts has two elements and texts[1] is the reason shown by the next check.
    ASSERT_TRUE(Until([&] { return got.has_value() || !texts.empty(); }));
    ASSERT_TRUE(got.has_value()) << texts[1];
    EXPECT_EQ(std::string(got->begin(), got->end()), content);
    EXPECT_EQ(texts, (std::vector<std::string>{"", ""}));
    std::lock_guard lock(mutex);
    ASSERT_FALSE(progress.empty());
    // With the arguments swapped, any report from the middle of the transfer would break this. The
    // final one could not, as both of its numbers are 300000.
    for (const auto& [total, done] : progress) EXPECT_LE(done, total) << "total comes first";
    EXPECT_EQ(progress.back(), (std::pair<int64_t, int64_t>(300000, 300000)));
}

TEST_F(FileServerWrapper, FailuresReachOnlyTheFailureCallbacks) {
    QvnTest::Cdn cdn;
    std::string error;
    if (!cdn.Start(dir.Path(), false, &error)) GTEST_SKIP() << "nginx: " << error;
    std::vector<std::string> calls;
    FileServer::DownloadData(
        cdn.Url("missing.bin"), [&](const auto&, const auto&, const auto&) { calls.push_back("succeeded"); },
        [&](const std::string& e) { calls.push_back("failed:" + e); }, {});
    ASSERT_TRUE(Until([&] { return !calls.empty(); }));
    EXPECT_EQ(calls[0].rfind("failed:", 0), 0u) << calls[0];
    // Without a failure callback a failed download is only logged.
    FileServer::DownloadData(cdn.Url("missing.bin"), {}, {}, {});
    // The condition is always false, so the loop runs for the whole half second and the failure
    // has time to arrive.
    loop.RunUntil(
        [&] {
            Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
            return false;
        },
        0.5);

    // Without a character token nothing is sent and the refusal is the failure.
    Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("");
    calls.clear();
    FileServer::UploadData(
        {1, 2, 3}, [&](const std::string& url) { calls.push_back("url:" + url); },
        [&](const std::string& e) { calls.push_back("failed:" + e); }, {}, "image/png", "x.png", "");
    ASSERT_TRUE(Until([&] { return !calls.empty(); }));
    // Comparing the whole list also shows that the failure is reported once and the address
    // callback is not called.
    EXPECT_EQ(calls, (std::vector<std::string>{"failed:character JWTToken error!"}));
}

// A successful upload answers with the address of its "result" -> "en" object; an answer of
// another shape reaches neither callback.
TEST_F(FileServerWrapper, ASuccessfulUploadAnswersTheAddressOrNothing) {
    struct Case {
        std::string answer;
        // The exact calls expected, in order. An empty list means that neither callback may run.
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {R"({"code":200,"result":{"en":{"visit_url":"https://cdn/a.png"}}})", {"url:https://cdn/a.png"}},
        {R"({"code":200,"result":{"cn":{"visit_url":"https://cdn/a.png"}}})", {}},
        {R"({"code":200})", {}},
        {"", {}},
    };
    Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("character-token");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ZelTest::AnswerPeer peer;
        // Each case has its own peer, so Served() starts from zero and the name table must be
        // filled again with the new address.
        ASSERT_TRUE(peer.Start(c.answer));
        ASSERT_TRUE(Zel::Names::SharedInstance().ParseServers(peer.NameAnswer("fileserver", "/f").dump()));
        std::vector<std::string> calls;
        FileServer::UploadData(
            {1, 2, 3}, [&](const std::string& url) { calls.push_back("url:" + url); },
            [&](const std::string& e) { calls.push_back("failed:" + e); }, {}, "image/png", "x.png", "");
        // The peer may have served the request before the answer has come through the queue, so
        // this wait alone does not show that the callbacks are done.
        ASSERT_TRUE(Until([&] { return !calls.empty() || peer.Served() == 1; }));
        // Gives a late callback half a second to arrive. Without it, the cases that expect no call
        // would pass too early.
        loop.RunUntil(
            [&] {
                Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
                return false;
            },
            0.5);
        EXPECT_EQ(calls, c.calls);
        // An answer of an unexpected shape must not make the wrapper send the upload again.
        EXPECT_EQ(peer.Served(), 1);
    }
    // The token and the name table outlive the fixture and TearDown does not touch them, so they
    // are put back here for the tests that follow.
    Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("");
    Zel::Names::SharedInstance().ResetForTests();
}

}  // namespace
