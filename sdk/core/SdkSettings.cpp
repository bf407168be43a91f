/*
 * Keeps one process-wide set of settings behind a mutex and fills it from JSON text. Load reads a
 * file and hands the text to Parse, which lays the known keys over the defaults and passes the
 * result to Check; Set goes straight to Check. Both store a set whole, under the lock, after it
 * has passed, so Current copies out a consistent one. The loaded flag tells Current that the
 * first-use read is over.
 */
#include "sdk/core/SdkSettings.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/Runtime/Utils/OutsideJson.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "sdk/core/HotUpdate/UpdatePackage.hpp"

namespace Zel {
namespace {

struct State {
    std::mutex mutex;
    SdkSettings::Values values;
    bool loaded = false;
};

State& GetState() {
    static State* state = new State();  // read by worker threads during exit
    return *state;
}

// False when the file cannot be opened or the read breaks. An empty file still counts as read: the
// insertion that copies nothing marks `text` as failed, not `in`.
bool ReadText(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return !in.bad();
}

}  // namespace

std::optional<std::string> SdkSettings::Check(const Values& values) {
    if (values.collectorSignKey.size() != 17) return "collector_sign_key: 17 ASCII characters expected";
    // Taken as unsigned char so that bytes above 0x7f compare as large numbers instead of negative
    // ones. The range leaves out the space (0x20) and the control characters.
    for (unsigned char c : values.collectorSignKey) {
        if (c < 0x21 || c > 0x7e) return "collector_sign_key: 17 ASCII characters expected";
    }
    const std::string& page = values.publicIpPage;
    // rfind with position 0 can match at the very start only, which makes it a prefix test.
    if (!page.empty() && page.rfind("http://", 0) != 0 && page.rfind("https://", 0) != 0) {
        return "public_ip_page: an http or https URL expected";
    }
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        char tail = 0;
        const std::string& host = values.fallbackChatHost;
        // A result of 4 means four numbers with nothing behind them; a further character would
        // fill `tail` and give 5, and a host name that starts with a letter gives 0. Only a bare
        // dotted address therefore reaches the range test, where a first number of 172 is refused
        // with a second of 16 to 31 but passes with 32.
        if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4 &&
            (a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168))) {
            return "fallback_chat_host: a private-range address is not allowed";
        }
    }
    if (values.nameSalt.size() != 3) return "name_salt: three letters expected";
    if (values.connectTimeoutMs <= 0 || values.totalTimeoutS <= 0) return "time-outs must be positive";
    if (values.batchLogMaxRecords <= 0) return "batch_log_max_records: a positive count expected";
    // The shift is done in 64 bits because 2147483648 does not fit a 32-bit int.
    if (values.hotUpdateMaxBytes <= 0 || values.hotUpdateMaxBytes > (int64_t{1} << 31))
        return "hotupdate_max_bytes: 1 to 2147483648 expected";
    if (!values.hotUpdatePublicKey.empty() && !HotUpdate::IsEd25519PublicKey(values.hotUpdatePublicKey))
        return "hotupdate_public_key: a PEM Ed25519 public key expected";
    if (values.anonymousPassword.size() != 6 ||
        values.anonymousPassword.find_first_not_of("0123456789") != std::string::npos)
        return "anonymous_password: six decimal digits expected";
    // Empty is accepted, as for the update key above; the exact length matters only once a key is
    // given.
    if (!values.mailCacheAesKey.empty() &&
        (values.mailCacheAesKey.size() != 16 ||
         !std::all_of(values.mailCacheAesKey.begin(), values.mailCacheAesKey.end(),
                      [](unsigned char c) { return std::isalnum(c); })))
        return "mail_cache_aes_key: 16 letters or digits expected";
    if (!values.devNameServiceUrl.ends_with("/zel/name"))
        return "dev_name_service_url: must end in /zel/name";
    return std::nullopt;
}

// `out` is written only after every key and the final Check have passed, so a caller's values
// survive a bad text untouched.
std::optional<std::string> SdkSettings::Parse(std::string_view json, Values& out) {
    nlohmann::json doc = Qvn::ParseOutsideJson(json, Qvn::kOutsideJsonDepth);
    if (doc.is_discarded() || !doc.is_object()) return "the settings are no JSON object";
    // Starts from the defaults, not from the current settings: a key absent from the text goes
    // back to its default even if Set had changed it.
    Values values;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // Handled apart from the other numbers because its field is 64 bits wide; its range is
        // left to Check.
        if (it.key() == "hotupdate_max_bytes") {
            if (!it.value().is_number_integer()) return it.key() + ": an integer expected";
            values.hotUpdateMaxBytes = it.value().get<int64_t>();
            continue;
        }
        int* number = nullptr;
        if (it.key() == "connect_timeout_ms") number = &values.connectTimeoutMs;
        if (it.key() == "total_timeout_s") number = &values.totalTimeoutS;
        if (it.key() == "batch_log_max_records") number = &values.batchLogMaxRecords;
        if (number) {
            if (!it.value().is_number_integer()) return it.key() + ": an integer expected";
            const int64_t v = it.value().get<int64_t>();
            // One range serves all three int settings, whatever their unit, and makes the cast
            // below lossless: 3600000 passes, 3600001 is refused.
            if (v <= 0 || v > 3600000) return it.key() + ": out of range";
            *number = static_cast<int>(v);
            continue;
        }
        std::string* target = nullptr;
        if (it.key() == "collector_sign_key") target = &values.collectorSignKey;
        if (it.key() == "public_ip_page") target = &values.publicIpPage;
        if (it.key() == "name_service_domain") target = &values.nameServiceDomain;
        if (it.key() == "dev_name_service_url") target = &values.devNameServiceUrl;
        if (it.key() == "name_salt") target = &values.nameSalt;
        if (it.key() == "chat_domain") target = &values.chatDomain;
        if (it.key() == "fallback_chat_host") target = &values.fallbackChatHost;
        if (it.key() == "ca_file") target = &values.caFile;
        if (it.key() == "hotupdate_public_key") target = &values.hotUpdatePublicKey;
        if (it.key() == "anonymous_password") target = &values.anonymousPassword;
        if (it.key() == "mail_cache_aes_key") target = &values.mailCacheAesKey;
        if (!target) continue;  // keys of later versions
        if (!it.value().is_string()) return it.key() + ": a text expected";
        *target = it.value().get<std::string>();
    }
    if (auto bad = Check(values)) return bad;
    out = std::move(values);
    return std::nullopt;
}

SdkSettings::Values SdkSettings::Current() {
    State& state = GetState();
    {
        std::lock_guard lock(state.mutex);
        if (state.loaded) return state.values;
    }
    // Called with the lock released, because Load takes the same non-recursive mutex and would
    // deadlock. Two threads on first use may therefore both read the file.
    Load();
    std::lock_guard lock(state.mutex);
    // Set even when Load failed, so that a bad file is read and logged on first use and not again
    // on every call.
    state.loaded = true;
    return state.values;
}

std::optional<std::string> SdkSettings::Load(const std::string& path) {
    const bool packaged = path.empty();
    const std::string file =
        packaged ? Engine::Application::StreamingAssetsPath() + "/" + std::string(kFileName) : path;
    std::string text;
    if (!ReadText(file, text)) {
        std::error_code ec;
        // Only the package's own file may be missing, and then the stored values stay as they are.
        // A path the caller named, or a package file that exists but cannot be read, is an error.
        if (packaged && !std::filesystem::exists(file, ec)) {
            std::lock_guard lock(GetState().mutex);
            GetState().loaded = true;
            return std::nullopt;
        }
        std::string reason = "cannot read the SDK settings " + file;
        Engine::Log::Error(reason);
        return reason;
    }
    Values values;
    // Parsing fills a local set without holding the lock, so readers keep getting the old values
    // until the swap below.
    if (auto bad = Parse(text, values)) {
        std::string reason = "SDK settings " + file + ": " + *bad;
        Engine::Log::Error(reason);
        return reason;
    }
    std::lock_guard lock(GetState().mutex);
    GetState().values = std::move(values);
    GetState().loaded = true;
    return std::nullopt;
}

std::optional<std::string> SdkSettings::Set(const Values& values) {
    if (auto bad = Check(values)) return bad;
    std::lock_guard lock(GetState().mutex);
    GetState().values = values;
    // Without this the next Current could read the package file over the values just set.
    GetState().loaded = true;
    return std::nullopt;
}

void SdkSettings::ResetForTests() {
    std::lock_guard lock(GetState().mutex);
    GetState().values = Values();
    GetState().loaded = false;
}

}  // namespace Zel
