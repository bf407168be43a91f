#pragma once
// The secrets a login or pay test handed out (tokens, verification codes, passwords, receipts,
// signatures, purchase tokens), registered by the fakes and peers that made them up, and the
// places where the product leaves text: log lines, uploads and files. After every login, pay
// and bridge test a listener (tests/sdk/login/SecretsListener.cpp) looks for each value in the
// clear in them and fails the test naming the value's kind, never the value.
//
// Header only: the phone's fakes (linked into several test programs) register values too.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ZelTest::Secrets {

enum class Kind { Token, Code, Password, Receipt, Signature, PurchaseToken };

inline const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Token:
            return "token";
        case Kind::Code:
            return "code";
        case Kind::Password:
            return "password";
        case Kind::Receipt:
            return "receipt";
        case Kind::Signature:
            return "signature";
        case Kind::PurchaseToken:
            return "purchase token";
    }
    return "secret";
}

namespace Detail {
struct State {
    std::mutex mutex;
    bool active = false;
    std::vector<std::pair<Kind, std::string>> values;
    std::vector<std::string> findings;
};
inline State& S() {
    static State* state = new State();
    return *state;
}
}  // namespace Detail

// Shorter values are too common to look for (a six-digit code is the shortest secret here).
inline constexpr size_t kShortest = 6;

// Any thread. Outside a watched test nothing is kept.
inline void Register(Kind kind, const std::string& value) {
    if (value.size() < kShortest) return;
    auto& s = Detail::S();
    std::lock_guard lock(s.mutex);
    if (!s.active) return;
    if (std::find(s.values.begin(), s.values.end(), std::pair(kind, value)) == s.values.end())
        s.values.emplace_back(kind, value);
}

// Records a finding for every registered value that `text` (from `place`) holds as it is.
inline void Scan(const std::string& place, const std::string& text) {
    auto& s = Detail::S();
    std::lock_guard lock(s.mutex);
    if (!s.active) return;
    for (const auto& [kind, value] : s.values) {
        if (text.find(value) == std::string::npos) continue;
        std::string finding = std::string("a ") + KindName(kind) + " appears in the clear in " + place;
        if (std::find(s.findings.begin(), s.findings.end(), finding) == s.findings.end())
            s.findings.push_back(std::move(finding));
    }
}

// The local back end's own data folder (its seed and database): the peer keeps what it issued.
inline bool IsPeerFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::exists(folder / "backend.sqlite", ec) ||
           std::filesystem::exists(folder / "seed.json", ec);
}

// Every file under `folder`, as it is now (a test's temporary folder before it goes), except
// the peers' own data.
inline void ScanFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec) || IsPeerFolder(folder)) return;
    for (auto it = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && IsPeerFolder(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Scan("the file " + it->path().filename().string(), text);
    }
}

// The listener's frame of one test.
inline void Begin() {
    auto& s = Detail::S();
    std::lock_guard lock(s.mutex);
    s.active = true;
    s.values.clear();
    s.findings.clear();
}
inline std::vector<std::string> End() {
    auto& s = Detail::S();
    std::lock_guard lock(s.mutex);
    s.active = false;
    s.values.clear();
    return std::exchange(s.findings, {});
}

// What the SDK itself holds of the test's secrets (account and character tokens, every
// sign-in adapter's credential) is registered, and its stored uploads are looked at: the
// login, pay and bridge fixtures call it before they take the SDK down. In test_sdk only.
void CheckSdkState();

}  // namespace ZelTest::Secrets
