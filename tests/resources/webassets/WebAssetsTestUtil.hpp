#pragma once
// Helpers of the web-asset tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Runtime/Timer/ThreadMgr.hpp"
#include "support/TestSupport.hpp"

namespace Engine {
class Texture2D;
}

namespace QvnWebAssetsTest {

// Drains the main-thread queue until `done` or the time-out (for tests without a loop).
inline bool PumpUntil(const std::function<bool()>& done, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        Qvn::ThreadMgr::FixedUpdate();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Waits until every worker of the cache has ended and the main-thread queue is drained: a
// cache write does not call back, so its end shows only here (and in the index). Each write
// syncs its file and folder, which a busy disk can hold for seconds: the deadline is generous.
inline bool WaitForWorkers(double seconds = 60) {
    return PumpUntil([] { return Qvn::ThreadMgr::ThreadCount() == 0 && Qvn::ThreadMgr::PendingCount() == 0; },
                     seconds);
}

// The start of a PNG file: signature and IHDR chunk (enough for the size; no pixels).
inline std::string PngHeader(uint32_t width, uint32_t height) {
    std::string b = "\x89PNG\r\n\x1a\n";
    auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    be32(13);
    b += "IHDR";
    be32(width);
    be32(height);
    b += std::string("\x08\x06\x00\x00\x00", 5);
    be32(0);  // CRC, not checked
    return b;
}

inline std::shared_ptr<const std::vector<uint8_t>> Bytes(const std::string& s) {
    return std::make_shared<const std::vector<uint8_t>>(s.begin(), s.end());
}

inline std::string Text(const std::shared_ptr<const std::vector<uint8_t>>& b) {
    return b ? std::string(b->begin(), b->end()) : std::string("<null>");
}

// Defined in WebAssetTextureTest.cpp, the one test file that may include the engine's asset
// objects beside nothing from the scene (their headers clash).
struct TextureFacts {
    int32_t width = 0, height = 0;
    std::string format;
    size_t bytes = 0;
};
TextureFacts Facts(const std::shared_ptr<Engine::Texture2D>& texture);

// Runs the index peer; its stdout, or "<failed>".
inline std::string RunIndexPeer(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    std::vector<std::string> argv{
        QvnTest::PythonPath(), (QvnTest::SourceDir() / "tests/resources/webassets/index_peer.py").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    static int counter = 0;
    auto out = dir / ("peer" + std::to_string(++counter) + ".out");
    auto err = dir / ("peer" + std::to_string(counter) + ".err");
    QvnTest::ChildProcess p;
    if (!p.Start(argv, out, err)) return "<failed>";
    int status = p.Wait(std::chrono::seconds(30));
    if (status != 0) return "<failed> " + QvnTest::ReadFile(err);
    return QvnTest::ReadFile(out);
}

}  // namespace QvnWebAssetsTest
