/*
 * Holds the process-wide list of record types and decides which schemas may enter it. Register
 * validates a schema first, then compares it with any entry of the same name under the registry's
 * mutex. That mutex is not recursive, so code holding it must not call another RealmSchema method
 * that locks.
 */
#include "sdk/core/Realm/RealmSchema.hpp"

#include <algorithm>
#include <cctype>

namespace Zel {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<RealmObjectSchema> types;
};
Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

// Accepts 1 to 64 characters: "note_2" passes, "2note" and "a-b" do not. Identifiers cannot be
// bound as SQL values, so this check limits what reaches a statement's text. The unsigned char
// casts matter because a negative char is undefined for the cctype functions.
bool IsIdentifier(const std::string& name) {
    if (name.empty() || name.size() > 64 || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Column order counts: (id, text) and (text, id) are different schemas.
bool Same(const RealmObjectSchema& a, const RealmObjectSchema& b) {
    if (a.name != b.name || a.primaryKey != b.primaryKey || a.columns.size() != b.columns.size())
        return false;
    for (size_t i = 0; i < a.columns.size(); ++i) {
        if (a.columns[i].name != b.columns[i].name || a.columns[i].type != b.columns[i].type) return false;
    }
    return true;
}

}  // namespace

bool RealmObjectSchema::HasColumn(const std::string& column) const {
    return std::any_of(columns.begin(), columns.end(),
                       [&](const RealmColumn& c) { return c.name == column; });
}

bool RealmObjectSchema::IsValid() const {
    // The primary key needs no identifier check of its own: it must equal a column name, and the
    // loop checks those.
    if (!IsIdentifier(name) || columns.empty() || !HasColumn(primaryKey)) return false;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!IsIdentifier(columns[i].name)) return false;
        for (size_t j = 0; j < i; ++j) {
            if (columns[j].name == columns[i].name) return false;
        }
    }
    return true;
}

bool RealmSchema::Register(const RealmObjectSchema& schema) {
    if (!schema.IsValid()) return false;
    std::lock_guard lock(TheRegistry().mutex);
    for (const auto& known : TheRegistry().types) {
        // Registering an identical schema again succeeds without adding a second entry.
        if (known.name == schema.name) return Same(known, schema);
    }
    TheRegistry().types.push_back(schema);
    return true;
}

std::vector<RealmObjectSchema> RealmSchema::Types() {
    std::lock_guard lock(TheRegistry().mutex);
    // Returns a copy made under the lock, so callers can iterate while other threads register
    // types.
    return TheRegistry().types;
}

bool RealmSchema::IsRegistered(const std::string& name) {
    std::lock_guard lock(TheRegistry().mutex);
    return std::any_of(TheRegistry().types.begin(), TheRegistry().types.end(),
                       [&](const RealmObjectSchema& s) { return s.name == name; });
}

void RealmSchema::ClearForTests() {
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().types.clear();
}

}  // namespace Zel
