#pragma once
// The local services a `qvn-client play` run talks to, started on loopback in a test's
// folder: the content the content tool builds (package and CDN tree) served by nginx, the
// game server with a key pair of this run, the back end over HTTPS with its own test CA, and
// prosody checking players against the back end. Writes the client's transport settings,
// client keys, store key and one CA file of both test CAs into the folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/ToolRun.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Text/Base64.hpp"
#include "support/Nginx.hpp"
#include "support/Prosody.hpp"
#include "support/TestSupport.hpp"

#ifndef QVN_DEMO_GAME_MODULE
#define QVN_DEMO_GAME_MODULE ""
#endif
#ifndef QVN_DEMO_CONTENT_DIR
#define QVN_DEMO_CONTENT_DIR ""
#endif

namespace QvnAppsTest {

// ---- reading the back end's request log and a run's files ----

// The form field `name` of a logged request, "" when absent.
inline std::string Field(const nlohmann::json& entry, const std::string& name) {
    for (const auto& f : entry.value("fields", nlohmann::json::array()))
        if (f.value("name", "") == name) return f.value("value", "");
    return "";
}

// The "name=value&..." members of a logged honour request's Base64 payload.
inline std::map<std::string, std::string> Payload(const nlohmann::json& entry) {
    std::map<std::string, std::string> out;
    const auto decoded = Engine::Base64::Decode(Field(entry, "payload"));
    const std::string text = decoded ? std::string(decoded->begin(), decoded->end()) : std::string();
    size_t start = 0;
    while (start < text.size()) {
        size_t amp = text.find('&', start);
        if (amp == std::string::npos) amp = text.size();
        const std::string pair = text.substr(start, amp - start);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) out[pair.substr(0, eq)] = pair.substr(eq + 1);
        start = amp + 1;
    }
    return out;
}

// The files under `dir` whose bytes contain `needle`.
inline std::vector<std::filesystem::path> FilesHolding(const std::filesystem::path& dir,
                                                       const std::string& needle) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file() && QvnTest::ReadFile(it->path()).find(needle) != std::string::npos)
            found.push_back(it->path());
    }
    return found;
}

struct PlayServices {
    // Why a session cannot run on this machine, "" when it can.
    static std::string Missing() {
        for (const char* tool :
             {QVN_CLIENT_TOOL, QVN_CONTENT_TOOL, QVN_GAMESERVER_TOOL, QVN_DEMO_GAME_MODULE})
            if (std::string(tool).empty()) return "a tool of the session is not built";
        if (QvnTest::BackendProcess::Binary().empty()) return "qvn-backend not built";
        if (QvnTest::NginxServer::Binary().empty() || QvnTest::ProsodyServer::Binary().empty())
            return "nginx or prosody is not installed";
        if (QvnTest::PythonPath().empty()) return "no python for the game server's key pair";
        return "";
    }

    const std::string storeKey = "store-key-of-this-run";
    // The entrance names nginx's TLS server as the content host (https://localhost:<port>/,
    // a CA of its own, which cas.pem then holds too), as the demo does.
    bool contentOverTls = false;
    QvnTest::TestCa contentCa;
    QvnTest::NginxServer nginx;
    QvnTest::ChildProcess gameServer;
    int gamePort = 0;
    QvnTest::BackendProcess backend;
    QvnTest::ProsodyServer prosody;
    // The identity pool and data stream (tests/peers/stream_peer.py) behind the back end's
    // certificate; kinesis.json names it (QVN_KINESIS_SETTINGS).
    QvnTest::ChildProcess dataStream;
    int dataStreamPort = 0;

    // What the data stream accepted so far: {"records": [...], "identity": n, ...}.
    nlohmann::json DataStreamRecords() const {
        auto request = Engine::Http::Request::Create(
            "GET", "https://localhost:" + std::to_string(dataStreamPort) + "/_records");
        request->SetCaFile(backend.Ca().caCert.string());
        request->Send();
        request->WaitForCompletion(10000);
        return nlohmann::json::parse(request->Text(), nullptr, false);
    }

    // The `qvn-client play` command line against these services, the run's files under `d`.
    std::vector<std::string> PlayArguments(const std::filesystem::path& d, const std::filesystem::path& data,
                                           bool verbose = false) const {
        std::vector<std::string> args = {QVN_CLIENT_TOOL, "play"};
        if (verbose) args.push_back("--verbose");
        const std::vector<std::string> rest = {
            "--names",
            "https://127.0.0.1:" + std::to_string(backend.HttpsPort(0)) + "/zel/name",
            "--ca",
            (d / "cas.pem").string(),
            "--client-keys",
            (d / "client_keys.json").string(),
            "--game-server",
            "127.0.0.1:" + std::to_string(gamePort),
            "--store-key-file",
            (d / "store.key").string(),
            "--identifier",
            "com.qvn.j4client",
            "--version",
            "1.2.0",
            "--package",
            (d / "out" / "package").string(),
            "--data",
            data.string(),
            "--temp",
            (d / "tmp").string(),
            "--timeout",
            "60",
            "--clock-rate",
            "40"};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    }

    // The demo's content as the build made it (its package/ and cdn/): the gameplay's session
    // shows its windows and reads its tables. Empty: a small content built here (the gameplay
    // module and its settings only).
    std::filesystem::path builtContent = QVN_DEMO_CONTENT_DIR;

    // Fails the running test (gtest assertions) when a service does not start. The game server
    // answers the demo's messages, checking each login with the back end. Without
    // `sessionPeers` only the content, nginx and the back end run (no game server, no chat):
    // enough for a boot, a sign-in and the purchases.
    void Start(const std::filesystem::path& d, bool sessionPeers = true) {
        namespace fs = std::filesystem;
        if (!builtContent.empty()) {
            fs::create_directories(d / "out");
            fs::copy(builtContent / "package", d / "out" / "package", fs::copy_options::recursive);
            fs::copy(builtContent / "cdn", d / "out" / "cdn", fs::copy_options::recursive);
        } else {
            ASSERT_NO_FATAL_FAILURE(BuildSmallContent(d));
        }
        QvnTest::WriteFile(d / "out" / "package" / "zel_sdk_settings.json",
                           R"({"anonymous_password": "424242", "collector_sign_key": "PlayTestSignKey17"})");

        QvnTest::NginxConfig cdnConfig;
        cdnConfig.root = d / "out" / "cdn";
        if (contentOverTls) {
            std::string caError;
            ASSERT_TRUE(contentCa.Create(d / "content-ca", &caError)) << caError;
            cdnConfig.tls = true;
            cdnConfig.cert = contentCa.serverCert;
            cdnConfig.key = contentCa.serverKey;
        }
        std::string error;
        ASSERT_TRUE(nginx.Start(cdnConfig, d / "nginx", &error)) << error;

        ASSERT_NO_FATAL_FAILURE(StartBackend(d));
        if (sessionPeers) {
            ASSERT_NO_FATAL_FAILURE(StartGameServer(d));
            ASSERT_NO_FATAL_FAILURE(StartChat(d));
            ASSERT_NO_FATAL_FAILURE(StartDataStream(d));
        } else {
            QvnTest::WriteFile(d / "cas.pem", QvnTest::ReadFile(backend.Ca().caCert) + ContentCaText());
        }
    }

private:
    nlohmann::json m_seed;

    std::string ContentCaText() const { return contentOverTls ? QvnTest::ReadFile(contentCa.caCert) : ""; }

    void BuildSmallContent(const std::filesystem::path& d) {
        namespace fs = std::filesystem;
        using Json = nlohmann::json;
        fs::create_directories(d / "src");
        fs::copy_file(QVN_DEMO_GAME_MODULE, d / "src" / "DemoGame.dll.bytes");
        const Json content = {
            {"platform", "android"},
            {"sources",
             {{{"name", "base"},
               {"version", "1"},
               {"updateType", 2},
               {"autoLoad", true},
               {"inPackage", true},
               {"bundles",
                {{{"name", "base.ab"},
                  {"inPack", true},
                  {"assets", {{{"path", "Assets/Base/a.txt"}, {"type", "text"}, {"text", "base"}}}}}}}},
              {{"name", "hotfix"},
               {"version", "2"},
               {"updateType", 2},
               {"bundles",
                {{{"name", "domain.ab"},
                  {"assets",
                   {{{"path", "Assets/Domain/DemoGame.dll.bytes"},
                     {"type", "text"},
                     {"file", "DemoGame.dll.bytes"}},
                    {{"path", "Assets/Qvn Settings/Resources/HotUpdateConfig.asset"},
                     {"type", "data"},
                     {"class", "HotUpdateConfig"},
                     {"json", {{"HotupdateDllNames", {"DemoGame"}}}}}}}}}}}}}};
        QvnTest::WriteFile(d / "src" / "content.json", content.dump());
        auto built =
            QvnAppsTest::RunTool(QVN_CONTENT_TOOL, {"build", (d / "src").string(), (d / "out").string()}, d);
        ASSERT_EQ(built.status, 0) << built.out << built.err;
    }

    void StartGameServer(const std::filesystem::path& d) {
        using Json = nlohmann::json;
        QvnTest::ChildProcess keygen;
        ASSERT_TRUE(
            keygen.Start({QvnTest::PythonPath(), (QvnTest::SourceDir() / "tests/peers/game_peer.py").string(),
                          "keygen", "--out", (d / "keys").string()},
                         d / "keygen.out", d / "keygen.err"));
        ASSERT_EQ(keygen.Wait(std::chrono::seconds(30)), 0) << QvnTest::ReadFile(d / "keygen.err");
        QvnTest::WriteFile(
            d / "server-transport.json",
            Json({{"DefaultRsaKey", QvnTest::ReadFile(d / "keys/pair.xml")}, {"ListenAddress", "127.0.0.1"}})
                .dump());
        QvnTest::WriteFile(d / "client-transport.json",
                           Json({{"DefaultRsaPub", QvnTest::ReadFile(d / "keys/pub.xml")}}).dump());
        ASSERT_TRUE(
            gameServer.Start({QVN_GAMESERVER_TOOL, "--settings", (d / "server-transport.json").string(),
                              "--port", "0", "--port-file", (d / "gameserver.port").string(), "--backend",
                              backend.HttpsUrl(0), "--ca", backend.Ca().caCert.string(), "--game", "j4"},
                             d / "gameserver.log", d / "gameserver.err"));
        gamePort = QvnAppsTest::WaitForPortFile(gameServer, d / "gameserver.port");
        ASSERT_GT(gamePort, 0) << QvnTest::ReadFile(d / "gameserver.err");
    }

    void StartBackend(const std::filesystem::path& d) {
        using Json = nlohmann::json;
        std::string error;
        Json& seed = m_seed;
        seed = Json::parse(QvnTest::ReadFile(QvnTest::SourceDir() / "apps/qvn-backend/sample-seed.json"));
        Json& game = seed["games"][0];
        game["id"] = "j4";
        game["client_key"] = "Demo123key";
        game["anonymous_password"] = "424242";
        game["collector_key"] = "PlayTestSignKey17";
        game["entrance"]["cdn_url"] = (contentOverTls ? nginx.TlsBaseUrl() : nginx.BaseUrl()) + "/";
        game["entrance"]["bundle_source"] = {{{"name", "hotfix"}, {"update_type", 2}, {"version", "2"}}};
        game["entrance"]["min_compatible_version"] = "1.1";
        QvnTest::BackendOptions options;
        options.seed = seed;
        ASSERT_TRUE(backend.Start(d / "backend", options, &error)) << error;
        QvnTest::WriteFile(d / "store.key", storeKey + "\n");
        ASSERT_EQ(
            backend
                .Admin("POST", "/admin/pay",
                       {{"game", "j4"},
                        {"store_key", storeKey},
                        {"buylist", {{"buy_list", {{{"cp_product", "gem.a"}, {"product_id", "gem.a"}}}}}}})
                .status,
            200);
        QvnTest::WriteFile(
            d / "client_keys.json",
            Json({{"j4", {{"Beta", "Demo123key"}, {"Dev", "Demo123key"}, {"Gold", "Demo123key"}}}}).dump());
    }

    void StartDataStream(const std::filesystem::path& d) {
        const std::string pool = "us-west-2:0f3c9a52-7d1e-4b8a-9c60-2e5f4a1b7d93";
        ASSERT_TRUE(dataStream.Start(
            {QvnTest::PythonPath(), (QvnTest::SourceDir() / "tests/peers/stream_peer.py").string(), "--port",
             "0", "--cert", backend.Ca().serverCert.string(), "--key", backend.Ca().serverKey.string(),
             "--pool", pool},
            d / "stream.out", d / "stream.err"));
        dataStreamPort = QvnTest::WaitForReadyPort(d / "stream.out", std::chrono::seconds(10));
        ASSERT_NE(dataStreamPort, 0) << QvnTest::ReadFile(d / "stream.err");
        const std::string base = "https://localhost:" + std::to_string(dataStreamPort);
        QvnTest::WriteFile(d / "kinesis.json",
                           nlohmann::json({{"PoolId", pool},
                                           {"Region", "us-west-2"},
                                           {"IdentityEndpoint", base + "/identity/{region}"},
                                           {"StreamEndpoint", base + "/stream/{region}"}})
                               .dump());
    }

    void StartChat(const std::filesystem::path& d) {
        std::string error;
        nlohmann::json& seed = m_seed;
        nlohmann::json& game = seed["games"][0];
        QvnTest::ProsodyConfig chat;
        chat.modules = {"qvn_chat"};
        chat.hostLines =
            "authentication = \"qvn_gateway\"\nqvn_gateway_url = \"" + backend.HttpUrl(0) + "\"\n";
        chat.mucLines = "    modules_enabled = { \"muc_mam\" }\n";
        ASSERT_TRUE(prosody.Start(chat, d / "prosody", &error)) << error;
        const std::string chatPort = std::to_string(prosody.Port());
        // XMPP at prosody; the WebSocket transport (after a switch answer) at the back end.
        const std::string httpsPort = std::to_string(backend.HttpsPort(0));
        game["endpoints"] = {{"chat2server_zelchat",
                              {{{"host", "127.0.0.1"},
                                {"https_port", chatPort},
                                {"port", chatPort},
                                {"path", ""},
                                {"schema", "xmpp"}}}},
                             {"cproxyws",
                              {{{"host", "localhost"},
                                {"https_port", httpsPort},
                                {"port", httpsPort},
                                {"path", ""},
                                {"schema", "wss"}}}}};
        game["switches"]["enable_chat_json"] = "true";
        ASSERT_EQ(backend.Admin("POST", "/admin/seed", seed).status, 200);
        QvnTest::WriteFile(d / "cas.pem", QvnTest::ReadFile(backend.Ca().caCert) +
                                              QvnTest::ReadFile(prosody.CaFile()) + ContentCaText());
    }
};

}  // namespace QvnAppsTest
