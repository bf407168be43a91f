#pragma once
// The loopback identity pool and data stream (tests/peers/stream_peer.py) behind verified
// TLS with the test CA, and a per-test world for the uploader: its own persistent data
// folder, an engine loop, the settings pointed at the peer, the record kinds registered.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "engine/Application.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/Base64.hpp"
#include "sdkhost/LoopPump.hpp"
#include "sdkhost/Statistics/BIRecords.hpp"
#include "sdkhost/Statistics/KinesisAnalytics.hpp"
#include "sdkhost/Statistics/KinesisConfig.hpp"
#include "support/Nginx.hpp"
#include "support/TestSupport.hpp"

namespace QvnStatsTest {

inline const std::string kPool = "us-west-2:0f3c9a52-7d1e-4b8a-9c60-2e5f4a1b7d93";

class StreamPeer {
public:
    // False with a reason when python or openssl is missing or the peer does not come up.
    bool Start(const std::filesystem::path& dir, std::string* why) {
        if (QvnTest::PythonPath().empty()) return *why = "python3 with the Debian packages is missing", false;
        if (!m_ca.Create(dir / "ca", why)) return false;
        // The peer binds a free port itself and names it: a port chosen here could be taken by
        // another test's server before the peer binds it, and the wait would find that one.
        if (!m_proc.Start(
                {QvnTest::PythonPath(), (QvnTest::SourceDir() / "tests/peers/stream_peer.py").string(),
                 "--port", "0", "--cert", m_ca.serverCert.string(), "--key", m_ca.serverKey.string(),
                 "--pool", kPool},
                dir / "peer.out", dir / "peer.err"))
            return *why = "cannot start the stream peer", false;
        m_port = QvnTest::WaitForReadyPort(dir / "peer.out", std::chrono::seconds(10));
        if (m_port == 0)
            return *why = "stream peer did not listen: " + QvnTest::ReadFile(dir / "peer.err"), false;
        return true;
    }
    std::string Base() const { return "https://localhost:" + std::to_string(m_port); }
    const QvnTest::TestCa& Ca() const { return m_ca; }

    // A blocking control call (the test's own thread, no loop needed).
    nlohmann::json Control(const std::string& method, const std::string& path, const std::string& body = "") {
        auto request = Engine::Http::Request::Create(method, Base() + path);
        if (!body.empty()) request->SetRawBody(std::vector<uint8_t>(body.begin(), body.end()));
        request->SetCaFile(m_ca.caCert.string());
        request->Send();
        request->WaitForCompletion(10000);
        return nlohmann::json::parse(request->Text(), nullptr, false);
    }
    void Refuse(int count, int status = 500) {
        Control("POST", "/_knob", nlohmann::json{{"refuse", count}, {"status", status}}.dump());
    }
    nlohmann::json Records() { return Control("GET", "/_records")["records"]; }

private:
    QvnTest::TestCa m_ca;
    QvnTest::ChildProcess m_proc;
    int m_port = 0;
};

// Decodes one accepted record of the peer into a record of the kind.
template <class T>
T DecodeData(const nlohmann::json& record) {
    auto bytes = Engine::Base64::Decode(record["Data"].get<std::string>());
    T out;
    out.Decode(std::string(bytes->begin(), bytes->end()));
    return out;
}

struct UploaderWorld : ::testing::Test {
    QvnTest::TempDir dir{"stats"};
    Engine::ApplicationSettings savedApp = Engine::Application::Current();
    Engine::Http::Defaults savedHttp = Engine::Http::GetDefaults();
    std::unique_ptr<Engine::Loop> loop;
    StreamPeer peer;
    bool havePeer = false;

    void SetUp() override {
        UsePersistentFolder(dir / "data");
        loop = std::make_unique<Engine::Loop>();
        Qvn::Msg_Framework_bi_kinesis_pb_client::Initlize();
        Qvn::KinesisAnalytics::ResetForTests();
        QvnConfig::KinesisSettings::ResetForTests();
        std::string why;
        havePeer = peer.Start(dir.Path(), &why);
        if (!havePeer) GTEST_SKIP() << why;
        auto http = savedHttp;
        http.caFile = peer.Ca().caCert.string();
        ASSERT_EQ(Engine::Http::SetDefaults(http), Engine::Http::SettingResult::Applied);
        ASSERT_TRUE(QvnConfig::KinesisSettings::SetPoolId(kPool));
        ASSERT_TRUE(QvnConfig::KinesisSettings::SetEndpoints(peer.Base() + "/identity/{region}",
                                                             peer.Base() + "/stream/{region}"));
    }
    void TearDown() override {
        Qvn::KinesisAnalytics::ResetForTests();
        QvnConfig::KinesisSettings::ResetForTests();
        Engine::Http::SetDefaults(savedHttp);
        loop.reset();
        Engine::Application::Apply(savedApp);
        Engine::Prefs::Reload();
    }
    void UsePersistentFolder(const std::filesystem::path& path) {
        std::filesystem::create_directories(path);
        auto settings = savedApp;
        settings.persistentDataPath = path.string();
        ASSERT_FALSE(Engine::Application::Apply(settings));
        Engine::Prefs::Reload();
    }
    std::filesystem::path CacheDir() const { return QvnConfig::KinesisConfig::KinesisCachedDataDir(); }
    // Frames until `done` holds or ten seconds pass.
    bool PumpUntil(const std::function<bool()>& done) { return QvnStatsTest::PumpUntil(*loop, done); }
    bool Idle() {
        return PumpUntil([] { return Qvn::KinesisAnalytics::CurRunningRequestNum() == 0; });
    }
    // One second of the registry's once-a-second updates.
    static void Tick() { Qvn::FrameUpdateRegistry::Update(1.0f); }
};

}  // namespace QvnStatsTest
