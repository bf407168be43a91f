#pragma once
// The SDK's local object databases: one file per key (the character id) in
// "<internal files>/zel/database", key + ".realm", kept open and cached while in use.
//
// The key must be one safe path component; another is refused with an error line and no
// file. Opening, caching, closing and deleting run under one re-entrant lock; the record
// operations use the instance outside it. Write errors reach the caller (after the lock is
// released); open failures are logged and answer none.

#include <cstddef>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Realm/Realm.hpp"
#include "sdk/core/Realm/RealmSchema.hpp"

namespace Zel {

// A live view of every stored object of one type: each read (size, iteration, ToVector)
// queries the database again, so objects added or removed after GetAll show.
template <RealmObject T>
class RealmResults {
public:
    class Iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        explicit Iterator(std::shared_ptr<const std::vector<T>> items) : m_items(std::move(items)) {}
        const T& operator*() const { return (*m_items)[m_at]; }
        const T* operator->() const { return &(*m_items)[m_at]; }
        Iterator& operator++() {
            ++m_at;
            return *this;
        }
        bool operator==(std::default_sentinel_t) const { return !m_items || m_at >= m_items->size(); }

    private:
        std::shared_ptr<const std::vector<T>> m_items;  // the objects when the iteration began
        size_t m_at = 0;
    };

    explicit RealmResults(std::shared_ptr<Realm> realm) : m_realm(std::move(realm)) {}
    std::vector<T> ToVector() const {
        std::vector<T> out;
        for (const auto& row : m_realm->All(T::Schema())) out.push_back(T::FromRow(row));
        return out;
    }
    size_t size() const { return m_realm->All(T::Schema()).size(); }
    bool empty() const { return size() == 0; }
    // One query per iteration.
    Iterator begin() const { return Iterator(std::make_shared<const std::vector<T>>(ToVector())); }
    std::default_sentinel_t end() const { return {}; }

private:
    std::shared_ptr<Realm> m_realm;
};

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
    // Every stored object of the type, in insertion order, as a live view of the current
    // database.
    template <RealmObject T>
    RealmResults<T> GetAll() {
        return RealmResults<T>(Require());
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

    static std::recursive_mutex _lock;
    std::map<std::string, std::shared_ptr<Realm>> _realmInstances;
    std::string _databaseDirectory;
    std::optional<std::string> _userId;
};

}  // namespace Zel
