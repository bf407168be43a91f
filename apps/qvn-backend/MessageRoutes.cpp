// The message service: push device registration ("/device/register/aws") and Live Activity
// token registration ("/liveactivity/register"). Both need the character bearer; a device
// is kept per game and token (tokens as digests only) for the character that registered it
// last. Answers carry "status" true, or false with "error_msg".
#include "apps/qvn-backend/Bearer.hpp"
#include "apps/qvn-backend/Crypto.hpp"
#include "apps/qvn-backend/Routes.hpp"

namespace QvnBackend {
namespace {

using Json = nlohmann::json;

std::string Text(const Request& request, const char* name) {
    const std::string* value = request.Param(name);
    return value ? *value : std::string();
}

Response Refuse(const std::string& message) {
    Response r = Response::Json({{"status", false}, {"error_msg", message}});
    r.note = message;
    return r;
}

class MessageService {
public:
    MessageService(Store& store, Accounts& accounts) : m_store(store), m_accounts(accounts) {
        Db& db = m_store.Database();
        auto lock = db.Lock();
        db.Exec(
            "CREATE TABLE IF NOT EXISTS message_devices(game TEXT NOT NULL, token_digest TEXT NOT NULL,"
            " character_id TEXT NOT NULL, device_type TEXT NOT NULL, for_user TEXT NOT NULL,"
            " language TEXT NOT NULL, app_id TEXT NOT NULL, device_id TEXT NOT NULL,"
            " updated_at INTEGER NOT NULL, PRIMARY KEY(game, token_digest));"
            "CREATE TABLE IF NOT EXISTS message_live_activities(game TEXT NOT NULL, token_digest TEXT NOT "
            "NULL,"
            " character_id TEXT NOT NULL, name TEXT NOT NULL, bundle_id TEXT NOT NULL,"
            " endpoint_type TEXT NOT NULL, PRIMARY KEY(game, token_digest));");
    }

    // GET /admin/push: the registered devices and Live Activity tokens (tokens as digests),
    // each with its registrations in order.
    void RegisterAdmin(Server& server) {
        server.AddAdminRoute("GET", "/admin/push", [this](const Request&) {
            Db& db = m_store.Database();
            auto lock = db.Lock();
            Json devices = Json::array();
            auto d = db.Prepare(
                "SELECT game, token_digest, character_id, device_type, for_user, language, app_id, device_id,"
                " updated_at FROM message_devices ORDER BY updated_at, rowid");
            while (d.Step())
                devices.push_back({{"game", d.Text(0)},
                                   {"token_sha256", d.Text(1)},
                                   {"character_id", d.Text(2)},
                                   {"device_type", d.Text(3)},
                                   {"for_user", d.Text(4)},
                                   {"language", d.Text(5)},
                                   {"app_id", d.Text(6)},
                                   {"device_id", d.Text(7)},
                                   {"updated_at", d.Int(8)},
                                   {"events", m_store.Events("message", d.Text(1))}});
            Json activities = Json::array();
            auto a = db.Prepare(
                "SELECT game, token_digest, character_id, name, bundle_id, endpoint_type"
                " FROM message_live_activities ORDER BY rowid");
            while (a.Step())
                activities.push_back({{"game", a.Text(0)},
                                      {"token_sha256", a.Text(1)},
                                      {"character_id", a.Text(2)},
                                      {"name", a.Text(3)},
                                      {"bundle_id", a.Text(4)},
                                      {"endpoint_type", a.Text(5)},
                                      {"events", m_store.Events("message", a.Text(1))}});
            return Response::Json({{"devices", devices}, {"live_activities", activities}});
        });
    }

    void Register(Router& router) {
        Add(router, "/device/register/aws",
            [this](const Request& r, Caller& c) { return RegisterDevice(r, c); });
        Add(router, "/liveactivity/register",
            [this](const Request& r, Caller& c) { return RegisterLiveActivity(r, c); });
    }

private:
    void Add(Router& router, const std::string& route,
             std::function<Response(const Request&, Caller&)> handler) {
        router.Add("POST", "message", route, [this, handler](const Request& request, RouteContext& context) {
            Caller caller;
            if (auto error = Authenticate(request, context, m_accounts, true, caller)) return *error;
            return handler(request, caller);
        });
    }

    Response RegisterDevice(const Request& request, Caller& caller) {
        const std::string type = Text(request, "device_type");
        const std::string token = Text(request, "device_token");
        const std::string userId = Text(request, "user_id");
        if (token.empty()) return Refuse("device_token is missing");
        // Android vendor plug-ins report their own name as the type: any text goes.
        if (type.empty()) return Refuse("device_type is missing");
        if (userId != caller.token.characterId) return Refuse("user_id is not the character of the token");
        Db& db = m_store.Database();
        auto lock = db.Lock();
        db.Prepare(
              "INSERT INTO message_devices(game, token_digest, character_id, device_type, for_user, language,"
              " app_id, device_id, updated_at) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,strftime('%s','now'))"
              " ON CONFLICT(game, token_digest) DO UPDATE SET character_id=?3, device_type=?4, for_user=?5,"
              " language=?6, app_id=?7, device_id=?8, updated_at=strftime('%s','now')")
            .Bind(1, caller.game.id)
            .Bind(2, SecretDigest(token))
            .Bind(3, userId)
            .Bind(4, type)
            .Bind(5, Text(request, "for_user"))
            .Bind(6, Text(request, "language"))
            .Bind(7, Text(request, "appID"))
            .Bind(8, Text(request, "device_id"))
            .Run();
        m_store.RecordEvent({caller.game.id, "message", SecretDigest(token), userId, "registered",
                             "/device/register/aws", type});
        return Response::Json({{"status", true}});
    }

    Response RegisterLiveActivity(const Request& request, Caller& caller) {
        const std::string token = Text(request, "push_token");
        const std::string name = Text(request, "name");
        if (token.empty()) return Refuse("push_token is missing");
        if (name.empty()) return Refuse("name is missing");
        if (Text(request, "endpoint_type") != "apns") return Refuse("unsupported endpoint type");
        Db& db = m_store.Database();
        auto lock = db.Lock();
        db.Prepare(
              "INSERT INTO message_live_activities(game, token_digest, character_id, name, bundle_id,"
              " endpoint_type) VALUES(?1,?2,?3,?4,?5,?6) ON CONFLICT(game, token_digest) DO UPDATE SET"
              " character_id=?3, name=?4, bundle_id=?5, endpoint_type=?6")
            .Bind(1, caller.game.id)
            .Bind(2, SecretDigest(token))
            .Bind(3, caller.token.characterId)
            .Bind(4, name)
            .Bind(5, Text(request, "bundle_id"))
            .Bind(6, "apns")
            .Run();
        m_store.RecordEvent({caller.game.id, "message", SecretDigest(token), caller.token.characterId,
                             "registered", "/liveactivity/register", name});
        return Response::Json({{"status", true}});
    }

    Store& m_store;
    Accounts& m_accounts;
};

}  // namespace

void RegisterMessageRoutes(Server& server, Store& store, Accounts& accounts) {
    auto& service = KeepServing(new MessageService(store, accounts));
    service.Register(server.Routes());
    service.RegisterAdmin(server);
}

}  // namespace QvnBackend
