#include "engine/ProtectedStorage.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Log.hpp"

namespace Engine {
namespace {

constexpr std::string_view kMagic = "QVNPS1";
constexpr size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;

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
    std::string key = ReadAll(path);
    if (key.size() == kKeyBytes) return key;
    key.assign(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(kKeyBytes)) != 1) return {};
    AtomicWriteOptions options;
    options.mode = 0600;
    options.createFolders = true;
    const std::string error = WriteFileAtomic(path, key, options);
    if (!error.empty()) {
        Log::Error("protected storage key: " + error);
        return {};
    }
    return key;
}

nlohmann::json Load(const std::string& key) {
    const std::string data = ReadAll(ProtectedStorage::FilePath());
    if (data.size() < kMagic.size() + kNonceBytes + kTagBytes ||
        data.compare(0, kMagic.size(), kMagic) != 0) {
        return nlohmann::json::object();
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(data.data() + kMagic.size());
    const size_t cipherLength = data.size() - kMagic.size() - kNonceBytes - kTagBytes;
    const auto* cipher = nonce + kNonceBytes;
    const auto* tag = cipher + cipherLength;
    std::string plain(cipherLength, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0, total = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 nonce) == 1 &&
              EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &length, cipher,
                                static_cast<int>(cipherLength)) == 1;
    total = length;
    ok = ok &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, const_cast<unsigned char*>(tag)) == 1 &&
         EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + total, &length) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return nlohmann::json::object();  // damaged or another key: empty
    nlohmann::json doc = nlohmann::json::parse(plain, nullptr, false);
    return doc.is_object() ? doc : nlohmann::json::object();
}

bool Store(const std::string& key, const nlohmann::json& doc) {
    const std::string plain = doc.dump();
    unsigned char nonce[kNonceBytes];
    if (RAND_bytes(nonce, kNonceBytes) != 1) return false;
    std::string cipher(plain.size(), '\0');
    unsigned char tag[kTagBytes];
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    bool ok =
        ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           nonce) == 1 &&
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &length,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return false;
    std::string file(kMagic);
    file.append(reinterpret_cast<const char*>(nonce), kNonceBytes);
    file += cipher;
    file.append(reinterpret_cast<const char*>(tag), kTagBytes);
    AtomicWriteOptions options;
    options.mode = 0600;
    options.createFolders = true;
    const std::string error = WriteFileAtomic(ProtectedStorage::FilePath(), file, options);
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
    HostKey() = key.size() == kKeyBytes ? std::move(key) : std::string();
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
