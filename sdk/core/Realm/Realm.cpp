/*
 * Stores records as rows of SQLite tables, one for each registered schema; names go into the SQL
 * text and values are bound as parameters. Open checks the schema version and creates the tables
 * before handing out the realm. Insert, Replace and Remove run inside Write, which locks and opens
 * a transaction; Find, All and Where go through Select, which takes the same lock but opens no
 * transaction. Statement wraps a prepared statement for one use. Failed prepares, binds and steps
 * come out as std::runtime_error.
 */
#include "sdk/core/Realm/Realm.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace Zel {
namespace {

// Quoting lets a name that is also an SQL keyword serve as a table or column name.
std::string Quoted(const std::string& identifier) { return "\"" + identifier + "\""; }

const char* TypeName(RealmColumnType type) {
    switch (type) {
        case RealmColumnType::Integer:
            return "INTEGER";
        case RealmColumnType::Real:
            return "REAL";
        case RealmColumnType::Text:
            return "TEXT";
        case RealmColumnType::Blob:
            return "BLOB";
    }
    return "TEXT";
}

const char* OpText(Realm::Op op) {
    switch (op) {
        case Realm::Op::Equal:
            return "=";
        case Realm::Op::NotEqual:
            return "<>";
        case Realm::Op::Less:
            return "<";
        case Realm::Op::LessOrEqual:
            return "<=";
        case Realm::Op::Greater:
            return ">";
        case Realm::Op::GreaterOrEqual:
            return ">=";
    }
    return "=";
}

// The caller owns the result and must finalize it. On failure SQLite leaves stmt null, so there is
// nothing to release before the throw.
sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db));
    return stmt;
}

// Works in two modes: built from SQL it owns the statement and finalizes it; built from a kept one
// it leaves the statement alive for the next call. Either way the destructor ends the statement,
// so inside a Write function it is finished before COMMIT.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : m_db(db), m_stmt(Prepare(db, sql)) {}
    // A kept statement, left reset and unbound for its next use.
    Statement(sqlite3* db, sqlite3_stmt* kept) : m_db(db), m_stmt(kept), m_kept(true) {}
    ~Statement() {
        if (!m_kept) {
            sqlite3_finalize(m_stmt);
            return;
        }
        // The reset is needed after a failed step too, or the kept statement could not be bound
        // again. Clearing the bindings frees the copies SQLite made of texts and blobs.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    // A copy would finalize the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameter indexes start at 1, while Column counts from 0. SQLITE_TRANSIENT makes SQLite copy
    // the bytes at once; Insert and Replace pass temporaries that are gone before Step runs.
    void Bind(int index, const RealmValue& value) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(value)) {
            rc = sqlite3_bind_null(m_stmt, index);
        } else if (auto* i = std::get_if<int64_t>(&value)) {
            rc = sqlite3_bind_int64(m_stmt, index, *i);
        } else if (auto* d = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(m_stmt, index, *d);
        } else if (auto* s = std::get_if<std::string>(&value)) {
            rc = sqlite3_bind_text(m_stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
        } else if (auto* b = std::get_if<std::vector<uint8_t>>(&value)) {
            rc = sqlite3_bind_blob(m_stmt, index, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) throw std::runtime_error(std::string("bind failed: ") + sqlite3_errmsg(m_db));
    }
    // True while a row is ready.
    bool Step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("step failed: ") + sqlite3_errmsg(m_db));
    }
    // Chooses by the type stored in this row, not by the declared column type; NULL comes back as
    // monostate. Texts and blobs are copied because SQLite's pointers end with the next step or
    // reset.
    RealmValue Column(int index) const {
        switch (sqlite3_column_type(m_stmt, index)) {
            case SQLITE_INTEGER:
                return static_cast<int64_t>(sqlite3_column_int64(m_stmt, index));
            case SQLITE_FLOAT:
                return sqlite3_column_double(m_stmt, index);
            case SQLITE_TEXT:
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index)),
                                   static_cast<size_t>(sqlite3_column_bytes(m_stmt, index)));
            case SQLITE_BLOB: {
                const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(m_stmt, index));
                return std::vector<uint8_t>(data, data + sqlite3_column_bytes(m_stmt, index));
            }
            default:
                return std::monostate{};
        }
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_kept = false;
};

}  // namespace

std::shared_ptr<Realm> Realm::Open(const std::string& path) {
    std::shared_ptr<Realm> realm(new Realm(path));
    // NOMUTEX turns off SQLite's own locking of the connection, so m_mutex must cover each use
    // once the realm is shared.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &realm->m_db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it holds the error text and
        // still has to be closed, so the message is copied before Close.
        const std::string error = realm->m_db ? sqlite3_errmsg(realm->m_db) : "out of memory";
        realm->Close();
        throw std::runtime_error("cannot open " + path + ": " + error);
    }
    // A lock held by another connection is waited for up to 5000 ms before the call fails.
    sqlite3_busy_timeout(realm->m_db, 5000);
    int version = 0;
    {
        // The block finalizes this statement before the handle may be closed below.
        Statement read(realm->m_db, "PRAGMA user_version");  // fails on a damaged file
        if (read.Step()) version = static_cast<int>(std::get<int64_t>(read.Column(0)));
    }
    if (version > SchemaVersion) {
        realm->Close();
        throw std::runtime_error("schema version " + std::to_string(version) + " is newer than " +
                                 std::to_string(SchemaVersion));
    }
    // Tables and version number are written in one transaction, so a failure leaves neither half
    // done. Existing tables are left as they are.
    realm->Write([&] {
        for (const auto& schema : RealmSchema::Types()) {
            std::string sql = "CREATE TABLE IF NOT EXISTS " + Quoted(schema.name) + " (";
            for (const auto& column : schema.columns)
                sql += Quoted(column.name) + " " + TypeName(column.type) + ", ";
            sql += "PRIMARY KEY (" + Quoted(schema.primaryKey) + "))";
            realm->Exec(sql);
        }
        // Columns the database adds by itself are the only migration.
        if (version < SchemaVersion) realm->Exec("PRAGMA user_version = " + std::to_string(SchemaVersion));
    });
    return realm;
}

Realm::~Realm() { Close(); }

// May be called repeatedly: the list is emptied and the handle nulled, so the destructor's call
// after an explicit Close does nothing. The kept statements go first because they belong to the
// connection.
void Realm::Close() {
    std::lock_guard lock(m_mutex);
    for (const auto& [name, kept] : m_inserts) sqlite3_finalize(kept.stmt);
    m_inserts.clear();
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool Realm::IsClosed() const {
    std::lock_guard lock(m_mutex);
    return m_db == nullptr;
}

// Expects the caller to hold m_mutex, so that the handle cannot be closed between this check and
// its use.
void Realm::CheckOpen() const {
    if (!m_db) throw std::runtime_error("the realm is closed");
}

void Realm::Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "unknown error";
        // The message was allocated by SQLite, so it is copied first and then released with
        // sqlite3_free.
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

void Realm::Write(const std::function<void()>& fn) {
    std::lock_guard lock(m_mutex);
    CheckOpen();
    // m_depth is read under the lock, so a value above 0 means this thread is already inside
    // Write. The inner call joins that transaction: Insert called from a Write function commits or
    // rolls back with the outer one.
    if (m_depth > 0) {
        fn();
        return;
    }
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not halfway through fn.
    Exec("BEGIN IMMEDIATE");
    ++m_depth;
    try {
        fn();
        --m_depth;
        Exec("COMMIT");
    } catch (...) {
        // Also reached when COMMIT itself fails. The result of ROLLBACK is ignored so that the
        // first exception is the one the caller sees.
        m_depth = 0;
        char* ignored = nullptr;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, &ignored);
        sqlite3_free(ignored);
        throw;
    }
}

// Runs before any SQL is built, so an unknown record type fails without starting a transaction. It
// returns the schema it was given, not the registered one.
const RealmObjectSchema& Realm::Known(const RealmObjectSchema& schema) const {
    if (!RealmSchema::IsRegistered(schema.name) || !schema.IsValid()) {
        throw std::runtime_error("record type not in the schema: " + schema.name);
    }
    return schema;
}

// Keeps one prepared INSERT per schema name and reuses it while the column names and their order
// stay the same. Columns id and name give INSERT INTO "T" ("id", "name") VALUES (?, ?), with id
// bound to 1 and name to 2. A column missing from the row is stored as NULL, and row entries
// outside the schema are ignored. An existing primary key makes Step throw.
void Realm::Insert(const RealmObjectSchema& schema, const RealmRow& row) {
    Known(schema);
    Write([&] {
        KeptInsert& kept = m_inserts[schema.name];
        const bool same = kept.stmt && std::equal(kept.columns.begin(), kept.columns.end(),
                                                  schema.columns.begin(), schema.columns.end(),
                                                  [](const std::string& name, const RealmColumn& column) {
                                                      return name == column.name;
                                                  });
        if (!same) {
            std::string names, marks;
            kept.columns.clear();
            for (const auto& column : schema.columns) {
                names += (names.empty() ? "" : ", ") + Quoted(column.name);
                marks += marks.empty() ? "?" : ", ?";
                kept.columns.push_back(column.name);
            }
            sqlite3_finalize(kept.stmt);
            // Cleared before Prepare, which may throw: the map would otherwise keep a finalized
            // pointer that Close finalizes again.
            kept.stmt = nullptr;
            kept.stmt = Prepare(
                m_db, "INSERT INTO " + Quoted(schema.name) + " (" + names + ") VALUES (" + marks + ")");
        }
        Statement insert(m_db, kept.stmt);
        int index = 1;
        for (const auto& column : schema.columns) {
            auto it = row.find(column.name);
            insert.Bind(index++, it == row.end() ? RealmValue() : it->second);
        }
        insert.Step();
    });
}

// Overwrites the whole record: a column missing from the row becomes NULL instead of keeping its
// value. With columns id, name and age and key id, name and age take parameters 1 and 2 and the
// key takes 3. If no row has the key, nothing changes and nothing is reported.
void Realm::Replace(const RealmObjectSchema& schema, const RealmRow& row) {
    Known(schema);
    Write([&] {
        std::string sets;
        for (const auto& column : schema.columns) {
            if (column.name == schema.primaryKey) continue;
            sets += (sets.empty() ? "" : ", ") + Quoted(column.name) + " = ?";
        }
        // A schema with just its key column has nothing to set, and an UPDATE without assignments
        // would not parse.
        if (sets.empty()) return;
        Statement update(m_db, "UPDATE " + Quoted(schema.name) + " SET " + sets + " WHERE " +
                                   Quoted(schema.primaryKey) + " = ?");
        int index = 1;
        for (const auto& column : schema.columns) {
            if (column.name == schema.primaryKey) continue;
            auto it = row.find(column.name);
            update.Bind(index++, it == row.end() ? RealmValue() : it->second);
        }
        // A row without its key binds NULL here, and a comparison with NULL matches no record.
        auto key = row.find(schema.primaryKey);
        update.Bind(index, key == row.end() ? RealmValue() : key->second);
        update.Step();
    });
}

bool Realm::Remove(const RealmObjectSchema& schema, const std::string& primaryKey) {
    Known(schema);
    bool removed = false;
    Write([&] {
        Statement remove(
            m_db, "DELETE FROM " + Quoted(schema.name) + " WHERE " + Quoted(schema.primaryKey) + " = ?");
        remove.Bind(1, primaryKey);
        remove.Step();
        // Read inside the transaction function, while the lock keeps other statements on this
        // connection from changing the count.
        removed = sqlite3_changes(m_db) > 0;
    });
    return removed;
}

// The where text is pasted in as it is, so it must be empty or start with a space, and values fill
// its question marks from left to right. The lock is held until the last row is copied. Called
// inside Write on the same thread, it sees that transaction's uncommitted changes.
std::vector<RealmRow> Realm::Select(const RealmObjectSchema& schema, const std::string& where,
                                    const std::vector<RealmValue>& values) {
    Known(schema);
    std::lock_guard lock(m_mutex);
    CheckOpen();
    std::string names;
    // Naming the columns makes result position i match schema.columns[i], whatever order the table
    // has on disk.
    for (const auto& column : schema.columns) names += (names.empty() ? "" : ", ") + Quoted(column.name);
    Statement select(m_db, "SELECT " + names + " FROM " + Quoted(schema.name) + where + " ORDER BY rowid");
    for (size_t i = 0; i < values.size(); ++i) select.Bind(static_cast<int>(i + 1), values[i]);
    std::vector<RealmRow> rows;
    while (select.Step()) {
        RealmRow row;
        for (size_t i = 0; i < schema.columns.size(); ++i)
            row[schema.columns[i].name] = select.Column(static_cast<int>(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The primary key is unique, so there is at most one row to take.
std::optional<RealmRow> Realm::Find(const RealmObjectSchema& schema, const std::string& primaryKey) {
    auto rows = Select(schema, " WHERE " + Quoted(schema.primaryKey) + " = ?", {primaryKey});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::vector<RealmRow> Realm::All(const RealmObjectSchema& schema) { return Select(schema, "", {}); }

std::vector<RealmRow> Realm::Where(const RealmObjectSchema& schema, const std::string& column, Op op,
                                   const RealmValue& value) {
    // The column name becomes part of the SQL text, so it must be one the schema lists; the value
    // is bound. Op::Less on age with 18 gives WHERE "age" < ?, and a null value matches no row
    // under any operator.
    if (!schema.HasColumn(column)) throw std::runtime_error("no column " + column + " in " + schema.name);
    return Select(schema, " WHERE " + Quoted(column) + " " + OpText(op) + " ?", {value});
}

}  // namespace Zel
