#pragma once
// A small RAII layer over one SQLite connection shared by the server's threads. Callers hold
// Lock() for every statement and transaction; values are always bound, never spliced into SQL.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace QvnBackend {

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, int64_t value);
    Statement& BindNull(int index);
    // True while a row is available; throws on an error.
    bool Step();
    // Runs to completion; returns the number of changed rows.
    int Run();
    std::string Text(int column) const;
    int64_t Int(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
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
    Statement Prepare(std::string_view sql) { return Statement(m_db, sql); }
    int64_t LastInsertId() const { return sqlite3_last_insert_rowid(m_db); }
    int UserVersion();
    void SetUserVersion(int version);
    sqlite3* Raw() { return m_db; }

    // Runs `body` in a transaction; rolls back and rethrows on an exception.
    template <typename F>
    void Transaction(F&& body) {
        auto lock = Lock();
        Exec("BEGIN IMMEDIATE");
        try {
            body();
            Exec("COMMIT");
        } catch (...) {
            Exec("ROLLBACK");
            throw;
        }
    }

private:
    sqlite3* m_db = nullptr;
    std::recursive_mutex m_mutex;
};

}  // namespace QvnBackend
