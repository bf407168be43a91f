#pragma once
// The back end's state in one SQLite file: games, their service endpoints, switches,
// self-update versions and the request log. Secrets are kept as digests only.

#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apps/qvn-backend/Db.hpp"

namespace QvnBackend {

struct GameRow {
    std::string id;
    std::string clientKeyDigest;
    std::string collectorKey;  // kept as given: the collector's MD5 signature needs the key itself
    std::string schema;        // "http" or "https" for the endpoints the name service derives; "" = default
    std::string anonymousPasswordDigest;
};

struct EndpointRow {
    std::string host, httpsPort, port, path, schema;
};

struct LoggedRequest {
    int64_t atMs = 0;
    int port = 0;
    bool tls = false;
    std::string method, path, game;
    nlohmann::json query = nlohmann::json::array();    // [[name, value], ...] with secrets digested
    nlohmann::json headers = nlohmann::json::array();  // [[name, value], ...]
    nlohmann::json fields = nlohmann::json::array();   // [{name, value, file_name, content_type}, ...]
    std::string bodyKind, bodySha256, body;
    int status = 0;
    std::string fault, note;
};

class Store {
public:
    // One migration per step; user_version holds how many ran.

    bool Open(const std::filesystem::path& file, std::string* error);
    Db& Database() { return m_db; }

    // Loads a seed document (format in docs/backend.md). Replaces what it names, keeps the rest.
    bool LoadSeed(const nlohmann::json& seed, std::string* error);

    std::optional<GameRow> Game(const std::string& id);
    // Seeded endpoints of a service (up to three), empty when the seed gave none.
    std::vector<EndpointRow> Endpoints(const std::string& game, const std::string& service);
    nlohmann::json Switches(const std::string& game);
    std::optional<nlohmann::json> HotUpdate(const std::string& game);
    // A named JSON document of a game ("entrance", "client_config"), or none.
    std::optional<nlohmann::json> Document(const std::string& game, const std::string& name);

    // Writes a log row; returns once it is in the file. Rows of concurrent requests are written
    // together, in one transaction.
    void LogRequest(const LoggedRequest& request);
    // Log rows after `afterId`, oldest first, at most `limit`; `pathSuffix` filters when not empty.
    nlohmann::json RequestLog(int64_t afterId, int64_t limit, const std::string& pathSuffix);

    // Called for every game a seed names, inside the seed's transaction (later tables hook in here).
    using SeedHook = std::function<void(const std::string& game, const nlohmann::json& entry)>;
    void AddSeedHook(SeedHook hook) { m_seedHooks.push_back(std::move(hook)); }

private:
    // A log row with its JSON columns already written out.
    struct LogRow {
        int64_t atMs = 0;
        int port = 0;
        bool tls = false;
        std::string method, path, game, query, headers, fields, bodyKind, bodySha256, body;
        int status = 0;
        std::string fault, note;
    };

    void Migrate();
    void LoadGame(const nlohmann::json& game);
    void WriteLogRows(const std::vector<LogRow>& rows);

    Db m_db;
    std::vector<SeedHook> m_seedHooks;

    std::mutex m_logQueueLock;  // the three below
    std::vector<LogRow> m_logQueue;
    uint64_t m_logQueued = 0;    // rows queued so far
    uint64_t m_logWritten = 0;   // of these, rows written (or failed with their group)
    std::mutex m_logWriterLock;  // one group at a time, so rows keep their order
};

}  // namespace QvnBackend
