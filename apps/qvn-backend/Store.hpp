#pragma once
// The back end's state in one SQLite file: games, their service endpoints, switches,
// self-update versions and the request log. Secrets are kept as digests only.

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/qvn-backend/Db.hpp"

namespace QvnBackend {

// The back end's clock, Unix time.
int64_t NowSeconds();
int64_t NowMillis();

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

// A request-log row; the three list columns are JSON text.
struct LoggedRequest {
    int64_t atMs = 0;
    int port = 0;
    bool tls = false;
    std::string method, path, game;
    std::string query = "[]";    // [[name, value], ...] with secrets digested
    std::string headers = "[]";  // [[name, value], ...]
    std::string fields = "[]";   // [{name, value, file_name, content_type}, ...]
    std::string bodyKind, bodySha256, body;
    int status = 0;
    std::string fault, note;
};

struct ServiceEvent {
    std::string game, service, subject, characterId, event, route, note;
};

class Store {
public:
    Store() = default;
    // Stops the checkpoint thread once the step it is in has ended.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // One migration per step; user_version holds how many ran.

    bool Open(const std::filesystem::path& file, std::string* error);
    Db& Database() { return m_db; }

    // Loads a seed document (format in docs/backend.md). Replaces what it names, keeps the rest.
    bool LoadSeed(const nlohmann::json& seed, std::string* error);

    std::optional<GameRow> Game(const std::string& id);
    // Seeded endpoints of a service (up to three), empty when the seed gave none.
    std::vector<EndpointRow> Endpoints(const std::string& game, const std::string& service);
    // A text made from the seeded games and endpoints only (a name-service answer): made by
    // `make` once and kept until the next seed; nothing is kept when `make` answers nothing.
    std::optional<std::string> SeededText(const std::string& key,
                                          const std::function<std::optional<std::string>()>& make);
    nlohmann::json Switches(const std::string& game);
    std::optional<nlohmann::json> HotUpdate(const std::string& game);
    // A named JSON document of a game ("entrance", "client_config"), or none.
    std::optional<nlohmann::json> Document(const std::string& game, const std::string& name);

    // Writes `rows` as one transaction, in order, on the caller's thread; throws what failed it
    // (then none of them is in the file). A server thread writes the rows of the requests it
    // read together as one group.
    void WriteLogRows(const std::vector<LoggedRequest>& rows);
    // Log rows after `afterId`, oldest first, at most `limit`; `pathSuffix` filters when not empty.
    nlohmann::json RequestLog(int64_t afterId, int64_t limit, const std::string& pathSuffix);

    // What a service did with one of its subjects (order id, mail id, token digest), kept for
    // the admin API; events of one subject in the order they happened.
    void RecordEvent(const ServiceEvent& event);
    nlohmann::json Events(const std::string& service, const std::string& subject);

    // Called for every game a seed names, inside the seed's transaction (later tables hook in here).
    using SeedHook = std::function<void(const std::string& game, const nlohmann::json& entry)>;
    void AddSeedHook(SeedHook hook) { m_seedHooks.push_back(std::move(hook)); }

private:
    void Migrate();
    void LoadGame(const nlohmann::json& game);
    void LogCopierLoop();
    // Drops what the read cache holds; rows read before this are not kept.
    void ForgetCachedRows();

    Db m_db;
    std::vector<SeedHook> m_seedHooks;

    // Games and seeded endpoints change only through a seed, yet every request reads them:
    // rows read once are kept here until the next seed. Unknown games are not kept, and the
    // whole cache holds at most kMaxCachedRows entries (service names come from the client).
    static constexpr size_t kMaxCachedRows = 4096;
    std::mutex m_cacheLock;    // the four below
    uint64_t m_seedCount = 0;  // seeds begun or ended; a read that saw another count is not kept
    std::map<std::string, GameRow, std::less<>> m_cachedGames;
    std::map<std::pair<std::string, std::string>, std::vector<EndpointRow>> m_cachedEndpoints;
    static constexpr size_t kMaxSeededTexts = 256;  // their keys come from the client too
    std::map<std::string, std::string, std::less<>> m_seededTexts;

    // A due checkpoint runs on a thread of its own, so that no request waits for the copy and
    // sync of the log's bulk: its first step while commits go on, then the short second step
    // under the connection's lock, which keeps commits out.
    std::mutex m_logCopyLock;  // the three below
    bool m_logCopyAsked = false;
    bool m_logStopping = false;
    std::condition_variable m_logCopyWake;
    std::thread m_logCopier;  // started with the first checkpoint
};

}  // namespace QvnBackend
