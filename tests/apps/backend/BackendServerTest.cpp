// The back end's server, name service, knobs, decoders and request log, checked from outside:
// a python client (urllib), curl and the state file read with sqlite3.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "apps/backend/BackendFixture.hpp"

namespace QvnTest {
namespace {

// Drives the built back end from outside over HTTP, TLS, raw sockets and its SQLite file. The
// tests of this fixture share one TLS back end, started once for the suite, and most of them hand
// a named check to a python client that gets the ports file and the test CA. The tests further
// down start their own process, because they restart it, stop it, reseed it, load it or measure
// its state. The last one runs the binary directly, since there it has to exit instead of serving.
class BackendSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir("qvn-backend");
        s_backend = new BackendProcess();
        BackendOptions options;
        options.seed = DemoSeed();
        std::string error;
        // A failed start is only recorded here; SetUp then fails each test with this text.
        if (!s_backend->Start(s_dir->Path(), options, &error)) s_error = error;
    }
    static void TearDownTestSuite() {
        // The process goes first: its destructor stops it while its data folder is still there.
        delete s_backend;
        delete s_dir;
        s_backend = nullptr;
        s_dir = nullptr;
    }
    void SetUp() override {
        // Comes before the check of s_error, so a machine without python skips these tests even
        // when the back end did not start.
        if (PythonPath().empty()) GTEST_SKIP() << "python3 not found";
        ASSERT_TRUE(s_error.empty()) << s_error;
    }
    void RunCheck(const std::string& check, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"backend_client.py", check, s_backend->PortsFile().string(),
                                         s_backend->Ca().caCert.string()};
        // Extra arguments follow the three fixed ones (check name, ports file, CA certificate), so
        // the script finds them by position.
        args.insert(args.end(), extra.begin(), extra.end());
        std::string output;
        int rc = RunPythonPeer(args, &output);
        // The script's exit status is the verdict. The back end is shared, so its stderr may also
        // hold lines from earlier tests.
        EXPECT_EQ(rc, 0) << output << "\n--- back end stderr:\n" << s_backend->Stderr();
    }

    static inline TempDir* s_dir = nullptr;
    static inline BackendProcess* s_backend = nullptr;
    static inline std::string s_error;
};

TEST_F(BackendSuite, NameServiceRoutesAndErrors) { RunCheck("names"); }

TEST_F(BackendSuite, FaultKnobsDoWhatTheyName) { RunCheck("knobs"); }

TEST_F(BackendSuite, MultipartFromCurlAndPythonDecodeAlike) {
    if (FindProgram("curl").empty()) GTEST_SKIP() << "curl not installed";
    RunCheck("multipart", {(s_dir->Path() / "part.bin").string()});
}

TEST_F(BackendSuite, HostileBodiesRefusedWithinTheCaps) {
    RunCheck("hostile", {(s_dir->Path() / "big.bin").string()});
}

TEST_F(BackendSuite, RequestLogKeepsSecretsAsDigests) {
    RunCheck("secrets", {s_backend->StateFile().string()});
}

TEST_F(BackendSuite, GatewayRoutesCheckBearersAndCharacterState) {
    RunCheck("gateway", {(s_dir->Path() / "seed.json").string()});
}

TEST_F(BackendSuite, CollectorChecksSignaturesAndKeepsRecords) {
    // This has to be the collector key that DemoSeed gives the demo game.
    RunCheck("collector", {"demo-collector-key"});
}

TEST_F(BackendSuite, AccountRoutesSignInRefreshBindCodesAndRealName) {
    RunCheck("account", {s_backend->StateFile().string()});
}

TEST_F(BackendSuite, TlsIsVerifiedByCurl) {
    std::string curl = FindProgram("curl");
    if (curl.empty()) GTEST_SKIP() << "curl not installed";
    const std::string path =
        "/zel/name/batchlocate?client_id=demo:1&client_id=demo:1&services=auth2&user=game:mytype";
    const std::string port = std::to_string(s_backend->HttpsPort());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool succeeds;
    } cases[] = {
        {"trusted CA, localhost",
         {"--cacert", s_backend->Ca().caCert.string(), "https://localhost:" + port + path},
         true},
        {"trusted CA, wildcard test domain",
         {"--cacert", s_backend->Ca().caCert.string(), "--resolve",
          "abc.beta.zel.test:" + port + ":127.0.0.1", "https://abc.beta.zel.test:" + port + path},
         true},
        {"system store only", {"https://localhost:" + port + path}, false},
        {"host name not in the certificate",
         {"--cacert", s_backend->Ca().caCert.string(), "--resolve", "other.invalid:" + port + ":127.0.0.1",
          "https://other.invalid:" + port + path},
         false},
    };
    for (const auto& c : cases) {
        // With -f an HTTP error status also makes curl exit non-zero, so exit 0 means that both
        // the TLS check and the request succeeded.
        std::vector<std::string> argv = {curl, "-s", "-f", "-o", (s_dir->Path() / "curl.out").string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess p;
        ASSERT_TRUE(p.Start(argv));
        int rc = p.Wait(std::chrono::seconds(30));
        EXPECT_EQ(rc == 0, c.succeeds) << c.what << " (curl exit " << rc << ")";
        // The cases share one output file, so it is read only after a success; after a failure it
        // could still hold an earlier case's answer.
        if (c.succeeds && rc == 0) {
            auto doc = nlohmann::json::parse(ReadFile(s_dir->Path() / "curl.out"), nullptr, false);
            EXPECT_TRUE(doc.is_object() && doc["servers"].contains("auth2")) << c.what;
        }
    }
}

// A back end of the test's own with the demo seed.
void StartDemo(BackendProcess& backend, const TempDir& dir, bool tls) {
    BackendOptions options;
    options.seed = DemoSeed();
    options.tls = tls;
    std::string error;
    // A fatal assertion returns from this helper only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(backend.Start(dir.Path(), options, &error)) << error;
}

TEST(BackendProcessTest, StateSurvivesARestart) {
    TempDir dir("qvn-backend");
    BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartDemo(backend, dir, false));
    std::string error;

    struct stat st {};
    ASSERT_EQ(::stat(backend.PortsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the ports file holds the admin token";

    // "later" is added at run time and is in no start-up seed. Restart passes no seed either, so
    // after it this game can only come from the data folder.
    auto seeded =
        backend.Admin("POST", "/admin/seed",
                      {{"games", {{{"id", "later"}, {"switches", {{"enable_hotupdate", "true"}}}}}}});
    ASSERT_EQ(seeded.status, 200) << seeded.body;
    const std::string switchPath =
        "/zel/name/sdkswitch?client_id=later:2&game_id=later&sdk_version=1&os=android&device_id=d";
    ASSERT_EQ(HttpCall("GET", backend.HttpUrl() + switchPath).Json()["switch"]["enable_hotupdate"], "true");
    auto account =
        backend.Admin("POST", "/admin/accounts", {{"game", "demo"}, {"user", "facebook:restart"}}).Json();
    ASSERT_TRUE(account.contains("jwt")) << account.dump();
    const std::string jwt = account["jwt"];
    const std::string accountId = std::to_string(account["account_id"].get<int64_t>());
    // Used before and after the restart with the same token, so the second call tests the old
    // token against the new process.
    auto listCharacters = [&] {
        return HttpCall(
            "POST",
            backend.HttpUrl() +
                "/zel/gateway2/characters?client_id=demo:1&zelReqId=0f8fad5b-d9cb-469f-a165-70867728950e",
            "client_id=demo:1&account_id=" + accountId,
            {"Content-Type: application/x-www-form-urlencoded", "Authorization: Bearer " + jwt, "udid: u",
             "Bundle-Id: b", "Device-Id: d", "User-Agent: ZELNetwork/4.11 (Android)"});
    };
    ASSERT_EQ(listCharacters().Json(), nlohmann::json({{"characters", nlohmann::json::array()}}));
    // Taken after the last client call before the restart, as the base for the count at the end.
    size_t logged = backend.RequestLog().size();

    ASSERT_TRUE(backend.Restart(&error)) << error;
    auto listed = listCharacters();
    EXPECT_EQ(listed.status, 200) << "a token handed out before the restart still signs in: " << listed.body;
    auto answer = HttpCall("GET", backend.HttpUrl() + switchPath).Json();
    EXPECT_EQ(answer["switch"]["enable_hotupdate"], "true") << answer.dump();
    EXPECT_EQ(HttpCall("GET",
                       backend.HttpUrl() +
                           "/zel/name/sdkswitch?client_id=demo:2&game_id=demo&sdk_version=1&os=a&device_id=d")
                  .Json()["switch"]["enable_log"],
              "true");
    // Three client calls were made since the count: the character list and two switch reads. A log
    // of 5 rows must now have 8, so the admin call that reads the log must not add a row itself.
    EXPECT_EQ(backend.RequestLog().size(), logged + 3) << "the request log carries over";
}

// The name service reads games and endpoints from memory: every seed must show at once, in the
// answer that follows it, whichever of the three was asked before.
TEST(BackendProcessTest, ASeedChangesTheNameServiceAnswersAtOnce) {
    TempDir dir("qvn-backend");
    BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartDemo(backend, dir, true));
    const std::string own = std::to_string(backend.HttpsPort());
    // Asks for two services at once, so one answer shows both a seeded endpoint and one left at
    // its default.
    auto locate = [&](const std::string& game) {
        return HttpCall("GET", backend.HttpUrl() + "/zel/name/batchlocate?client_id=" + game +
                                   ":1&client_id=" + game + ":1&services=auth2,chat2&user=game:mytype")
            .Json();
    };
    auto ping = [&](const std::string& game) {
        return HttpCall("GET", backend.HttpUrl() + "/zel/auth2/ping?client_id=" + game + ":1").Json();
    };
    // Builds a list holding a single endpoint, the form a seed expects for each service.
    auto endpoint = [](const std::string& host) {
        return nlohmann::json::array(
            {{{"host", host}, {"https_port", "1"}, {"port", "2"}, {"path", "/p"}, {"schema", "http"}}});
    };
    auto seed = [&](const nlohmann::json& games) {
        auto answer = backend.Admin("POST", "/admin/seed", {{"games", games}});
        // Ends only this lambda on failure; the test goes on and its later expectations fail too.
        ASSERT_EQ(answer.status, 200) << answer.body;
    };

    // Without seeded endpoints the name service points at this back end, here at its HTTPS port.
    EXPECT_EQ(locate("demo")["servers"]["auth2"]["port"], own);
    // Asked before the game exists, so a remembered "unknown" would show up in the ping after the
    // seed.
    EXPECT_EQ(ping("fresh")["error_code"], 1002) << "unknown game";
    // Names only auth2 for demo and no endpoint for "fresh", so chat2 and the whole of "fresh"
    // must keep the defaults.
    seed({{{"id", "demo"}, {"endpoints", {{"auth2", endpoint("first.test")}}}}, {{"id", "fresh"}}});
    auto answer = locate("demo");
    EXPECT_EQ(answer["servers"]["auth2"]["host"], "first.test") << answer.dump();
    EXPECT_EQ(answer["servers"]["chat2"]["port"], own) << "a service the seed did not name";
    EXPECT_EQ(ping("fresh")["success"], true);
    EXPECT_EQ(locate("fresh")["servers"]["auth2"]["host"], "localhost");

    // Replaces an endpoint seeded before, adds one for chat2, and switches "fresh" to http, which
    // must move its port from the HTTPS one to the HTTP one.
    seed(
        {{{"id", "demo"}, {"endpoints", {{"auth2", endpoint("second.test")}, {"chat2", endpoint("c.test")}}}},
         {{"id", "fresh"}, {"schema", "http"}}});
    answer = locate("demo");
    EXPECT_EQ(answer["servers"]["auth2"]["host"], "second.test") << answer.dump();
    EXPECT_EQ(answer["servers"]["chat2"]["host"], "c.test") << answer.dump();
    EXPECT_EQ(locate("fresh")["servers"]["auth2"]["port"], std::to_string(backend.HttpPort()))
        << "the game row itself is read again";

    // A refused seed (rolled back) leaves the answers as they were.
    EXPECT_NE(backend
                  .Admin("POST", "/admin/seed",
                         {{"games",
                           {{{"id", "demo"}, {"endpoints", {{"auth2", endpoint("third.test")}}}},
                            {{"id", "bad"}, {"schema", "gopher"}}}}})
                  .status,
              200);
    // In the refused seed the demo entry comes first and is valid by itself; only the second entry
    // has a bad schema. Seeing second.test and not third.test shows that a seed applies whole or
    // not at all, in memory too.
    EXPECT_EQ(locate("demo")["servers"]["auth2"]["host"], "second.test");
}

// A request is answered only once its log row is in the state file, whoever wrote its group:
// eight clients at once, each checking its own rows with an outside reader after every answer.
TEST(BackendProcessTest, EveryAnsweredRequestIsInTheStateFileUnderConcurrentClients) {
    TempDir dir("qvn-backend");
    BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartDemo(backend, dir, false));
    constexpr int kClients = 8, kEach = 40;
    std::atomic<int> missing{0}, failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(backend.StateFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
                SQLITE_OK) {
                // The whole share of this client counts as failed, so a reader that cannot open
                // the file does not pass for one that found its rows.
                failed += kEach;
                // SQLite may hand out a handle even when opening fails, and it must be closed all
                // the same.
                sqlite3_close(db);
                return;
            }
            // Waits up to 5 s for a lock; otherwise a busy file would be counted as a missing row.
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* count = nullptr;
            sqlite3_prepare_v2(db, "SELECT count(*) FROM request_log WHERE query LIKE ?1", -1, &count,
                               nullptr);
            for (int i = 0; i < kEach; ++i) {
                // Unique per client and request: client 3's request 12 carries "m3x12".
                const std::string mark = "m" + std::to_string(c) + "x" + std::to_string(i);
                auto answer =
                    HttpCall("GET", backend.HttpUrl() + "/zel/auth2/ping?client_id=demo:1&mark=" + mark);
                if (answer.status != 200) {
                    ++failed;
                    continue;
                }
                // The quotes are part of the pattern. The query is stored as JSON, so "m1x1" with
                // its quotes does not match the row of "m1x10".
                const std::string pattern = "%\"" + mark + "\"%";
                sqlite3_bind_text(count, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
                // Exactly one row is right: none means the answer came before its row, and two
                // would count as missing as well.
                if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int(count, 0) != 1) ++missing;
                // Ends this read, so the next step sees the file as it is then and not an old
                // snapshot; a new value can also be bound only after a reset.
                sqlite3_reset(count);
            }
            sqlite3_finalize(count);
            sqlite3_close(db);
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(missing.load(), 0) << "answers sent before their row was in the file";
    // The admin API must agree with the file: 8 clients with 40 requests each make 320 rows.
    EXPECT_EQ(backend.RequestLog("/ping").size(), size_t(kClients * kEach));
}

// Stopped while eight clients keep it busy (requests read, their rows not yet written), the
// back end ends as asked, and every request it answered has its row in the file.
TEST(BackendProcessTest, AStopUnderLoadEndsCleanlyAndKeepsTheAnsweredRows) {
    TempDir dir("qvn-backend");
    BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartDemo(backend, dir, false));
    constexpr int kClients = 8;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::vector<std::string> answered;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            // Runs until the flag is set or a request fails, whichever comes first.
            for (int i = 0; !stopping; ++i) {
                const std::string mark = "s" + std::to_string(c) + "x" + std::to_string(i);
                auto answer =
                    HttpCall("GET", backend.HttpUrl() + "/zel/auth2/ping?client_id=demo:1&mark=" + mark);
                // A request cut off by the stop is not recorded: only an answer that arrived
                // promises a row.
                if (answer.status != 200) break;
                std::lock_guard guard(lock);
                answered.push_back(mark);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The clients are still sending here. The flag is set only after the process has ended, so the
    // load lasts through the whole shutdown.
    const int status = backend.Terminate();
    stopping = true;
    // After the joins no thread touches the list of answers, so it is read below without the lock.
    for (auto& t : clients) t.join();
    EXPECT_EQ(status, 0) << backend.Stderr();
    // Guards against an empty pass: with hardly any answers recorded, the check for missing rows
    // would prove nothing.
    ASSERT_GT(answered.size(), size_t(kClients));
    std::set<std::string> logged;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(backend.StateFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT query FROM request_log WHERE path LIKE '%/ping'", -1, &rows, nullptr);
    while (sqlite3_step(rows) == SQLITE_ROW) {
        // The column holds a JSON list of name and value pairs, hence the search for the pair
        // named "mark".
        auto query = nlohmann::json::parse(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
        for (const auto& pair : query)
            if (pair[0] == "mark") logged.insert(pair[1].get<std::string>());
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    size_t missing = 0;
    // Checked in one direction only: a row without a recorded answer is fine, since the connection
    // may have ended before the answer reached the client.
    for (const auto& mark : answered) missing += logged.count(mark) == 0;
    EXPECT_EQ(missing, 0u) << "of " << answered.size() << " answered requests";
}

// Commits do not checkpoint themselves: the log must still be copied back and started again
// under steady load, not grow by every row (about 7 KiB each) for as long as the load lasts.
TEST(BackendProcessTest, TheStateFilesLogStaysBoundedUnderSteadyLoad) {
    TempDir dir("qvn-backend");
    BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartDemo(backend, dir, false));
    // 8 x 450 = 3600 rows of about 7 KiB come to some 24.6 MiB, about twice the 12 MiB allowed
    // below, so a log that is never started again fails.
    constexpr int kClients = 8, kEach = 450;
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                if (HttpCall("GET", backend.HttpUrl() + "/zel/auth2/ping?client_id=demo:1").status != 200)
                    ++failed;
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(failed.load(), 0);
    std::error_code ec;
    // Measured while the back end still runs, because SQLite normally removes this file when the
    // last connection closes.
    const auto wal = std::filesystem::file_size(backend.StateFile().string() + "-wal", ec);
    // A file whose size cannot be read, such as one that does not exist, counts as 0 bytes.
    EXPECT_LT(ec ? 0 : wal, 12u << 20) << "the log file grew with every row";
}

// /ping's answer is the JSON writer's form of its two members, byte for byte (clients compare
// nothing else, but the bytes were the writer's before).
TEST(BackendProcessTest, PingAnswersTheJsonWritersBytes) {
    TempDir dir("qvn-backend");
    BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartDemo(backend, dir, false));
    const auto before =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    auto answer = HttpCall("GET", backend.HttpUrl() + "/zel/auth2/ping?client_id=demo:1");
    ASSERT_EQ(answer.status, 200) << answer.body;
    auto parsed = nlohmann::json::parse(answer.body, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << answer.body;
    // dump() writes no spaces and sorts the keys, so this comparison fixes the spacing and the
    // member order as well as the values.
    EXPECT_EQ(answer.body, parsed.dump());
    EXPECT_EQ(parsed["success"], true);
    // The time is sent as text, so it is read as a string and then converted.
    const int64_t at = std::stoll(parsed["server_time_now_unix"].get<std::string>());
    EXPECT_GE(at, before);
    // Leaves 5 s for a slow machine between the two clock readings.
    EXPECT_LE(at, before + 5);
    EXPECT_EQ(parsed.size(), 2u);
}

// A plain connection to 127.0.0.1:`port` whose reads give up after `timeout`; -1 when refused.
int ConnectWithTimeout(int port, std::chrono::seconds timeout) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The limit holds for reads. A read that runs into it returns -1, while a connection closed by
    // the peer gives 0, and the idle test relies on that difference.
    timeval limit{long(timeout.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One answer's head and body (by its Content-Length); "" when the connection ended first.
std::string ReadAnswer(int fd) {
    std::string in;
    char chunk[4096];
    for (;;) {
        size_t end = in.find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t at = in.find("Content-Length: ");
            // 16 is the length of "Content-Length: ". When the header is absent, find gives npos,
            // which is not below `end`, and the length is 0.
            size_t length = at < end ? std::stoul(in.substr(at + 16)) : 0;
            // The 4 is the blank line's "\r\n\r\n": with it at offset 100 and a length of 50, the
            // answer is complete at 154 bytes.
            if (in.size() >= end + 4 + length) return in;
        }
        ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        // A closed connection and a read that timed out both end here.
        if (n <= 0) return "";
        in.append(chunk, size_t(n));
    }
}

// A connection waiting for its next request is closed once it waited 30 s; one that keeps
// sending requests stays open past that, each answered on the same connection.
TEST(BackendProcessTest, AnIdleConnectionIsClosedAfterItsWaitABusyOneStaysOpen) {
    TempDir dir("qvn-backend");
    BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartDemo(backend, dir, false));
    // Stops after the Host line, without the blank line that ends a head. The idle connection
    // sends it as it is; the busy one adds the missing "\r\n".
    const std::string ping = "GET /zel/auth2/ping?client_id=demo:1 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // 50 s is longer than the 35 s allowed below, so a late close is still seen as a close and not
    // as the reader's own timeout.
    int idle = ConnectWithTimeout(backend.HttpPort(), std::chrono::seconds(50));
    int busy = ConnectWithTimeout(backend.HttpPort(), std::chrono::seconds(10));
    ASSERT_GE(idle, 0);
    ASSERT_GE(busy, 0);
    const auto start = std::chrono::steady_clock::now();
    // Half a request: the wait for its end is the limited one.
    ASSERT_EQ(::send(idle, ping.data(), ping.size(), MSG_NOSIGNAL), ssize_t(ping.size()));
    std::chrono::duration<double> idleFor{0};
    // Reads in a thread of its own, because the loop below keeps this one busy meanwhile. idleFor
    // is written there and read only after the join.
    std::thread idleReader([&] {
        char byte;
        ssize_t n = ::recv(idle, &byte, 1, 0);
        idleFor = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(n, 0) << "closed without an answer";
    });
    // Nine requests with 4 s pauses: the last goes out after about 32 s, past the 30 s at which a
    // waiting connection is closed.
    for (int i = 0; i < 9; ++i) {
        const std::string request = ping + "\r\n";
        ASSERT_EQ(::send(busy, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        std::string answer = ReadAnswer(busy);
        EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u)
            << "request " << i << " after "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
            << " s: " << answer;
        std::this_thread::sleep_for(std::chrono::seconds(4));
    }
    idleReader.join();
    // Half a second early and five seconds late are accepted around the 30 s wait.
    EXPECT_GT(idleFor.count(), 29.5);
    EXPECT_LT(idleFor.count(), 35.0);
    ::close(idle);
    ::close(busy);
}

TEST(BackendProcessTest, RefusesBadSettings) {
    TempDir dir("qvn-backend");
    // Valid JSON with a refused value, while the next file does not even parse; each must give its
    // own message.
    WriteFile(dir / "bad-seed.json", R"({"games":[{"id":"x","schema":"gopher"}]})");
    WriteFile(dir / "not-json.json", "{");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"address outside loopback", {"--listen", "0.0.0.0"}, "loopback addresses only"},
        {"seed with a bad scheme",
         {"--seed", (dir / "bad-seed.json").string()},
         "schema must be http or https"},
        {"seed that is not JSON", {"--seed", (dir / "not-json.json").string()}, "is not JSON"},
        {"certificate without key", {"--cert", (dir / "x.crt").string()}, "--cert and --key go together"},
        {"unknown option", {"--colour", "red"}, "unknown option"},
    };
    for (const auto& c : cases) {
        // Runs the binary itself, because BackendProcess::Start waits for a ports file, and none
        // is expected from a refused start.
        std::vector<std::string> argv = {BackendProcess::Binary(), "--data", (dir / "data").string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess p;
        ASSERT_TRUE(p.Start(argv, dir / "out", dir / "err"));
        // Refusing means ending by itself with status 2 within 10 s; a back end that accepted the
        // setting would go on serving.
        EXPECT_EQ(p.Wait(std::chrono::seconds(10)), 2) << c.what;
        EXPECT_NE(ReadFile(dir / "err").find(c.message), std::string::npos)
            << c.what << ": " << ReadFile(dir / "err");
    }
}

}  // namespace
}  // namespace QvnTest
