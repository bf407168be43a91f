#include "apps/qvn-backend/Routes.hpp"

#include "apps/qvn-backend/Admin.hpp"

namespace QvnBackend {
namespace {

using Json = nlohmann::json;

Json AccountJson(const AccountRow& a) {
    return {{"account_id", a.id}, {"game", a.game}, {"user", a.user}, {"account_name", a.accountName}};
}

// Admin routes of the account tables (until the account service signs accounts in itself, tests
// make accounts, characters and tokens here).
void RegisterAccountAdmin(Server& server, Services& services) {
    Accounts& accounts = services.accounts;
    Store& store = services.store;
    server.AddAdminRoute("POST", "/admin/accounts", [&accounts, &store](const Request& request) {
        const Json& body = request.json;
        if (!body.is_object() || !body.contains("game") || !body.contains("user"))
            return Response::Status(400, "an account needs game and user");
        std::string game = body["game"].get<std::string>();
        if (!store.Game(game)) return Response::Status(400, "unknown game " + game);
        auto account =
            accounts.FindOrCreate(game, body["user"].get<std::string>(), body.value("account_name", ""));
        if (body.contains("forbid_type"))
            accounts.SetForbidden(account.id, body["forbid_type"].get<int64_t>(),
                                  body.value("forbid_until", int64_t(0)));
        Json answer = AccountJson(account);
        int64_t expiresAt = 0;
        int64_t ttl = body.value("ttl", accounts.Settings(game).accountTtl);
        answer["jwt"] = accounts.IssueToken(TokenKind::Account, account.id, "", ttl, &expiresAt);
        answer["expire_at"] = expiresAt;
        return Response::Json(answer);
    });
    server.AddAdminRoute("POST", "/admin/characters", [&accounts](const Request& request) {
        const Json& body = request.json;
        if (!body.is_object() || !body.contains("account_id"))
            return Response::Status(400, "a character needs account_id");
        auto account = accounts.Find(body["account_id"].get<int64_t>());
        if (!account) return Response::Status(400, "unknown account");
        auto character = accounts.CreateCharacter(account->id, body.value("server_id", "1"),
                                                  body.value("meta_info", ""), body.value("nickname", ""));
        if (body.value("forbidden", false)) accounts.SetCharacterForbidden(character.id, true);
        return Response::Json(accounts.Character(character.id)->ToJson());
    });
    server.AddAdminRoute("POST", "/admin/characters/forbidden", [&accounts](const Request& request) {
        const Json& body = request.json;
        if (!body.is_object() || !body.contains("character_id"))
            return Response::Status(400, "character_id needed");
        accounts.SetCharacterForbidden(body["character_id"].get<std::string>(),
                                       body.value("forbidden", true));
        return Response::Json({{"success", true}});
    });
    server.AddAdminRoute("GET", "/admin/outbox", [&services](const Request&) {
        return Response::Json({{"messages", services.outbox.List()}});
    });
    server.AddAdminRoute("POST", "/admin/credentials", [&accounts](const Request& request) {
        const Json& body = request.json;
        if (!body.is_object() || !body.contains("game") || !body.contains("user") ||
            !body.contains("password"))
            return Response::Status(400, "a credential needs game, user and password");
        accounts.SetCredential(body["game"].get<std::string>(), body["user"].get<std::string>(),
                               body["password"].get<std::string>(), body.value("expires_at", int64_t(0)));
        return Response::Json({{"success", true}});
    });
    server.AddAdminRoute("POST", "/admin/banned_devices", [&accounts](const Request& request) {
        const Json& body = request.json;
        if (!body.is_object() || !body.contains("game") || !body.contains("device_id"))
            return Response::Status(400, "a ban needs game and device_id");
        accounts.BanDevice(body["game"].get<std::string>(), body["device_id"].get<std::string>());
        return Response::Json({{"success", true}});
    });
    server.AddAdminRoute("GET", "/admin/collector", [&store](const Request& request) {
        const std::string* route = request.Query("route");
        Db& db = store.Database();
        auto lock = db.Lock();
        auto s = db.Prepare(
            "SELECT id, game, route, record FROM collector_records WHERE (?1 = '' OR route = ?1) "
            "ORDER BY id");
        s.Bind(1, route ? *route : std::string());
        Json records = Json::array();
        while (s.Step())
            records.push_back({{"id", s.Int(0)},
                               {"game", s.Text(1)},
                               {"route", s.Text(2)},
                               {"record", Json::parse(s.Text(3), nullptr, false)}});
        return Response::Json({{"records", records}});
    });
}

}  // namespace

Services::Services(Store& owner) : store(owner), accounts(owner), chat(accounts) {
    store.AddSeedHook([this](const std::string& game, const Json& entry) { accounts.LoadSeed(game, entry); });
}

void Services::Register(Server& server) {
    RegisterNameRoutes(server.Routes());
    RegisterGatewayRoutes(server.Routes(), accounts);
    RegisterCollectorRoutes(server.Routes(), store);
    RegisterAuthRoutes(server.Routes(), store, accounts, outbox);
    RegisterPayRoutes(server, store, accounts);
    RegisterMessageRoutes(server, store, accounts);
    RegisterMailRoutes(server, store, accounts);
    RegisterFileRoutes(server, store, accounts);
    RegisterChatRoutes(server.Routes(), accounts);
    server.SetChatHub(&chat);
    server.AddAdminRoute("GET", "/admin/chat",
                         [this](const Request&) { return Response::Json(chat.Records()); });
    if (server.Info().testRoutes) RegisterTestRoutes(server.Routes());
    RegisterAdminRoutes(server, store);
    RegisterAccountAdmin(server, *this);
}

}  // namespace QvnBackend
