#pragma once
// The SDK's local object databases: one file per key (the character id) in
// "<internal files>/zel/database", key + ".realm", kept open and cached while in use.
//
// The key must be one safe path component; another is refused with an error line and no
// file. Opening, caching, closing and deleting run under one re-entrant lock; the record
// operations use the instance outside it. Write errors reach the caller (after the lock is
// released); open failures are logged and answer none.

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Realm/Realm.hpp"
#include "sdk/core/Realm/RealmSchema.hpp"

namespace Zel {

class RealmManager {
public:
    static RealmManager& Instance();

    // With the switch "enable_sync_private_history" on: keeps the key and opens its
    // database at once; otherwise nothing changes.
    void SetUserId(const std::string& userId);
    std::shared_ptr<Realm> GetRealmInstance();

    template <RealmObject T>
    void Add(const T& item) {
        Require()->Insert(T::Schema(), item.ToRow());
    }
    // The same add on a worker; the future carries the transaction's outcome.
    template <RealmObject T>
    std::future<void> AddAsync(const T& item) {
        std::shared_ptr<Realm> realm = GetRealmInstance();
        RealmRow row = item.ToRow();
        return std::async(std::launch::async, [realm, row = std::move(row)] {
            if (!realm) throw std::runtime_error("no realm instance");
            realm->Insert(T::Schema(), row);
        });
    }
    template <RealmObject T>
    void Delete(const std::string& primaryKey) {
        Require()->Remove(T::Schema(), primaryKey);
    }
    // Runs updateAction on the stored object inside one write transaction; nothing when
    // no object has that key.
    template <RealmObject T, class F>
    void Update(const std::string& primaryKey, F&& updateAction) {
        std::shared_ptr<Realm> realm = Require();
        realm->Write([&] {
            auto row = realm->Find(T::Schema(), primaryKey);
            if (!row) return;
            T item = T::FromRow(*row);
            updateAction(item);
            RealmRow changed = item.ToRow();
            changed[T::Schema().primaryKey] = (*row)[T::Schema().primaryKey];  // the key stays
            realm->Replace(T::Schema(), changed);
        });
    }
    // A snapshot of every stored object of the type, in insertion order.
    template <RealmObject T>
    std::vector<T> GetAll() {
        return Convert<T>(Require()->All(T::Schema()));
    }

    void CloseAllRealms();
    // Closes every open instance, then deletes the current key's files.
    void DeleteRealmInstance();

    std::string DatabaseDirectory() const;
    std::optional<std::string> UserId() const;
    std::string DatabasePath(const std::string& key) const;
    // The app's internal files folder: the activity's getFilesDir, else
    // "/data/data/" + identifier + "/files".
    static std::string GetWritableOsLocation();

    // A new process: closes everything and forgets the key and folder (for tests).
    void ResetForTests();

private:
    RealmManager();
    std::shared_ptr<Realm> Require();
    template <RealmObject T>
    static std::vector<T> Convert(const std::vector<RealmRow>& rows) {
        std::vector<T> out;
        out.reserve(rows.size());
        for (const auto& row : rows) out.push_back(T::FromRow(row));
        return out;
    }

    static std::recursive_mutex _lock;
    std::map<std::string, std::shared_ptr<Realm>> _realmInstances;
    std::string _databaseDirectory;
    std::optional<std::string> _userId;
};

}  // namespace Zel
