#pragma once
// Shared pieces of the connection tests: a loop whose real clock and pump tick the test
// drives, the app shell's per-frame pump, the test message types, and game-server
// peers (the python peer and one built on our own transport server).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/Component.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "support/TestSupport.hpp"
#include "test_messages.pb.h"

namespace ConnTest {

// Registers the test message types with the type registry (once).
void RegisterTestMessages();

// The app shell's part: the receive pump once per frame, from the update.
class PumpDriver : public Engine::Component {
protected:
    void Update() override;
};

class NetLoopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame; the real clock moves on by dt seconds first.
    void Frame(double dt = 1.0 / 60);
    void Frames(int n, double dt = 1.0 / 60);
    // Frames until pred holds, at most `timeout` of wall time.
    bool FramesUntil(const std::function<bool()>& pred,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Wall-time wait without frames.
    static bool WaitUntil(const std::function<bool()>& pred,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The driven clocks: real seconds for the loop, milliseconds for the pump.
    static std::atomic<double> s_Now;
    static std::atomic<uint32_t> s_Tick;

    std::unique_ptr<Engine::Loop> m_Loop;
    std::shared_ptr<Engine::SceneObject> m_Driver;
    std::unique_ptr<Engine::LogCapture> m_Log;
};

// A running game-server peer.
class GamePeer {
public:
    virtual ~GamePeer() = default;
    virtual int Port() const = 0;
    virtual std::string Describe() const = 0;
};

struct PeerKeys {
    std::filesystem::path pem;
    std::string pubXml, pairXml;
};

// Generates a key with the python peer; false (reason in *why) when python is missing.
bool MakeKeys(const std::filesystem::path& dir, PeerKeys& keys, std::string* why);
// "python" or "native"; nullptr with the reason in *why when it cannot run.
std::unique_ptr<GamePeer> StartPeer(const std::string& kind, const PeerKeys& keys,
                                    const std::filesystem::path& dir, std::string* why);

}  // namespace ConnTest
