#pragma once
// The record types of the SDK's local object database. Each type registers its table
// (columns and primary key) once at start-up; the database reads no field itself: a type
// turns itself into a row and back.
//
//   struct Note {
//       static const Zel::RealmObjectSchema& Schema();   // "Note", {"id" Text, ...}, "id"
//       Zel::RealmRow ToRow() const;
//       static Note FromRow(const Zel::RealmRow& row);
//   };
//   Zel::RealmSchema::Register<Note>();

#include <concepts>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace Zel {

using RealmValue = std::variant<std::monostate, int64_t, double, std::string, std::vector<uint8_t>>;
using RealmRow = std::map<std::string, RealmValue>;

enum class RealmColumnType { Integer, Real, Text, Blob };

struct RealmColumn {
    std::string name;
    RealmColumnType type = RealmColumnType::Text;
};

struct RealmObjectSchema {
    std::string name;  // the table; letters, digits and '_' only
    std::vector<RealmColumn> columns;
    std::string primaryKey;  // one of the columns, stored as text

    bool HasColumn(const std::string& column) const;
    // Names of plain identifier form, a primary key among the columns.
    bool IsValid() const;
};

template <class T>
concept RealmObject = requires(const T& item, const RealmRow& row) {
    { T::Schema() } -> std::convertible_to<const RealmObjectSchema&>;
    { item.ToRow() } -> std::convertible_to<RealmRow>;
    { T::FromRow(row) } -> std::convertible_to<T>;
};

class RealmSchema {
public:
    // False (and nothing registered) for an invalid schema or a second, different one
    // under the same name.
    static bool Register(const RealmObjectSchema& schema);
    template <RealmObject T>
    static bool Register() {
        return Register(T::Schema());
    }
    static std::vector<RealmObjectSchema> Types();
    static bool IsRegistered(const std::string& name);
    // For tests: forget every type.
    static void ClearForTests();
};

}  // namespace Zel
