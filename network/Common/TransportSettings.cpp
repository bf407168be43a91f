/*
 * Keeps one process-wide set of transport settings behind a mutex and hands out copies. Getters
 * and setters run the one-time environment load before they take the lock, because that load takes
 * the same non-recursive mutex itself. File values and setter values pass the same checks before
 * they are stored.
 */
#include "network/Common/TransportSettings.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "network/Crypto/Rsa.hpp"
#include "network/Helper/Socket.hpp"
#include "network/Helper/TransportLog.hpp"

namespace Net::Common {

namespace {
struct Values {
    std::string rsaPub;
    std::string rsaKey;
    std::string listenAddress = TransportSettings::DefaultListenAddress;
};

std::mutex g_lock;
// Allocated on first use and not destroyed, so settings stay readable while other static objects
// are torn down. Callers hold g_lock.
Values& Current() {
    static auto* v = new Values();
    return *v;
}

// CheckIsPub throws on malformed XML or bad Base64; here that counts as "not a public key".
bool IsPub(const std::string& xml) {
    try {
        return Crypto::Rsa::CheckIsPub(xml);
    } catch (const std::exception&) {
        return false;
    }
}
bool IsKey(const std::string& xml) {
    try {
        return Crypto::Rsa::CheckIsKey(xml);
    } catch (const std::exception&) {
        return false;
    }
}
bool IsAddress(const std::string& a) {
    Helper::IPEndPoint ep;
    return Helper::IPEndPoint::Parse(a, 0, ep);
}

void LoadFromEnvironmentOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* path = std::getenv("QVN_TRANSPORT_SETTINGS");
        if (!path || !*path) return;
        // A failed load is logged and not retried; the values stay as they were.
        if (auto err = TransportSettings::LoadFile(path))
            Helper::TransportLog::Error("Transport settings " + std::string(path) + ": " + *err);
    });
}
}  // namespace

std::optional<std::string> TransportSettings::LoadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return "cannot read the file";
    // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return "not a JSON object";
    // Works on a copy, so an error in a later field leaves the earlier ones unapplied too. The
    // lock is not held during the key checks.
    Values v;
    {
        std::lock_guard lock(g_lock);
        v = Current();
    }
    // An absent name keeps the current value: a file with just "ListenAddress" leaves both keys
    // alone. A value that is not a string fails.
    auto text = [&](const char* name, std::string& dst) -> bool {
        if (!j.contains(name)) return true;
        if (!j[name].is_string()) return false;
        dst = j[name].get<std::string>();
        return true;
    };
    if (!text("DefaultRsaPub", v.rsaPub) || (!v.rsaPub.empty() && !IsPub(v.rsaPub)))
        return "DefaultRsaPub is not an XML public key";
    if (!text("DefaultRsaKey", v.rsaKey) || (!v.rsaKey.empty() && !IsKey(v.rsaKey)))
        return "DefaultRsaKey is not a complete XML key pair";
    // Unlike the keys, the address has no "none" form, so an empty string gets no exemption from
    // the check.
    if (!text("ListenAddress", v.listenAddress) || !IsAddress(v.listenAddress))
        return "ListenAddress is not a literal IP address";
    std::lock_guard lock(g_lock);
    Current() = v;
    return std::nullopt;
}

std::string TransportSettings::DefaultRsaPub() {
    LoadFromEnvironmentOnce();
    std::lock_guard lock(g_lock);
    return Current().rsaPub;
}
std::string TransportSettings::DefaultRsaKey() {
    LoadFromEnvironmentOnce();
    std::lock_guard lock(g_lock);
    return Current().rsaKey;
}
std::string TransportSettings::ListenAddress() {
    LoadFromEnvironmentOnce();
    std::lock_guard lock(g_lock);
    return Current().listenAddress;
}

bool TransportSettings::SetDefaultRsaPub(const std::string& xml) {
    if (!xml.empty() && !IsPub(xml)) return false;
    // The environment file is loaded before the value is stored; otherwise the first getter would
    // load it later and overwrite this value.
    LoadFromEnvironmentOnce();
    std::lock_guard lock(g_lock);
    Current().rsaPub = xml;
    return true;
}
bool TransportSettings::SetDefaultRsaKey(const std::string& xml) {
    if (!xml.empty() && !IsKey(xml)) return false;
    LoadFromEnvironmentOnce();
    std::lock_guard lock(g_lock);
    Current().rsaKey = xml;
    return true;
}
bool TransportSettings::SetListenAddress(const std::string& a) {
    if (!IsAddress(a)) return false;
    LoadFromEnvironmentOnce();
    std::lock_guard lock(g_lock);
    Current().listenAddress = a;
    return true;
}
void TransportSettings::ResetForTests() {
    // Uses up the one-time load first, so that a later getter cannot bring the file's values back
    // over the defaults.
    LoadFromEnvironmentOnce();
    std::lock_guard lock(g_lock);
    Current() = Values{};
}

}  // namespace Net::Common
