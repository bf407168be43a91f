#include "devtools/Noxum/Runtime/EvaluationService.hpp"

#include "core/Runtime/Debug/DebugServices.hpp"
#include "core/Runtime/Utils/AssemblyUtils.hpp"
#include "devtools/Noxum/Context.hpp"
#include "devtools/Noxum/NoxumException.hpp"
#include "devtools/Noxum/Reflection/RegisteredModules.hpp"
#include "devtools/Noxum/Runtime/EvaluationClient.hpp"
#include "devtools/Noxum/Runtime/UdpDetector.hpp"
#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SystemInfo.hpp"
#include "network/Common/TransportSettings.hpp"
#include "network/Crypto/Rsa.hpp"
#include "network/Tcp/Server/TCPServer.hpp"

namespace Qvn::Noxum {
namespace {

constexpr const char* kNotInitialized = "Evaluation service has not been initialized";

struct Shared {
    std::mutex queueLock;  // taken before the registry's lock wherever both are held
    std::deque<EvaluationService::Msg> queue;
    std::mutex settingsLock;
    EvaluationSettings settings;
    EvaluationService* instance = nullptr;  // main thread
    int port = 0;                           // the port asked of Run
    bool autoDetection = false;
};

Shared& State() {
    static Shared state;
    return state;
}

#if QVN_DEBUG_SERVICES
bool IsKeyPair(const std::string& xml) {
    try {
        return !xml.empty() && Crypto::Rsa::CheckIsKey(xml);
    } catch (const std::exception&) {
        return false;
    }
}
#endif

}  // namespace

std::optional<std::string> EvaluationService::SetSettings(const EvaluationSettings& settings) {
    if (auto error = settings.Check()) return error;
    auto& state = State();
    std::lock_guard lock(state.settingsLock);
    state.settings = settings;
    return std::nullopt;
}

EvaluationSettings EvaluationService::Settings() {
    auto& state = State();
    std::lock_guard lock(state.settingsLock);
    return state.settings;
}

EvaluationService* EvaluationService::Run(int port, bool autoDetection) {
    auto& state = State();
    if (state.instance) return state.instance;
    if (!DebugServicesBuiltIn()) {
        Engine::Log::Warning("Evaluation service is not built into this build");
        return nullptr;
    }
    state.port = port;
    state.autoDetection = autoDetection;
    auto object = Engine::SceneObject::Create(ObjectName);
    Engine::DontDestroyOnLoad(object.get());
    auto* service = object->AddComponent<EvaluationService>();
    state.instance = service;
    service->SetEnabled(true);
    return service;
}

void EvaluationService::Stop() {
    auto& state = State();
    EvaluationService* service = state.instance;
    if (!service) return;
    state.instance = nullptr;
    service->Shutdown();
    if (auto* object = service->GetSceneObject()) Engine::Destroy(object);
}

bool EvaluationService::Initialized() {
    auto* service = State().instance;
    return service && service->m_context;
}

std::optional<::Noxum::EvaluationResult> EvaluationService::Evaluate(std::string_view text) {
    if (!Initialized()) {
        Engine::Log::Error(kNotInitialized);
        return std::nullopt;
    }
    return State().instance->m_context->Evaluate(text);
}

void EvaluationService::WithReferences(std::span<const ::Noxum::Reflection::Module* const> modules) {
    if (!Initialized()) {
        Engine::Log::Error(kNotInitialized);
        return;
    }
    State().instance->m_context->WithReferences(modules);
}

EvaluationService& EvaluationService::RegisterDumper(::Noxum::ObjDumper::DumperFn dumper) {
    m_dumper = std::move(dumper);
    if (m_context) ::Noxum::Context::RegisterDumper(m_dumper);
    return *this;
}

EvaluationService& EvaluationService::RegisterReflector(std::shared_ptr<::Noxum::IReflector> reflector) {
    if (m_context) ::Noxum::Context::RegisterReflector(std::move(reflector));
    return *this;
}

std::string EvaluationService::DeviceName() {
    auto* service = State().instance;
    return service ? service->m_deviceName : std::string();
}

void EvaluationService::AddMessage(std::string id, std::string text) {
    auto& state = State();
    std::lock_guard lock(state.queueLock);
    state.queue.push_back({std::move(id), std::move(text)});
}

int EvaluationService::Port() {
    auto* service = State().instance;
    return service ? service->m_port : 0;
}

int EvaluationService::DiscoveryPort() {
    auto* service = State().instance;
    return service && service->m_detector ? service->m_detector->LocalPort() : 0;
}

size_t EvaluationService::PendingLines() {
    auto& state = State();
    std::lock_guard lock(state.queueLock);
    return state.queue.size();
}

EvaluationService::~EvaluationService() {
    Shutdown();
    if (State().instance == this) State().instance = nullptr;
}

// The creation step. Any failure leaves the service uninitialised (no context).
void EvaluationService::Awake() {
#if QVN_DEBUG_SERVICES
    auto& state = State();
    const EvaluationSettings settings = Settings();
    if (!IsKeyPair(settings.keyPair)) {
        Engine::Log::Error("Evaluation service not started: no key pair of its own is set (KeyPair)");
        return;
    }
    if (settings.keyPair == Net::Common::TransportSettings::DefaultRsaKey()) {
        Engine::Log::Error("Evaluation service not started: its key pair must not be the game's");
        return;
    }
    Helper::IPEndPoint ep;
    if (state.port < 0 || state.port > 65535 ||
        !Helper::IPEndPoint::Parse(settings.listenAddress, state.port, ep)) {
        Engine::Log::Error("Evaluation service not started: bad address or port");
        return;
    }
    EvaluationClient::SetRequiredToken(settings.accessToken);
    try {
        m_server = Net::Tcp::Server::TCPServer::Create(
            Net::Tcp::Server::TCPServerHandler::H<EvaluationClient>(), ep, settings.keyPair);
        m_server->Start();
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("Evaluation service not started: ") + e.what());
        if (m_server) m_server->Stop();
        m_server.reset();
        return;
    }
    m_port = m_server->EndPoint().Port();

    m_deviceName = Engine::SystemInfo::Get().deviceName;

    if (state.autoDetection && settings.discovery) {
        std::string error;
        m_detector = UdpDetector::Create(settings.discoveryInterface, settings.discoveryPort,
                                         settings.discoveryReplyPort, settings.discoveryGroup, &error);
        if (m_detector) {
            m_detector->MessageReceived.Add(
                [this](const std::string& text, const std::string& source) { OnDiscovery(text, source); });
            m_detector->Start();
        } else {
            Engine::Log::Error("Udp detector not started: " + error);
        }
    } else if (state.autoDetection) {
        Engine::Log::Info("Evaluation service discovery is off (setting Discovery)");
    }

    auto& context = ::Noxum::Context::Create("", true);
    for (const auto& assembly : Qvn::AssemblyUtils::GetAssemblies())
        context.WithReference(::Noxum::Reflection::ImportRegisteredModule(assembly.name));
    m_context = &context;
    if (m_dumper) ::Noxum::Context::RegisterDumper(m_dumper);
#endif
}

void EvaluationService::Update() {
    if (!m_context) return;
    Msg msg;
    {
        auto& state = State();
        std::lock_guard lock(state.queueLock);
        if (state.queue.empty()) return;
        msg = std::move(state.queue.front());
        state.queue.pop_front();
    }
    // Evaluated and answered outside the queue's lock: user code may run long or block.
    EvaluationClient::Send(msg.id, Answer(msg.text));
}

std::string EvaluationService::Answer(std::string_view text) {
    auto* service = State().instance;
    if (!service || !service->m_context) return kNotInitialized;
    try {
        auto result = service->m_context->Evaluate(text);
        return result.WithReturn ? result.ToString() : std::string(NoReturn);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

void EvaluationService::OnDiscovery(const std::string& text, const std::string& source) {
    if (text.size() <= RequestPrefix.size() || text.compare(0, RequestPrefix.size(), RequestPrefix) != 0)
        return;
    if (text.substr(RequestPrefix.size()) != source) return;
    std::string answer =
        m_deviceName + "|" + UdpDetector::GetLocalIP().value_or("") + "|" + std::to_string(m_port);
    m_detector->Send(answer, source, m_detector->RemotePort());
}

void EvaluationService::OnApplicationQuit() { Shutdown(); }

void EvaluationService::OnDestroy() {
    Shutdown();
    if (State().instance == this) State().instance = nullptr;
}

void EvaluationService::Shutdown() {
    if (m_detector) {
        m_detector->MessageReceived.Clear();
        m_detector->Stop();
        m_detector.reset();
    }
    if (m_server) {
        m_server->Stop();
        m_server.reset();
    }
    m_context = nullptr;
    m_port = 0;
}

}  // namespace Qvn::Noxum
