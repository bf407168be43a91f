// The back end's route handlers driven with arbitrary field values and bodies, behind valid
// and invalid bearers: every route must answer (no crash, no exception escaping, no leak).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/qvn-backend/Routes.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace {

using QvnBackend::Request;

struct World {
    std::filesystem::path dir;
    QvnBackend::Store store;
    std::unique_ptr<QvnBackend::Services> services;
    std::unique_ptr<QvnBackend::Server> server;
    std::string accountToken, characterToken, refreshToken, characterId;

    World() {
        dir = FuzzSupport::ScratchFolder("backend");
        std::string error;
        if (!store.Open(dir / "backend.sqlite", &error)) abort();
        services = std::make_unique<QvnBackend::Services>(store);
        auto seed = nlohmann::json::parse(R"({"games":[{"id":"demo","client_key":"ck","collector_key":"k",
            "anonymous_password":"ap","channel_credentials":[{"user":"facebook:1","password":"t"}],
            "entrance":{"a":1},"client_config":{"s3_ak":"x"},"auth_policy":{"code_limit":2}}]})");
        if (!store.LoadSeed(seed, &error)) abort();
        server = std::make_unique<QvnBackend::Server>(store, QvnBackend::ServerOptions{});
        services->Register(*server);
        auto& accounts = services->accounts;
        auto account = accounts.FindOrCreate("demo", "facebook:1");
        accountToken = accounts.IssueToken(QvnBackend::TokenKind::Account, account.id, "", 3600);
        refreshToken = accounts.IssueToken(QvnBackend::TokenKind::Refresh, account.id, "", 3600);
        characterId = accounts.CreateCharacter(account.id, "1", "").id;
        characterToken = accounts.IssueToken(QvnBackend::TokenKind::Character, account.id, characterId, 3600);
    }
    ~World() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < 3) return 0;
    // Every route the server registers, so a new route is fuzzed without being listed here.
    static const std::vector<std::string> routes = world.server->Routes().Paths();
    Request request;
    request.path = routes[data[0] % routes.size()];
    request.method = (data[1] & 1) ? "POST" : "GET";
    const int bearer = (data[1] >> 1) % 4;
    const bool jsonBody = (data[1] >> 3) & 1;
    std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);

    // Lines "name=value" become query pairs and form fields; the last line is also the body.
    request.query = {{"client_id", "demo:1"}, {"zelReqId", "0f8fad5b-d9cb-469f-a165-70867728950e"}};
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\n', start);
        if (end == std::string::npos) end = rest.size();
        std::string line = rest.substr(start, end - start);
        size_t eq = line.find('=');
        std::string name = line.substr(0, eq), value = eq == std::string::npos ? "" : line.substr(eq + 1);
        // Tokens the world holds stand in for the placeholders, so that handlers past the bearer run.
        if (value == "@a") value = world.accountToken;
        if (value == "@r") value = world.refreshToken;
        if (value == "@c") value = world.characterId;
        request.query.emplace_back(name, value);
        request.fields.push_back({name, value, {}, {}, false});
        if (end == rest.size()) {
            request.body = line;
            break;
        }
        start = end + 1;
    }
    request.fields.push_back({"client_id", "demo:1", {}, {}, false});
    request.bodyKind = jsonBody ? QvnBackend::BodyKind::Json : QvnBackend::BodyKind::Multipart;
    if (jsonBody) {
        request.json = nlohmann::json::parse(request.body, nullptr, false);
        if (request.json.is_discarded()) request.bodyKind = QvnBackend::BodyKind::Raw;
    }
    const std::string tokens[] = {"", world.accountToken, world.characterToken, "junk"};
    if (bearer) request.headers.emplace_back("Authorization", "Bearer " + tokens[bearer]);
    request.headers.emplace_back("udid", "u");
    request.headers.emplace_back("Bundle-Id", "b");
    request.headers.emplace_back("Device-Id", "d");
    request.headers.emplace_back("User-Agent", "ZELNetwork/4.11 (Android)");

    QvnBackend::RouteContext context{world.store, world.server->Info(), {}};
    try {
        world.server->Routes().Dispatch(request, context);
    } catch (const std::exception&) {
        // The server answers 500 for these; the fuzzer looks for crashes and leaks.
    }
    return 0;
}
