#pragma once
// The back end's listeners: HTTP and HTTPS service ports and the admin port, all on loopback,
// served by one Asio pool. Fault knobs act on the socket itself (reset, stall, cut bodies).

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/qvn-backend/Knobs.hpp"
#include "apps/qvn-backend/Router.hpp"
#include "apps/qvn-backend/Store.hpp"

namespace QvnBackend {

class ChatHub;

struct ServerOptions {
    std::string listen = "127.0.0.1";      // must be a loopback address
    std::vector<int> httpPorts{0, 0, 0};   // 0 picks a free port
    std::vector<int> httpsPorts{0, 0, 0};  // used only with a certificate
    int adminPort = 0;
    std::filesystem::path certFile, keyFile;
    std::string publicHost = "localhost";
    // Each thread writes the log rows of the requests it read together as one transaction:
    // fewer threads make larger groups and fewer commits waiting on each other.
    int threads = 2;
    bool testRoutes = false;
    size_t maxHeaderBytes = 16 * 1024;
    size_t maxBodyBytes = 8u << 20;
    WireLimits limits;
};

// An admin route: the decoded request to an answer. The admin port checks the token first.
using AdminHandler = std::function<Response(const Request&)>;

class Server {
public:
    Server(Store& store, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    Router& Routes() { return m_router; }
    Knobs& Faults() { return m_knobs; }
    // Registers an admin route ("GET /admin/requests"); the built-in ones are seed, knobs, requests.
    void AddAdminRoute(const std::string& method, const std::string& path, AdminHandler handler);
    // The chat socket the HTTPS ports hand WebSocket upgrades of "/" to (none: such a request is 404).
    void SetChatHub(ChatHub* hub) { m_chat = hub; }

    // Binds every port; false with a reason when one cannot be bound or the TLS files fail.
    bool Start(std::string* error);
    // Serves until Stop or SIGTERM/SIGINT.
    void Run();
    void Stop();

    const ServerInfo& Info() const { return m_info; }
    int AdminPort() const { return m_adminPort; }
    const std::string& AdminToken() const { return m_adminToken; }
    // {"http":[...],"https":[...],"admin":N,"admin_token":"...","pid":N,"host":"..."}
    nlohmann::json PortsJson() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    Store& m_store;
    ServerOptions m_options;
    Router m_router;
    Knobs m_knobs;
    ChatHub* m_chat = nullptr;
    ServerInfo m_info;
    int m_adminPort = 0;
    std::string m_adminToken;
};

// True for 127.0.0.0/8 and ::1.
bool IsLoopbackAddress(const std::string& address);

}  // namespace QvnBackend
