#pragma once
// Helpers of the resource tests: running peer programs and capturing what they print.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

namespace QvnResTest {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                            std::chrono::seconds timeout = std::chrono::seconds(60)) {
    static int counter = 0;
    std::string stem = "run" + std::to_string(++counter);
    auto outFile = dir / (stem + ".out"), errFile = dir / (stem + ".err");
    RunResult r;
    QvnTest::ChildProcess p;
    if (!p.Start(argv, outFile, errFile)) return r;
    r.status = p.Wait(timeout);
    r.out = QvnTest::ReadFile(outFile);
    r.err = QvnTest::ReadFile(errFile);
    return r;
}

inline std::filesystem::path PeerScript() {
    return QvnTest::SourceDir() / "tests/fixtures/resources/manifest_peer.py";
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::string s = QvnTest::ReadFile(p);
    return {s.begin(), s.end()};
}

}  // namespace QvnResTest
