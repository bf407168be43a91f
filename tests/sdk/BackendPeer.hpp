#pragma once
// The local back end for the SDK suites: the demo seed, HTTPS with the test CA, and the
// SDK's settings pointed at that CA.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "apps/DemoPhone/NetworkFakes.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Loop.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace ZelTest {

inline ::testing::AssertionResult StartBackend(QvnTest::BackendProcess& backend,
                                               const std::filesystem::path& dir,
                                               nlohmann::json seed = QvnTest::DemoSeed()) {
    QvnTest::BackendOptions options;
    options.seed = std::move(seed);
    std::string error;
    if (!backend.Start(dir, options, &error)) return ::testing::AssertionFailure() << error;
    Zel::SdkSettings::Values values;
    values.caFile = backend.Ca().caCert.string();
    if (auto bad = Zel::SdkSettings::Set(values)) return ::testing::AssertionFailure() << *bad;
    return ::testing::AssertionSuccess();
}

// A fresh Java bridge whose network library trusts the back end's CA, and the SDK's network
// state (transport, discovery, switches, throttle, device ids) back at its start values.
inline void ResetSdkNetwork(const QvnTest::BackendProcess& backend, int totalTimeoutS) {
    Engine::JavaBridge::Clear();
    DemoPhone::NetworkFakes::Options options;
    options.caFile = backend.Ca().caCert.string();
    options.totalTimeoutS = totalTimeoutS;
    DemoPhone::NetworkFakes::InstallNetworkManager(options);
    Zel::Network::Http::ZelHttpManager::ResetForTests();
    Zel::Names::SharedInstance().ResetForTests();
    Zel::ZelSwitch::ResetForTests();
    Zel::Http2::ResetThrottleForTests();
    Zel::ZqOpenUDID::ResetForTests();
    Zel::Foundation::ResetIdsForTests();
}

// Starts the SDK against the back end's name service and waits for its start report.
inline ::testing::AssertionResult StartSdk(Engine::Loop& loop, const QvnTest::BackendProcess& backend,
                                           Zel::SDKAppInfo info) {
    info.NameAddress = backend.HttpsUrl(0) + "/zel/name";
    bool reported = false;
    Zel::V3SDKManager::Instance().Init(
        info, [&](bool, const std::string&, const std::optional<std::string>&) { reported = true; },
        [](bool) {});
    if (!loop.RunUntil([&] { return reported; }, 20))
        return ::testing::AssertionFailure() << "no start report";
    return ::testing::AssertionSuccess();
}

// Names a peer on 127.0.0.1:port (HTTPS, below `path`) as `service` of the demo game; the
// other services keep what they had.
inline ::testing::AssertionResult SeedEndpoint(const QvnTest::BackendProcess& backend,
                                               const std::string& service, int port,
                                               const std::string& path) {
    nlohmann::json seed = QvnTest::DemoSeed();
    seed["games"][0]["endpoints"][service] = nlohmann::json::array({{{"host", "127.0.0.1"},
                                                                     {"https_port", std::to_string(port)},
                                                                     {"port", std::to_string(port)},
                                                                     {"path", path},
                                                                     {"schema", "https"}}});
    const auto answer = backend.Admin("POST", "/admin/seed", seed);
    if (answer.status != 200) return ::testing::AssertionFailure() << "seed refused: " << answer.status;
    return ::testing::AssertionSuccess();
}

// A fresh SDK network state, signed out, started for the demo game (version 1.0).
inline ::testing::AssertionResult StartDemoSdk(Engine::Loop& loop, const QvnTest::BackendProcess& backend,
                                               int totalTimeoutS = 5) {
    ResetSdkNetwork(backend, totalTimeoutS);
    Zel::V3SDKManager::Instance().Logout();
    Zel::SDKAppInfo info;
    info.GameId = "demo";
    info.GameVersion = "1.0";
    return StartSdk(loop, backend, info);
}

// The end of a python HTTPS peer's script: serves its `Handler` on a free loopback port with
// `cert` and `key`, and says it listens by writing the port to `port_file`.
inline constexpr const char* kPythonServeTls = R"PY(
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
)PY";

// Starts a python HTTPS peer in `dir` with the back end's certificate: `script` imports
// os, ssl, sys and ThreadingHTTPServer, reads cert, key and port_file from sys.argv[1:4]
// (then `args`) and defines Handler; the serving lines follow it. The port, or 0 when the
// peer did not come up within 20 s (its stderr is in dir/stderr).
inline int StartHttpsPeer(QvnTest::ChildProcess& peer, const QvnTest::BackendProcess& backend,
                          const std::filesystem::path& dir, const std::string& python,
                          const std::string& script, const std::vector<std::string>& args = {}) {
    std::filesystem::create_directories(dir);
    QvnTest::WriteFile(dir / "peer.py", script + kPythonServeTls);
    std::vector<std::string> command = {python, (dir / "peer.py").string(), backend.Ca().serverCert.string(),
                                        backend.Ca().serverKey.string(), (dir / "port").string()};
    command.insert(command.end(), args.begin(), args.end());
    if (!peer.Start(command, dir / "stdout", dir / "stderr")) return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(dir / "port")) {
        if (std::chrono::steady_clock::now() > deadline || !peer.Running()) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::stoi(QvnTest::ReadFile(dir / "port"));
}

// A new account of the demo game with a character on server "s1", authorised through the
// gateway for `scope`; the SDK's records hold the account token, character and gateway
// answer afterwards.
struct SignedIn {
    std::string accountId, characterId;
};
inline ::testing::AssertionResult SignInCharacter(Engine::Loop& loop, const QvnTest::BackendProcess& backend,
                                                  const std::string& user, const std::string& scope,
                                                  const std::string& deviceId, SignedIn* out) {
    const nlohmann::json account =
        backend.Admin("POST", "/admin/accounts", {{"game", "demo"}, {"user", user}}).Json();
    if (!account.contains("jwt")) return ::testing::AssertionFailure() << account.dump();
    auto& sdk = Zel::V3SDKManager::Instance();
    auto auth = sdk.AuthResultInfo();
    auth->jwt = account["jwt"];
    auth->account_id_str = std::to_string(account["account_id"].get<int64_t>());
    out->accountId = auth->account_id_str;
    const nlohmann::json character =
        backend
            .Admin("POST", "/admin/characters", {{"account_id", account["account_id"]}, {"server_id", "s1"}})
            .Json();
    out->characterId = character["character_id"];
    sdk.CharacterInfo()->CharacterId = out->characterId;
    std::optional<bool> done;
    Zel::SDKGateway::CharacterAuthorize(
        out->characterId, scope,
        [&](bool success, const std::string&, const std::string& content) {
            if (success) Zel::V3SDKManager::Instance().GateWayResultInfo()->SetGateway2Info(content);
            done = success;
        },
        false, deviceId);
    const bool answered = loop.RunUntil(
        [&] {
            Zel::ThreadManager::Update();
            return done.has_value();
        },
        20);
    if (!answered) return ::testing::AssertionFailure() << "no gateway answer";
    if (!*done) return ::testing::AssertionFailure() << "character authorisation refused";
    return ::testing::AssertionSuccess();
}

}  // namespace ZelTest
