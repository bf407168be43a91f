// The shipped client end to end: the built qvn-client plays two starts of the demo's session
// ("play") on one data folder against services this test starts on loopback (the back end over
// HTTPS with a test CA, nginx with the demo's content, prosody, qvn-gameserver). The client runs
// only its production start-up; the test reads what each service recorded of each start. A
// second case interrupts the demo script mid-run and finds neither a process nor a folder of it
// left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "apps/PlayServices.hpp"
#include "apps/ToolRun.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Text/Base64.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "sdkhost/Statistics/BIRecords.hpp"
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

// The back end's request log rows after `afterId` whose path ends with `suffix`.
Json RowsAfter(const QvnTest::BackendProcess& backend, int64_t afterId, const std::string& suffix) {
    Json out = Json::array();
    for (const auto& row : backend.RequestLog(suffix))
        if (row.value("id", int64_t{0}) > afterId) out.push_back(row);
    return out;
}
int64_t LastRequestId(const QvnTest::BackendProcess& backend) {
    const Json rows = backend.RequestLog();
    return rows.empty() ? 0 : rows.back().value("id", int64_t{0});
}
size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Engine errors and warnings of a run.
std::vector<std::string> EngineErrors(const std::string& err) {
    std::vector<std::string> found;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("[Error]", 0) == 0 || line.rfind("[Warning]", 0) == 0) found.push_back(line);
    return found;
}

// The "udid" of each application-log record the data stream accepted from `from` on.
std::vector<std::string> ApplicationLogUdids(const Json& streamed, size_t from) {
    std::vector<std::string> udids;
    const Json records = streamed.value("records", Json::array());
    for (size_t i = from; i < records.size(); ++i) {
        if (!records[i].value("PartitionKey", "").ends_with("pb_client_application_log")) continue;
        const auto bytes = Engine::Base64::Decode(records[i].value("Data", ""));
        Qvn::ClientApplicationLog log;
        if (bytes) log.Decode(std::string(bytes->begin(), bytes->end()));
        const auto udid = log.JsonAttrs.find("udid");
        udids.push_back(udid == log.JsonAttrs.end() ? "(none)" : udid->second);
    }
    return udids;
}

// Every step's line, and the pause window the pause step states.
struct Played {
    QvnAppsTest::ToolResult run;
    int64_t pausedAt = 0, resumedAt = 0;
};

TEST_F(ClientPlay, TwoStartsThroughTheProductionStartUpReachEveryServiceAndTheServicesSayWhat) {
    const fs::path d = dir.Path();
    // ---- the services: content and CDN, game server, back end over HTTPS, prosody ----
    QvnAppsTest::PlayServices services;
    ASSERT_NO_FATAL_FAILURE(services.Start(d));
    QvnTest::BackendProcess& backend = services.backend;
    const fs::path data = d / "data";
    const fs::path shots = d / "shots";
    const auto play = [&](const std::string& stem) {
        setenv("QVN_TRANSPORT_SETTINGS", (d / "client-transport.json").c_str(), 1);
        setenv("QVN_KINESIS_SETTINGS", (d / "kinesis.json").c_str(), 1);
        auto args = services.PlayArguments(d, data, true);
        if (stem == "first") args.insert(args.end(), {"--shots", shots.string()});
        const std::string tool = args.front();
        args.erase(args.begin());
        Played played{QvnAppsTest::RunTool(tool, args, d, std::chrono::seconds(300))};
        unsetenv("QVN_TRANSPORT_SETTINGS");
        unsetenv("QVN_KINESIS_SETTINGS");
        QvnTest::WriteFile(d / (stem + ".out"), played.run.out);
        QvnTest::WriteFile(d / (stem + ".err"), played.run.err);
        const auto at = played.run.out.find("wall clock ms ");
        if (at != std::string::npos)
            std::sscanf(played.run.out.c_str() + at, "wall clock ms %lld-%lld",
                        reinterpret_cast<long long*>(&played.pausedAt),
                        reinterpret_cast<long long*>(&played.resumedAt));
        return played;
    };
    // What a start's rows must show of the heartbeat: one before the pause, none during it.
    const auto expectHeartbeats = [&](int64_t after, const Played& played) {
        ASSERT_GT(played.pausedAt, 0) << played.run.out;
        int before = 0, during = 0;
        for (const auto& row : RowsAfter(backend, after, "/character/heartbeat")) {
            const int64_t at = row.value("at_ms", int64_t{0});
            before += at < played.pausedAt;
            during += at >= played.pausedAt && at < played.resumedAt;
        }
        EXPECT_GE(before, 1) << "no gateway heartbeat before the pause";
        EXPECT_EQ(during, 0) << "a gateway heartbeat during the pause";
    };
    // What the back end recorded of each step of a start: its routes answered 200 (the guest
    // sign-in only on a new device).
    const auto expectStepRoutes = [&](int64_t after, bool newDevice) {
        struct Route {
            std::string suffix, step;
        };
        std::vector<Route> routes = {
            {"/zel/name/batchlocate", "the boot's discovery"},
            {"/zel/gateway2/entrance", "the loading screen's entrance"},
            {"/zel/auth2/authorize", "the sign-in"},
            {"/zel/gateway2/authorize/character", "the character's sign-in"},
            {"/zel/gateway2/chat/verify", "the game server's check of the character"},
            {"/zel/mailserver/new/mail", "the gift mail"},
            {"/order/honour/ext/without/paytoken", "the purchase's verification"},
            {"/zel/pay2/unpaid/clientorder", "the purchase's unpaid-order query"},
        };
        if (newDevice) routes.push_back({"/zel/auth2/authorize/anonymous", "the guest sign-in"});
        for (const auto& route : routes) {
            const Json rows = RowsAfter(backend, after, route.suffix);
            ASSERT_FALSE(rows.empty()) << route.step << " never reached the back end";
            EXPECT_EQ(rows.back().value("status", 0), 200) << route.step << ": " << rows.back().dump();
        }
    };
    // What the game server's log, the mail service and the Pay service hold after `starts`
    // starts of one character: a login and a player info per start, each start's gift read and
    // claimed, each start's order honoured.
    const auto expectPerStart = [&](const std::string& character, size_t starts) {
        const std::string gameLog = QvnTest::ReadFile(d / "gameserver.log");
        for (const std::string& fact : {"login of " + character + " accepted by the back end",
                                        "player info of " + character + " sent"}) {
            size_t seen = 0;
            for (auto at = gameLog.find(fact); at != std::string::npos; at = gameLog.find(fact, at + 1))
                ++seen;
            EXPECT_EQ(seen, starts) << fact << "\n" << gameLog;
        }
        const Json mails = backend.Admin("GET", "/admin/mail?character_id=" + character).Json()["mails"];
        ASSERT_EQ(mails.size(), starts) << mails.dump();
        for (const auto& mail : mails) {
            const Json base = mail.value("base", Json::object());
            EXPECT_EQ(base.value("box_id", -1), 1) << "not claimed: " << mail.dump();
            EXPECT_TRUE(base.value("flags", 0) & 1) << "not read: " << mail.dump();
        }
        const Json orders = backend.Admin("GET", "/admin/pay/orders").Json()["orders"];
        ASSERT_EQ(orders.size(), starts) << orders.dump();
        for (const auto& order : orders) {
            EXPECT_EQ(order.value("status", ""), "honoured") << order.dump();
            EXPECT_EQ(order.value("character_id", ""), character) << order.dump();
        }
    };

    // ---- first start: a new device ----
    const int64_t first = LastRequestId(backend);
    const size_t servedBefore = Lines(services.nginx.ReadAccessLog());
    const size_t streamedBefore = services.DataStreamRecords()["records"].size();
    const Played one = play("first");
    ASSERT_EQ(one.run.status, 0) << one.run.out << one.run.err;
    // The engine log has no error and no warning, and the summary says so.
    EXPECT_NE(one.run.out.find("session complete: 16 of 16 steps passed"), std::string::npos) << one.run.out;
    EXPECT_NE(one.run.out.find("engine log: 0 errors, 0 warnings\n"), std::string::npos) << one.run.out;
    EXPECT_EQ(EngineErrors(one.run.err), std::vector<std::string>{});
    // The analytics started and uploaded: the data stream accepted records of this start.
    const Json streamed = services.DataStreamRecords();
    EXPECT_GT(streamed["records"].size(), streamedBefore) << streamed.dump();
    EXPECT_GE(streamed.value("identity", 0), 1) << streamed.dump();
    // Every application log, the boot's launch record first, carries the device id.
    const auto udids = ApplicationLogUdids(streamed, streamedBefore);
    ASSERT_FALSE(udids.empty());
    const std::string device = udids.front();
    EXPECT_TRUE(device.ends_with("@0077")) << device;
    EXPECT_EQ(udids, std::vector<std::string>(udids.size(), device));
    // The audio stand-in's journal of the sound step.
    EXPECT_NE(one.run.out.find("the sound engine's journal: LoadBankMemoryView Demo"), std::string::npos)
        << one.run.out;
    EXPECT_NE(one.run.out.find(", PostEvent Play_Demo_Welcome on "), std::string::npos) << one.run.out;
    EXPECT_GT(Lines(services.nginx.ReadAccessLog()), servedBefore) << "the first start downloaded nothing";
    // The pictures the engine's renderer drew decode, each a whole screen.
    for (const char* picture : {"loading-screen", "agreement", "login-view", "game-window"}) {
        std::string why;
        const auto image = Engine::ImageCodec::DecodeFile(shots / (std::string(picture) + ".png"), &why);
        ASSERT_TRUE(image) << picture << ": " << why;
        EXPECT_GT(image->width, 0);
        EXPECT_GT(image->height, 0);
    }
    // Every SDK request carried the device's udid (the chat server's checks and the chat
    // socket's upgrade by the phone's chat library are their own).
    for (const auto& entry : RowsAfter(backend, first, "")) {
        const std::string path = entry.value("path", "");
        if (path == "/zel/gateway2/chat/verify" || path == "/") continue;
        EXPECT_FALSE(Udid(entry).empty()) << entry.value("method", "") << " " << path << " carried no udid";
    }
    ASSERT_NO_FATAL_FAILURE(expectStepRoutes(first, true));
    const Json registered = RowsAfter(backend, first, "/zel/message/device/register/aws");
    ASSERT_FALSE(registered.empty()) << "the push registration never reached the back end";
    EXPECT_EQ(registered.back().value("status", 0), 200) << registered.back().dump();
    // The switch request was answered: chat ran over WebSocket at the back end's chat socket.
    const Json switches = RowsAfter(backend, first, "/zel/name/sdkswitch");
    ASSERT_FALSE(switches.empty());
    EXPECT_EQ(switches.back().value("status", 0), 200);
    EXPECT_NE(one.run.out.find("chat: over WebSocket: "), std::string::npos) << one.run.out;
    ASSERT_NO_FATAL_FAILURE(expectHeartbeats(first, one));
    // A new device has no earlier start's statistics file, and a start never sends its own.
    EXPECT_TRUE(RowsAfter(backend, first, "/sdkstats/req").empty());
    const std::string character = [&] {
        const Json mails = backend.Admin("GET", "/admin/mail").Json()["mails"];
        return mails.empty() ? std::string() : mails.back().value("character_id", "");
    }();
    ASSERT_FALSE(character.empty()) << "no mail reached the back end";
    const Json chat = backend.Admin("GET", "/admin/chat").Json();
    std::set<std::string> kinds;
    for (const auto& received : chat.value("received", Json::array()))
        kinds.insert(received.value("type", ""));
    for (const char* kind : {"presence", "chat", "muc_history"})
        EXPECT_TRUE(kinds.count(kind)) << kind << " never reached the chat socket: " << chat.dump();
    EXPECT_NE(chat.value("messages", Json::array()).dump().find("s character " + character),
              std::string::npos)
        << "the chat socket stored no message of the character: " << chat.dump();
    EXPECT_FALSE(AnyFileHolds(d / "prosody" / "data", "s character " + character))
        << "the first start chatted at prosody";
    // The game server signed the character in (its token checked with the back end) and
    // answered its request; the mail was read and claimed; the purchase honoured.
    ASSERT_NO_FATAL_FAILURE(expectPerStart(character, 1));
    const Json push = RowsAfter(backend, first, "/device/register/aws");
    EXPECT_EQ(Field(push.back(), "user_id"), character);

    // ---- second start, same data folder, once the push registration's minute is over (the
    // SDK registers a token again within the minute it registered it) ----
    const int64_t registeredAt = push.back().value("at_ms", int64_t{0});
    const auto nextMinute = std::chrono::system_clock::time_point(
        std::chrono::milliseconds((registeredAt / 60000 + 1) * 60000 + 500));
    std::this_thread::sleep_until(nextMinute);
    // This start's switch request is refused: chat stays on XMPP by the product's own rule.
    ASSERT_GT(backend.AddKnob({{"path", "/zel/name/sdkswitch"}, {"always", true}, {"status", 503}}), 0);
    const int64_t second = LastRequestId(backend);
    const size_t servedFirst = Lines(services.nginx.ReadAccessLog());
    const Played two = play("second");
    ASSERT_EQ(two.run.status, 0) << two.run.out << two.run.err;
    EXPECT_NE(two.run.out.find("session complete: 16 of 16 steps passed"), std::string::npos) << two.run.out;
    EXPECT_NE(two.run.out.find("engine log: 0 errors, 0 warnings\n"), std::string::npos) << two.run.out;
    EXPECT_EQ(EngineErrors(two.run.err), std::vector<std::string>{});
    const auto secondUdids = ApplicationLogUdids(services.DataStreamRecords(), streamed["records"].size());
    ASSERT_FALSE(secondUdids.empty());
    EXPECT_EQ(secondUdids, std::vector<std::string>(secondUdids.size(), device));
    EXPECT_EQ(Lines(services.nginx.ReadAccessLog()), servedFirst) << "the second start downloaded content";
    EXPECT_NE(two.run.out.find("nothing downloaded"), std::string::npos) << two.run.out;
    EXPECT_TRUE(RowsAfter(backend, second, "/zel/auth2/authorize/anonymous").empty())
        << "the second start signed in as a new guest";
    EXPECT_FALSE(RowsAfter(backend, second, "/zel/auth2/authorize").empty())
        << "no sign-in with the saved login";
    EXPECT_TRUE(RowsAfter(backend, second, "/device/register/aws").empty())
        << "the second start registered the push token again";
    ASSERT_NO_FATAL_FAILURE(expectHeartbeats(second, two));
    // The first start's request statistics reach the collector 180 s (client's clock) into the next.
    const Json stats = RowsAfter(backend, second, "/sdkstats/req");
    ASSERT_FALSE(stats.empty()) << "the request statistics never reached the collector";
    EXPECT_EQ(stats.back().value("status", 0), 200);
    const Json refused = RowsAfter(backend, second, "/zel/name/sdkswitch");
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.back().value("status", 0), 503);
    EXPECT_NE(two.run.out.find("chat: over XMPP: "), std::string::npos) << two.run.out;
    EXPECT_TRUE(AnyFileHolds(d / "prosody" / "data", "s character " + character))
        << "the world room's archive lacks the message";
    EXPECT_EQ(backend.Admin("GET", "/admin/chat").Json().value("received", Json::array()).size(),
              chat.value("received", Json::array()).size())
        << "the second start chatted at the chat socket too";
    // Every other step of the second start, at the service that serves it.
    ASSERT_NO_FATAL_FAILURE(expectStepRoutes(second, false));
    ASSERT_NO_FATAL_FAILURE(expectPerStart(character, 2));
    EXPECT_NE(two.run.out.find("the sound engine's journal: LoadBankMemoryView Demo"), std::string::npos)
        << two.run.out;
}

// Mistakes in the command line are refused (exit 2) before any service is asked, naming the
// verb; a second client on a held data folder is refused (exit 1) with the lock named.
TEST_F(ClientPlay, CommandLineMistakesAndAHeldDataFolderAreRefusedBeforeAnyServiceIsAsked) {
    const fs::path d = dir.Path();
    const fs::path data = d / "data";
    // No service listens here: a run that asked one would time out, not answer at once.
    const std::vector<std::string> base = {"play",
                                           "--names",
                                           "https://127.0.0.1:9/zel/name",
                                           "--data",
                                           data.string(),
                                           "--temp",
                                           (d / "tmp").string(),
                                           "--timeout",
                                           "5"};
    struct Case {
        std::vector<std::string> extra;
        int status;
        std::string said;
    };
    std::vector<Case> cases = {
        {{"--game-sever", "127.0.0.1:1"}, 2, "unknown option --game-sever (did you mean --game-server?)"},
        {{}, 2, "qvn-client: play: the session needs --game-server HOST:PORT"},
        {{"--game-server", "127.0.0.1"}, 2, "play: --game-server must be HOST:PORT"},
        {{"--game-server", "127.0.0.1:70000"}, 2, "play: --game-server must be HOST:PORT"},
        {{"--game-server", "127.0.0.1:1", "--clock-rate", "0"}, 2, "qvn-client: play: option --clock-rate"},
        // Named files are checked before the package's own (none here).
        {{"--game-server", "127.0.0.1:1", "--store-key-file", (d / "no-such-key").string()},
         2,
         "qvn-client: play: --store-key-file: "},
    };
    // What a step needs beyond the command line, said at start (exit 1, the step named).
    QvnTest::WriteFile(d / "store.key", "store-key-of-this-run\n");
    const std::string storeKey = (d / "store.key").string();
    QvnTest::WriteFile(d / "client_keys.json",
                       R"({"j4": {"Beta": "Demo123key", "Dev": "Demo123key", "Gold": "Demo123key"}})");
    const std::string keys = (d / "client_keys.json").string();
    const std::vector<Case> needs = {
        {{"--game-server", "127.0.0.1:1", "--client-keys", keys},
         1,
         "play: the step \"purchase\" needs the Play Store's signing key (--store-key-file FILE)"},
        {{"--game-server", "127.0.0.1:1", "--client-keys", keys, "--store-key-file", storeKey},
         1,
         "play: the step \"game server\" needs the transport key: no DefaultRsaPub in the file "
         "QVN_TRANSPORT_SETTINGS names (it is not set)"},
    };
    cases.insert(cases.end(), needs.begin(), needs.end());
    for (const auto& c : cases) {
        auto args = base;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto started = std::chrono::steady_clock::now();
        const auto run = QvnAppsTest::RunTool(QVN_CLIENT_TOOL, args, d, std::chrono::seconds(60));
        EXPECT_EQ(run.status, c.status) << c.said << "\n" << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << c.said;
    }
    // The data folder's lock held (as a running client holds it).
    fs::create_directories(data);
    const int fd = ::open((data / ".qvn-client.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    auto args = base;
    args.insert(args.end(), {"--game-server", "127.0.0.1:1"});
    const auto held = QvnAppsTest::RunTool(QVN_CLIENT_TOOL, args, d, std::chrono::seconds(60));
    ::close(fd);
    EXPECT_EQ(held.status, 1) << held.err;
    EXPECT_NE(held.err.find("play: another client is running on the data folder " + data.string()),
              std::string::npos)
        << held.err;
    // The demo script reads a relative --bin from the caller's folder, not its own.
    const fs::path caller = d / "caller";
    fs::create_directories(caller);
    QvnTest::ChildProcess demo;
    ASSERT_TRUE(
        demo.Start({"/bin/bash", (QvnTest::SourceDir() / "scripts/play-demo").string(), "--bin", "apps"},
                   d / "demo.out", d / "demo.err", caller));
    EXPECT_EQ(demo.Wait(std::chrono::seconds(30)), 2);
    const std::string demoErr = QvnTest::ReadFile(d / "demo.err");
    EXPECT_NE(
        demoErr.find("play-demo: " + (caller / "apps/qvn-client/qvn-client").string() + " is not built"),
        std::string::npos)
        << demoErr;
    // play --help lists the steps.
    const auto help = QvnAppsTest::RunTool(QVN_CLIENT_TOOL, {"play", "--help"}, d, std::chrono::seconds(30));
    EXPECT_EQ(help.status, 0);
    for (const char* step : {"loading screen", "agreement", "game server", "QVN_TRANSPORT_SETTINGS", "chat"})
        EXPECT_NE(help.out.find(step), std::string::npos) << step << "\n" << help.out;
}

// A chat server that is down fails the chat step, naming the server's address, without
// --verbose.
TEST_F(ClientPlay, AChatServerDownIsNamedWithItsAddress) {
    const fs::path d = dir.Path();
    QvnAppsTest::PlayServices services;
    ASSERT_NO_FATAL_FAILURE(services.Start(d));
    // XMPP (the switch refused) at prosody, which is no longer there.
    ASSERT_GT(services.backend.AddKnob({{"path", "/zel/name/sdkswitch"}, {"always", true}, {"status", 503}}),
              0);
    const std::string address = "127.0.0.1:" + std::to_string(services.prosody.Port());
    services.prosody.Stop();
    setenv("QVN_TRANSPORT_SETTINGS", (d / "client-transport.json").c_str(), 1);
    auto args = services.PlayArguments(d, d / "data");
    const std::string tool = args.front();
    args.erase(args.begin());
    const auto played = QvnAppsTest::RunTool(tool, args, d, std::chrono::seconds(300));
    unsetenv("QVN_TRANSPORT_SETTINGS");
    EXPECT_EQ(played.status, 1) << played.out << played.err;
    EXPECT_NE(played.out.find("[10/16] chat: FAILED: "), std::string::npos) << played.out;
    EXPECT_NE(played.out.find("the XMPP chat server " + address), std::string::npos) << played.out;
    EXPECT_NE(played.err.find("the session failed at step \"chat\""), std::string::npos) << played.err;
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
