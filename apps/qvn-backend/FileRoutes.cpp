// The file services: multipart uploads to the file server, the chat service (images and
// files), the gateway (character resources) and the collector (log files), the legacy
// Base64 image upload, and the download of a stored file by its address. Uploads need the
// character bearer and a client_id naming a known game; stored files keep their bytes, name,
// type, the fields sent and a SHA-256 for the tests. Answers are {"code", "message", "result"}.
#include "apps/qvn-backend/Bearer.hpp"
#include "apps/qvn-backend/Crypto.hpp"
#include "apps/qvn-backend/Routes.hpp"
#include "engine/Text/Base64.hpp"
#include "engine/Text/StrictNumber.hpp"

namespace QvnBackend {
namespace {

using Json = nlohmann::json;

constexpr int kBadUpload = 400;
constexpr size_t kLegacyImageLimit = 1048576;

struct UploadRoute {
    const char* service;
    const char* route;
    std::vector<const char*> fields;  // text fields a multipart upload must carry
};

// The stored file's address on the port and scheme the request came in on.
std::string StoredUrl(const Request& request, const std::pair<int64_t, std::string>& stored) {
    const std::string* host = request.Header("Host");
    return std::string(request.tls ? "https://" : "http://") +
           (host ? *host : "127.0.0.1:" + std::to_string(request.port)) +
           "/zel/fileserver/files?id=" + std::to_string(stored.first) + "&key=" + stored.second;
}

// The first "file" part; every other field goes into `fields`.
const FormField* SplitFields(const Request& request, Json& fields) {
    const FormField* file = nullptr;
    for (const auto& f : request.fields) {
        if (f.name == "file" && f.hasFileName && !file)
            file = &f;
        else
            fields[f.name] = f.value;
    }
    return file;
}

class FileService {
public:
    explicit FileService(Store& store, Accounts& accounts) : m_store(store), m_accounts(accounts) {
        Db& db = m_store.Database();
        auto lock = db.Lock();
        db.Exec(
            "CREATE TABLE IF NOT EXISTS file_uploads(id INTEGER PRIMARY KEY AUTOINCREMENT, game TEXT NOT "
            "NULL,"
            " character_id TEXT NOT NULL, route TEXT NOT NULL, file_name TEXT NOT NULL, content_type TEXT "
            "NOT NULL,"
            " size INTEGER NOT NULL, sha256 TEXT NOT NULL, fields TEXT NOT NULL, content TEXT NOT NULL,"
            " access_key TEXT NOT NULL);");
    }

    void Register(Router& router);
    void RegisterAdmin(Server& server);

private:
    // Stores the upload; answers its id and the random key its address carries.
    std::pair<int64_t, std::string> Keep(const std::string& game, const std::string& character,
                                         const std::string& route, const FormField& file, const Json& fields);
    Response Answer(const Request& request, const std::pair<int64_t, std::string>& stored, size_t size,
                    const std::string& digest);
    Response Upload(const Request& request, RouteContext& context, const UploadRoute& route);
    // The known game of the client id and a character token of that game; an error otherwise.
    std::optional<Response> Caller(const Request& request, RouteContext& context, GameRow& game,
                                   TokenRow& token);
    // The character's avatar: a picture (multipart "file") or system avatar and frame ids.
    Response AvatarChange(const Request& request, RouteContext& context, bool picture);

    Store& m_store;
    Accounts& m_accounts;
};

std::pair<int64_t, std::string> FileService::Keep(const std::string& game, const std::string& character,
                                                  const std::string& route, const FormField& file,
                                                  const Json& fields) {
    // Addresses are public, as on a delivery network, but not to be guessed from the id.
    const std::string key = RandomHex(16);
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare(
          "INSERT INTO file_uploads(game, character_id, route, file_name, content_type, size, sha256, "
          "fields, content, access_key) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)")
        .Bind(1, game)
        .Bind(2, character)
        .Bind(3, route)
        .Bind(4, file.fileName)
        .Bind(5, file.contentType)
        .Bind(6, static_cast<int64_t>(file.value.size()))
        .Bind(7, Sha256Hex(file.value))
        .Bind(8, fields.dump())
        .Bind(9, Engine::Base64::Encode(
                     std::span(reinterpret_cast<const uint8_t*>(file.value.data()), file.value.size())))
        .Bind(10, key)
        .Run();
    return {db.LastInsertId(), key};
}

Response FileService::Answer(const Request& request, const std::pair<int64_t, std::string>& stored,
                             size_t size, const std::string& digest) {
    const int64_t id = stored.first;
    const std::string url = StoredUrl(request, stored);
    return Response::Json({{"code", 200},
                           {"message", "success"},
                           {"result",
                            {{"url", url},
                             {"file_id", id},
                             {"size", size},
                             {"sha256", digest},
                             // The address per delivery region, as the game's upload wrapper reads it.
                             {"en", {{"visit_url", url}}},
                             {"cn", {{"visit_url", url}}}}}});
}

Response FileService::Upload(const Request& request, RouteContext& context, const UploadRoute& route) {
    GameRow game;
    TokenRow token;
    if (auto error = Caller(request, context, game, token)) return *error;
    if (request.bodyKind != BodyKind::Multipart)
        return Response::Status(kBadUpload, "a multipart body is needed");
    Json fields = Json::object();
    const FormField* file = SplitFields(request, fields);
    if (!file) return Response::Status(kBadUpload, "the file part is missing");
    // The streamed upload sends its settings as headers.
    for (const char* header : {"check_type", "checker", "dir_prefix"})
        if (const std::string* value = request.Header(header))
            fields[std::string("header:") + header] = *value;
    const bool streamed = fields.contains("header:check_type");
    if (!streamed)
        for (const char* name : route.fields)
            if (!fields.contains(name))
                return Response::Error(Codes::kMissingParameter, std::string(name) + " is missing");
    const auto stored =
        Keep(game.id, token.characterId, std::string("/") + route.service + route.route, *file, fields);
    return Answer(request, stored, file->value.size(), Sha256Hex(file->value));
}

std::optional<Response> FileService::Caller(const Request& request, RouteContext& context, GameRow& game,
                                            TokenRow& token) {
    if (auto error = CheckClientId(request, context, &game)) return error;
    if (auto error = RequireBearer(request, m_accounts, true, &token)) return error;
    auto account = m_accounts.Find(token.accountId);
    if (!account || account->game != game.id) return Response::Status(401, "token of another game");
    return std::nullopt;
}

Response FileService::AvatarChange(const Request& request, RouteContext& context, bool picture) {
    GameRow game;
    TokenRow token;
    if (auto error = Caller(request, context, game, token)) return *error;
    Json fields = Json::object();
    const FormField* file = SplitFields(request, fields);
    if (picture && !file) return Response::Status(kBadUpload, "the file part is missing");
    if (picture && !fields.contains("checker"))
        return Response::Error(Codes::kMissingParameter, "checker is missing");
    if (!picture && !fields.contains("avatar_id") && !fields.contains("avatar_frame_id"))
        return Response::Error(Codes::kMissingParameter, "avatar_id or avatar_frame_id is needed");
    FormField none;
    const std::string route = picture ? "/gateway2/character/avatar" : "/gateway2/character/avatar/metadata";
    const auto stored = Keep(game.id, token.characterId, route, file ? *file : none, fields);
    const std::string url = StoredUrl(request, stored);
    return Response::Json(
        {{"code", 200},
         {"message", "success"},
         {"result",
          {{"en", {{"code", 200}, {"visit_url", url}}}, {"cn", {{"code", 200}, {"visit_url", url}}}}}});
}

void FileService::Register(Router& router) {
    router.Add("POST", "gateway2", "/character/avatar",
               [this](const Request& request, RouteContext& context) {
                   return AvatarChange(request, context, true);
               });
    router.Add("POST", "gateway2", "/character/avatar/metadata",
               [this](const Request& request, RouteContext& context) {
                   return AvatarChange(request, context, false);
               });
    static const std::vector<UploadRoute> routes = {
        {"fileserver", "/upload/new", {"file_type", "checker", "check_type", "dir_suffix"}},
        {"fileserver", "/upload/permanent", {"file_type", "checker", "check_type", "dir_suffix"}},
        {"chat2", "/chat/image/upload", {"checker", "check_type", "dir_suffix"}},
        {"chat2", "/chat/file/upload", {"checker", "dir_suffix"}},
        {"gateway2", "/character/resource", {"checker", "dir_suffix"}},
        {"collector", "/logfile", {"checker", "uploader", "dir_suffix"}},
    };
    for (const auto& route : routes)
        router.Add("POST", route.service, route.route,
                   [this, &route](const Request& request, RouteContext& context) {
                       return Upload(request, context, route);
                   });
    // The legacy image upload: a JSON body whatever its Content-Type, the settings in the query.
    router.AddRaw("POST", "fileserver", "/upload", [this](const Request& request, RouteContext&) {
        for (const char* name : {"access_token", "check_type", "env", "data_mime", "file_name", "dir_prefix"})
            if (!request.Query(name))
                return Response::Error(Codes::kMissingParameter, std::string(name) + " is missing");
        const Json body = Json::parse(request.body, nullptr, false);
        if (!body.is_object() || !body.contains("content") || !body["content"].is_string())
            return Response::Status(kBadUpload, "the body is not {\"content\": <Base64>}");
        const auto bytes = Engine::Base64::Decode(body["content"].get<std::string>());
        if (!bytes || bytes->size() >= kLegacyImageLimit)
            return Response::Status(kBadUpload, "the image is not Base64 below 1 MiB");
        FormField file;
        file.name = "content";
        file.value.assign(bytes->begin(), bytes->end());
        file.fileName = *request.Query("file_name");
        file.contentType = *request.Query("data_mime");
        Json fields = Json::object();
        for (const auto& [k, v] : request.query) fields[k] = v;
        const auto stored = Keep("", "", "/fileserver/upload", file, fields);
        return Answer(request, stored, file.value.size(), Sha256Hex(file.value));
    });
    // Stored files are public by address, as the content delivery network serves them.
    router.Add("GET", "fileserver", "/files", [this](const Request& request, RouteContext&) {
        const auto id = Engine::ParseStrictInt64(request.Query("id") ? *request.Query("id") : "");
        if (!id) return Response::Status(404, "no such file");
        Db& db = m_store.Database();
        auto lock = db.Lock();
        auto s = db.Prepare("SELECT content_type, content, access_key FROM file_uploads WHERE id=?1");
        s.Bind(1, *id);
        const std::string* key = request.Query("key");
        if (!s.Step() || !key || !ConstantTimeEquals(*key, s.Text(2)))
            return Response::Status(404, "no such file");
        const auto bytes = Engine::Base64::Decode(s.Text(1));
        Response response;
        response.contentType = s.Text(0).empty() ? "application/octet-stream" : s.Text(0);
        if (bytes) response.body.assign(bytes->begin(), bytes->end());
        return response;
    });
}

void FileService::RegisterAdmin(Server& server) {
    server.AddAdminRoute("GET", "/admin/files", [this](const Request&) {
        Db& db = m_store.Database();
        auto lock = db.Lock();
        auto s = db.Prepare(
            "SELECT id, game, character_id, route, file_name, content_type, size, sha256, fields FROM "
            "file_uploads "
            "ORDER BY id");
        Json files = Json::array();
        while (s.Step())
            files.push_back({{"id", s.Int(0)},
                             {"game", s.Text(1)},
                             {"character_id", s.Text(2)},
                             {"route", s.Text(3)},
                             {"file_name", s.Text(4)},
                             {"content_type", s.Text(5)},
                             {"size", s.Int(6)},
                             {"sha256", s.Text(7)},
                             {"fields", Json::parse(s.Text(8), nullptr, false)}});
        return Response::Json({{"files", files}});
    });
}

}  // namespace

void RegisterFileRoutes(Server& server, Store& store, Accounts& accounts) {
    auto& service = KeepServing(new FileService(store, accounts));
    service.Register(server.Routes());
    service.RegisterAdmin(server);
}

}  // namespace QvnBackend
