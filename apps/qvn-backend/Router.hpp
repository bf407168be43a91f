#pragma once
// Routes by service prefix: "/zel/<service>/<route>". The name service lives under "/zel/name".

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/qvn-backend/Http.hpp"
#include "apps/qvn-backend/Store.hpp"

namespace QvnBackend {

// What routes may know of the process that serves them.
struct ServerInfo {
    std::string publicHost = "localhost";  // host name the name service hands out
    std::vector<int> httpPorts, httpsPorts;
    bool testRoutes = false;
};

struct RouteContext {
    Store& store;
    const ServerInfo& info;
    std::string game;  // filled by routes that know the caller's game, for the request log
};

using Handler = std::function<Response(const Request&, RouteContext&)>;

class Router {
public:
    // `method` "" matches every method. `service` "*" serves the route under every service.
    void Add(const std::string& method, const std::string& service, const std::string& route,
             Handler handler);
    // As Add, for a route that reads its body as sent whatever its Content-Type says.
    void AddRaw(const std::string& method, const std::string& service, const std::string& route,
                Handler handler);
    bool WantsRawBody(const std::string& path) const;
    // Answers the request: 404 for an unknown service or route, 405 for a known route and another method.
    Response Dispatch(const Request& request, RouteContext& context) const;
    // Every registered path, "/zel/<service><route>" (a route under every service lists as "name").
    std::vector<std::string> Paths() const;

private:
    struct Entry {
        std::string method;
        Handler handler;
        bool rawBody = false;
    };
    const std::vector<Entry>* Find(const std::string& path) const;
    std::map<std::pair<std::string, std::string>, std::vector<Entry>> m_routes;
};

// "game:version" of client_id.
struct ClientId {
    std::string game, version;
};
std::optional<ClientId> ParseClientId(const std::string& text);

// Checks what the SDK's request layer puts on every service request: client_id in the query
// naming a known game (and, on a form, the same client_id field), a zelReqId GUID, and the
// transport's headers (udid, Bundle-Id, Device-Id, a "ZELNetwork/" User-Agent). Answers the
// error to send, or nothing when the request passes; `game` is filled either way when known.
std::optional<Response> CheckRequestLayer(const Request& request, RouteContext& context, GameRow* game);

// Checks a client_id query naming a known game without the request id (Http2 GETs).
std::optional<Response> CheckClientId(const Request& request, RouteContext& context, GameRow* game);

void RegisterNameRoutes(Router& router);
void RegisterTestRoutes(Router& router);

class Accounts;
void RegisterGatewayRoutes(Router& router, Accounts& accounts);
void RegisterCollectorRoutes(Router& router, Store& store);
class Outbox;
void RegisterAuthRoutes(Router& router, Store& store, Accounts& accounts, Outbox& outbox);

// Error codes of the back end's own checks (the Parts leave them open).
namespace Codes {
inline constexpr int kMissingParameter = 1001;
inline constexpr int kUnknownGame = 1002;
inline constexpr int kBadClientId = 1003;
inline constexpr int kBadRequestId = 1004;
inline constexpr int kNotConfigured = 1005;
inline constexpr int kBadSignature = 1006;
inline constexpr int kBadRecord = 1007;
inline constexpr int kMissingHeader = 1010;
}  // namespace Codes

}  // namespace QvnBackend
