#pragma once
// Runs a built tool as a child process and collects its exit status and output.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.hpp"

#ifndef QVN_CONTENT_TOOL
#define QVN_CONTENT_TOOL ""
#endif
#ifndef QVN_TABLES_TOOL
#define QVN_TABLES_TOOL ""
#endif
#ifndef QVN_GAMESERVER_TOOL
#define QVN_GAMESERVER_TOOL ""
#endif
#ifndef QVN_CLIENT_TOOL
#define QVN_CLIENT_TOOL ""
#endif

namespace QvnAppsTest {

struct ToolResult {
    int status = -1000;
    std::string out, err;
};

inline ToolResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                          const std::filesystem::path& dir,
                          std::chrono::seconds timeout = std::chrono::seconds(60)) {
    static int counter = 0;
    const std::string stem = "run" + std::to_string(++counter);
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    ToolResult r;
    QvnTest::ChildProcess child;
    if (!child.Start(argv, dir / (stem + ".out"), dir / (stem + ".err"))) return r;
    r.status = child.Wait(timeout);
    r.out = QvnTest::ReadFile(dir / (stem + ".out"));
    r.err = QvnTest::ReadFile(dir / (stem + ".err"));
    return r;
}

// Waits until the started server wrote its port to `portFile` (the server's own way of
// saying it listens); the port, or 0 when it stopped or took longer than 20 s.
inline int WaitForPortFile(QvnTest::ChildProcess& server, const std::filesystem::path& portFile) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(portFile)) {
        if (std::chrono::steady_clock::now() > deadline || !server.Running()) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::stoi(QvnTest::ReadFile(portFile));
}

}  // namespace QvnAppsTest
