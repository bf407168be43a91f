// The back end's server, name service, knobs, decoders and request log, checked from outside:
// a python client (urllib), curl and the state file read with sqlite3.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "apps/backend/BackendFixture.hpp"

namespace QvnTest {
namespace {

class BackendSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir("qvn-backend");
        s_backend = new BackendProcess();
        BackendOptions options;
        options.seed = DemoSeed();
        std::string error;
        if (!s_backend->Start(s_dir->Path(), options, &error)) s_error = error;
    }
    static void TearDownTestSuite() {
        delete s_backend;
        delete s_dir;
        s_backend = nullptr;
        s_dir = nullptr;
    }
    void SetUp() override {
        if (PythonPath().empty()) GTEST_SKIP() << "python3 not found";
        ASSERT_TRUE(s_error.empty()) << s_error;
    }
    void RunCheck(const std::string& check, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"backend_client.py", check, s_backend->PortsFile().string(),
                                         s_backend->Ca().caCert.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string output;
        int rc = RunPythonPeer(args, &output);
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
        std::vector<std::string> argv = {curl, "-s", "-f", "-o", (s_dir->Path() / "curl.out").string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess p;
        ASSERT_TRUE(p.Start(argv));
        int rc = p.Wait(std::chrono::seconds(30));
        EXPECT_EQ(rc == 0, c.succeeds) << c.what << " (curl exit " << rc << ")";
        if (c.succeeds && rc == 0) {
            auto doc = nlohmann::json::parse(ReadFile(s_dir->Path() / "curl.out"), nullptr, false);
            EXPECT_TRUE(doc.is_object() && doc["servers"].contains("auth2")) << c.what;
        }
    }
}

TEST(BackendProcessTest, StateSurvivesARestart) {
    TempDir dir("qvn-backend");
    BackendProcess backend;
    BackendOptions options;
    options.seed = DemoSeed();
    options.tls = false;
    std::string error;
    ASSERT_TRUE(backend.Start(dir.Path(), options, &error)) << error;

    struct stat st {};
    ASSERT_EQ(::stat(backend.PortsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the ports file holds the admin token";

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
    EXPECT_EQ(backend.RequestLog().size(), logged + 3) << "the request log carries over";
}

TEST(BackendProcessTest, RefusesBadSettings) {
    TempDir dir("qvn-backend");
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
        std::vector<std::string> argv = {BackendProcess::Binary(), "--data", (dir / "data").string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess p;
        ASSERT_TRUE(p.Start(argv, dir / "out", dir / "err"));
        EXPECT_EQ(p.Wait(std::chrono::seconds(10)), 2) << c.what;
        EXPECT_NE(ReadFile(dir / "err").find(c.message), std::string::npos)
            << c.what << ": " << ReadFile(dir / "err");
    }
}

}  // namespace
}  // namespace QvnTest
