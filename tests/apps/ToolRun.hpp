#pragma once
// Runs a built tool as a child process and collects its exit status and output.

#include <chrono>
#include <filesystem>
#include <string>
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

}  // namespace QvnAppsTest
