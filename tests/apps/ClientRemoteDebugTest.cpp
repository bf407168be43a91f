// The client's "remote-debug" switch: a debug build starts the remote evaluation service from
// its settings; a release build listens on nothing whatever it is asked.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "ToolRun.hpp"
#include "core/Runtime/Debug/DebugServices.hpp"
#include "network/Crypto/RsaPem.hpp"
#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;

// Local ports of the TCP sockets in the LISTEN state that process `pid` holds.
std::set<int> ListeningPorts(int pid) {
    // Sockets are matched by inode, kept as text: the process's fd links give the inodes it holds,
    // and the kernel's TCP tables give the state and port for each inode.
    std::set<std::string> inodes;
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* dir = ::opendir(fdDir.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            char target[256] = {};
            const std::string link = fdDir + "/" + e->d_name;
            // readlink adds no terminator and returns -1 for entries that are not links, such as
            // "." and "..", so the string is built from n and is empty on failure.
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            const std::string t(target, n > 0 ? static_cast<size_t>(n) : 0);
            // "socket:[12345]" has 14 characters, so the substring starts at 8 and takes 14 - 9 =
            // 5, leaving "12345".
            if (t.rfind("socket:[", 0) == 0) inodes.insert(t.substr(8, t.size() - 9));
        }
        ::closedir(dir);
    }
    std::set<int> ports;
    // These tables list sockets of other processes too, hence the inode filter below. An IPv6
    // listener appears only in the second one.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
            if (state != "0A" || !inodes.count(inode)) continue;
            // The port is the hexadecimal part after the colon: "0100007F:1F90" gives 8080.
            ports.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
        }
    }
    return ports;
}

TEST(ClientRemoteDebug, ListensOnlyInADebugBuildAndOnlyWhenAsked) {
    QvnTest::TempDir dir("remote-debug");
    Qvn::Crypto::RSA rsa(1024);
    const fs::path settings = dir / "eval.json";
    {
        // The inner scope closes the stream, so the settings are on disk before the client starts.
        std::ofstream out(settings);
        out << R"({"KeyPair": ")" << rsa.ToXML(false) << R"("})";
    }
    // 100000 frames at 100 per second last about 1000 seconds, far beyond the 20-second wait, so
    // the client is still alive when its sockets are read. Port 0 lets the system choose, so the
    // real port must be learned from the output.
    const std::vector<std::string> argv{QVN_CLIENT_TOOL,   "run",
                                        "--frames",        "100000",
                                        "--fps",           "100",
                                        "--remote-debug",  "true",
                                        "--eval-port",     "0",
                                        "--eval-settings", settings.string(),
                                        "--data",          (dir / "data").string(),
                                        "--temp",          (dir / "temp").string()};
    QvnTest::ChildProcess client;
    ASSERT_TRUE(client.Start(argv, dir / "client.out", dir / "client.err"));

    int port = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && client.Running()) {
        const std::string out = QvnTest::ReadFile(dir / "client.out");
        const auto at = out.find("evaluation service listening on 127.0.0.1:");
        // Waiting for the newline avoids reading a half-written port, such as 43 from 43121.
        if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
            port =
                std::stoi(out.substr(at + std::string("evaluation service listening on 127.0.0.1:").size()));
            break;
        }
        // Only a release build leaves early, at 20 - 18 = 2 seconds; a debug build may use the
        // whole wait to report its port.
        if (!Qvn::DebugServicesBuiltIn() &&
            std::chrono::steady_clock::now() > deadline - std::chrono::seconds(18))
            break;  // two seconds of frames are enough to show that nothing listens
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A client that has exited holds no sockets, and the release branch would then pass without
    // proving anything.
    ASSERT_TRUE(client.Running()) << QvnTest::ReadFile(dir / "client.err");
    const auto ports = ListeningPorts(client.Pid());
    if (Qvn::DebugServicesBuiltIn()) {
        ASSERT_GT(port, 0);
        // Comparing whole sets also catches a second, unexpected listener.
        EXPECT_EQ(ports, std::set<int>{port});
    } else {
        EXPECT_EQ(port, 0);
        // The message is evaluated only on failure, when the set has a first element.
        EXPECT_TRUE(ports.empty()) << "a release build listens on " << *ports.begin();
        EXPECT_NE(QvnTest::ReadFile(dir / "client.err").find("not built into this build"), std::string::npos)
            << "the client says why nothing listens (with --verbose the log reaches stderr)";
    }
    client.Stop();
}

TEST(ClientRemoteDebug, BadSwitchesAreUsageErrors) {
    QvnTest::TempDir dir("remote-debug-bad");
    struct Case {
        // The second argument names the switch under test and labels a failure, so a case needs at
        // least two.
        std::vector<std::string> args;
        // Text that must appear somewhere in the tool's stderr, not the whole message.
        std::string why;
    } cases[] = {
        {{"run", "--remote-debug", "yes"}, "--remote-debug must be true or false"},
        {{"run", "--fps", "1e-300"}, "--fps must be a number from 1 to 1000"},
        {{"run", "--eval-port", "70000"}, "eval-port"},
        {{"run", "--remote-debug=true", "--eval-settings", (dir / "none.json").string()}, "cannot read"},
    };
    for (const auto& c : cases) {
        const auto r = QvnAppsTest::RunTool(QVN_CLIENT_TOOL, c.args, dir.Path());
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
}

}  // namespace
