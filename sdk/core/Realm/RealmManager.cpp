/*
 * Keeps one user key and a cache of open databases, and turns the key into a file path under the
 * app's internal folder. SetUserId stores the key and opens its database at once; GetRealmInstance
 * later serves the cached instance or opens the file again. Open failures end there as a log line
 * and a null pointer, which Require turns into an exception for the record operations. The methods
 * call each other with _lock held, so the mutex has to stay recursive.
 */
#include "sdk/core/Realm/RealmManager.hpp"

#include <filesystem>

#include "engine/Application.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

namespace fs = std::filesystem;

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "RealmManager");
}
void LogError(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->LogError(text);
}

}  // namespace

std::recursive_mutex RealmManager::_lock;

// Created on the first call and never destroyed, so the reference stays valid until the process
// ends.
RealmManager& RealmManager::Instance() {
    static RealmManager* instance = new RealmManager();
    return *instance;
}

RealmManager::RealmManager() {
    _databaseDirectory = GetWritableOsLocation() + "/zel/database";
    std::error_code ec;
    fs::create_directories(_databaseDirectory, ec);
    // The error_code overload keeps a folder failure from throwing out of the constructor.
    if (ec) Log("RealmManager cannot create " + _databaseDirectory + ": " + ec.message());
}

void RealmManager::ResetForTests() {
    std::lock_guard lock(_lock);
    CloseAllRealms();
    _userId.reset();
    _databaseDirectory = GetWritableOsLocation() + "/zel/database";
    std::error_code ec;
    fs::create_directories(_databaseDirectory, ec);
}

std::string RealmManager::GetWritableOsLocation() {
    const std::string fallback = "/data/data/" + Engine::Application::Identifier() + "/files";
    try {
        Engine::JavaClass player(Engine::JavaBridge::PlayerClassName);
        Engine::JavaObject activity =
            player.GetStatic<Engine::JavaObject>(Engine::JavaBridge::CurrentActivityField);
        Engine::JavaObject dir = activity.Call<Engine::JavaObject>("getFilesDir");
        auto path = dir.Call<std::optional<std::string>>("getAbsolutePath");
        if (path) return *path;
        // A null path and a thrown std::exception both end at the fallback, so the caller gets a
        // path either way.
        Log("Using fallback path");
    } catch (const std::exception& e) {
        Log(e.what());
    }
    return fallback;
}

std::string RealmManager::DatabaseDirectory() const {
    std::lock_guard lock(_lock);
    return _databaseDirectory;
}

std::optional<std::string> RealmManager::UserId() const {
    std::lock_guard lock(_lock);
    return _userId;
}

std::string RealmManager::DatabasePath(const std::string& key) const {
    // Joining with an absolute key would discard the folder, so this relies on the check in
    // SetUserId. Key "42" gives "42.realm" inside the folder.
    return (fs::path(DatabaseDirectory()) / (key + ".realm")).string();
}

void RealmManager::SetUserId(const std::string& userId) {
    if (!ZelSwitch::GetSwitch(ZelSwitch::Key_PrivateChatHistorySync, false)) return;
    // The key names a file: one plain path component only.
    if (!Engine::PathSafety::IsSafeComponent(userId)) {
        LogError("RealmManager.SetUserId refused a key that is no plain file name.");
        return;
    }
    {
        std::lock_guard lock(_lock);
        _userId = userId;
    }
    // The result is ignored: if opening fails the key stays set, and the next GetRealmInstance
    // tries again. Databases of earlier keys stay open in the cache.
    GetRealmInstance();
}

std::shared_ptr<Realm> RealmManager::GetRealmInstance() {
    std::lock_guard lock(_lock);
    try {
        // Thrown inside the try, so a missing key takes the same log-and-null path as a failed
        // open.
        if (!_userId) throw std::runtime_error("no user id set");
        auto it = _realmInstances.find(*_userId);
        // An instance closed elsewhere may still be cached; it falls through and is replaced by a
        // fresh one. Holding the lock across Open keeps two threads from opening the same key
        // twice.
        if (it != _realmInstances.end() && !it->second->IsClosed()) return it->second;
        auto realm = Realm::Open(DatabasePath(*_userId));
        _realmInstances[*_userId] = realm;
        return realm;
    } catch (const std::exception& e) {
        Log(std::string("RealmManager.GetRealmInstance() exception: ") + e.what());
        return nullptr;
    }
}

std::shared_ptr<Realm> RealmManager::Require() {
    auto realm = GetRealmInstance();
    if (!realm) throw std::runtime_error("no realm instance");
    return realm;
}

void RealmManager::CloseAllRealms() {
    std::lock_guard lock(_lock);
    // Clearing the map drops only the cache's references; the explicit Close also shuts instances
    // that callers still hold.
    for (auto& [key, realm] : _realmInstances) realm->Close();
    _realmInstances.clear();
}

void RealmManager::DeleteRealmInstance() {
    std::lock_guard lock(_lock);
    CloseAllRealms();
    if (!_userId) return;
    const std::string path = DatabasePath(*_userId);
    // SQLite's side files go with the database, since a leftover journal could be applied to a new
    // file of the same name. Removing a file that does not exist is no error.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path + suffix);
}

}  // namespace Zel
