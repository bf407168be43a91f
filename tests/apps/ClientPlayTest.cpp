// The shipped client end to end: the built qvn-client plays a whole session ("play") against
// services this test starts on loopback (the back end over HTTPS with a test CA, nginx with
// the content the content tool built, prosody, qvn-gameserver). The client runs only its
// production start-up; the test then reads what each service received and what the device's
// stores hold after quit. A second case interrupts the demo script mid-run and finds neither
// a process nor a folder of it left.
#include <gtest/gtest.h>
#include <signal.h>
#include <strings.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "apps/PlayServices.hpp"
#include "apps/ToolRun.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "support/Nginx.hpp"
#include "support/Prosody.hpp"
#include "support/TestSupport.hpp"

#ifndef QVN_DEMO_GAME_MODULE
#define QVN_DEMO_GAME_MODULE ""
#endif

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using QvnAppsTest::Field;

// The "udid" header of a logged request (names ignore case), "" when absent.
std::string Udid(const Json& entry) {
    for (const auto& pair : entry.value("headers", Json::array()))
        if (pair.is_array() && pair.size() == 2 &&
            strcasecmp(pair[0].get<std::string>().c_str(), "udid") == 0)
            return pair[1].get<std::string>();
    return "";
}

// Every file under `dir` whose text contains `needle`.
bool AnyFileHolds(const fs::path& dir, const std::string& needle) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file() && QvnTest::ReadFile(it->path()).find(needle) != std::string::npos)
            return true;
    }
    return false;
}

class ClientPlay : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool :
             {QVN_CLIENT_TOOL, QVN_CONTENT_TOOL, QVN_GAMESERVER_TOOL, QVN_DEMO_GAME_MODULE})
            if (std::string(tool).empty()) GTEST_SKIP() << "a tool of the session is not built";
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        if (QvnTest::NginxServer::Binary().empty() || QvnTest::ProsodyServer::Binary().empty())
            GTEST_SKIP() << "nginx or prosody is not installed";
        if (QvnTest::PythonPath().empty()) GTEST_SKIP() << "no python for the game server's key pair";
    }

    QvnTest::TempDir dir{"client-play"};
};

TEST_F(ClientPlay, ASessionThroughTheProductionStartUpReachesEveryService) {
    const fs::path d = dir.Path();
    // ---- the services: content and CDN, game server, back end over HTTPS, prosody ----
    QvnAppsTest::PlayServices services;
    ASSERT_NO_FATAL_FAILURE(services.Start(d));
    QvnTest::BackendProcess& backend = services.backend;

    // ---- the session: the built client, its production start-up only ----
    const fs::path data = d / "data";
    setenv("QVN_TRANSPORT_SETTINGS", (d / "client-transport.json").c_str(), 1);
    auto args = services.PlayArguments(d, data);
    const std::string tool = args.front();
    args.erase(args.begin());
    auto played = QvnAppsTest::RunTool(tool, args, d, std::chrono::seconds(300));
    unsetenv("QVN_TRANSPORT_SETTINGS");
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    EXPECT_NE(played.out.find("session complete"), std::string::npos) << played.out;

    // The back end: every SDK request carried the device's udid (the chat server's checks
    // are prosody's, not the SDK's).
    const Json requests = backend.RequestLog();
    ASSERT_TRUE(requests.is_array());
    ASSERT_FALSE(requests.empty());
    std::set<std::string> paths;
    for (const auto& entry : requests) {
        const std::string path = entry.value("path", "");
        paths.insert(path);
        if (path == "/zel/gateway2/chat/verify") continue;
        EXPECT_FALSE(Udid(entry).empty()) << entry.value("method", "") << " " << path << " carried no udid";
    }
    for (const char* expected :
         {"/zel/name/batchlocate", "/zel/gateway2/entrance", "/zel/auth2/authorize/anonymous",
          "/zel/gateway2/chat/verify", "/zel/message/device/register/aws"})
        EXPECT_TRUE(paths.count(expected)) << expected << " never reached the back end";

    // The chat server's room archive holds the message the character sent.
    const std::string character = [&] {
        const Json mails = backend.Admin("GET", "/admin/mail").Json()["mails"];
        return mails.empty() ? std::string() : mails.back().value("character_id", "");
    }();
    ASSERT_FALSE(character.empty()) << "no mail reached the back end";
    EXPECT_TRUE(AnyFileHolds(d / "prosody" / "data", "s character " + character))
        << "the world room's archive lacks the message";

    // The game server signed the character in (its token checked with the back end) and
    // answered its request.
    const std::string gameLog = QvnTest::ReadFile(d / "gameserver.log");
    EXPECT_NE(gameLog.find("login of " + character + " accepted by the back end"), std::string::npos)
        << gameLog;
    EXPECT_NE(gameLog.find("player info of " + character + " sent"), std::string::npos) << gameLog;

    // The mail was read and its attachment claimed (moved into the collection box).
    const Json mail = backend.Admin("GET", "/admin/mail?character_id=" + character).Json()["mails"].back();
    const Json base = mail.value("base", Json::object());
    EXPECT_EQ(base.value("box_id", -1), 1) << mail.dump();
    EXPECT_TRUE(base.value("flags", 0) & 1) << mail.dump();

    // The purchase was verified at the back end and honoured.
    const Json orders = backend.Admin("GET", "/admin/pay/orders").Json()["orders"];
    ASSERT_FALSE(orders.empty());
    EXPECT_EQ(orders.back().value("status", ""), "honoured") << orders.back().dump();
    EXPECT_EQ(orders.back().value("character_id", ""), character);

    // The push token and the uploads.
    const Json push = backend.RequestLog("/device/register/aws");
    ASSERT_FALSE(push.empty());
    EXPECT_EQ(Field(push.back(), "user_id"), character);
    const Json logs = backend.Admin("GET", "/admin/collector?route=sdklog/upload").Json();
    const Json batches = backend.Admin("GET", "/admin/collector?route=sdklog/batchupload").Json();
    EXPECT_TRUE(!logs.value("records", Json::array()).empty() ||
                !batches.value("records", Json::array()).empty())
        << logs.dump() << batches.dump();

    // After quit the device's stores hold the session: the preferences were written with the
    // guest's sign-in and the registered push token.
    bool prefsWritten = AnyFileHolds(data, "uploadedPushToken");
    EXPECT_TRUE(prefsWritten) << "the preferences were not flushed at quit";
}

TEST_F(ClientPlay, CtrlCMidRunLeavesNoProcessAndNoFolder) {
    const fs::path bin = fs::path(QVN_CLIENT_TOOL).parent_path().parent_path();
    const fs::path tmp = dir.Path() / "tmp";
    fs::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    QvnTest::ChildProcess demo;
    ASSERT_TRUE(demo.Start(
        {"/bin/bash", (QvnTest::SourceDir() / "scripts/play-demo").string(), "--bin", bin.string()},
        dir.Path() / "demo.out", dir.Path() / "demo.err", QvnTest::SourceDir()));
    unsetenv("TMPDIR");
    // Interrupted once the services run and the client plays.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (QvnTest::ReadFile(dir.Path() / "demo.out").find("services:") == std::string::npos) {
        ASSERT_TRUE(demo.Running()) << QvnTest::ReadFile(dir.Path() / "demo.out")
                                    << QvnTest::ReadFile(dir.Path() / "demo.err");
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the demo never started its services";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(demo.Signal(SIGINT));
    const int status = demo.Wait(std::chrono::seconds(60));
    EXPECT_EQ(status, 130) << QvnTest::ReadFile(dir.Path() / "demo.err");
    EXPECT_NE(QvnTest::ReadFile(dir.Path() / "demo.err").find("interrupted; services stopped"),
              std::string::npos)
        << QvnTest::ReadFile(dir.Path() / "demo.err");
    // No folder of the run is left, and no process names it.
    EXPECT_TRUE(fs::is_empty(tmp)) << "the demo left its folder behind";
    for (const auto& proc : fs::directory_iterator("/proc")) {
        const std::string cmdline = QvnTest::ReadFile(proc.path() / "cmdline");
        EXPECT_EQ(cmdline.find(tmp.string()), std::string::npos) << "still running: " << proc.path();
    }
}

}  // namespace
