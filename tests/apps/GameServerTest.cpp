// The development game server against the client's own game-server connection: echo with
// both flags and bodies past the first inflation buffer, a script with delays, its own flags
// and a close, the demo game's message set with logins checked by the back end, and clear
// refusals of bad settings.
#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <thread>

#include "ToolRun.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "core/Runtime/Net/GameServer.hpp"
#include "core/Runtime/Net/NetConnector.hpp"
#include "core/Runtime/Net/NetMsgMgr.hpp"
#include "core/Runtime/Net/PType.hpp"
#include "demo_messages.pb.h"
#include "engine/Loop.hpp"
#include "network/Common/TransportSettings.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Builds a test message: the 4-byte id in the machine's own byte order, then payload bytes that
// follow a pattern set by the seed. On a little-endian machine Body(12, 3, 2) gives 12 0 0 0 2 9
// 16, so the total length is always payload + 4.
Bytes Body(uint32_t id, size_t payload, int seed) {
    Bytes b(4 + payload);
    std::memcpy(b.data(), &id, 4);
    for (size_t i = 0; i < payload; ++i)
        b[4 + i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
    return b;
}

// Fixture that holds one client and at most one server process at a time. The client side lives in
// static managers, so SetUp and TearDown must mirror each other or state would carry over into the
// next test of the same process.
class GameServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests can rely on the tool
        // and the key files being there.
        if (std::string(QVN_GAMESERVER_TOOL).empty()) GTEST_SKIP() << "qvn-gameserver not built";
        const std::string py = QvnTest::PythonPath();
        if (py.empty()) GTEST_SKIP() << "no python interpreter with python3-cryptography for the test key";
        QvnTest::ChildProcess keygen;
        ASSERT_TRUE(keygen.Start({py, (QvnTest::SourceDir() / "tests/peers/game_peer.py").string(), "keygen",
                                  "--out", (m_dir / "keys").string()},
                                 m_dir / "keygen.out", m_dir / "keygen.err"));
        ASSERT_EQ(keygen.Wait(std::chrono::seconds(30)), 0) << QvnTest::ReadFile(m_dir / "keygen.err");
        m_pubXml = QvnTest::ReadFile(m_dir / "keys/pub.xml");
        // The server gets the whole pair, while the client is given only the public half below.
        // Both halves must come from the same keygen run.
        nlohmann::json settings = {{"DefaultRsaKey", QvnTest::ReadFile(m_dir / "keys/pair.xml")},
                                   {"ListenAddress", "127.0.0.1"}};
        QvnTest::WriteFile(m_dir / "settings.json", settings.dump());

        m_loop = std::make_unique<Engine::Loop>();
        ASSERT_TRUE(Net::Common::TransportSettings::SetDefaultRsaPub(m_pubXml));
        Qvn::NetMgr::Init();
        Qvn::GameServer::Init();
        // The handle is kept because TearDown needs it to take this handler off again.
        m_disconnected = Qvn::GameServer::OnGatewayDisconnect().Add([this](int) { m_gone = true; });
        // Each body is copied out of the pooled stream, so m_received holds its own bytes in order
        // of arrival, with the 4-byte id still in front.
        Qvn::NetMsgMgr::AddListener("GameServerTest", [this](const Net::Common::PooledStreamPtr& body) {
            m_received.push_back(body->ToArray());
        });
    }
    // The two handlers capture this fixture, so they go first; destroying the connectors can then
    // no longer reach m_gone or m_received. The loop is released after the connectors, and the
    // reset drops the public key that SetUp or a test installed.
    void TearDown() override {
        Qvn::NetMsgMgr::RemoveListener("GameServerTest");
        Qvn::GameServer::OnGatewayDisconnect().Remove(m_disconnected);
        Qvn::NetMgr::DestroyConnectorAll();
        m_loop.reset();
        Net::Common::TransportSettings::ResetForTests();
    }

    // Starts the server with the given extra options and returns its port (0 on failure).
    int StartServer(const std::vector<std::string>& extra) {
        // No port is passed here: the server reports the one it listens on through the port file.
        // A test that starts a second server removes that file first, so that the wait cannot pick
        // up the earlier port.
        std::vector<std::string> argv{QVN_GAMESERVER_TOOL, "--settings", (m_dir / "settings.json").string(),
                                      "--port-file", (m_dir / "port").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (!m_server.Start(argv, m_dir / "server.out", m_dir / "server.err")) return 0;
        return QvnAppsTest::WaitForPortFile(m_server, m_dir / "port");
    }
    // Frames of the loop with the receive pump, until pred holds (at most 20 s).
    bool Until(const std::function<bool()>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition is tested before the deadline, so one that already holds returns at once
        // without a frame. Each round advances the loop by 1/60 s but sleeps only 2 ms, so loop
        // time can run faster than the wall clock that the limit uses.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            m_loop->Step(1.0 / 60);
            Qvn::NetMgr::FixedUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void Connect(int port) {
        ASSERT_GT(port, 0) << QvnTest::ReadFile(m_dir / "server.err");
        // -1 means that the callback has not run yet; 0 is success and any other value is the
        // error it reported.
        int result = -1;
        Qvn::GameServer::Connect("127.0.0.1", port, [&](int e) { result = e; });
        ASSERT_TRUE(Until([&] { return result != -1; }));
        ASSERT_EQ(result, 0) << Log();
    }
    // Reads both files anew on each call, so a polled condition sees lines as they are written.
    // Standard output comes first as a block, so positions in the result say nothing about the
    // order between the two streams.
    std::string Log() {
        return QvnTest::ReadFile(m_dir / "server.out") + QvnTest::ReadFile(m_dir / "server.err");
    }

    // Declared first and therefore destroyed last: the folder outlives the server process object
    // whose output files are in it.
    QvnTest::TempDir m_dir{"gameserver"};
    std::string m_pubXml;
    std::unique_ptr<Engine::Loop> m_loop;
    QvnTest::ChildProcess m_server;
    Engine::EventHandle m_disconnected = 0;
    std::vector<Bytes> m_received;
    // Set by the disconnect handler and not cleared again within a test; each test gets a new
    // fixture.
    bool m_gone = false;
};

TEST_F(GameServerTest, EchoesEachMessageWithEitherFlag) {
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "zlib" : "flag 0");
        // The three bodies of the first round would otherwise satisfy the wait of the second
        // before its echoes arrive.
        m_received.clear();
        // Removes the port of the server stopped in the first round. In the first round there is
        // no such file, which fs::remove accepts.
        fs::remove(m_dir / "port");
        std::vector<std::string> extra;
        if (compress) extra.push_back("--compress");
        Connect(StartServer(extra));
        // Beyond the client's first inflation buffer (512 KiB) as well as small ones.
        const std::vector<Bytes> sent = {Body(11, 0, 1), Body(12, 3, 2), Body(13, 700000, 3)};
        for (const auto& b : sent) Qvn::GameServer::Send(b.data(), static_cast<int>(b.size()), nullptr);
        // The wait accepts three or more bodies; the comparison after it then demands exactly the
        // sent ones, in the sent order.
        ASSERT_TRUE(Until([&] { return m_received.size() >= sent.size(); })) << Log();
        EXPECT_EQ(m_received, sent);
        // Polled, since the log line may reach the file after the echo reaches the client. The
        // logged length includes the id: 700000 + 4 = 700004.
        EXPECT_TRUE(Until([&] { return Log().find("sent id=13 length=700004") != std::string::npos; }));
        for (const char* line : {"listening on 127.0.0.1:", "connection 1 from 127.0.0.1:",
                                 "received id=11 length=4", "received id=13 length=700004"})
            EXPECT_NE(Log().find(line), std::string::npos) << line << "\n" << Log();
        EXPECT_NE(Log().find(compress ? "flag=1" : "flag=0"), std::string::npos);
        Qvn::GameServer::Disconnect();
        // The process must have ended before the next round, which starts another one through the
        // same m_server.
        ASSERT_TRUE(m_server.Signal(SIGTERM));
        EXPECT_EQ(m_server.Wait(std::chrono::seconds(10)), 0) << "a stop signal ends it cleanly";
    }
}

TEST_F(GameServerTest, PlaysAScriptThenCloses) {
    // A typed message's id is the hash of its name, so the server has to arrive at this same
    // number from the script's "type".
    const uint32_t ack = ProtoBuf::PType::BKDRHash("EchoAck");
    // The steps run in order: nothing is sent until one client message has come in. The fourth
    // step has a flag but no id, so no 4-byte prefix is expected in what it sends.
    QvnTest::WriteFile(m_dir / "script.json", R"([
        {"wait_messages": 1},
        {"type": "EchoAck", "hex": "0801"},
        {"delay_ms": 100, "id": 7, "size": 600000, "flag": 1},
        {"flag": 9, "hex": "aabb"},
        {"close": true}])");
    Connect(StartServer({"--script", (m_dir / "script.json").string()}));
    // This one message, 4 + 2 = 6 bytes long, releases the script's first step. The temporary
    // vector lives until the end of the statement, so its pointer is valid throughout the call.
    Qvn::GameServer::Send(Body(5, 2, 0).data(), 6, nullptr);
    // Both conditions are needed, as the client may notice the close only after the last body has
    // been delivered.
    ASSERT_TRUE(Until([&] { return m_received.size() >= 3 && m_gone; })) << Log();
    ASSERT_EQ(m_received.size(), 3u);
    // The id is spelled out with its lowest byte first, followed by the two bytes of the step's
    // "hex".
    EXPECT_EQ(m_received[0],
              (Bytes{static_cast<uint8_t>(ack), static_cast<uint8_t>(ack >> 8),
                     static_cast<uint8_t>(ack >> 16), static_cast<uint8_t>(ack >> 24), 0x08, 0x01}));
    // Repeats the fill the server uses for "size": byte i is i * 31 modulo 256, so byte 9 is 279 -
    // 256 = 23. The size does not count the id, which makes the whole body 600004 bytes. It was
    // sent with flag 1 and must arrive inflated.
    Bytes big = {7, 0, 0, 0};
    for (size_t i = 0; i < 600000; ++i) big.push_back(static_cast<uint8_t>((i * 31) & 0xFF));
    EXPECT_EQ(m_received[1], big);
    EXPECT_EQ(m_received[2], (Bytes{9, 0xaa, 0xbb})) << "another flag byte stays part of the body";
    EXPECT_TRUE(Until([&] {
        // Three sent are the typed message, the large one and the one with flag 9; the wait and
        // the close do not count as messages.
        return Log().find("connection 1 closed (1 received, 3 sent)") != std::string::npos;
    })) << Log();
}

template <class T>
Bytes Framed(const T& message) {
    // name() is the bare message name without its package, so demo::LoginReq is hashed as
    // "LoginReq". A message with no fields set serializes to nothing and gives a frame of just the
    // 4 id bytes.
    const uint32_t id = ProtoBuf::PType::BKDRHash(T::descriptor()->name());
    Bytes b(4);
    std::memcpy(b.data(), &id, 4);
    const std::string bytes = message.SerializeAsString();
    b.insert(b.end(), bytes.begin(), bytes.end());
    return b;
}

// The reverse of Framed. It returns nothing for a body under 4 bytes, for another message's id or
// for bytes that do not parse; a body of exactly the right id gives a message with default values.
template <class T>
std::optional<T> Parsed(const Bytes& body) {
    T message;
    uint32_t id = 0;
    if (body.size() < 4) return std::nullopt;
    std::memcpy(&id, body.data(), 4);
    if (id != ProtoBuf::PType::BKDRHash(T::descriptor()->name())) return std::nullopt;
    if (!message.ParseFromArray(body.data() + 4, static_cast<int>(body.size() - 4))) return std::nullopt;
    return message;
}

TEST_F(GameServerTest, DemoModeSignsInWithTheCharacterTokenTheBackendChecks) {
    QvnTest::BackendProcess backend;
    std::string error;
    ASSERT_TRUE(backend.Start(m_dir / "backend", {.seed = QvnTest::DemoSeed()}, &error)) << error;
    const auto player = QvnTest::SignInCharacter(backend, "demo", "facebook:gs-1");
    ASSERT_FALSE(player.characterToken.empty()) << backend.Stderr();
    // A second character supplies a token that is genuine but belongs to someone else, for the
    // first refused case below.
    const auto other = QvnTest::SignInCharacter(backend, "demo", "facebook:gs-2");
    ASSERT_FALSE(other.characterToken.empty());

    Connect(StartServer(
        {"--backend", backend.HttpsUrl(), "--ca", backend.Ca().caCert.string(), "--game", "demo"}));
    auto send = [](const Bytes& b) { Qvn::GameServer::Send(b.data(), static_cast<int>(b.size()), nullptr); };
    // The count is the total since m_received was last cleared, not the number of new messages,
    // hence the before + n at the calls.
    auto next = [&](size_t count) { return Until([&] { return m_received.size() >= count; }); };
    auto login = [](const std::string& id, const std::string& token) {
        demo::LoginReq r;
        r.set_character_id(id);
        r.set_character_token(token);
        return Framed(r);
    };

    // Before a good login the player's record is not handed out.
    send(Framed(demo::PlayerInfoReq()));
    ASSERT_TRUE(next(1)) << Log();
    auto early = Parsed<demo::PlayerInfoAck>(m_received[0]);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->code(), 1);
    EXPECT_EQ(early->character_id(), "");

    struct Case {
        std::string what;
        Bytes body;
        int code;
        std::string message;
    };
    // Code 2 stands for a token the back end turned down, code 1 for a request the game server
    // rejects without asking it.
    const std::vector<Case> refused = {
        {"another character's token", login(player.characterId, other.characterToken), 2,
         "refused the token"},
        {"an account token", login(player.characterId, player.accountToken), 2, "refused the token"},
        {"no token", login(player.characterId, ""), 1, "lacks the character id or token"},
    };
    // Every case adds two replies: the login answer at index before and the player info at before
    // + 1. The first case starts at 1 and the second at 3. The second reply also shows that the
    // connection survives a refused login.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const size_t before = m_received.size();
        send(c.body);
        ASSERT_TRUE(next(before + 1)) << Log();
        auto ack = Parsed<demo::LoginAck>(m_received[before]);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->code(), c.code);
        EXPECT_NE(ack->message().find(c.message), std::string::npos) << ack->message();
        send(Framed(demo::PlayerInfoReq()));
        ASSERT_TRUE(next(before + 2)) << Log();
        EXPECT_EQ(Parsed<demo::PlayerInfoAck>(m_received[before + 1])->code(), 1) << "still not signed in";
    }

    // Seven replies are in by now: the early one and two for each of the three cases. The login
    // and the info request then go out back to back, so the server must finish the login before it
    // answers the second.
    const size_t before = m_received.size();
    send(login(player.characterId, player.characterToken));
    send(Framed(demo::PlayerInfoReq()));
    ASSERT_TRUE(next(before + 2)) << Log();
    auto ack = Parsed<demo::LoginAck>(m_received[before]);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->code(), 0) << ack->message();
    EXPECT_EQ(ack->character_id(), player.characterId);
    EXPECT_GT(ack->server_time_ms(), 0);
    auto info = Parsed<demo::PlayerInfoAck>(m_received[before + 1]);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->code(), 0);
    EXPECT_EQ(info->character_id(), player.characterId);

    // The back end saw the checks it answered; the game server's log names each message.
    const auto checks = backend.RequestLog("/zel/gateway2/chat/verify");
    // Two refused tokens and the good login make three checks; the login without a token never got
    // as far as the back end. The first entry is therefore a refusal and the last the success.
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0]["status"], 401);
    EXPECT_EQ(checks[2]["status"], 200);
    // The login's logged length varies with the token, so the expected line stops at "length=" and
    // the rest is matched separately.
    const std::string loginId = std::to_string(ProtoBuf::PType::BKDRHash("LoginReq"));
    for (const std::string& line :
         {"(demo, logins checked with " + backend.HttpsUrl() + ")",
          "received id=" + std::to_string(ProtoBuf::PType::BKDRHash("PlayerInfoReq")) +
              " length=4 PlayerInfoReq character=-",
          "received id=" + loginId + " length=", " LoginReq character=" + player.characterId,
          "login of " + player.characterId + " accepted by the back end",
          "PlayerInfoReq character=" + player.characterId, "player info of " + player.characterId + " sent"})
        EXPECT_NE(Log().find(line), std::string::npos) << line << "\n" << Log();
    EXPECT_EQ(Log().find(player.characterToken), std::string::npos) << "tokens stay out of the log";
    Qvn::GameServer::Disconnect();
    ASSERT_TRUE(m_server.Signal(SIGTERM));
    EXPECT_EQ(m_server.Wait(std::chrono::seconds(10)), 0);

    // A back end whose certificate the given CA did not sign: the login names the cause.
    QvnTest::TestCa wrongCa;
    // The back end keeps its own certificate and the token is the one accepted above, so only the
    // CA handed to the game server differs. The expected code 3 sets a check that could not be
    // made apart from a refused token, code 2.
    ASSERT_TRUE(wrongCa.Create(m_dir / "wrong-ca", &error)) << error;
    m_received.clear();
    fs::remove(m_dir / "port");
    Connect(
        StartServer({"--backend", backend.HttpsUrl(), "--ca", wrongCa.caCert.string(), "--game", "demo"}));
    send(login(player.characterId, player.characterToken));
    ASSERT_TRUE(next(1)) << Log();
    ack = Parsed<demo::LoginAck>(m_received[0]);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->code(), 3);
    EXPECT_NE(ack->message().find("certificate"), std::string::npos) << ack->message();
}

TEST_F(GameServerTest, BadSettingsAndScriptsAreRefused) {
    // Each file has one thing for its case to trip over, such as a flag of 256, one past the
    // largest byte. The misspelled "dealy_ms" is the input under test, and the expected message
    // repeats it.
    QvnTest::WriteFile(m_dir / "nokey.json", R"({"ListenAddress": "127.0.0.1"})");
    QvnTest::WriteFile(m_dir / "badaddr.json", R"({"ListenAddress": "localhost"})");
    QvnTest::WriteFile(m_dir / "s1.json", R"([{"size": 5, "hex": "00"}])");
    QvnTest::WriteFile(m_dir / "s2.json", R"([{"flag": 256}])");
    QvnTest::WriteFile(m_dir / "s3.json", R"([{"dealy_ms": 5}])");
    QvnTest::WriteFile(m_dir / "s4.json", R"({"steps": []})");
    const std::string d = m_dir.Path().string(), settings = d + "/settings.json";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 goes with a wrong command line and 1 with a fault in a file it names. The
    // --compress case passes a script that is bad itself but expects the option error, so options
    // must be checked before the script is read.
    const std::vector<Case> cases = {
        {{"--settings", d + "/nokey.json"}, 1, "no key pair: set DefaultRsaKey"},
        {{"--settings", d + "/badaddr.json"}, 1, "badaddr.json: "},
        {{"--settings", settings, "--port", "70000"},
         2,
         "option --port must be a whole number from 0 to 65535"},
        {{"--settings", settings, "--compress", "--script", d + "/s1.json"},
         2,
         "--compress is for echo mode"},
        {{"--settings", settings, "--script", d + "/s1.json"},
         1,
         "script step 0: give \"hex\" or \"size\", not both"},
        {{"--settings", settings, "--script", d + "/s2.json"},
         1,
         "\"flag\" must be a whole number from 0 to 255"},
        {{"--settings", settings, "--script", d + "/s3.json"}, 1, "script step 0: unknown key \"dealy_ms\""},
        {{"--settings", settings, "--script", d + "/s4.json"}, 1, "not a JSON list of steps"},
        {{"--settings", settings, "--script", d}, 1, "is a folder, not a file"},
        {{"--port"}, 2, "option --port needs a value"},
        {{"--settings", settings, "--backend", "https://localhost:1", "--compress"},
         2,
         "--backend (demo mode)"},
        {{"--settings", settings, "--backend", "localhost:1"}, 2, "must be an http:// or https:// URL"},
        {{"--settings", settings, "--ca", settings}, 2, "--ca and --game are for demo mode"},
        {{"--settings", settings, "--backend", "https://localhost:1", "--ca", d + "/none.pem"},
         1,
         "none.pem"},
    };
    // The time limit matters here: a server that accepted its settings would go on serving instead
    // of exiting.
    for (const auto& c : cases) {
        auto r = QvnAppsTest::RunTool(QVN_GAMESERVER_TOOL, c.args, m_dir.Path(), std::chrono::seconds(20));
        EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(GameServerTest, KeygenWritesAPairTheServerAndTheClientUse) {
    const fs::path made = m_dir / "made.json";
    auto r = QvnAppsTest::RunTool(QVN_GAMESERVER_TOOL, {"keygen", made.string()}, m_dir.Path(),
                                  std::chrono::seconds(60));
    ASSERT_EQ(r.status, 0) << r.err;
    // An exact comparison over all permission bits: owner read and write must be set, and any
    // group, other or execute bit fails it.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "the private key is the owner's alone";
    const auto written = nlohmann::json::parse(QvnTest::ReadFile(made));
    EXPECT_EQ(written.at("ListenAddress"), "127.0.0.1");

    // The pair is usable end to end: the server decrypts what the client's public half sealed.
    ASSERT_TRUE(
        Net::Common::TransportSettings::SetDefaultRsaPub(written.at("DefaultRsaPub").get<std::string>()));
    // Built by hand because StartServer passes the fixture's settings.json, whose key pair does
    // not match the public key just installed.
    std::vector<std::string> argv{QVN_GAMESERVER_TOOL, "--settings", made.string(), "--port-file",
                                  (m_dir / "port").string()};
    ASSERT_TRUE(m_server.Start(argv, m_dir / "server.out", m_dir / "server.err"));
    Connect(QvnAppsTest::WaitForPortFile(m_server, m_dir / "port"));
    const Bytes body = Body(21, 10, 4);
    Qvn::GameServer::Send(body.data(), static_cast<int>(body.size()), nullptr);
    ASSERT_TRUE(Until([&] { return !m_received.empty(); })) << Log();
    EXPECT_EQ(m_received[0], body);
    Qvn::GameServer::Disconnect();

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // The first case names the file made at the start of this test, so it meets an existing key
    // file and must leave it alone. The other two are command-line errors and end with 2.
    const std::vector<Case> cases = {
        {{"keygen", made.string()}, 1, "exists; not replaced"},
        {{"keygen", (m_dir / "b.json").string(), "--bits", "512"}, 2, "option --bits must be a whole number"},
        {{"keygen"}, 2, "missing <settings file>"},
    };
    for (const auto& c : cases) {
        auto run = QvnAppsTest::RunTool(QVN_GAMESERVER_TOOL, c.args, m_dir.Path(), std::chrono::seconds(20));
        EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
