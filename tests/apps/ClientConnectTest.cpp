// The client's connect verb through its game-server connection: against the development game
// server (echo with flag 0 and compressed, a body past the first inflation buffer, a scripted
// close) and against the independent python transport peer (its echo, a failed key exchange,
// a silent server), and its refusals of bad command lines.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "ToolRun.hpp"

namespace {

namespace fs = std::filesystem;
using QvnAppsTest::RunTool;

// Runs the client's connect verb as a child process against a server on loopback and judges it by
// exit status and printed text. SetUp fills a temporary folder with a fresh key pair, the game
// server's settings and one large body. The Start helpers launch either server on that key pair
// and return the port it reports, and Connect runs the client with the matching public key. One
// member holds the running server, so a test that starts several stops each before the next.
class ClientConnect : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(QVN_CLIENT_TOOL).empty()) GTEST_SKIP() << "qvn-client not built";
        m_python = QvnTest::PythonPath();
        if (m_python.empty()) GTEST_SKIP() << "no python interpreter with python3-cryptography for the peers";
        QvnTest::ChildProcess keygen;
        // The key pair made here serves all sides: pair.xml goes into the game server's settings,
        // key.pem to the python peer and pub.xml to the client. A fatal failure here keeps the
        // test body from running.
        ASSERT_TRUE(
            keygen.Start({m_python, Peer("game_peer.py"), "keygen", "--out", (m_dir / "keys").string()},
                         m_dir / "keygen.out", m_dir / "keygen.err"));
        ASSERT_EQ(keygen.Wait(std::chrono::seconds(30)), 0) << QvnTest::ReadFile(m_dir / "keygen.err");
        nlohmann::json settings = {{"DefaultRsaKey", QvnTest::ReadFile(m_dir / "keys/pair.xml")}};
        QvnTest::WriteFile(m_dir / "settings.json", settings.dump());
        // A body past the client's first inflation buffer (512 KiB).
        std::string big(600000, '\0');
        // Byte i is (i * 7 + 3) mod 256, so the body starts 3, 10, 17, 24, in hex 03 0a 11 18,
        // which is the start the echo test looks for.
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7 + 3) & 0xFF);
        QvnTest::WriteFile(m_dir / "big.bin", big);
    }
    static std::string Peer(const char* name) {
        return (QvnTest::SourceDir() / "tests/peers" / name).string();
    }

    // Starts a server that writes its port to a file; returns the port (0 on failure).
    int Start(const std::vector<std::string>& argv) {
        // A port file left by the previous server of the same test could be taken for the new
        // one's. Removing a file that is not there is no error.
        fs::remove(m_dir / "port");
        if (!m_server.Start(argv, m_dir / "server.out", m_dir / "server.err")) return 0;
        return QvnAppsTest::WaitForPortFile(m_server, m_dir / "port");
    }
    // Returns 0 for a tool that is not built, the same value as for a failed start, so callers
    // that want a skip must check the tool first.
    int StartGameServer(std::vector<std::string> extra) {
        if (std::string(QVN_GAMESERVER_TOOL).empty()) return 0;
        std::vector<std::string> argv{QVN_GAMESERVER_TOOL, "--settings", (m_dir / "settings.json").string(),
                                      "--port-file", (m_dir / "port").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return Start(argv);
    }
    int StartPythonPeer(std::vector<std::string> extra) {
        std::vector<std::string> argv{m_python,
                                      Peer("transport_peer.py"),
                                      "serve",
                                      "--key",
                                      (m_dir / "keys/key.pem").string(),
                                      "--frames",
                                      "qvn",
                                      "--port-file",
                                      (m_dir / "port").string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return Start(argv);
    }
    QvnAppsTest::ToolResult Connect(int port, std::vector<std::string> extra) {
        std::vector<std::string> args{"connect",   "--host",
                                      "127.0.0.1", "--port=" + std::to_string(port),
                                      "--pub",     (m_dir / "keys/pub.xml").string(),
                                      "--data",    (m_dir / "data").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(QVN_CLIENT_TOOL, args, m_dir.Path());
    }
    // The results of the signal and the wait are dropped, so how a server ends does not decide a
    // test.
    void StopServer() {
        m_server.Signal(SIGTERM);
        m_server.Wait(std::chrono::seconds(10));
    }
    std::string ServerLog() {
        return QvnTest::ReadFile(m_dir / "server.out") + QvnTest::ReadFile(m_dir / "server.err");
    }

    QvnTest::TempDir m_dir{"connect"};
    std::string m_python;
    QvnTest::ChildProcess m_server;
};

TEST_F(ClientConnect, EchoFromTheGameServerWithEitherFlag) {
    // Without this check a missing tool would come back as port 0 and fail the test instead of
    // skipping it.
    if (std::string(QVN_GAMESERVER_TOOL).empty()) GTEST_SKIP() << "qvn-gameserver not built";
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "zlib" : "flag 0");
        const int port =
            StartGameServer(compress ? std::vector<std::string>{"--compress"} : std::vector<std::string>{});
        ASSERT_GT(port, 0) << ServerLog();
        // Three forms of body: empty, hex digits in mixed case, and the contents of a file named
        // after @.
        auto r = Connect(port, {"--send", "11:", "--send", "12:0a0B0c",
                                "--send=13:@" + (m_dir / "big.bin").string(), "--expect", "3"});
        EXPECT_EQ(r.status, 0) << r.out << r.err << ServerLog();
        const std::string flag = compress ? "flag=1" : "flag=0";
        // The length is the body plus 4: 0 gives 4, 3 gives 7 and 600000 gives 600004. It is the
        // same with either flag, so it counts the body before compression. Hex is printed in lower
        // case, and the long body is cut to its first 16 bytes.
        for (const std::string& line : std::vector<std::string>{
                 "connected to 127.0.0.1:", "sent 3 messages", "received id=11 length=4 " + flag + " body=\n",
                 "received id=12 length=7 " + flag + " body=0a0b0c\n",
                 "received id=13 length=600004 " + flag + " body=030a11181f262d343b424950575e656c...\n"})
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        StopServer();
    }
}

TEST_F(ClientConnect, EchoFromThePythonPeerAndItsFailures) {
    // Every second answer of the peer is compressed.
    int port = StartPythonPeer({"--zlib"});
    ASSERT_GT(port, 0) << ServerLog();
    auto r = Connect(port, {"--send", "5:abcd", "--send", "6:00", "--expect", "2"});
    EXPECT_EQ(r.status, 0) << r.out << r.err << ServerLog();
    EXPECT_NE(r.out.find("received id=5 length=6 flag=0 body=abcd\n"), std::string::npos) << r.out;
    // The second answer is the compressed one, hence flag 1, and its length is still 1 + 4 = 5.
    EXPECT_NE(r.out.find("received id=6 length=5 flag=1 body=00\n"), std::string::npos) << r.out;
    StopServer();

    // No case sends a message. The first fails while connecting, the others while waiting for the
    // one expected answer, and a frame cut off midway counts as 0 received.
    struct Case {
        const char* what;
        std::vector<std::string> peer;
        std::vector<std::string> client;
        std::string message;
    } cases[] = {
        {"failed key exchange", {"--mode", "bad-answer"}, {"--expect", "1"}, "cannot connect to 127.0.0.1:"},
        {"silent server", {"--mode", "silent"}, {"--expect", "1", "--timeout", "2"}, "timed out after 2 s"},
        {"closed mid-frame",
         {"--mode", "close-mid-frame"},
         {"--expect", "1"},
         "closed the connection after 0 of 1"},
    };
    for (const auto& c : cases) {
        port = StartPythonPeer(c.peer);
        ASSERT_GT(port, 0) << c.what << ServerLog();
        r = Connect(port, c.client);
        // Status 1 marks a run that failed at work; a refused command line gives 2.
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        StopServer();
    }
    // Nobody listening.
    r = Connect(QvnTest::FreeTcpPort(), {"--expect", "1"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The same words as for the failed key exchange: both count as not being connected.
    EXPECT_NE(r.err.find("cannot connect to 127.0.0.1:"), std::string::npos) << r.err;
}

TEST_F(ClientConnect, BadCommandLinesAreRefusedBeforeAnythingHappens) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"connect", "--port", "1"}, "needs --host"},
        {{"connect", "--host", "127.0.0.1"}, "needs --port"},
        {{"connect", "--host", "h", "--port", "70000"}, "--port must be a whole number"},
        {{"connect", "--host", "h", "--port", "1", "--send", "x:00"}, "decimal id"},
        {{"connect", "--host", "h", "--port", "1", "--send", "1:abc"}, "even number of hex digits"},
        {{"connect", "--host", "h", "--port", "1", "--pub", "/nonexistent/pub.xml"}, "cannot read --pub"},
    };
    // Uses RunTool directly because Connect would supply the very options some cases leave out.
    for (const auto& c : cases) {
        auto args = c.args;
        // Each case gets the same data folder, so one check after the loop covers them all.
        args.insert(args.end(), {"--data", (m_dir / "never").string()});
        auto r = RunTool(QVN_CLIENT_TOOL, args, m_dir.Path());
        EXPECT_EQ(r.status, 2) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(m_dir / "never")) << "no folder made for a refused command line";
}

}  // namespace
