#include "apps/qvn-backend/Router.hpp"

namespace QvnBackend {

void Router::Add(const std::string& method, const std::string& service, const std::string& route,
                 Handler handler) {
    m_routes[{service, route}].push_back(Entry{method, std::move(handler)});
}

void Router::AddRaw(const std::string& method, const std::string& service, const std::string& route,
                    Handler handler) {
    m_routes[{service, route}].push_back(Entry{method, std::move(handler), true});
}

const std::vector<Router::Entry>* Router::Find(const std::string& path) const {
    const std::string prefix = "/zel/";
    if (path.compare(0, prefix.size(), prefix) != 0) return nullptr;
    size_t slash = path.find('/', prefix.size());
    if (slash == std::string::npos || slash == prefix.size()) return nullptr;
    std::string service = path.substr(prefix.size(), slash - prefix.size());
    std::string route = path.substr(slash);
    auto it = m_routes.find({service, route});
    if (it == m_routes.end()) it = m_routes.find({"*", route});
    return it == m_routes.end() ? nullptr : &it->second;
}

bool Router::WantsRawBody(const std::string& path) const {
    const auto* entries = Find(path);
    return entries && !entries->empty() && entries->front().rawBody;
}

Response Router::Dispatch(const Request& request, RouteContext& context) const {
    const auto* entries = Find(request.path);
    if (!entries) return Response::Status(404, "no such route");
    for (const auto& entry : *entries)
        if (entry.method.empty() || entry.method == request.method) return entry.handler(request, context);
    return Response::Status(405, "method not allowed");
}

std::vector<std::string> Router::Paths() const {
    std::vector<std::string> paths;
    paths.reserve(m_routes.size());
    for (const auto& [key, entries] : m_routes)
        paths.push_back("/zel/" + (key.first == "*" ? std::string("name") : key.first) + key.second);
    return paths;
}

std::optional<ClientId> ParseClientId(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    return ClientId{text.substr(0, colon), text.substr(colon + 1)};
}

std::optional<Response> CheckClientId(const Request& request, RouteContext& context, GameRow* game) {
    const std::string* clientId = request.Query("client_id");
    if (!clientId) return Response::Error(Codes::kMissingParameter, "client_id is missing");
    auto parsed = ParseClientId(*clientId);
    if (!parsed) return Response::Error(Codes::kBadClientId, "client_id is not game:version");
    auto row = context.store.Game(parsed->game);
    if (!row) return Response::Error(Codes::kUnknownGame, "unknown game " + parsed->game);
    context.game = row->id;
    if (game) *game = *row;
    return std::nullopt;
}

std::optional<Response> CheckRequestLayer(const Request& request, RouteContext& context, GameRow* game) {
    if (auto error = CheckClientId(request, context, game)) return error;
    const std::string* reqId = request.Query("zelReqId");
    if (!reqId) return Response::Error(Codes::kBadRequestId, "zelReqId is missing");
    bool guid = reqId->size() == 36;
    for (size_t i = 0; guid && i < 36; ++i) {
        char c = (*reqId)[i];
        guid = (i == 8 || i == 13 || i == 18 || i == 23) ? c == '-'
                                                         : ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }
    if (!guid) return Response::Error(Codes::kBadRequestId, "zelReqId is not a lower-case GUID");
    // The native transport adds these to every request (values may be empty).
    for (const char* name : {"udid", "Bundle-Id", "Device-Id"})
        if (!request.Header(name))
            return Response::Error(Codes::kMissingHeader, std::string(name) + " header is missing");
    const std::string* agent = request.Header("User-Agent");
    if (!agent || agent->rfind("ZELNetwork/", 0) != 0)
        return Response::Error(Codes::kMissingHeader, "User-Agent is not the SDK transport's");
    if (request.bodyKind == BodyKind::UrlEncoded || request.bodyKind == BodyKind::Multipart) {
        const std::string* field = request.Field("client_id");
        if (!field || *field != *request.Query("client_id"))
            return Response::Error(Codes::kBadClientId, "form client_id differs from the query's");
    }
    return std::nullopt;
}

}  // namespace QvnBackend
