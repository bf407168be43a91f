// The collector: single and batched SDK log records and request statistics, each signed with
// the game's collector key (MD5 over the sorted query values, the body and the key).
#include <algorithm>
#include <map>

#include "apps/qvn-backend/Accounts.hpp"
#include "apps/qvn-backend/Crypto.hpp"
#include "apps/qvn-backend/Router.hpp"

namespace QvnBackend {
namespace {

using Json = nlohmann::json;

// The most records in one batch and the most non-blank lines in one statistics upload.
constexpr size_t kMaxRecords = 10000;

// Values of the query without "sign", sorted by name, repeated names joined by ",", then the
// body and the key.
std::string ExpectedSign(const Request& request, const std::string& body, const std::string& key) {
    // The map does the sorting by name. Only values enter the hash: for b=2, a=1, a=3 with body B
    // and key K the hashed text is "1,32BK".
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : request.query) {
        if (name == "sign") continue;
        auto [it, fresh] = values.emplace(name, value);
        if (!fresh) it->second += "," + value;
    }
    std::string text;
    for (const auto& [name, value] : values) text += value;
    return Md5Hex(text + body + key);
}

// The message goes both to the client, as error_msg, and into the response's note.
Response Refuse(int code, const std::string& message) {
    Response r = Response::Json({{"success", false}, {"error_code", code}, {"error_msg", message}});
    r.note = message;
    return r;
}

// The game and signature checks shared by the three routes; `signedBody` is what the
// signature covers.
std::optional<Response> CheckSigned(const Request& request, RouteContext& context,
                                    const std::string& signedBody, GameRow* game) {
    // Comes first because it supplies the game row, whose collector key the signature test needs.
    if (auto error = CheckClientId(request, context, game)) return error;
    const std::string* sign = request.Query("sign");
    if (!sign) return Refuse(Codes::kBadSignature, "sign is missing");
    // With an empty key the signature could be computed by anyone from the request alone, so a
    // game without one is refused.
    if (game->collectorKey.empty()) return Refuse(Codes::kNotConfigured, "no collector key for this game");
    // The comparison takes the same time wherever the texts differ, so timing does not tell how
    // much of a guessed signature was right.
    if (!ConstantTimeEquals(*sign, ExpectedSign(request, signedBody, game->collectorKey)))
        return Refuse(Codes::kBadSignature, "bad signature");
    return std::nullopt;
}

// An empty object passes, since it has no member that is not a text.
bool AllTexts(const Json& object) {
    return object.is_object() &&
           std::all_of(object.begin(), object.end(), [](const Json& v) { return v.is_string(); });
}

// Takes the database lock for each record, so records from concurrent uploads may interleave. The
// stored time has whole-second resolution, in milliseconds.
void Keep(Store& store, const std::string& game, const std::string& route, const Json& record) {
    Db& db = store.Database();
    auto lock = db.Lock();
    db.Prepare("INSERT INTO collector_records(game, route, record, at_ms) VALUES(?1,?2,?3,?4)")
        .Bind(1, game)
        .Bind(2, route)
        .Bind(3, record.dump())
        .Bind(4, NowSeconds() * 1000)
        .Run();
}

}  // namespace

// The handlers keep a reference to the store, so it must outlive the router.
void RegisterCollectorRoutes(Router& router, Store& store) {
    const std::string svc = "collector";

    router.Add("POST", svc, "/sdklog/upload", [&store](const Request& request, RouteContext& context) {
        GameRow game;
        if (auto error = CheckSigned(request, context, request.body, &game)) return *error;
        if (request.bodyKind != BodyKind::Json) return Refuse(Codes::kBadRecord, "the record is a JSON body");
        const Json& record = request.json;
        // These five members must be texts; further ones may be of any type and are stored along
        // with them. The object and contains tests come before the lookup because indexing a const
        // JSON object with an absent key is undefined.
        for (const char* name : {"action", "code", "msg", "platform", "common_param"})
            if (!record.is_object() || !record.contains(name) || !record[name].is_string())
                return Refuse(Codes::kBadRecord,
                              std::string("record member ") + name + " missing or not a text");
        Keep(store, game.id, "sdklog/upload", record);
        return Response::Json({{"success", true}});
    });

    router.Add("POST", svc, "/sdklog/batchupload", [&store](const Request& request, RouteContext& context) {
        GameRow game;
        if (auto error = CheckSigned(request, context, request.body, &game)) return *error;
        if (request.bodyKind != BodyKind::Json || !request.json.is_array() || request.json.empty())
            return Refuse(Codes::kBadRecord, "the batch is a non-empty JSON array");
        if (request.json.size() > kMaxRecords) return Refuse(Codes::kBadRecord, "too many records");
        // The whole batch is checked before the first insert, so one bad record refuses the batch
        // with nothing stored.
        for (const auto& record : request.json)
            if (!AllTexts(record)) return Refuse(Codes::kBadRecord, "every record is an object of texts");
        for (const auto& record : request.json) Keep(store, game.id, "sdklog/batchupload", record);
        return Response::Json({{"success", true}});
    });

    // The statistics file is sent as it lies (JSON lines); the signature leaves the body out.
    router.AddRaw("POST", svc, "/sdkstats/req", [&store](const Request& request, RouteContext& context) {
        GameRow game;
        // Only the query values and the key are signed here, which covers the nonce but not the
        // lines of the body.
        if (auto error = CheckSigned(request, context, "", &game)) return *error;
        if (!request.Query("nonce")) return Refuse(Codes::kMissingParameter, "nonce is missing");
        std::vector<Json> lines;
        size_t start = 0;
        while (start < request.body.size()) {
            size_t end = request.body.find('\n', start);
            // The last line may lack its newline; it then runs to the end of the body.
            if (end == std::string::npos) end = request.body.size();
            std::string line = request.body.substr(start, end - start);
            start = end + 1;
            // Blank lines are skipped, also those with CRLF endings, and do not count towards the
            // limit: "{}\n\r\n{}" gives a count of 2. A trailing "\r" after an object is
            // whitespace to the JSON parser.
            if (line.empty() || line == "\r") continue;
            // Tested before the line is added, so 10000 lines pass and the next one refuses the
            // upload.
            if (lines.size() >= kMaxRecords) return Refuse(Codes::kBadRecord, "too many lines");
            // A line nested deeper than 64 levels is not parsed at all; the null value in its
            // place fails the object test below and is refused like a malformed line.
            auto parsed = JsonDepthWithin(line, 64) ? Json::parse(line, nullptr, false) : Json();
            if (!parsed.is_object()) return Refuse(Codes::kBadRecord, "a line is not a JSON object");
            lines.push_back(std::move(parsed));
        }
        // Storing waits until every line has parsed, so a refused upload leaves no records. An
        // empty body stores nothing and succeeds with count 0.
        for (const auto& line : lines) Keep(store, game.id, "sdkstats/req", line);
        return Response::Json({{"success", true}, {"count", lines.size()}});
    });
}

}  // namespace QvnBackend
