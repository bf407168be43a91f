#pragma once
// One open object database: a SQLite file holding a table per registered record type,
// schema version 1 in user_version. Every statement binds its values; identifiers come
// only from registered schemas. Any thread; calls on one instance are serialised.
// Failures are std::runtime_error (a duplicate primary key among them).

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sdk/core/Realm/RealmSchema.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace Zel {

class Realm {
public:
    static constexpr int SchemaVersion = 1;
    // Comparisons a query may use on a declared column.
    enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

    // Opens (creating when missing) the file and the tables of every registered type.
    // Throws for a damaged file or a newer schema version; the file is left as it was.
    static std::shared_ptr<Realm> Open(const std::string& path);
    ~Realm();
    Realm(const Realm&) = delete;
    Realm& operator=(const Realm&) = delete;

    const std::string& Path() const { return m_path; }
    void Close();
    bool IsClosed() const;

    // One write transaction around fn: committed when fn returns, rolled back when it throws.
    void Write(const std::function<void()>& fn);
    // Inside or outside Write (alone it is its own transaction).
    void Insert(const RealmObjectSchema& schema, const RealmRow& row);
    void Replace(const RealmObjectSchema& schema, const RealmRow& row);
    bool Remove(const RealmObjectSchema& schema, const std::string& primaryKey);
    std::optional<RealmRow> Find(const RealmObjectSchema& schema, const std::string& primaryKey);
    std::vector<RealmRow> All(const RealmObjectSchema& schema);
    std::vector<RealmRow> Where(const RealmObjectSchema& schema, const std::string& column, Op op,
                                const RealmValue& value);

private:
    explicit Realm(std::string path) : m_path(std::move(path)) {}
    void Exec(const std::string& sql);
    void CheckOpen() const;
    const RealmObjectSchema& Known(const RealmObjectSchema& schema) const;
    std::vector<RealmRow> Select(const RealmObjectSchema& schema, const std::string& where,
                                 const std::vector<RealmValue>& values);

    std::string m_path;
    mutable std::recursive_mutex m_mutex;
    sqlite3* m_db = nullptr;
    int m_depth = 0;  // nested Write calls
    // Inserts prepared once per record type (and its columns) and reused, reset after each
    // row; finalized at Close.
    struct KeptInsert {
        sqlite3_stmt* stmt = nullptr;
        std::vector<std::string> columns;
    };
    std::unordered_map<std::string, KeptInsert> m_inserts;
};

}  // namespace Zel
