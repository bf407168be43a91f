#include "engine/ProtectedStorage.hpp"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "engine/Application.hpp"
#include "engine/Crypto/AesGcm.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Log.hpp"
#include "engine/Text/JsonDepth.hpp"

namespace Engine {
namespace {

constexpr std::string_view kMagic = "QVNPS1";

std::mutex& Mutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

std::string& HostKey() {
    static std::string* key = new std::string();
    return *key;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The key: the host's, else the key file's (made once, exclusively, mode 0600).
std::string Key() {
    if (!HostKey().empty()) return HostKey();
    const std::string path = ProtectedStorage::KeyPath();
    if (std::string stored = ReadAll(path); stored.size() == AesGcm::KeyBytes) return stored;
    const std::optional<std::string> key = AesGcm::NewKey();
    if (!key) return {};
    AtomicWriteOptions options;
    options.mode = 0600;
    options.createFolders = true;
    const std::string error = WriteFileAtomic(path, *key, options);
    if (!error.empty()) {
        Log::Error("protected storage key: " + error);
        return {};
    }
    return *key;
}

nlohmann::json Load(const std::string& key) {
    const auto plain = AesGcm::Open(key, ReadAll(ProtectedStorage::FilePath()), kMagic);
    if (!plain) return nlohmann::json::object();  // damaged or another key: empty
    // The store is written back with a recursive dump: a deep text reads as damaged.
    nlohmann::json doc = ParseOutsideJson(*plain, 64);
    return doc.is_object() ? doc : nlohmann::json::object();
}

bool Store(const std::string& key, const nlohmann::json& doc) {
    const auto file = AesGcm::Seal(key, doc.dump(), kMagic);
    if (!file) return false;
    AtomicWriteOptions options;
    options.mode = 0600;
    options.createFolders = true;
    const std::string error = WriteFileAtomic(ProtectedStorage::FilePath(), *file, options);
    if (!error.empty()) {
        Log::Error("protected storage: " + error);
        return false;
    }
    return true;
}

}  // namespace

std::string ProtectedStorage::FilePath() { return Application::PersistentDataPath() + "/protected.dat"; }
std::string ProtectedStorage::KeyPath() { return Application::PersistentDataPath() + "/protected.key"; }

void ProtectedStorage::SetHostKey(std::string key) {
    std::lock_guard lock(Mutex());
    HostKey() = key.size() == AesGcm::KeyBytes ? std::move(key) : std::string();
}

std::optional<std::string> ProtectedStorage::Get(std::string_view name) {
    std::lock_guard lock(Mutex());
    const std::string key = Key();
    if (key.empty()) return std::nullopt;
    const nlohmann::json doc = Load(key);
    auto it = doc.find(std::string(name));
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool ProtectedStorage::Set(std::string_view name, std::string_view value) {
    std::lock_guard lock(Mutex());
    const std::string key = Key();
    if (key.empty()) return false;
    nlohmann::json doc = Load(key);
    doc[std::string(name)] = std::string(value);
    return Store(key, doc);
}

bool ProtectedStorage::Delete(std::string_view name) {
    std::lock_guard lock(Mutex());
    const std::string key = Key();
    if (key.empty()) return false;
    nlohmann::json doc = Load(key);
    if (!doc.contains(std::string(name))) return true;
    doc.erase(std::string(name));
    return Store(key, doc);
}

}  // namespace Engine
