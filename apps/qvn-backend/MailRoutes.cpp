// The mail service: each character's mail (boxes, flags, briefs and contents), reading,
// moving, deleting, sending, copying a mail group's mail, sharing, the polling answer and the
// character's mail-group rooms. Every route needs the character bearer; the character is the
// token's. Admin routes put mail in place, queue lost and copied ids for the next poll and
// read the state back for the tests.
#include <set>

#include "apps/qvn-backend/Bearer.hpp"
#include "apps/qvn-backend/Routes.hpp"
#include "engine/Text/JsonFields.hpp"
#include "engine/Text/StrictNumber.hpp"

namespace QvnBackend {
namespace {

using Json = nlohmann::json;

constexpr int kMailNotFound = 4004;
constexpr int kBadIds = 4006;
constexpr size_t kMaxIds = 500;
constexpr size_t kMaxShareIds = 50;
constexpr int64_t kContentIdBase = 700000;

std::string Text(const std::string* value) { return value ? *value : std::string(); }

// "1,2,3" into ids; an empty text is no ids. Nothing when an element is not a decimal id or
// the list is longer than `cap`.
std::optional<std::vector<int64_t>> ParseIds(const std::string& text, size_t cap) {
    std::vector<int64_t> ids;
    if (text.empty()) return ids;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string piece =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto id = Engine::ParseStrictInt64(piece);
        if (!id || ids.size() >= cap) return std::nullopt;
        ids.push_back(*id);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return ids;
}

struct MailRow {
    int64_t nmid = 0;
    std::string character;
    int64_t boxId = 0, flags = 0, type = 0, relationId = 0, createTime = 0, hasAttachment = 0;
    std::string groupId, from, to, subject, brief, body, attr, extdata;
    int64_t ContentId() const { return kContentIdBase + nmid; }
};

constexpr const char* kColumns =
    "nmid, character_id, box_id, flags, type, relation_id, create_time, has_attachment, group_id, head_from, "
    "head_to, subject, brief, body, attr, extdata";

MailRow ReadRow(const Statement& s) {
    MailRow m;
    m.nmid = s.Int(0);
    m.character = s.Text(1);
    m.boxId = s.Int(2);
    m.flags = s.Int(3);
    m.type = s.Int(4);
    m.relationId = s.Int(5);
    m.createTime = s.Int(6);
    m.hasAttachment = s.Int(7);
    m.groupId = s.Text(8);
    m.from = s.Text(9);
    m.to = s.Text(10);
    m.subject = s.Text(11);
    m.brief = s.Text(12);
    m.body = s.Text(13);
    m.attr = s.Text(14);
    m.extdata = s.Text(15);
    return m;
}

// The brief form the SDK reads ("/mail/brief", "/mail/share").
Json BriefJson(const MailRow& m) {
    return {{"brief", m.brief},
            {"has_attachment", m.hasAttachment},
            {"mail_content_id", m.ContentId()},
            {"base",
             {{"nmid", m.nmid},
              {"flags", m.flags},
              {"type", m.type},
              {"box_id", m.boxId},
              {"group_id", m.groupId},
              {"relation_id", m.relationId},
              {"create_time", m.createTime},
              {"head", {{"from", m.from}, {"to", m.to}, {"subject", m.subject}}}}}};
}

std::string JsonText(const Json& object, const char* key) {
    return Engine::JsonFields::TextForm(object, key);
}
int64_t JsonInt(const Json& object, const char* key, int64_t fallback = 0) {
    const Json* v = Engine::JsonFields::Find(object, key);
    return v ? Engine::JsonFields::Int64(*v).value_or(fallback) : fallback;
}

class MailService {
public:
    MailService(Store& store, Accounts& accounts) : m_store(store), m_accounts(accounts) {
        Db& db = m_store.Database();
        auto lock = db.Lock();
        db.Exec(
            "CREATE TABLE IF NOT EXISTS mail_items(nmid INTEGER PRIMARY KEY AUTOINCREMENT, game TEXT NOT "
            "NULL,"
            " character_id TEXT NOT NULL, box_id INTEGER NOT NULL, flags INTEGER NOT NULL, type INTEGER NOT "
            "NULL,"
            " relation_id INTEGER NOT NULL, create_time INTEGER NOT NULL, has_attachment INTEGER NOT NULL,"
            " group_id TEXT NOT NULL, head_from TEXT NOT NULL, head_to TEXT NOT NULL, subject TEXT NOT NULL,"
            " brief TEXT NOT NULL, body TEXT NOT NULL, attr TEXT NOT NULL, extdata TEXT NOT NULL,"
            " expire_after INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE IF NOT EXISTS mail_group_mails(id INTEGER PRIMARY KEY, game TEXT NOT NULL,"
            " group_id TEXT NOT NULL, mail TEXT NOT NULL);"
            "CREATE TABLE IF NOT EXISTS mail_copies(game TEXT NOT NULL, character_id TEXT NOT NULL,"
            " group_mail_id INTEGER NOT NULL, PRIMARY KEY(game, character_id, group_mail_id));"
            "CREATE TABLE IF NOT EXISTS mail_rooms(game TEXT NOT NULL, character_id TEXT NOT NULL,"
            " position INTEGER NOT NULL, room TEXT NOT NULL);"
            "CREATE TABLE IF NOT EXISTS mail_pending(id INTEGER PRIMARY KEY, game TEXT NOT NULL,"
            " character_id TEXT NOT NULL, kind TEXT NOT NULL, nmid INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS mail_settings(game TEXT PRIMARY KEY, pull_limit INTEGER NOT NULL);");
    }

    // What the service did with the caller's mails, for the admin API's records.
    void RecordMailEvents(const Caller& caller, const std::vector<int64_t>& ids, const std::string& event,
                          const std::string& route, const std::string& note = "") {
        for (int64_t id : ids)
            m_store.RecordEvent(
                {caller.game.id, "mail", std::to_string(id), caller.token.characterId, event, route, note});
    }

    // Registers "/zel/mailserver/<route>" behind the request-layer and character-bearer checks.
    void Add(Router& router, const std::string& method, const std::string& route,
             std::function<Response(const Request&, const Caller&)> handler) {
        router.Add(method, "mailserver", route,
                   [this, handler](const Request& request, RouteContext& context) {
                       Caller caller;
                       if (auto error = Authenticate(request, context, m_accounts, true, caller))
                           return *error;
                       return handler(request, caller);
                   });
    }

    void Register(Router& router);
    void RegisterAdmin(Server& server);

private:
    int64_t Insert(const std::string& game, const std::string& character, const Json& mail);
    std::vector<MailRow> Own(const Caller& caller, const std::vector<int64_t>& ids);
    std::vector<int64_t> Existing(const Caller& caller, const std::vector<int64_t>& ids);
    void Queue(const std::string& game, const std::string& character, const char* kind, int64_t nmid);
    std::vector<int64_t> TakeQueued(const Caller& caller, const char* kind);
    Response SetFlag(const Caller& caller, const std::vector<int64_t>& ids, int64_t bit, bool on);
    Response Polling(const Request& request, const Caller& caller);
    Response SendMail(const Request& request, const Caller& caller);
    Response Copy(const Request& request, const Caller& caller);
    Response Share(const Request& request, const Caller& caller);

    Store& m_store;
    Accounts& m_accounts;
};

int64_t MailService::Insert(const std::string& game, const std::string& character, const Json& mail) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare(
          "INSERT INTO mail_items(game, character_id, box_id, flags, type, relation_id, create_time,"
          " has_attachment, group_id, head_from, head_to, subject, brief, body, attr, extdata)"
          " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)")
        .Bind(1, game)
        .Bind(2, character)
        .Bind(3, JsonInt(mail, "box_id"))
        .Bind(4, JsonInt(mail, "flags"))
        .Bind(5, JsonInt(mail, "type"))
        .Bind(6, JsonInt(mail, "relation_id"))
        .Bind(7, JsonInt(mail, "create_time", NowMillis()))
        .Bind(8, JsonInt(mail, "has_attachment"))
        .Bind(9, JsonText(mail, "group_id"))
        .Bind(10, JsonText(mail, "from"))
        .Bind(11, JsonText(mail, "to"))
        .Bind(12, JsonText(mail, "subject"))
        .Bind(13, JsonText(mail, "brief"))
        .Bind(14, JsonText(mail, "body"))
        .Bind(15, JsonText(mail, "attr"))
        .Bind(16, JsonText(mail, "extdata"))
        .Run();
    return db.LastInsertId();
}

// The caller's mails among `ids`, in the order asked (unknown ids left out).
std::vector<MailRow> MailService::Own(const Caller& caller, const std::vector<int64_t>& ids) {
    std::vector<MailRow> out;
    Db& db = m_store.Database();
    auto lock = db.Lock();
    for (int64_t id : ids) {
        auto s = db.Prepare(std::string("SELECT ") + kColumns +
                            " FROM mail_items WHERE nmid=?1 AND game=?2 AND character_id=?3");
        s.Bind(1, id).Bind(2, caller.game.id).Bind(3, caller.token.characterId);
        if (s.Step()) out.push_back(ReadRow(s));
    }
    return out;
}

std::vector<int64_t> MailService::Existing(const Caller& caller, const std::vector<int64_t>& ids) {
    std::vector<int64_t> out;
    for (const auto& m : Own(caller, ids)) out.push_back(m.nmid);
    return out;
}

void MailService::Queue(const std::string& game, const std::string& character, const char* kind,
                        int64_t nmid) {
    Db& db = m_store.Database();
    auto lock = db.Lock();
    db.Prepare("INSERT INTO mail_pending(game, character_id, kind, nmid) VALUES(?1,?2,?3,?4)")
        .Bind(1, game)
        .Bind(2, character)
        .Bind(3, kind)
        .Bind(4, nmid)
        .Run();
}

std::vector<int64_t> MailService::TakeQueued(const Caller& caller, const char* kind) {
    std::vector<int64_t> out;
    Db& db = m_store.Database();
    db.Transaction([&] {
        auto s = db.Prepare(
            "SELECT nmid FROM mail_pending WHERE game=?1 AND character_id=?2 AND kind=?3 ORDER BY id");
        s.Bind(1, caller.game.id).Bind(2, caller.token.characterId).Bind(3, kind);
        while (s.Step()) out.push_back(s.Int(0));
        db.Prepare("DELETE FROM mail_pending WHERE game=?1 AND character_id=?2 AND kind=?3")
            .Bind(1, caller.game.id)
            .Bind(2, caller.token.characterId)
            .Bind(3, kind)
            .Run();
    });
    return out;
}

Response MailService::SetFlag(const Caller& caller, const std::vector<int64_t>& ids, int64_t bit, bool on) {
    const auto existing = Existing(caller, ids);
    Db& db = m_store.Database();
    auto lock = db.Lock();
    for (int64_t id : existing)
        db.Prepare(on ? "UPDATE mail_items SET flags = flags | ?2 WHERE nmid=?1"
                      : "UPDATE mail_items SET flags = flags & ~?2 WHERE nmid=?1")
            .Bind(1, id)
            .Bind(2, bit)
            .Run();
    return Response::Json({{"id_list", existing}});
}

// Reads the ids of a parameter into `ids`; answers the error to send when it cannot.
std::optional<Response> ReadIds(const Request& request, const char* name, std::vector<int64_t>& ids,
                                size_t cap = kMaxIds) {
    const std::string* text = request.Param(name);
    if (!text) return Response::Error(Codes::kMissingParameter, std::string(name) + " is missing");
    auto parsed = ParseIds(*text, cap);
    if (!parsed)
        return Response::Error(
            kBadIds, std::string(name) + " is not a list of at most " + std::to_string(cap) + " ids");
    ids = std::move(*parsed);
    return std::nullopt;
}

Response MailService::Polling(const Request& request, const Caller& caller) {
    int64_t latest = 0;
    if (const std::string* text = request.Query("latest_nmid")) {
        auto value = Engine::ParseStrictInt64(*text);
        if (!value) return Response::Error(kBadIds, "latest_nmid is not an id");
        latest = *value;
    }
    const auto copied = TakeQueued(caller, "copied");
    const auto lost = TakeQueued(caller, "lost");
    const std::set<int64_t> copiedSet(copied.begin(), copied.end());
    Json fresh = Json::array();
    int64_t limit = 0;
    {
        Db& db = m_store.Database();
        auto lock = db.Lock();
        auto s = db.Prepare(
            "SELECT nmid FROM mail_items WHERE game=?1 AND character_id=?2 AND nmid>?3 ORDER BY nmid");
        s.Bind(1, caller.game.id).Bind(2, caller.token.characterId).Bind(3, latest);
        while (s.Step())
            if (!copiedSet.contains(s.Int(0))) fresh.push_back(s.Int(0));
        auto l = db.Prepare("SELECT pull_limit FROM mail_settings WHERE game=?1");
        l.Bind(1, caller.game.id);
        if (l.Step()) limit = l.Int(0);
    }
    Json answer = {{"copied_nmids", copied}, {"new_nmids", fresh}, {"lost_nmids", lost}};
    if (limit > 0) answer["mail_brief_pull_limit"] = limit;
    return Response::Json(answer);
}

Response MailService::SendMail(const Request& request, const Caller& caller) {
    for (const char* name : {"payload", "bundle_id"})
        if (!request.Param(name))
            return Response::Error(Codes::kMissingParameter, std::string(name) + " is missing");
    const Json payload = Json::parse(Text(request.Param("payload")), nullptr, false);
    if (!payload.is_object() || !payload.contains("receivers") || !payload["receivers"].is_array() ||
        !payload.contains("mail") || !payload["mail"].is_object())
        return Response::Error(Codes::kBadRecord, "payload is not a mail");
    const Json& mail = payload["mail"];
    const Json base = mail.contains("base") && mail["base"].is_object() ? mail["base"] : Json::object();
    const Json head = base.contains("head") && base["head"].is_object() ? base["head"] : Json::object();
    Json record = {{"box_id", JsonInt(base, "box_id")},
                   {"flags", 0},
                   {"type", JsonInt(base, "type")},
                   {"group_id", JsonText(base, "group_id")},
                   {"relation_id", JsonInt(base, "relation_id")},
                   {"from", JsonText(head, "from")},
                   {"to", JsonText(head, "to")},
                   {"subject", JsonText(head, "subject")},
                   {"brief", JsonText(mail, "brief")},
                   {"body", JsonText(mail, "body")},
                   {"attr", JsonText(mail, "attr")},
                   {"extdata", JsonText(mail, "extdata")},
                   {"has_attachment", JsonText(mail, "attr").empty() ? 0 : 1}};
    // A receiver is a character of the caller's game, named by "to" (else by "id").
    Json sent = Json::array();
    for (const auto& receiver : payload["receivers"]) {
        std::string character = JsonText(receiver, "to");
        if (character.empty()) character = JsonText(receiver, "id");
        auto row = m_accounts.Character(character);
        auto account = row ? m_accounts.Find(row->accountId) : std::nullopt;
        if (!account || account->game != caller.game.id) continue;
        sent.push_back(Insert(caller.game.id, character, record));
    }
    if (sent.empty()) return Response::Error(kMailNotFound, "no receiver is a character of this game");
    return Response::Json({{"nmids", sent}});
}

Response MailService::Copy(const Request& request, const Caller& caller) {
    for (const char* name : {"from_game_id", "from_actual_type", "from_actual_id", "from_timestamp"})
        if (!request.Param(name))
            return Response::Error(Codes::kMissingParameter, std::string(name) + " is missing");
    if (Text(request.Param("from_game_id")) != caller.game.id)
        return Response::Error(kMailNotFound, "from_game_id is not the caller's game");
    const std::string group = Text(request.Param("from_actual_id"));
    std::vector<std::pair<int64_t, Json>> templates;
    {
        Db& db = m_store.Database();
        auto lock = db.Lock();
        auto s = db.Prepare(
            "SELECT id, mail FROM mail_group_mails WHERE game=?1 AND group_id=?2 AND id NOT IN (SELECT "
            "group_mail_id FROM mail_copies WHERE game=?1 AND character_id=?3) ORDER BY id");
        s.Bind(1, caller.game.id).Bind(2, group).Bind(3, caller.token.characterId);
        while (s.Step()) templates.emplace_back(s.Int(0), Json::parse(s.Text(1), nullptr, false));
    }
    Json copied = Json::array();
    for (auto& [id, mail] : templates) {
        Json record = mail.is_object() ? mail : Json::object();
        record["group_id"] = group;
        const int64_t nmid = Insert(caller.game.id, caller.token.characterId, record);
        Db& db = m_store.Database();
        auto lock = db.Lock();
        db.Prepare("INSERT INTO mail_copies(game, character_id, group_mail_id) VALUES(?1,?2,?3)")
            .Bind(1, caller.game.id)
            .Bind(2, caller.token.characterId)
            .Bind(3, id)
            .Run();
        Queue(caller.game.id, caller.token.characterId, "copied", nmid);
        copied.push_back(nmid);
    }
    return Response::Json({{"copied_nmids", copied}});
}

Response MailService::Share(const Request& request, const Caller& caller) {
    std::vector<int64_t> ids;
    if (auto error = ReadIds(request, "nmids", ids, kMaxShareIds)) return *error;
    if (ids.empty()) return Response::Error(kBadIds, "nmids is empty");
    if (request.method == "PUT") return SetFlag(caller, ids, 4, true);
    if (request.method == "DELETE") return SetFlag(caller, ids, 4, false);
    // Shared mail of any character of the game.
    Json info = Json::array();
    Db& db = m_store.Database();
    auto lock = db.Lock();
    for (int64_t id : ids) {
        auto s = db.Prepare(std::string("SELECT ") + kColumns +
                            " FROM mail_items WHERE nmid=?1 AND game=?2 AND (flags & 4) <> 0");
        s.Bind(1, id).Bind(2, caller.game.id);
        if (s.Step()) info.push_back(BriefJson(ReadRow(s)));
    }
    return Response::Json({{"info", info}});
}

void MailService::Register(Router& router) {
    Add(router, "GET", "/info", [](const Request&, const Caller&) {
        return Response::Json({{"service", "mail"}, {"version", "1"}});
    });
    Add(router, "GET", "/mail/nmid", [this](const Request&, const Caller& caller) {
        Json ids = Json::array();
        Db& db = m_store.Database();
        auto lock = db.Lock();
        auto s = db.Prepare("SELECT nmid FROM mail_items WHERE game=?1 AND character_id=?2 ORDER BY nmid");
        s.Bind(1, caller.game.id).Bind(2, caller.token.characterId);
        while (s.Step()) ids.push_back(s.Int(0));
        return Response::Json({{"nmids", ids}, {"error_code", 0}});
    });
    Add(router, "GET", "/mail/status", [this](const Request& request, const Caller& caller) {
        std::vector<int64_t> ids;
        if (auto error = ReadIds(request, "nmids", ids)) return *error;
        Json status = Json::array();
        for (const auto& m : Own(caller, ids)) status.push_back({{"nmid", m.nmid}, {"flags", m.flags}});
        return Response::Json({{"mail_status", status}});
    });
    Add(router, "GET", "/mail/brief", [this](const Request& request, const Caller& caller) {
        std::vector<int64_t> ids;
        if (auto error = ReadIds(request, "nmids", ids)) return *error;
        Json info = Json::array();
        std::vector<int64_t> sent;
        for (const auto& m : Own(caller, ids)) {
            info.push_back(BriefJson(m));
            sent.push_back(m.nmid);
        }
        RecordMailEvents(caller, sent, "synchronised", "/mail/brief");
        return Response::Json({{"info", info}});
    });
    Add(router, "GET", "/mail/content", [this](const Request& request, const Caller& caller) {
        const auto nmid = Engine::ParseStrictInt64(Text(request.Query("nmid")));
        const auto content = Engine::ParseStrictInt64(Text(request.Query("mail_content_id")));
        if (!nmid || !content)
            return Response::Error(Codes::kMissingParameter, "nmid and mail_content_id needed");
        auto rows = Own(caller, {*nmid});
        if (rows.empty() || rows[0].ContentId() != *content)
            return Response::Error(kMailNotFound, "mail content not found");
        RecordMailEvents(caller, {*nmid}, "synchronised", "/mail/content");
        return Response::Json({{"body", rows[0].body}, {"attr", rows[0].attr}, {"extdata", rows[0].extdata}});
    });
    Add(router, "GET", "/mail/polling", [this](const Request& r, const Caller& c) { return Polling(r, c); });
    Add(router, "GET", "/mail/group/list", [this](const Request&, const Caller& caller) {
        Json rooms = Json::array();
        Db& db = m_store.Database();
        auto lock = db.Lock();
        auto s =
            db.Prepare("SELECT room FROM mail_rooms WHERE game=?1 AND character_id=?2 ORDER BY position");
        s.Bind(1, caller.game.id).Bind(2, caller.token.characterId);
        while (s.Step()) rooms.push_back(s.Text(0));
        return Response::Json({{"mail_group_list", rooms}});
    });
    Add(router, "DELETE", "/mail", [this](const Request& request, const Caller& caller) {
        for (const char* name : {"del_relation", "gid_list"})
            if (!request.Param(name))
                return Response::Error(Codes::kMissingParameter, std::string(name) + " is missing");
        std::vector<int64_t> ids;
        if (auto error = ReadIds(request, "nmid_list", ids)) return *error;
        const bool relation = Text(request.Param("del_relation")) == "true";
        const auto existing = Existing(caller, ids);
        Json deleted = Json::array();
        Db& db = m_store.Database();
        auto lock = db.Lock();
        for (int64_t id : existing) {
            db.Prepare("DELETE FROM mail_items WHERE nmid=?1").Bind(1, id).Run();
            deleted.push_back(id);
            if (!relation) continue;
            auto s = db.Prepare(
                "SELECT nmid FROM mail_items WHERE relation_id=?1 AND game=?2 AND character_id=?3");
            s.Bind(1, id).Bind(2, caller.game.id).Bind(3, caller.token.characterId);
            std::vector<int64_t> related;
            while (s.Step()) related.push_back(s.Int(0));
            for (int64_t r : related) {
                db.Prepare("DELETE FROM mail_items WHERE nmid=?1").Bind(1, r).Run();
                deleted.push_back(r);
            }
        }
        return Response::Json({{"id_list", deleted}});
    });
    Add(router, "DELETE", "/mail/box", [this](const Request& request, const Caller& caller) {
        const auto box = Engine::ParseStrictInt64(Text(request.Param("box_id")));
        const std::string* reserve = request.Param("reserve_unread_or_attachment_unfetched");
        if (!box || !reserve)
            return Response::Error(Codes::kMissingParameter, "box_id and reserve flag needed");
        // Unread mail, and mail whose attachment was not taken, stay when asked.
        const bool keep = *reserve == "True" || *reserve == "true";
        Json deleted = Json::array();
        Db& db = m_store.Database();
        auto lock = db.Lock();
        auto s = db.Prepare(
            "SELECT nmid FROM mail_items WHERE game=?1 AND character_id=?2 AND box_id=?3 AND (?4=0 OR"
            " ((flags & 1) <> 0 AND (has_attachment = 0 OR (flags & 8) <> 0))) ORDER BY nmid");
        s.Bind(1, caller.game.id)
            .Bind(2, caller.token.characterId)
            .Bind(3, *box)
            .Bind(4, int64_t(keep ? 1 : 0));
        std::vector<int64_t> ids;
        while (s.Step()) ids.push_back(s.Int(0));
        for (int64_t id : ids) {
            db.Prepare("DELETE FROM mail_items WHERE nmid=?1").Bind(1, id).Run();
            deleted.push_back(id);
        }
        return Response::Json({{"id_list", deleted}});
    });
    Add(router, "PUT", "/mail/read", [this](const Request& request, const Caller& caller) {
        const auto nmid = Engine::ParseStrictInt64(Text(request.Param("nmid")));
        const std::string* mark = request.Param("mark_read");
        if (!nmid || !mark) return Response::Error(Codes::kMissingParameter, "nmid and mark_read needed");
        if (Existing(caller, {*nmid}).empty()) return Response::Error(kMailNotFound, "mail not found");
        RecordMailEvents(caller, {*nmid}, *mark == "true" ? "read" : "unread", "/mail/read");
        return SetFlag(caller, {*nmid}, 1, *mark == "true");
    });
    Add(router, "PUT", "/mail/read/mark", [this](const Request& request, const Caller& caller) {
        std::vector<int64_t> ids;
        if (auto error = ReadIds(request, "nmid_list", ids)) return *error;
        // Marks all or nothing: an id that is not one of the caller's mails refuses the list.
        if (Existing(caller, ids).size() != ids.size())
            return Response::Error(kMailNotFound, "mail not found");
        RecordMailEvents(caller, ids, "read", "/mail/read/mark");
        return SetFlag(caller, ids, 1, true);
    });
    Add(router, "PUT", "/mail/move", [this](const Request& request, const Caller& caller) {
        std::vector<int64_t> ids;
        if (auto error = ReadIds(request, "nmid_list", ids)) return *error;
        const auto box = Engine::ParseStrictInt64(Text(request.Param("box_id")));
        const auto expire = Engine::ParseStrictUInt64(Text(request.Param("reset_expire_after_seconds")));
        if (!box || !expire)
            return Response::Error(Codes::kMissingParameter, "box_id and reset_expire_after_seconds needed");
        const auto existing = Existing(caller, ids);
        Db& db = m_store.Database();
        auto lock = db.Lock();
        for (int64_t id : existing)
            db.Prepare("UPDATE mail_items SET box_id=?2, expire_after=?3 WHERE nmid=?1")
                .Bind(1, id)
                .Bind(2, *box)
                .Bind(3, static_cast<int64_t>(*expire))
                .Run();
        RecordMailEvents(caller, existing, "moved", "/mail/move", "box_id " + std::to_string(*box));
        return Response::Json({{"id_list", existing}});
    });
    Add(router, "PUT", "/mail/copy", [this](const Request& r, const Caller& c) { return Copy(r, c); });
    Add(router, "POST", "/new/mail", [this](const Request& r, const Caller& c) { return SendMail(r, c); });
    for (const char* method : {"GET", "PUT", "DELETE"})
        Add(router, method, "/mail/share", [this](const Request& r, const Caller& c) { return Share(r, c); });
}

void MailService::RegisterAdmin(Server& server) {
    // {"game", "character_id", "mails": [{box_id, flags, type, brief, body, attr, ...}]}
    server.AddAdminRoute("POST", "/admin/mail", [this](const Request& request) {
        const Json& body = request.json;
        if (!body.is_object() || !body.contains("game") || !body.contains("character_id") ||
            !body.contains("mails") || !body["mails"].is_array())
            return Response::Status(400, "mail needs game, character_id and mails");
        Json ids = Json::array();
        for (const auto& mail : body["mails"])
            ids.push_back(
                Insert(body["game"].get<std::string>(), body["character_id"].get<std::string>(), mail));
        return Response::Json({{"nmids", ids}});
    });
    // Removes mails and queues them as lost for the character's next poll.
    server.AddAdminRoute("POST", "/admin/mail/lost", [this](const Request& request) {
        const Json& body = request.json;
        if (!body.is_object() || !body.contains("game") || !body.contains("character_id") ||
            !body.contains("nmids"))
            return Response::Status(400, "lost mail needs game, character_id and nmids");
        const std::string game = body["game"], character = body["character_id"];
        for (const auto& id : body["nmids"]) {
            {
                Db& db = m_store.Database();
                auto lock = db.Lock();
                db.Prepare("DELETE FROM mail_items WHERE nmid=?1 AND game=?2 AND character_id=?3")
                    .Bind(1, id.get<int64_t>())
                    .Bind(2, game)
                    .Bind(3, character)
                    .Run();
            }
            if (body.value("queue", true)) Queue(game, character, "lost", id.get<int64_t>());
        }
        return Response::Json({{"success", true}});
    });
    // {"game", "character_id", "rooms": [..]} replaces the character's mail-group rooms.
    server.AddAdminRoute("POST", "/admin/mail/rooms", [this](const Request& request) {
        const Json& body = request.json;
        if (!body.is_object() || !body.contains("game") || !body.contains("character_id") ||
            !body.contains("rooms") || !body["rooms"].is_array())
            return Response::Status(400, "rooms need game, character_id and rooms");
        Db& db = m_store.Database();
        db.Transaction([&] {
            db.Prepare("DELETE FROM mail_rooms WHERE game=?1 AND character_id=?2")
                .Bind(1, body["game"].get<std::string>())
                .Bind(2, body["character_id"].get<std::string>())
                .Run();
            int64_t position = 0;
            for (const auto& room : body["rooms"])
                db.Prepare("INSERT INTO mail_rooms(game, character_id, position, room) VALUES(?1,?2,?3,?4)")
                    .Bind(1, body["game"].get<std::string>())
                    .Bind(2, body["character_id"].get<std::string>())
                    .Bind(3, position++)
                    .Bind(4, room.get<std::string>())
                    .Run();
        });
        return Response::Json({{"success", true}});
    });
    // {"game", "group_id", "mail": {...}}: a mail of a mail group, copied to members on request.
    server.AddAdminRoute("POST", "/admin/mail/group", [this](const Request& request) {
        const Json& body = request.json;
        if (!body.is_object() || !body.contains("game") || !body.contains("group_id") ||
            !body.contains("mail"))
            return Response::Status(400, "a group mail needs game, group_id and mail");
        Db& db = m_store.Database();
        auto lock = db.Lock();
        db.Prepare("INSERT INTO mail_group_mails(game, group_id, mail) VALUES(?1,?2,?3)")
            .Bind(1, body["game"].get<std::string>())
            .Bind(2, body["group_id"].get<std::string>())
            .Bind(3, body["mail"].dump())
            .Run();
        return Response::Json({{"id", db.LastInsertId()}});
    });
    server.AddAdminRoute("POST", "/admin/mail/settings", [this](const Request& request) {
        const Json& body = request.json;
        if (!body.is_object() || !body.contains("game") || !body.contains("pull_limit"))
            return Response::Status(400, "settings need game and pull_limit");
        Db& db = m_store.Database();
        auto lock = db.Lock();
        db.Prepare(
              "INSERT INTO mail_settings(game, pull_limit) VALUES(?1,?2) ON CONFLICT(game) DO UPDATE SET "
              "pull_limit=?2")
            .Bind(1, body["game"].get<std::string>())
            .Bind(2, body["pull_limit"].get<int64_t>())
            .Run();
        return Response::Json({{"success", true}});
    });
    server.AddAdminRoute("GET", "/admin/mail", [this](const Request& request) {
        Db& db = m_store.Database();
        auto lock = db.Lock();
        auto s = db.Prepare(std::string("SELECT ") + kColumns +
                            ", expire_after FROM mail_items WHERE (?1='' OR character_id=?1) ORDER BY nmid");
        s.Bind(1, Text(request.Query("character_id")));
        Json mails = Json::array();
        while (s.Step()) {
            const MailRow m = ReadRow(s);
            Json entry = BriefJson(m);
            entry["character_id"] = m.character;
            entry["body"] = m.body;
            entry["attr"] = m.attr;
            entry["extdata"] = m.extdata;
            entry["expire_after"] = s.Int(16);
            entry["events"] = m_store.Events("mail", std::to_string(m.nmid));
            mails.push_back(entry);
        }
        return Response::Json({{"mails", mails}});
    });
}

}  // namespace

void RegisterMailRoutes(Server& server, Store& store, Accounts& accounts) {
    auto& service = KeepServing(new MailService(store, accounts));
    service.Register(server.Routes());
    service.RegisterAdmin(server);
}

}  // namespace QvnBackend
