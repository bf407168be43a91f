#include "sdk/pay/PayStoreFiles.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <span>

#include "engine/Crypto/AesGcm.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/ProtectedStorage.hpp"
#include "engine/Text/Base64.hpp"
#include "sdk/channel/PayReports.hpp"

namespace Zel::PayStoreFiles {
namespace {

// The device-bound key of the sealed purchase secrets, kept in the protected key store.
constexpr const char* kKeyName = "ZelPayStoreKey";
// Sealed value (Engine::AesGcm): magic, nonce, ciphertext, tag.
constexpr std::string_view kSealMagic = "ZPS1";

std::span<const uint8_t> Span(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::mutex& KeyMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

// The key once read, for the process (every store write seals each secret).
std::optional<std::string>& CachedKey() {
    static auto* key = new std::optional<std::string>();
    return *key;
}

// The key, created on first use. Nothing when the key store cannot keep one.
std::optional<std::string> DeviceKey(bool create) {
    std::lock_guard lock(KeyMutex());
    if (CachedKey()) return CachedKey();
    if (auto stored = Engine::ProtectedStorage::Get(kKeyName)) {
        auto key = Engine::Base64::Decode(*stored);
        if (key && key->size() == Engine::AesGcm::KeyBytes)
            return CachedKey() = std::string(key->begin(), key->end());
    }
    if (!create) return std::nullopt;
    auto key = Engine::AesGcm::NewKey();
    if (!key || !Engine::ProtectedStorage::Set(kKeyName, Engine::Base64::Encode(Span(*key))))
        return std::nullopt;
    return CachedKey() = key;
}

template <class Map, class Get, class Put>
void ForEachSecret(Map& map, Get get, Put put) {
    for (auto& [name, value] : map)
        if (PayReports::IsSecretMember(name))
            if (const std::string* text = get(value)) put(value, *text);
}

}  // namespace

std::string Seal(const std::string& plain) {
    if (plain.empty()) return "";
    if (auto key = DeviceKey(true)) {
        if (auto sealed = Engine::AesGcm::Seal(*key, plain, kSealMagic))
            return Engine::Base64::Encode(Span(*sealed));
    }
    PayReports::Log("Protected key store unavailable, purchase secret not kept.");
    return "";
}

std::string Open(const std::string& stored) {
    if (stored.empty()) return "";
    auto bytes = Engine::Base64::Decode(stored);
    if (!bytes) return stored;
    const std::string raw(bytes->begin(), bytes->end());
    if (!Engine::AesGcm::LooksSealed(raw, kSealMagic)) return stored;
    if (auto key = DeviceKey(false)) {
        if (auto plain = Engine::AesGcm::Open(*key, raw, kSealMagic)) return *plain;
    }
    PayReports::Log("Sealed purchase secret cannot be opened on this device.");
    return "";
}

void SealSecrets(ObjectMap& entry) {
    ForEachSecret(
        entry, [](Object& v) { return v.GetString(); },
        [](Object& v, const std::string& t) { v = Object(Seal(t)); });
}
void OpenSecrets(ObjectMap& entry) {
    ForEachSecret(
        entry, [](Object& v) { return v.GetString(); },
        [](Object& v, const std::string& t) { v = Object(Open(t)); });
}
void SealSecrets(CompletePaymentRecord& record) {
    ForEachSecret(
        record, [](std::string& v) { return &v; }, [](std::string& v, const std::string& t) { v = Seal(t); });
}
void OpenSecrets(CompletePaymentRecord& record) {
    ForEachSecret(
        record, [](std::string& v) { return &v; }, [](std::string& v, const std::string& t) { v = Open(t); });
}

Engine::AtomicWriteOptions Private() {
    Engine::AtomicWriteOptions options;
    options.mode = 0600;
    return options;
}

namespace {
std::mutex& SweptMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::set<std::string>& Swept() {
    static auto* swept = new std::set<std::string>();
    return *swept;
}
}  // namespace

void SweepOnce(const std::string& path) {
    {
        std::lock_guard lock(SweptMutex());
        if (!Swept().insert(path).second) return;
    }
    Engine::RemoveAtomicLeftovers(path);
}

void ForgetSweepsForTests() {
    {
        std::lock_guard lock(SweptMutex());
        Swept().clear();
    }
    std::lock_guard lock(KeyMutex());
    CachedKey().reset();
}

}  // namespace Zel::PayStoreFiles
