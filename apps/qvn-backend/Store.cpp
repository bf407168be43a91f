#include "apps/qvn-backend/Store.hpp"

#include <chrono>
#include <stdexcept>

#include "apps/qvn-backend/Crypto.hpp"
#include "engine/Text/JsonFields.hpp"

namespace QvnBackend {

int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

using Json = nlohmann::json;

// Each entry moves the schema one version up. Never edit a shipped entry: add one.
const char* const kMigrations[] = {
    // 1: games, endpoints, switches, self-update versions, request log
    R"SQL(
    CREATE TABLE games(
        id TEXT PRIMARY KEY,
        client_key_sha256 TEXT NOT NULL DEFAULT '',
        collector_key TEXT NOT NULL DEFAULT '',
        schema TEXT NOT NULL DEFAULT '',
        anonymous_password_sha256 TEXT NOT NULL DEFAULT '');
    CREATE TABLE endpoints(
        game TEXT NOT NULL REFERENCES games(id) ON DELETE CASCADE,
        service TEXT NOT NULL, idx INTEGER NOT NULL,
        host TEXT NOT NULL, https_port TEXT NOT NULL, port TEXT NOT NULL, path TEXT NOT NULL, schema TEXT NOT NULL,
        PRIMARY KEY(game, service, idx));
    CREATE TABLE switches(
        game TEXT NOT NULL REFERENCES games(id) ON DELETE CASCADE,
        key TEXT NOT NULL, value TEXT NOT NULL,
        PRIMARY KEY(game, key));
    CREATE TABLE hotupdate(
        game TEXT PRIMARY KEY REFERENCES games(id) ON DELETE CASCADE,
        version TEXT NOT NULL, url_en TEXT, url_cn TEXT);
    CREATE TABLE documents(
        game TEXT NOT NULL REFERENCES games(id) ON DELETE CASCADE,
        name TEXT NOT NULL, value TEXT NOT NULL,
        PRIMARY KEY(game, name));
    CREATE TABLE request_log(
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        at_ms INTEGER NOT NULL, port INTEGER NOT NULL, tls INTEGER NOT NULL,
        method TEXT NOT NULL, path TEXT NOT NULL, game TEXT NOT NULL,
        query TEXT NOT NULL, headers TEXT NOT NULL, fields TEXT NOT NULL,
        body_kind TEXT NOT NULL, body_sha256 TEXT NOT NULL, body TEXT NOT NULL,
        status INTEGER NOT NULL, fault TEXT NOT NULL, note TEXT NOT NULL);
    )SQL",
    // 2: accounts, characters, tokens (stored as digests) and the records the collector accepted
    R"SQL(
    CREATE TABLE accounts(
        id INTEGER PRIMARY KEY,
        game TEXT NOT NULL REFERENCES games(id) ON DELETE CASCADE,
        user TEXT NOT NULL,
        account_name TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        forbid_type INTEGER NOT NULL DEFAULT 0,
        forbid_until INTEGER NOT NULL DEFAULT 0,
        UNIQUE(game, user));
    CREATE TABLE characters(
        id TEXT PRIMARY KEY,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        server_id TEXT NOT NULL, nickname TEXT NOT NULL, level TEXT NOT NULL, meta_info TEXT NOT NULL,
        forbidden INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, last_login INTEGER NOT NULL DEFAULT 0,
        login_count INTEGER NOT NULL DEFAULT 0, extra_info TEXT NOT NULL DEFAULT '');
    CREATE TABLE tokens(
        digest TEXT PRIMARY KEY,
        kind TEXT NOT NULL,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        character_id TEXT NOT NULL DEFAULT '',
        expires_at INTEGER NOT NULL,
        revoked INTEGER NOT NULL DEFAULT 0);
    CREATE INDEX tokens_account ON tokens(account_id, kind);
    CREATE TABLE collector_records(
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        game TEXT NOT NULL, route TEXT NOT NULL, record TEXT NOT NULL, at_ms INTEGER NOT NULL);
    CREATE TABLE game_settings(
        game TEXT PRIMARY KEY REFERENCES games(id) ON DELETE CASCADE,
        account_token_ttl INTEGER NOT NULL DEFAULT 86400,
        character_token_ttl INTEGER NOT NULL DEFAULT 86400,
        device_token_duration INTEGER NOT NULL DEFAULT 60);
    )SQL",
    // 3: sign-in identities and credentials (digests), banned devices, real-name state
    R"SQL(
    CREATE TABLE identities(
        game TEXT NOT NULL REFERENCES games(id) ON DELETE CASCADE,
        user TEXT NOT NULL,
        account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
        created_at INTEGER NOT NULL, last_login INTEGER NOT NULL DEFAULT 0,
        PRIMARY KEY(game, user));
    INSERT INTO identities(game, user, account_id, created_at) SELECT game, user, id, created_at FROM accounts;
    CREATE TABLE credentials(
        game TEXT NOT NULL REFERENCES games(id) ON DELETE CASCADE,
        user TEXT NOT NULL,
        secret_sha256 TEXT NOT NULL,
        expires_at INTEGER NOT NULL DEFAULT 0,
        PRIMARY KEY(game, user));
    CREATE TABLE banned_devices(
        game TEXT NOT NULL REFERENCES games(id) ON DELETE CASCADE,
        device_id TEXT NOT NULL,
        PRIMARY KEY(game, device_id));
    CREATE TABLE certifications(
        account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
        status INTEGER NOT NULL DEFAULT -1,
        status_latest INTEGER NOT NULL DEFAULT -1,
        is_adult INTEGER NOT NULL DEFAULT 0,
        fail_count INTEGER NOT NULL DEFAULT 0,
        id_name_sha256 TEXT NOT NULL DEFAULT '',
        id_num_sha256 TEXT NOT NULL DEFAULT '');
    )SQL",
    // 4: the request log without AUTOINCREMENT, whose sequence row was one more page written
    // with every commit. Nothing deletes log rows, so the next id (the highest one plus one)
    // still grows and is never one used before.
    R"SQL(
    CREATE TABLE request_log_new(
        id INTEGER PRIMARY KEY,
        at_ms INTEGER NOT NULL, port INTEGER NOT NULL, tls INTEGER NOT NULL,
        method TEXT NOT NULL, path TEXT NOT NULL, game TEXT NOT NULL,
        query TEXT NOT NULL, headers TEXT NOT NULL, fields TEXT NOT NULL,
        body_kind TEXT NOT NULL, body_sha256 TEXT NOT NULL, body TEXT NOT NULL,
        status INTEGER NOT NULL, fault TEXT NOT NULL, note TEXT NOT NULL);
    INSERT INTO request_log_new SELECT * FROM request_log ORDER BY id;
    DROP TABLE request_log;
    ALTER TABLE request_log_new RENAME TO request_log;
    )SQL",
    // 5: what the services did with a subject of theirs (an order, a mail, a push token), in
    // order, for the admin API's records
    R"SQL(
    CREATE TABLE service_events(
        id INTEGER PRIMARY KEY,
        at_ms INTEGER NOT NULL, game TEXT NOT NULL, service TEXT NOT NULL,
        subject TEXT NOT NULL, character_id TEXT NOT NULL,
        event TEXT NOT NULL, route TEXT NOT NULL, note TEXT NOT NULL);
    CREATE INDEX service_events_subject ON service_events(service, subject);
    )SQL",
};

std::string Str(const Json& j, const char* key) { return Engine::JsonFields::TextForm(j, key); }

}  // namespace

bool Store::Open(const std::filesystem::path& file, std::string* error) {
    if (!m_db.Open(file, error)) return false;
    try {
        Migrate();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

void Store::Migrate() {
    const int target = int(std::size(kMigrations));
    int version = m_db.UserVersion();
    if (version > target)
        throw std::runtime_error("state file has schema " + std::to_string(version) +
                                 ", newer than this program's " + std::to_string(target));
    for (; version < target; ++version) {
        m_db.Transaction([&] {
            m_db.Exec(kMigrations[version]);
            m_db.SetUserVersion(version + 1);
        });
    }
}

void Store::ForgetCachedRows() {
    std::lock_guard lock(m_cacheLock);
    ++m_seedCount;
    m_cachedGames.clear();
    m_cachedEndpoints.clear();
    m_seededTexts.clear();
}

bool Store::LoadSeed(const Json& seed, std::string* error) {
    // Before: a read that starts now and ends after the seed is not kept. After: nothing the
    // seed replaced stays, whether it committed or rolled back.
    ForgetCachedRows();
    struct ForgetAtEnd {
        Store& store;
        ~ForgetAtEnd() { store.ForgetCachedRows(); }
    } forgetAtEnd{*this};
    try {
        if (!seed.is_object() || !seed.contains("games") || !seed["games"].is_array())
            throw std::runtime_error("seed needs a \"games\" array");
        m_db.Transaction([&] {
            for (const auto& game : seed["games"]) LoadGame(game);
        });
        return true;
    } catch (const std::exception& e) {
        if (error) *error = std::string("seed: ") + e.what();
        return false;
    }
}

void Store::LoadGame(const Json& game) {
    if (!game.is_object() || !game.contains("id") || !game["id"].is_string() ||
        game["id"].get<std::string>().empty())
        throw std::runtime_error("every game needs a text \"id\"");
    const std::string id = game["id"];
    std::string schema = Str(game, "schema");
    if (!schema.empty() && schema != "http" && schema != "https")
        throw std::runtime_error("game " + id + ": schema must be http or https");
    auto upsert = m_db.Prepare(
        "INSERT INTO games(id, client_key_sha256, collector_key, schema, anonymous_password_sha256) "
        "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(id) DO UPDATE SET "
        "client_key_sha256=excluded.client_key_sha256, collector_key=excluded.collector_key, "
        "schema=excluded.schema, anonymous_password_sha256=excluded.anonymous_password_sha256");
    upsert.Bind(1, id)
        .Bind(2, game.contains("client_key") ? SecretDigest(Str(game, "client_key")) : "")
        .Bind(3, Str(game, "collector_key"))
        .Bind(4, schema)
        .Bind(5, game.contains("anonymous_password") ? SecretDigest(Str(game, "anonymous_password")) : "")
        .Run();

    if (auto it = game.find("endpoints"); it != game.end()) {
        if (!it->is_object()) throw std::runtime_error("game " + id + ": endpoints must be an object");
        for (const auto& [service, list] : it->items()) {
            if (!list.is_array() || list.size() > 3)
                throw std::runtime_error("game " + id + ": endpoints of " + service +
                                         " must be a list of up to 3");
            m_db.Prepare("DELETE FROM endpoints WHERE game=?1 AND service=?2")
                .Bind(1, id)
                .Bind(2, service)
                .Run();
            int64_t idx = 0;
            for (const auto& e : list) {
                m_db.Prepare(
                        "INSERT INTO endpoints(game, service, idx, host, https_port, port, path, schema) "
                        "VALUES(?1,?2,?3,?4,?5,?6,?7,?8)")
                    .Bind(1, id)
                    .Bind(2, service)
                    .Bind(3, idx++)
                    .Bind(4, Str(e, "host"))
                    .Bind(5, Str(e, "https_port"))
                    .Bind(6, Str(e, "port"))
                    .Bind(7, Str(e, "path"))
                    .Bind(8, Str(e, "schema"))
                    .Run();
            }
        }
    }
    if (auto it = game.find("switches"); it != game.end()) {
        if (!it->is_object()) throw std::runtime_error("game " + id + ": switches must be an object");
        m_db.Prepare("DELETE FROM switches WHERE game=?1").Bind(1, id).Run();
        for (const auto& [key, value] : it->items())
            m_db.Prepare("INSERT INTO switches(game, key, value) VALUES(?1,?2,?3)")
                .Bind(1, id)
                .Bind(2, key)
                .Bind(3, value.dump())
                .Run();
    }
    if (auto it = game.find("hotupdate"); it != game.end()) {
        m_db.Prepare("DELETE FROM hotupdate WHERE game=?1").Bind(1, id).Run();
        if (!it->is_null()) {
            if (!it->is_object() || Str(*it, "Version").empty())
                throw std::runtime_error("game " + id + ": hotupdate needs a \"Version\"");
            auto insert =
                m_db.Prepare("INSERT INTO hotupdate(game, version, url_en, url_cn) VALUES(?1,?2,?3,?4)");
            insert.Bind(1, id).Bind(2, Str(*it, "Version"));
            if (it->contains("DownloadUrlEn") && !(*it)["DownloadUrlEn"].is_null())
                insert.Bind(3, Str(*it, "DownloadUrlEn"));
            else
                insert.BindNull(3);
            if (it->contains("DownloadUrlCn") && !(*it)["DownloadUrlCn"].is_null())
                insert.Bind(4, Str(*it, "DownloadUrlCn"));
            else
                insert.BindNull(4);
            insert.Run();
        }
    }
    for (const char* name : {"entrance", "client_config", "auth_policy"}) {
        if (auto it = game.find(name); it != game.end()) {
            if (!it->is_object()) throw std::runtime_error("game " + id + ": " + name + " must be an object");
            m_db.Prepare(
                    "INSERT INTO documents(game, name, value) VALUES(?1,?2,?3) "
                    "ON CONFLICT(game, name) DO UPDATE SET value=excluded.value")
                .Bind(1, id)
                .Bind(2, name)
                .Bind(3, it->dump())
                .Run();
        }
    }
    for (const auto& hook : m_seedHooks) hook(id, game);
}

std::optional<GameRow> Store::Game(const std::string& id) {
    uint64_t seedCount;
    {
        std::lock_guard lock(m_cacheLock);
        if (auto it = m_cachedGames.find(id); it != m_cachedGames.end()) return it->second;
        seedCount = m_seedCount;
    }
    GameRow row;
    {
        auto lock = m_db.Lock();
        auto s = m_db.Prepare(
            "SELECT id, client_key_sha256, collector_key, schema, anonymous_password_sha256 FROM games WHERE "
            "id=?1");
        s.Bind(1, id);
        if (!s.Step()) return std::nullopt;
        row = GameRow{s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4)};
    }
    std::lock_guard lock(m_cacheLock);
    if (seedCount == m_seedCount && m_cachedGames.size() + m_cachedEndpoints.size() < kMaxCachedRows)
        m_cachedGames.emplace(id, row);
    return row;
}

std::vector<EndpointRow> Store::Endpoints(const std::string& game, const std::string& service) {
    auto key = std::make_pair(game, service);
    uint64_t seedCount;
    {
        std::lock_guard lock(m_cacheLock);
        if (auto it = m_cachedEndpoints.find(key); it != m_cachedEndpoints.end()) return it->second;
        seedCount = m_seedCount;
    }
    std::vector<EndpointRow> out;
    {
        auto lock = m_db.Lock();
        auto s = m_db.Prepare(
            "SELECT host, https_port, port, path, schema FROM endpoints WHERE game=?1 AND service=?2 ORDER "
            "BY idx");
        s.Bind(1, game).Bind(2, service);
        while (s.Step()) out.push_back({s.Text(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4)});
    }
    std::lock_guard lock(m_cacheLock);
    if (seedCount == m_seedCount && m_cachedGames.size() + m_cachedEndpoints.size() < kMaxCachedRows)
        m_cachedEndpoints.emplace(std::move(key), out);
    return out;
}

std::optional<std::string> Store::SeededText(const std::string& key,
                                             const std::function<std::optional<std::string>()>& make) {
    uint64_t seedCount;
    {
        std::lock_guard lock(m_cacheLock);
        if (auto it = m_seededTexts.find(key); it != m_seededTexts.end()) return it->second;
        seedCount = m_seedCount;
    }
    auto text = make();
    std::lock_guard lock(m_cacheLock);
    if (text && seedCount == m_seedCount && m_seededTexts.size() < kMaxSeededTexts)
        m_seededTexts.emplace(key, *text);
    return text;
}

Json Store::Switches(const std::string& game) {
    auto lock = m_db.Lock();
    auto s = m_db.Prepare("SELECT key, value FROM switches WHERE game=?1 ORDER BY key");
    s.Bind(1, game);
    Json out = Json::object();
    while (s.Step()) out[s.Text(0)] = Json::parse(s.Text(1), nullptr, false);
    return out;
}

std::optional<Json> Store::HotUpdate(const std::string& game) {
    auto lock = m_db.Lock();
    auto s = m_db.Prepare("SELECT version, url_en, url_cn FROM hotupdate WHERE game=?1");
    s.Bind(1, game);
    if (!s.Step()) return std::nullopt;
    Json out;
    out["Version"] = s.Text(0);
    out["DownloadUrlEn"] = s.IsNull(1) ? Json() : Json(s.Text(1));
    out["DownloadUrlCn"] = s.IsNull(2) ? Json() : Json(s.Text(2));
    return out;
}

std::optional<Json> Store::Document(const std::string& game, const std::string& name) {
    auto lock = m_db.Lock();
    auto s = m_db.Prepare("SELECT value FROM documents WHERE game=?1 AND name=?2");
    s.Bind(1, game).Bind(2, name);
    if (!s.Step()) return std::nullopt;
    return Json::parse(s.Text(0), nullptr, false);
}

Store::~Store() {
    {
        std::lock_guard lock(m_logCopyLock);
        m_logStopping = true;
    }
    m_logCopyWake.notify_one();
    if (m_logCopier.joinable()) m_logCopier.join();
}

void Store::LogCopierLoop() {
    std::unique_lock lock(m_logCopyLock);
    for (;;) {
        m_logCopyWake.wait(lock, [this] { return m_logStopping || m_logCopyAsked; });
        if (m_logStopping) return;
        lock.unlock();
        // Groups wait only for its second step, the few frames committed during the first.
        m_db.Checkpoint();
        lock.lock();
        m_logCopyAsked = false;
    }
}

void Store::WriteLogRows(const std::vector<LoggedRequest>& rows) {
    m_db.Transaction([&] {
        // One statement for the group; the rows outlive it, so their texts are bound in place.
        auto insert = m_db.Prepare(
            "INSERT INTO request_log(at_ms, port, tls, method, path, game, query, headers, fields, "
            "body_kind, body_sha256, body, status, fault, note) "
            "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)");
        for (const LoggedRequest& r : rows) {
            insert.Bind(1, r.atMs)
                .Bind(2, int64_t(r.port))
                .Bind(3, int64_t(r.tls ? 1 : 0))
                .BindStatic(4, r.method)
                .BindStatic(5, r.path)
                .BindStatic(6, r.game)
                .BindStatic(7, r.query)
                .BindStatic(8, r.headers)
                .BindStatic(9, r.fields)
                .BindStatic(10, r.bodyKind)
                .BindStatic(11, r.bodySha256)
                .BindStatic(12, r.body)
                .Bind(13, int64_t(r.status))
                .BindStatic(14, r.fault)
                .BindStatic(15, r.note)
                .Run();
            insert.Reset();
        }
    });
    if (!m_db.CheckpointDue()) return;
    std::lock_guard lock(m_logCopyLock);
    if (m_logCopyAsked || m_logStopping) return;
    m_logCopyAsked = true;
    if (!m_logCopier.joinable()) m_logCopier = std::thread([this] { LogCopierLoop(); });
    m_logCopyWake.notify_one();
}

Json Store::RequestLog(int64_t afterId, int64_t limit, const std::string& pathSuffix) {
    auto lock = m_db.Lock();
    auto s = m_db.Prepare(
        "SELECT id, at_ms, port, tls, method, path, game, query, headers, fields, body_kind, body_sha256, "
        "body, "
        "status, fault, note FROM request_log WHERE id > ?1 ORDER BY id LIMIT ?2");
    s.Bind(1, afterId).Bind(2, limit);
    Json out = Json::array();
    while (s.Step()) {
        std::string path = s.Text(5);
        if (!pathSuffix.empty() &&
            (path.size() < pathSuffix.size() ||
             path.compare(path.size() - pathSuffix.size(), pathSuffix.size(), pathSuffix) != 0))
            continue;
        out.push_back({{"id", s.Int(0)},
                       {"at_ms", s.Int(1)},
                       {"port", s.Int(2)},
                       {"tls", s.Int(3) != 0},
                       {"method", s.Text(4)},
                       {"path", path},
                       {"game", s.Text(6)},
                       {"query", Json::parse(s.Text(7), nullptr, false)},
                       {"headers", Json::parse(s.Text(8), nullptr, false)},
                       {"fields", Json::parse(s.Text(9), nullptr, false)},
                       {"body_kind", s.Text(10)},
                       {"body_sha256", s.Text(11)},
                       {"body", s.Text(12)},
                       {"status", s.Int(13)},
                       {"fault", s.Text(14)},
                       {"note", s.Text(15)}});
    }
    return out;
}

void Store::RecordEvent(const ServiceEvent& event) {
    auto lock = m_db.Lock();
    m_db.Prepare(
            "INSERT INTO service_events(at_ms, game, service, subject, character_id, event, route, note)"
            " VALUES(?1,?2,?3,?4,?5,?6,?7,?8)")
        .Bind(1, NowMillis())
        .Bind(2, event.game)
        .Bind(3, event.service)
        .Bind(4, event.subject)
        .Bind(5, event.characterId)
        .Bind(6, event.event)
        .Bind(7, event.route)
        .Bind(8, event.note)
        .Run();
}

Json Store::Events(const std::string& service, const std::string& subject) {
    auto lock = m_db.Lock();
    auto s = m_db.Prepare(
        "SELECT at_ms, event, route, note FROM service_events WHERE service=?1 AND subject=?2 ORDER BY id");
    s.Bind(1, service).Bind(2, subject);
    Json events = Json::array();
    while (s.Step()) {
        Json e = {{"at_ms", s.Int(0)}, {"event", s.Text(1)}, {"route", s.Text(2)}};
        if (!s.Text(3).empty()) e["note"] = s.Text(3);
        events.push_back(std::move(e));
    }
    return events;
}

}  // namespace QvnBackend
