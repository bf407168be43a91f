// The name service: endpoints of every service, the server switches and the self-update version.
#include <chrono>
#include <map>

#include "apps/qvn-backend/Crypto.hpp"
#include "apps/qvn-backend/Router.hpp"
#include "engine/Text/JsonText.hpp"

namespace QvnBackend {
namespace {

using Json = nlohmann::json;

// The limit counts distinct names, so 64 services are answered and a 65th name refuses the whole
// request instead of giving a shortened list.
constexpr size_t kMaxServices = 64;

// The members of one service's entry as JSON text, keys in the order a JSON object keeps them.
std::string EndpointMembers(const std::vector<EndpointRow>& endpoints) {
    // Stands in for each endpoint a service does not have, so the entry always holds all fifteen
    // members (five names, three suffixes), with empty text for the missing ones. It is static
    // because the lambda below returns a reference to it.
    static const EndpointRow kNone;
    auto at = [&](size_t i) -> const EndpointRow& { return i < endpoints.size() ? endpoints[i] : kNone; };
    // Index 0 has no suffix, so the first endpoint gives "host", the second "host2" and the third
    // "host3".
    static const char* const kSuffixes[] = {"", "2", "3"};
    // The rows stand in alphabetical order because the text is written straight from this table
    // and nothing sorts it later. A new member must go in at its sorted place.
    static const std::pair<const char*, std::string EndpointRow::*> kMembers[] = {
        {"host", &EndpointRow::host},
        {"https_port", &EndpointRow::httpsPort},
        {"path", &EndpointRow::path},
        {"port", &EndpointRow::port},
        {"schema", &EndpointRow::schema}};
    std::string out = "{";
    for (const auto& [name, member] : kMembers) {
        for (size_t i = 0; i < 3; ++i) {
            // While the text is only the opening brace its size is 1, so the first member gets no
            // comma and every later one does.
            if (out.size() > 1) out += ',';
            out += '"';
            out += name;
            out += kSuffixes[i];
            out += "\":";
            Engine::JsonText::AppendString(out, at(i).*member);
        }
    }
    out += '}';
    return out;
}

// Endpoints 1 to 3 of a service are the process's first three ports of the game's scheme.
std::vector<EndpointRow> OwnEndpoints(const ServerInfo& info, const GameRow& game,
                                      const std::string& service) {
    // A scheme seeded for the game wins. Without one, "https" is chosen as soon as the process has
    // an HTTPS port. Any scheme other than "https" takes its ports from the HTTP list.
    std::string schema = game.schema;
    if (schema.empty()) schema = info.httpsPorts.empty() ? "http" : "https";
    const auto& ports = schema == "https" ? info.httpsPorts : info.httpPorts;
    std::vector<EndpointRow> out;
    // Two HTTPS ports, say 8443 and 8444, give two rows, and EndpointMembers then writes the third
    // endpoint as empty text. No ports for the scheme gives no rows at all.
    for (size_t i = 0; i < ports.size() && i < 3; ++i) {
        std::string port = std::to_string(ports[i]);
        // Both port members get the same number, and the schema tells which protocol it speaks.
        out.push_back({info.publicHost, port, port, "/zel/" + service, schema});
    }
    return out;
}

Response BatchLocate(const Request& request, RouteContext& context) {
    GameRow game;
    if (auto error = CheckClientId(request, context, &game)) return *error;
    // Exactly two are required, one or three are refused. The loop below walks the raw pairs
    // because both values have to be compared.
    if (request.QueryCount("client_id") != 2)
        return Response::Error(Codes::kBadClientId, "client_id must be given twice");
    std::string first;
    for (const auto& [k, v] : request.query) {
        if (k != "client_id") continue;
        if (first.empty())
            first = v;
        else if (v != first)
            return Response::Error(Codes::kBadClientId, "the two client_id values differ");
    }
    const std::string* user = request.Query("user");
    if (!user || *user != "game:mytype")
        return Response::Error(Codes::kMissingParameter, "user must be game:mytype");
    const std::string* services = request.Query("services");
    if (!services || services->empty())
        return Response::Error(Codes::kMissingParameter, "services is missing");
    // The answer depends on the game's seeded rows and this process's ports only.
    std::string key = game.id;
    // The line break keeps the game id and the list apart, so id "a" with list "bc" cannot give
    // the same key as "ab" with "c". The list goes in as sent, so "x,y" and "y,x" are two keys.
    key += '\n';
    key += *services;
    bool tooMany = false;
    // The lambda returns nothing only after it has set tooMany. That flag must therefore be tested
    // before the body is dereferenced further down.
    auto body = context.store.SeededText(key, [&]() -> std::optional<std::string> {
        // Service name to its members, one entry per name (a repeated name keeps the last),
        // sorted as the JSON object written below keeps its keys.
        std::map<std::string, std::string> servers;
        size_t start = 0;
        // Empty pieces are skipped: "a,,b" and "a,b," both give a and b, and a list of commas
        // alone gives an empty "servers" object.
        while (start <= services->size()) {
            size_t comma = services->find(',', start);
            if (comma == std::string::npos) comma = services->size();
            std::string name = services->substr(start, comma - start);
            start = comma + 1;
            if (!name.empty()) {
                if (servers.size() >= kMaxServices) {
                    tooMany = true;
                    return std::nullopt;
                }
                // Seeded rows replace the process's own ports as a whole; the two sources are
                // never mixed within one service.
                auto seeded = context.store.Endpoints(game.id, name);
                servers[name] =
                    EndpointMembers(seeded.empty() ? OwnEndpoints(context.info, game, name) : seeded);
            }
            if (comma == services->size()) break;
        }
        std::string text = "{\"servers\":{";
        for (const auto& [name, members] : servers) {
            // Each finished entry ends with a closing brace, so the text ends with an opening one
            // only before the first entry.
            if (text.back() != '{') text += ',';
            Engine::JsonText::AppendString(text, name);
            text += ':';
            text += members;
        }
        text += "}}";
        return text;
    });
    if (tooMany) return Response::Error(Codes::kMissingParameter, "too many services");
    Response answer;
    answer.body = std::move(*body);
    return answer;
}

Response SdkSwitch(const Request& request, RouteContext& context) {
    GameRow game;
    if (auto error = CheckClientId(request, context, &game)) return *error;
    // These parameters only have to be present. The switches are chosen by the game that client_id
    // resolved to.
    for (const char* name : {"game_id", "sdk_version", "os", "device_id"})
        if (!request.Query(name))
            return Response::Error(Codes::kMissingParameter, std::string(name) + " is missing");
    return Response::Json({{"switch", context.store.Switches(game.id)}});
}

Response SdkHotUpdate(const Request& request, RouteContext& context) {
    GameRow game;
    if (auto error = CheckClientId(request, context, &game)) return *error;
    for (const char* name : {"game_id", "os", "device_id", "sdk_version"})
        if (!request.Query(name))
            return Response::Error(Codes::kMissingParameter, std::string(name) + " is missing");
    auto version = context.store.HotUpdate(game.id);
    // No version seeded: not found, which the self-update reads as "nothing newer".
    if (!version) return Response::Status(404, "no update for this game");
    return Response::Json(*version);
}

Response Ping(const Request& request, RouteContext& context) {
    // No game row is asked for, since the answer is the same for every game.
    if (auto error = CheckClientId(request, context, nullptr)) return *error;
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // Every client pings: the JSON writer's bytes (keys sorted, no spaces) built without it.
    Response answer;
    // The time is whole seconds as text, for example
    // {"server_time_now_unix":"1700000000","success":true}. A new member has to be put in at its
    // sorted place by hand.
    answer.body = "{\"server_time_now_unix\":\"" +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count()) +
                  "\",\"success\":true}";
    return answer;
}

// Pairs become two-element arrays rather than object members, so repeated names and the order of
// arrival stay visible.
Json PairsJson(const Pairs& pairs) {
    Json out = Json::array();
    for (const auto& [k, v] : pairs) out.push_back({k, v});
    return out;
}

// Answers what arrived, for tests of the transports and the decoders.
Response Echo(const Request& request, RouteContext&) {
    Json fields = Json::array();
    for (const auto& f : request.fields) {
        Json field = {{"name", f.name}, {"value", f.value}, {"content_type", f.contentType}};
        // The member is left out when the part had no file name, which keeps that case apart from
        // an empty file name.
        if (f.hasFileName) field["file_name"] = f.fileName;
        fields.push_back(field);
    }
    // Indexed by the numeric value of bodyKind, so the order here must follow the order of that
    // enum, and a new kind needs a name here.
    static const char* kinds[] = {"none", "urlencoded", "multipart", "json", "raw"};
    return Response::Json({{"method", request.method},
                           {"path", request.path},
                           {"query", PairsJson(request.query)},
                           {"headers", PairsJson(request.headers)},
                           {"fields", fields},
                           {"body_kind", kinds[int(request.bodyKind)]},
                           {"body_size", request.body.size()},
                           {"body_sha256", Sha256Hex(request.body)}});
}

}  // namespace

void RegisterNameRoutes(Router& router) {
    router.Add("GET", "name", "/batchlocate", BatchLocate);
    router.Add("GET", "name", "/sdkswitch", SdkSwitch);
    router.Add("GET", "name", "/sdkhotupdate", SdkHotUpdate);
    router.Add("GET", "*", "/ping", Ping);
}

// Registered apart from the name routes, so the caller decides whether a server has the echo at
// all.
void RegisterTestRoutes(Router& router) { router.Add("", "*", "/echo", Echo); }

}  // namespace QvnBackend
