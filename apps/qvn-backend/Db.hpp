#pragma once
// A small RAII layer over one SQLite connection shared by the server's threads. Callers hold
// Lock() for every statement and transaction; values are always bound, never spliced into SQL.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QvnBackend {

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    // A statement taken from `pool`, given back (reset, bindings cleared) when this ends.
    Statement(sqlite3* db, sqlite3_stmt* stmt, std::mutex& poolLock, std::vector<sqlite3_stmt*>& pool)
        : m_db(db), m_stmt(stmt), m_poolLock(&poolLock), m_pool(&pool) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::string_view text);
    // Binds without a copy: `text` must stay unchanged until the next Reset or the end.
    Statement& BindStatic(int index, std::string_view text);
    Statement& Bind(int index, int64_t value);
    Statement& BindNull(int index);
    // True while a row is available; throws on an error.
    bool Step();
    // Runs to completion; returns the number of changed rows.
    int Run();
    // Ready to run again; the bindings stay until they are bound anew.
    Statement& Reset();
    std::string Text(int column) const;
    int64_t Int(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::mutex* m_poolLock = nullptr;
    std::vector<sqlite3_stmt*>* m_pool = nullptr;
};

class Db {
public:
    Db() = default;
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Opens (creating) the file in WAL mode with foreign keys on.
    bool Open(const std::filesystem::path& file, std::string* error);
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(m_mutex); }
    void Exec(std::string_view sql);
    // Statements are prepared once per text and kept: a text in use (a nested statement of the
    // same text) gets a fresh one, which is kept too.
    Statement Prepare(std::string_view sql);
    // A checkpoint in two steps, once a commit asked for one (the log over SQLite's own
    // automatic size); commits no longer run one themselves. The first copies and syncs the
    // log's frames so far on a connection of its own while commits go on; the second copies
    // the few frames committed meanwhile on this connection under its lock (no commit in
    // between), so that the next commit starts the log from its beginning again. Run on a
    // thread of its own, so that no answer waits for the bulk.
    bool CheckpointDue() const { return m_checkpointDue.load(); }
    void Checkpoint();
    int64_t LastInsertId() const { return sqlite3_last_insert_rowid(m_db); }
    int UserVersion();
    void SetUserVersion(int version);
    sqlite3* Raw() { return m_db; }

    // Runs `body` in a transaction; rolls back and rethrows on an exception.
    template <typename F>
    void Transaction(F&& body) {
        auto lock = Lock();
        // Prepared once, as the statements are: a group of log rows is one transaction.
        Prepare("BEGIN IMMEDIATE").Run();
        try {
            body();
            Prepare("COMMIT").Run();
        } catch (...) {
            Exec("ROLLBACK");
            throw;
        }
    }

private:
    static constexpr size_t kMaxCachedTexts = 256;
    static constexpr int kCheckpointFrames = 1000;  // SQLite's own automatic checkpoint size
    static int OnWalCommit(void* self, sqlite3* db, const char* name, int frames);

    sqlite3* m_db = nullptr;
    sqlite3* m_copyDb = nullptr;  // the checkpoint's first step's own connection, used by one thread
    std::recursive_mutex m_mutex;
    std::mutex m_cacheLock;  // the prepared statements below, apart from the connection lock
    std::map<std::string, std::vector<sqlite3_stmt*>, std::less<>> m_cache;
    std::atomic<bool> m_checkpointDue{false};
};

}  // namespace QvnBackend
