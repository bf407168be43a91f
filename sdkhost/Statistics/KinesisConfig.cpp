/*
 * Keeps the deployment settings of the data stream and the fixed event descriptions. Pool id and
 * region live in one slot behind a mutex, while the endpoints are handed to the data-stream
 * library. The getters, and the setters of pool id and region, first let the environment's file
 * load once, and only then take the lock. Values are checked before they are stored, so readers
 * see either the old setting or a complete new one.
 */
#include "sdkhost/Statistics/KinesisConfig.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "common/Runtime/Utils/OutsideJson.hpp"
#include "engine/Analytics/DataStream.hpp"
#include "engine/Application.hpp"

namespace QvnConfig {

namespace {

// Info("user_fte") gives table "user_fte", stream "bi_client_pb" and event "pb_user_fte"; all
// kinds share that one stream.
EventInfo Info(const char* table) { return {table, "bi_client_pb", std::string("pb_") + table}; }

struct Values {
    std::string poolId;
    std::string region = KinesisSettings::DefaultRegion;
};

std::mutex& SettingsMutex() {
    static std::mutex mutex;
    return mutex;
}
// Touch the result only while holding SettingsMutex; the getters return copies for this reason.
Values& Slot() {
    static Values values;
    return values;
}

// Call this before locking SettingsMutex: LoadFile takes the same mutex, which is not recursive.
// LoadFile must not call back into here either, as re-entering call_once deadlocks. An empty
// variable counts as unset, and a rejected file leaves the settings as they were.
void LoadFromEnvironmentOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const char* path = std::getenv("QVN_KINESIS_SETTINGS"); path && *path)
            KinesisSettings::LoadFile(path);
    });
}

// Expects 32 hex digits in groups of 8-4-4-4-12, which puts the dashes at 8, 13, 18 and 23.
// Upper-case digits are refused.
bool IsUuid(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Checks characters, not structure: "a;b;c" passes here and is turned down by Init, which wants
// two parts. An empty text passes as well, so LoadFile tests for that itself.
bool IsRegionText(const std::string& text) {
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == ';')) return false;
    return true;
}

// Empty is accepted because it means uploads are off. The text is cut at the first colon, so a
// second one lands in the uuid part and fails there. A ';' is refused, as a pool belongs to a
// single region.
bool IsPoolId(const std::string& text) {
    if (text.empty()) return true;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string region = text.substr(0, colon);
    return region.find(';') == std::string::npos && IsRegionText(region) && IsUuid(text.substr(colon + 1));
}

}  // namespace

// These are built during static initialisation, so static initialisers in other source files
// cannot count on them being ready.
const EventInfo KinesisConfig::Event_UserFte = Info("user_fte");
const EventInfo KinesisConfig::Event_UserClick = Info("user_click");
const EventInfo KinesisConfig::Event_UserEvent = Info("user_event");
const EventInfo KinesisConfig::Event_UserSetting = Info("user_client_setting");
const EventInfo KinesisConfig::Event_Application_Log = Info("client_application_log");
const EventInfo KinesisConfig::Event_InGameMail = Info("in_game_mail");
const EventInfo KinesisConfig::Event_ClientNetworkInfo = Info("client_network_info");
const EventInfo KinesisConfig::Event_ClientHttpRequest = Info("client_http_request");
const EventInfo KinesisConfig::Event_ClientTCPConnect = Info("client_tcp_connect");
const EventInfo KinesisConfig::Event_ClientTCPDisconnect = Info("client_tcp_disconnect");
const EventInfo KinesisConfig::Event_ClientHeartbeatLatency = Info("client_heartbeat_latency");
const EventInfo KinesisConfig::Event_ClientFps = Info("client_fps");

std::string KinesisConfig::KinesisCachedDataDir() {
    return Engine::Application::PersistentDataPath() + "/KinesisCachedData";
}

std::string KinesisConfig::PoolId() {
    LoadFromEnvironmentOnce();
    std::lock_guard<std::mutex> lock(SettingsMutex());
    return Slot().poolId;
}

std::string KinesisConfig::Region() {
    LoadFromEnvironmentOnce();
    std::lock_guard<std::mutex> lock(SettingsMutex());
    return Slot().region;
}

int32_t KinesisConfig::GameCD() {
    return Engine::Application::Identifier().find("j9") != std::string::npos ? 1106 : 1105;
}

std::optional<std::string> KinesisSettings::LoadFile(const std::string& path) {
    // A settings file is a few hundred bytes: the read is bounded, and so is its nesting.
    constexpr std::streamsize kMaxSettingsBytes = 64 * 1024;
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path;
    // Room for one byte more than the limit: a file of 65537 bytes or longer fills it and is
    // refused, while one of exactly 65536 passes. A short read is normal, and gcount gives the
    // real length.
    std::string text(static_cast<size_t>(kMaxSettingsBytes) + 1, '\0');
    in.read(text.data(), kMaxSettingsBytes + 1);
    if (in.bad()) return "cannot read " + path;
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > static_cast<size_t>(kMaxSettingsBytes)) return "larger than 64 KiB: " + path;
    auto json = Qvn::ParseOutsideJson(text, Qvn::kOutsideJsonDepth);
    if (!json.is_object()) return "not a JSON object: " + path;
    Values values;
    // Starts from the current endpoints, so a file that omits them keeps them. An omitted PoolId
    // or Region falls back to its default instead.
    Engine::DataStream::Endpoints endpoints = Engine::DataStream::GetEndpoints();
    // A missing key is no error and leaves the target alone; a key with a value other than a
    // string is one.
    auto read = [&json](const char* name, std::string& into) -> std::optional<std::string> {
        auto found = json.find(name);
        if (found == json.end()) return std::nullopt;
        if (!found->is_string()) return std::string(name) + " is not a text";
        into = found->get<std::string>();
        return std::nullopt;
    };
    for (auto [name, into] : {std::pair<const char*, std::string*>{"PoolId", &values.poolId},
                              {"Region", &values.region},
                              {"IdentityEndpoint", &endpoints.identity},
                              {"StreamEndpoint", &endpoints.stream}})
        if (auto error = read(name, *into)) return error;
    if (!IsPoolId(values.poolId)) return "PoolId is not \"<region>:<uuid>\"";
    if (values.region.empty() || !IsRegionText(values.region)) return "Region is not a region name";
    // The last step that can fail, and the first that changes anything. Storing pool id and region
    // before it would leave a half-applied file when an endpoint is refused.
    if (!Engine::DataStream::SetEndpoints(endpoints)) return "an endpoint is not an http(s) URL";
    std::lock_guard<std::mutex> lock(SettingsMutex());
    Slot() = std::move(values);
    return std::nullopt;
}

bool KinesisSettings::SetPoolId(const std::string& poolId) {
    if (!IsPoolId(poolId)) return false;
    // Loads the environment's file first; otherwise the first later read would load it over the
    // value set here.
    LoadFromEnvironmentOnce();
    std::lock_guard<std::mutex> lock(SettingsMutex());
    Slot().poolId = poolId;
    return true;
}

bool KinesisSettings::SetRegion(const std::string& region) {
    if (!IsRegionText(region)) return false;
    LoadFromEnvironmentOnce();
    std::lock_guard<std::mutex> lock(SettingsMutex());
    Slot().region = region;
    return true;
}

bool KinesisSettings::SetEndpoints(const std::string& identity, const std::string& stream) {
    return Engine::DataStream::SetEndpoints({identity, stream});
}

void KinesisSettings::ResetForTests() {
    // Uses up the one-time load, so a later getter cannot bring the environment's values back over
    // the defaults.
    LoadFromEnvironmentOnce();
    Engine::DataStream::SetEndpoints({});
    std::lock_guard<std::mutex> lock(SettingsMutex());
    Slot() = Values{};
}

}  // namespace QvnConfig
