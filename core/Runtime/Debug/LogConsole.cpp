#include "core/Runtime/Debug/LogConsole.hpp"

#include "core/Runtime/Debug/DebugServices.hpp"
#include "core/Runtime/Debug/DebugSettings.hpp"
#include "engine/Log.hpp"

#if QVN_DEBUG_SERVICES
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/Runtime/Debug/LogActor.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "network/Common/TransportSettings.hpp"
#include "network/Crypto/Rsa.hpp"
#include "network/Tcp/Server/TCPServer.hpp"
#endif

namespace Qvn {

bool DebugServicesBuiltIn() { return QVN_DEBUG_SERVICES != 0; }

const char* LogConsoleStatusName(LogConsoleStatus status) {
    switch (status) {
        case LogConsoleStatus::Started:
            return "Started";
        case LogConsoleStatus::AlreadyRunning:
            return "AlreadyRunning";
        case LogConsoleStatus::BadAddress:
            return "BadAddress";
        case LogConsoleStatus::BadPort:
            return "BadPort";
        case LogConsoleStatus::BadKey:
            return "BadKey";
        case LogConsoleStatus::ListenFailed:
            return "ListenFailed";
        case LogConsoleStatus::NotBuiltIn:
            return "NotBuiltIn";
    }
    return "?";
}

#if QVN_DEBUG_SERVICES

namespace {

struct ConsoleState {
    std::mutex lock;
    std::shared_ptr<Net::Tcp::Server::TCPServer> server;
    int listener = 0;
    Engine::EventHandle quitting = 0;
};

ConsoleState& State() {
    static ConsoleState state;
    return state;
}

// Set while this thread feeds a line: what the sending logs (a peer's failure) is not
// sent again, which would recurse into the same connection.
thread_local bool t_Feeding = false;

void Feed(const Engine::LogEntry& entry) {
    if (t_Feeding) return;
    struct Feeding {
        Feeding() { t_Feeding = true; }
        ~Feeding() { t_Feeding = false; }
    } feeding;
    switch (entry.type) {
        case Engine::LogType::Log:
            LogActor::Log(entry.message);
            break;
        case Engine::LogType::Warning:
            LogActor::Waring(entry.message);
            break;
        case Engine::LogType::Error:
        case Engine::LogType::Assert:
        case Engine::LogType::Exception:
            LogActor::Error(entry.message);
            break;
    }
}

bool IsKeyPair(const std::string& xml) {
    try {
        return !xml.empty() && Crypto::Rsa::CheckIsKey(xml);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

LogConsoleStatus LogConsole::Start(const LogConsoleSettings& settings) {
    auto& state = State();
    std::lock_guard lock(state.lock);
    if (state.server) return LogConsoleStatus::AlreadyRunning;
    if (settings.port < 0 || settings.port > 65535) return LogConsoleStatus::BadPort;
    Helper::IPEndPoint ep;
    if (!Helper::IPEndPoint::Parse(settings.listenAddress, settings.port, ep))
        return LogConsoleStatus::BadAddress;
    const std::string key =
        settings.rsaKey.empty() ? Net::Common::TransportSettings::DefaultRsaKey() : settings.rsaKey;
    if (!IsKeyPair(key)) return LogConsoleStatus::BadKey;

    std::shared_ptr<Net::Tcp::Server::TCPServer> server;
    try {
        server =
            Net::Tcp::Server::TCPServer::Create(Net::Tcp::Server::TCPServerHandler::H<LogActor>(), ep, key);
    } catch (const std::exception&) {
        return LogConsoleStatus::BadKey;
    }
    try {
        server->Start();
    } catch (const std::exception& e) {
        server->Stop();
        Engine::Log::Error(std::string("Log console cannot listen: ") + e.what());
        return LogConsoleStatus::ListenFailed;
    }
    state.server = server;
    state.listener = Engine::Log::AddThreadedListener(&Feed);
    state.quitting = Engine::Application::Quitting().Add([] { LogConsole::Stop(); });
    return LogConsoleStatus::Started;
}

void LogConsole::Stop() {
    auto& state = State();
    std::shared_ptr<Net::Tcp::Server::TCPServer> server;
    {
        std::lock_guard lock(state.lock);
        if (!state.server) return;
        server = std::move(state.server);
        state.server.reset();
        Engine::Log::RemoveListener(state.listener);
        state.listener = 0;
        Engine::Application::Quitting().Remove(state.quitting);
        state.quitting = 0;
    }
    // Closes every connection, whose close takes its actor out of the table.
    server->Stop();
}

bool LogConsole::IsRunning() {
    auto& state = State();
    std::lock_guard lock(state.lock);
    return state.server != nullptr;
}

Helper::IPEndPoint LogConsole::EndPoint() {
    auto& state = State();
    std::lock_guard lock(state.lock);
    return state.server ? state.server->EndPoint() : Helper::IPEndPoint{};
}

#else  // no debug services in this build

LogConsoleStatus LogConsole::Start(const LogConsoleSettings&) { return LogConsoleStatus::NotBuiltIn; }
void LogConsole::Stop() {}
bool LogConsole::IsRunning() { return false; }
Helper::IPEndPoint LogConsole::EndPoint() { return {}; }

#endif

std::optional<LogConsoleStatus> LogConsole::StartFromSettings() {
    // The debug settings are optional: a package without them starts no console and logs no
    // error (the singleton's loader reports every missing settings asset as one).
    auto settings = std::dynamic_pointer_cast<DebugSettings>(Settings::SerializedUtils::LoadSerializedFile(
        DebugSettings::GetSerializedPath(),
        Settings::SerializedUtils::IsSerializedAsProjectSetting<DebugSettings>()));
    if (!settings || !settings->logConsole) return std::nullopt;
    LogConsoleSettings console;
    console.listenAddress = settings->logConsoleAddress;
    console.port = settings->logConsolePort;
    const auto status = Start(console);
    if (status == LogConsoleStatus::Started)
        Engine::Log::Info("Log console listening on " + EndPoint().ToString());
    else
        Engine::Log::Warning(std::string("Log console not started: ") + LogConsoleStatusName(status));
    return status;
}

}  // namespace Qvn
