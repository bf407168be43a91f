#pragma once
// The remote evaluation service: consoles send lines of the expression language over the game
// transport; the lines wait in one queue and are evaluated on the main thread, at most one a
// frame, in the main context; each answer goes back to the console that sent the line.
// Optionally a UDP responder answers discovery requests.
//
// A debug service: compiled in only when DebugServicesBuiltIn() (see DebugServices.hpp). In other
// builds Run logs once and returns nullptr, and nothing listens. Settings (EvaluationSettings)
// decide the address, the key pair, the access token and whether discovery answers at all;
// without a key pair the service does not start and stays uninitialised.
//
// Answers: the result's text form ("null", a string between double quotes, any other value's
// text) when it has a value, "$NoReturn" when it has none, the failure's message when the line
// failed. A failed line undoes nothing.
//
// Threads: everything here is for the main thread, except AddMessage (any thread).

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devtools/Noxum/EvaluationResult.hpp"
#include "devtools/Noxum/ObjDumper.hpp"
#include "devtools/Noxum/Reflection/Type.hpp"
#include "devtools/Noxum/Reflector.hpp"
#include "devtools/Noxum/Runtime/EvaluationSettings.hpp"
#include "engine/Component.hpp"

namespace Net::Tcp::Server {
class TCPServer;
}

namespace Noxum {
class Context;
}

namespace Qvn::Noxum {

class UdpDetector;

class EvaluationService : public Engine::Component {
public:
    static constexpr const char* ObjectName = "EvaluationService";
    static constexpr const char* NoReturn = "$NoReturn";
    static constexpr std::string_view RequestPrefix = "DETECTION-";
    static constexpr int DiscoveryRequestPort = 11112;
    static constexpr int DiscoveryReplyPort = 11111;

    struct Msg {
        std::string id;
        std::string text;
    };

    // Checks and keeps the settings used by the next Run; the reason when refused.
    static std::optional<std::string> SetSettings(const EvaluationSettings& settings);
    static EvaluationSettings Settings();

    // Makes the persistent object "EvaluationService" with the service on it and runs the
    // creation step at once. A second call returns the running service unchanged.
    static EvaluationService* Run(int port, bool autoDetection);
    // Stops the servers at once and destroys the object.
    static void Stop();
    static bool Initialized();
    // Evaluates at once on the caller's thread (throws what Context::Evaluate throws); before
    // initialisation logs "Evaluation service has not been initialized" and returns none.
    static std::optional<::Noxum::EvaluationResult> Evaluate(std::string_view text);
    static void WithReferences(std::span<const ::Noxum::Reflection::Module* const> modules);
    EvaluationService& RegisterDumper(::Noxum::ObjDumper::DumperFn dumper);
    EvaluationService& RegisterReflector(std::shared_ptr<::Noxum::IReflector> reflector);
    static std::string DeviceName();

    // Queues a line of a console (any thread).
    static void AddMessage(std::string id, std::string text);
    // The listening TCP port (the system's choice for port 0); 0 when not listening.
    static int Port();
    // The discovery socket's port; 0 when discovery is not running.
    static int DiscoveryPort();
    // Lines waiting for the main thread.
    static size_t PendingLines();

    EvaluationService() = default;
    ~EvaluationService() override;

protected:
    void Awake() override;
    void Update() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;
    std::shared_ptr<Engine::Component> Clone() const override { return nullptr; }

private:
    void Shutdown();
    void OnDiscovery(const std::string& text, const std::string& source);
    static std::string Answer(std::string_view text);

    ::Noxum::ObjDumper::DumperFn m_dumper;
    std::shared_ptr<Net::Tcp::Server::TCPServer> m_server;
    std::unique_ptr<UdpDetector> m_detector;
    ::Noxum::Context* m_context = nullptr;
    std::string m_deviceName;
    int m_port = 0;
};

}  // namespace Qvn::Noxum
