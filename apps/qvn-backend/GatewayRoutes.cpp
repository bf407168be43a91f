// The gateway: characters of an account, character authorisation and its token, heartbeat,
// entrance and client configuration.

#include "apps/qvn-backend/Accounts.hpp"
#include "apps/qvn-backend/Bearer.hpp"
#include "apps/qvn-backend/Crypto.hpp"
#include "apps/qvn-backend/Router.hpp"

namespace QvnBackend {
namespace {

using Json = nlohmann::json;

// Codes the SDK reads from a character authorisation.
constexpr int kCharacterForbidden = 5003;
constexpr int kNotTheAccountsCharacter = 5000;

std::string Text(const std::string* value) { return value ? *value : std::string(); }

Json CharacterList(Accounts& accounts, int64_t accountId) {
    Json list = Json::array();
    for (const auto& c : accounts.CharactersOf(accountId)) list.push_back(c.ToJson());
    return {{"characters", list}};
}

// The account an "account_id" / "account_name" field names must be the bearer's own.
std::optional<Response> CheckNamedAccount(const Request& request, Accounts& accounts,
                                          const AccountRow& owner) {
    if (const std::string* id = request.Param("account_id"); id && !id->empty()) {
        if (*id != std::to_string(owner.id))
            return Response::Error(kNotTheAccountsCharacter, "account id is not belongs to access token");
        return std::nullopt;
    }
    if (const std::string* name = request.Param("account_name"); name && !name->empty()) {
        if (*name != owner.accountName)
            return Response::Error(kNotTheAccountsCharacter, "account name is not belongs to access token");
        return std::nullopt;
    }
    return Response::Error(Codes::kMissingParameter, "account_id or account_name is required");
}

}  // namespace

std::optional<Response> RequireBearer(const Request& request, Accounts& accounts, bool character,
                                      TokenRow* token) {
    std::string bearer = request.Bearer();
    if (bearer.empty()) return Response::Status(401, "bearer token required");
    auto row = accounts.CheckToken(bearer, character ? TokenKind::Character : TokenKind::Account);
    if (!row) return Response::Status(401, "unknown, expired or revoked token");
    if (token) *token = *row;
    return std::nullopt;
}

std::optional<Response> Authenticate(const Request& request, RouteContext& context, Accounts& accounts,
                                     bool character, Caller& caller) {
    if (auto error = CheckRequestLayer(request, context, &caller.game)) return error;
    if (auto error = RequireBearer(request, accounts, character, &caller.token)) return error;
    auto account = accounts.Find(caller.token.accountId);
    if (!account || account->game != caller.game.id) return Response::Status(401, "token of another game");
    caller.account = *account;
    return std::nullopt;
}

void RegisterGatewayRoutes(Router& router, Accounts& accounts) {
    const std::string svc = "gateway2";

    router.Add("POST", svc, "/character/create", [&accounts](const Request& request, RouteContext& context) {
        Caller caller;
        if (auto error = Authenticate(request, context, accounts, false, caller)) return *error;
        if (auto error = CheckNamedAccount(request, accounts, caller.account)) return *error;
        std::string server = Text(request.Field("server_id"));
        if (server.empty()) return Response::Error(Codes::kMissingParameter, "server_id is required");
        auto created = accounts.CreateCharacter(caller.account.id, server, Text(request.Field("meta_info")));
        Json answer = created.ToJson();
        answer["success"] = true;
        return Response::Json(answer);
    });

    // Listed with the account bearer, or (binding) with the new account's token in "access_token"
    // and neither bearer nor client_id.
    router.Add("POST", svc, "/characters", [&accounts](const Request& request, RouteContext& context) {
        Caller caller;
        if (const std::string* access = request.Field("access_token"); access && request.Bearer().empty()) {
            auto token = accounts.CheckToken(*access, TokenKind::Account);
            if (!token) return Response::Status(401, "unknown, expired or revoked access_token");
            auto account = accounts.Find(token->accountId);
            if (!account) return Response::Status(401, "unknown account");
            caller.account = *account;
            context.game = account->game;
        } else if (auto error = Authenticate(request, context, accounts, false, caller)) {
            return *error;
        }
        if (auto error = CheckNamedAccount(request, accounts, caller.account)) return *error;
        return Response::Json(CharacterList(accounts, caller.account.id));
    });

    router.Add("GET", svc, "/characters/query/or/create",
               [&accounts](const Request& request, RouteContext& context) {
                   Caller caller;
                   if (auto error = Authenticate(request, context, accounts, false, caller)) return *error;
                   if (request.QueryCount("client_id") != 1)
                       return Response::Error(Codes::kBadClientId, "client_id given more than once");
                   if (accounts.CharactersOf(caller.account.id).empty()) {
                       std::string server = Text(request.Query("server_id"));
                       accounts.CreateCharacter(caller.account.id, server.empty() ? "1" : server, "");
                   }
                   return Response::Json(CharacterList(accounts, caller.account.id));
               });

    router.Add(
        "POST", svc, "/authorize/character", [&accounts](const Request& request, RouteContext& context) {
            Caller caller;
            if (auto error = Authenticate(request, context, accounts, false, caller)) return *error;
            for (const char* name :
                 {"current_character_id", "need_character_ids", "scope", "device_id", "bundle_id"})
                if (!request.Field(name))
                    return Response::Error(Codes::kMissingParameter, std::string(name) + " is missing");
            std::string need = Text(request.Field("need_character_ids"));
            if (need != "true" && need != "false")
                return Response::Error(Codes::kMissingParameter, "need_character_ids must be true or false");
            auto character = accounts.Character(Text(request.Field("current_character_id")));
            if (!character || character->accountId != caller.account.id)
                return Response::Error(kNotTheAccountsCharacter,
                                       "character id is not belongs to account id in access token");
            if (character->forbidden) return Response::Error(kCharacterForbidden, "character is forbidden");
            auto settings = accounts.Settings(caller.game.id);
            int64_t expiresAt = 0;
            std::string jwt = accounts.IssueToken(TokenKind::Character, caller.account.id, character->id,
                                                  settings.characterTtl, &expiresAt);
            accounts.RecordLogin(character->id);
            Json answer = {{"jwt", jwt},
                           {"id_token", RandomHex(24)},
                           {"account_id", std::to_string(caller.account.id)},
                           {"device_token_duration", settings.deviceTokenDuration},
                           {"expire_at", expiresAt},
                           {"scope", Text(request.Field("scope"))}};
            if (need == "true") {
                Json ids = Json::array();
                for (const auto& c : accounts.CharactersOf(caller.account.id)) ids.push_back(c.id);
                answer["character_ids"] = ids;
            }
            return Response::Json(answer);
        });

    router.Add("POST", svc, "/authorize/character/extrainfo",
               [&accounts](const Request& request, RouteContext& context) {
                   Caller caller;
                   if (auto error = Authenticate(request, context, accounts, true, caller)) return *error;
                   const std::string* extra = request.Field("extra_info");
                   if (!extra) return Response::Error(Codes::kMissingParameter, "extra_info is missing");
                   auto parsed = Json::parse(*extra, nullptr, false);
                   if (!parsed.is_object())
                       return Response::Error(Codes::kBadRecord, "extra_info is not a JSON object");
                   accounts.SetExtraInfo(caller.token.characterId, *extra);
                   return Response::Json({{"success", true}});
               });

    router.Add(
        "POST", svc, "/character/heartbeat", [&accounts](const Request& request, RouteContext& context) {
            Caller caller;
            if (auto error = Authenticate(request, context, accounts, true, caller)) return *error;
            if (!request.Field("locale_country"))
                return Response::Json({{"success", false}, {"error_msg", "locale_country is missing"}});
            return Response::Json(
                {{"success", true}, {"server_time_now_unix", std::to_string(NowSeconds())}});
        });

    for (const char* name : {"entrance", "client_config"}) {
        std::string route = std::string(name) == "entrance" ? "/entrance" : "/client/config";
        router.Add("GET", svc, route, [name](const Request& request, RouteContext& context) {
            GameRow game;
            if (auto error = CheckClientId(request, context, &game)) return *error;
            const char* required = std::string(name) == "entrance" ? "bundle_id" : "udid";
            if (!request.Query(required))
                return Response::Error(Codes::kMissingParameter, std::string(required) + " is missing");
            auto doc = context.store.Document(game.id, name);
            if (!doc)
                return Response::Error(Codes::kNotConfigured, std::string("no ") + name + " for this game");
            // The entrance's clock members carry the back end's time when the seed names them.
            if (doc->contains("now_ts")) (*doc)["now_ts"] = NowSeconds();
            if (doc->contains("server_now_ts_millisecond")) (*doc)["server_now_ts_millisecond"] = NowMillis();
            return Response::Json(*doc);
        });
    }
}

}  // namespace QvnBackend
