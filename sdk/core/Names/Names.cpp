#include "sdk/core/Names/Names.hpp"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "common/Runtime/Utils/OutsideJson.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Hex.hpp"
#include "engine/Text/JsonFields.hpp"
#include "engine/Text/JsonText.hpp"
#include "engine/Text/Utf16.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Http/QueryBuilder.hpp"
#include "sdk/core/Names/FlatJson.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {
namespace {

using Utils::LogUtil;

void Log(const std::string& text) {
    if (auto* log = LogUtil::I()) log->Log(text);
}
void LogError(const std::string& text) {
    if (auto* log = LogUtil::I()) log->LogError(text);
}

std::string Trim(const std::string& text) {
    const size_t a = text.find_first_not_of(" \t\r\n\v\f");
    if (a == std::string::npos) return {};
    const size_t b = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(a, b - a + 1);
}

std::string Sha1Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    return Engine::Hex::Encode(digest, length);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Last16(const std::string& text) {
    return text.size() <= 16 ? text : text.substr(text.size() - 16);
}

// The members "message" and "data" of a text as texts. A report is an object of two
// strings, read without a document; any other text goes through the full read.
void ReadReport(const std::string& report, std::string& message, std::string& data) {
    if (const auto quick = FlatJson::Read(report); quick && quick->isObject) {
        const FlatJson::Value* m = quick->Find("message");
        const FlatJson::Value* d = quick->Find("data");
        if ((!m || !m->isObject) && (!d || !d->isObject)) {
            message = m ? m->text : std::string();
            data = d ? d->text : std::string();
            return;
        }
    }
    nlohmann::json doc = Qvn::ParseOutsideJson(report, Qvn::kOutsideJsonDepth);
    const bool object = !doc.is_discarded() && doc.is_object();
    message = object ? Engine::JsonFields::TextForm(doc, "message") : std::string();
    data = object ? Engine::JsonFields::TextForm(doc, "data") : std::string();
}

// The table of an answer whose every endpoint member is a string, read without a
// document; nothing for any other answer (the full read below handles it and its errors).
std::optional<Names::Table> QuickServers(const std::string& content) {
    const auto doc = FlatJson::Read(content);
    if (!doc || !doc->isObject) return std::nullopt;
    const FlatJson::Value* servers = doc->Find("servers");
    if (!servers) return std::nullopt;
    Names::Table table;
    if (!servers->isObject) return table;
    for (size_t i = 0; i < servers->keys.size(); ++i) {
        const FlatJson::Value& entry = servers->values[i];
        if (!entry.isObject) return std::nullopt;
        std::vector<ServersNameModel> endpoints(3);
        for (int k = 0; k < 3; ++k) {
            const std::string suffix = k == 0 ? "" : std::to_string(k + 1);
            for (auto [name, field] : {std::pair{"host", &ServersNameModel::host},
                                       {"https_port", &ServersNameModel::https_port},
                                       {"port", &ServersNameModel::port},
                                       {"path", &ServersNameModel::path},
                                       {"schema", &ServersNameModel::schema}}) {
                const FlatJson::Value* member = entry.Find(name + suffix);
                if (!member || member->isObject) return std::nullopt;
                endpoints[k].*field = member->text;
            }
        }
        for (auto& endpoint : endpoints) {
            if (endpoint.IsValid()) {
                endpoint.isCurrentUsing = true;
                break;
            }
        }
        table[servers->keys[i]] = std::move(endpoints);
    }
    return table;
}

std::string SdkVersionForSwitch() {
    std::string version = Trim(V3SDKManager::Instance().GetSDKVersion());
    if (version.size() > 2 && (version[0] == 'v' || version[0] == 'V')) version = Trim(version.substr(1));
    return version;
}

}  // namespace

bool ServersNameModel::IsValid() const { return !schema.empty() && !host.empty(); }

std::string ServersNameModel::GetURL() const {
    std::string url;
    if (!IsBlank(schema)) url += schema + "://";
    if (!IsBlank(host)) url += host;
    if (!IsBlank(https_port) && https_port != "443") url += ":" + https_port;
    if (!IsBlank(path)) url += path;
    return url;
}

Names& Names::SharedInstance() {
    static Names* instance = new Names();
    return *instance;
}

Names::Names() = default;

void Names::ResetForTests() {
    env = Env::gold;
    MaxRetryCount = 5;
    _currentRetryCount = 0;
    _serverList.reset();
    _servicesDict.reset();
}

std::string Names::XmppChatServer() const { return "chat2server_" + SdkSettings::Current().chatDomain; }

std::vector<std::string> Names::DefaultList() const {
    return {"auth2",
            "antiaddiction",
            "chat2",
            "translate",
            "gateway2",
            "message",
            "fileserver",
            "pay2",
            XmppChatServer(),
            "mailserver",
            "collector",
            "fileserver-cdn-cn-addr",
            "fileserver-cdn-en-addr",
            WsChatServer};
}

std::vector<std::string> Names::ServersList() {
    if (!_serverList) {
        _serverList = DefaultList();
        return *_serverList;
    }
    for (const auto& name : DefaultList()) {
        if (std::find(_serverList->begin(), _serverList->end(), name) == _serverList->end()) {
            _serverList->push_back(name);
        }
    }
    return *_serverList;
}

void Names::SetServersList(std::vector<std::string> list) { _serverList = std::move(list); }

std::string Names::EnvName(Env value) {
    switch (value) {
        case Env::gold:
            return "gold";
        case Env::beta:
            return "beta";
        case Env::dev:
            return "dev";
    }
    return std::to_string(static_cast<int>(value));
}

std::string Names::ServerNameText(ServerName serverName) {
    static const char* names[] = {"Auth",      "Antiaddiction", "Chat",        "Translate",  "GateWay",
                                  "Message",   "Fileserver",    "Pay",         "ChatServer", "Mailserver",
                                  "Collector", "FileServerCN",  "FileServerEN"};
    const int index = static_cast<int>(serverName);
    if (serverName == ServerName::Name) return "Name";
    if (serverName == ServerName::Undefined) return "Undefined";
    if (index >= 0 && index < 13) return names[index];
    return std::to_string(index);
}

std::string Names::CacheKey(const std::string& gameId, Env value) {
    return Engine::Format("{0}_{1}_{2}", NameServerUrlsCacheKey, gameId, EnvName(value));
}

bool Names::ParseServers(const std::string& content) {
    if (auto quick = QuickServers(content)) {
        _servicesDict = std::move(*quick);
        return true;
    }
    // Members in the answer's order: a bad entry keeps the services read before it.
    const auto doc = Qvn::ParseOutsideJson<nlohmann::ordered_json>(content, Qvn::kOutsideJsonDepth);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("servers")) return false;
    Table table;
    const nlohmann::ordered_json& servers = doc["servers"];
    if (servers.is_object()) {
        for (auto it = servers.begin(); it != servers.end(); ++it) {
            const nlohmann::ordered_json& entry = it.value();
            std::vector<ServersNameModel> endpoints(3);
            try {
                for (int k = 0; k < 3; ++k) {
                    const std::string suffix = k == 0 ? "" : std::to_string(k + 1);
                    auto member = [&](const char* name) -> std::string {
                        const std::string key = name + suffix;
                        if (!entry.is_object() || !entry.contains(key) || entry[key].is_null()) {
                            throw std::runtime_error("missing member " + key + " of " + it.key());
                        }
                        const nlohmann::ordered_json& v = entry[key];
                        // Depth is bounded by the read, so the text form of a number or
                        // a structure is safe to write.
                        return v.is_string() ? v.get<std::string>() : v.dump();
                    };
                    endpoints[k].host = member("host");
                    endpoints[k].https_port = member("https_port");
                    endpoints[k].port = member("port");
                    endpoints[k].path = member("path");
                    endpoints[k].schema = member("schema");
                }
            } catch (const std::exception& e) {
                LogError(Engine::Format("Exception parse init data.{0}", e.what()));
                _servicesDict = std::move(table);
                return false;
            }
            for (auto& endpoint : endpoints) {
                if (endpoint.IsValid()) {
                    endpoint.isCurrentUsing = true;
                    break;
                }
            }
            table[it.key()] = std::move(endpoints);
        }
    }
    _servicesDict = std::move(table);
    return true;
}

std::string Names::BatchLocateUrl(const std::string& gameID, const std::string& gameVersion, Env zelEnv,
                                  const std::string& namesAddress) {
    const std::string address = _currentRetryCount >= MaxRetryCount
                                    ? GenerateNameServerAddrInClient(gameID, zelEnv)
                                    : Trim(namesAddress);
    const std::string clientId = gameID + ":" + gameVersion;
    std::string services;
    for (const auto& name : ServersList()) services += (services.empty() ? "" : ",") + name;
    return QueryBuilder::Append(
        address + "/batchlocate",
        {{"client_id", clientId}, {"client_id", clientId}, {"services", services}, {"user", "game:mytype"}});
}

// {"message":...,"data":...}: the bytes of a document's dump, written directly.
std::string Names::Outcome::Text() const {
    if (!data) return message;
    std::string report = "{\"message\":";
    report.reserve(data->size() + message.size() + 24);
    Engine::JsonText::AppendString(report, message);
    report += ",\"data\":";
    Engine::JsonText::AppendString(report, *data);
    report += '}';
    return report;
}

void Names::Outcome::ReadBack(std::string& outMessage, std::string& outData) const {
    // Valid UTF-8 is written and read back unchanged; other text comes back with its
    // replacement characters, so it takes the round trip.
    if (data && Engine::Utf16::IsValidUtf8(message) && Engine::Utf16::IsValidUtf8(*data)) {
        outMessage = message;
        outData = *data;
        return;
    }
    ReadReport(Text(), outMessage, outData);
}

std::shared_ptr<Engine::Http::Request> Names::Init(const std::string& gameID, const std::string& gameVersion,
                                                   Env zelEnv, NamesInitCallBack callBack,
                                                   const std::string& namesAddress, bool needClearCache) {
    OutcomeCallBack answer;
    if (callBack)
        answer = [callBack = std::move(callBack)](bool success, const Outcome& outcome) {
            callBack(success, outcome.Text());
        };
    return InitForOutcome(gameID, gameVersion, zelEnv, std::move(answer), namesAddress, needClearCache);
}

std::shared_ptr<Engine::Http::Request> Names::InitForOutcome(const std::string& gameID,
                                                             const std::string& gameVersion, Env zelEnv,
                                                             OutcomeCallBack callBack,
                                                             const std::string& namesAddress,
                                                             bool needClearCache) {
    const std::string key = CacheKey(gameID, zelEnv);
    if (needClearCache) {
        Engine::Prefs::DeleteKey(key);
        Engine::Prefs::Save();
    }
    if (!IsBlank(gameID)) {
        const std::string cached = Engine::Prefs::GetString(key);
        if (!IsBlank(cached) && ParseServers(cached) && _servicesDict && !_servicesDict->empty()) {
            Log("Names init finished with cached data." + cached);
            if (callBack) callBack(true, Outcome{"Names init finished with cached data.", cached});
            callBack = nullptr;
        }
    }
    Log(Engine::Format("Init zel sdk.gameId={0} env={1} version={2}", gameID, EnvName(zelEnv),
                       V3SDKManager::Instance().GetSDKVersion()));
    env = zelEnv;
    if (IsBlank(namesAddress)) {
        Engine::Log::Error("Fail init zel names while names address is null or empty.");
        if (callBack)
            callBack(false,
                     Outcome{"Fail init zel names,Name address is null or empty,Please check it in init "
                             "args.",
                             std::nullopt});
        return nullptr;
    }
    const std::string url = BatchLocateUrl(gameID, gameVersion, zelEnv, namesAddress);
    ++_currentRetryCount;
    auto request = Http2::Get(
        url, ServerName::Name,
        [this, key, callBack](bool success, const std::string& message, const std::string& content) {
            Log(Engine::Format("Names init finished, success:{0}, message:{1}", success, message));
            if (!success) {
                if (callBack) callBack(false, Outcome{message, std::nullopt});
                return;
            }
            const bool parsed = ParseServers(content);
            if (parsed && !content.empty()) {
                Engine::Prefs::SetString(key, content);
                Engine::Prefs::Save();
                _currentRetryCount = 0;
            }
            if (callBack) callBack(parsed, Outcome{message, content});
        });
    return request;
}

std::shared_ptr<Engine::Http::Request> Names::GetSDKSwitch(const std::string& gameID,
                                                           const std::string& gameVersion, Env zelEnv,
                                                           NamesInitCallBack callBack,
                                                           const std::string& namesAddress) {
    if (IsBlank(namesAddress)) {
        Engine::Log::Error("Fail get zel switch while names address is null or empty.");
        if (callBack) callBack(false, "Fail get zel switch while name address is null or empty.");
        return nullptr;
    }
    std::string deviceId = Engine::SystemInfo::Get().deviceUniqueIdentifier;
    const std::string url =
        QueryBuilder::Append(Trim(namesAddress) + "/sdkswitch", {{"client_id", gameID + ":" + gameVersion},
                                                                 {"game_id", gameID},
                                                                 {"sdk_version", SdkVersionForSwitch()},
                                                                 {"os", Foundation::PlatformName()},
                                                                 {"device_id", deviceId}});
    auto request = Http2::Get(
        url, ServerName::Name,
        [callBack](bool success, const std::string& message, const std::string& content) {
            try {
                Log(Engine::Format("SDK Switch request finished, success:{0}, message:{1}", success,
                                   content));
                if (success) {
                    Object doc = Qvn::TMiniJSON::Deserialize(content.empty() ? " " : content);
                    if (const ObjectMap* map = doc.GetMap(); map && map->contains("switch")) {
                        const Object& value = map->at("switch");
                        const ObjectMap empty;
                        ZelSwitch::UpdateSwitchFromServer(value.GetMap() ? value.GetMap() : &empty);
                    }
                }
                if (callBack) callBack(success, content);
            } catch (const std::exception& e) {
                Log(std::string("SDK Switch request failed, message:") + e.what());
                if (callBack) callBack(false, e.what());
            }
        });
    return request;
}

std::string Names::ConvertServiceName(ServerName serverName) const {
    const int index = static_cast<int>(serverName);
    auto list = const_cast<Names*>(this)->ServersList();
    if (index >= 0 && static_cast<size_t>(index) < list.size()) return list[static_cast<size_t>(index)];
    return ServerNameText(serverName);
}

std::string Names::GetServerUrl(ServerName serverName) {
    std::string result;
    const int index = static_cast<int>(serverName);
    const auto list = ServersList();
    if (index >= 0 && static_cast<size_t>(index) < list.size() && _servicesDict) {
        auto it = _servicesDict->find(list[static_cast<size_t>(index)]);
        if (it != _servicesDict->end()) {
            for (const auto& endpoint : it->second) {
                if (endpoint.isCurrentUsing) {
                    result = endpoint.GetURL();
                    break;
                }
            }
        }
    }
    if (result.size() <= 9) {
        LogError(Engine::Format("Fail get server url, url is null or empty.serverName={0} path={1}",
                                ServerNameText(serverName), result));
        return "";
    }
    return result;
}

std::string Names::RetryGetServerUrl(ServerName serverName, const std::string& oldUrl) {
    const int index = static_cast<int>(serverName);
    const auto list = ServersList();
    if (index < 0 || static_cast<size_t>(index) >= list.size() || !_servicesDict) return "";
    auto it = _servicesDict->find(list[static_cast<size_t>(index)]);
    if (it == _servicesDict->end()) return "";
    auto& endpoints = it->second;
    size_t current = endpoints.size();
    for (size_t k = 0; k < endpoints.size(); ++k) {
        if (endpoints[k].isCurrentUsing) {
            current = k;
            break;
        }
    }
    if (current == endpoints.size()) return "";
    // The old address may have been built on an endpoint the mark has since left (another
    // request failed over first): the part after whichever of the service's bases it starts
    // with is what moves to the next endpoint.
    std::string base = endpoints[current].GetURL();
    if (base.empty() || oldUrl.rfind(base, 0) != 0) {
        const std::string markBase = base;
        base.clear();
        for (const auto& endpoint : endpoints) {
            const std::string candidate = endpoint.GetURL();
            if (!candidate.empty() && oldUrl.rfind(candidate, 0) == 0 && candidate.size() > base.size())
                base = candidate;
        }
        if (base.empty()) base = markBase;
    }
    std::string rest = oldUrl;
    if (!base.empty()) {
        for (size_t at = rest.find(base); at != std::string::npos; at = rest.find(base))
            rest.erase(at, base.size());
    }
    for (size_t k = current + 1; k < endpoints.size(); ++k) {
        if (!endpoints[k].IsValid()) continue;
        endpoints[current].isCurrentUsing = false;
        endpoints[k].isCurrentUsing = true;
        return endpoints[k].GetURL() + rest;
    }
    return "";
}

std::optional<ObjectMap> Names::GetChatServer(bool isWsChatServer) {
    const std::string key = isWsChatServer ? WsChatServer : XmppChatServer();
    if (_servicesDict) {
        auto it = _servicesDict->find(key);
        if (it != _servicesDict->end()) {
            ObjectMap out;
            for (const auto& endpoint : it->second) {
                if (!endpoint.isCurrentUsing) continue;
                out.InsertOrAssign("host", Object(endpoint.host));
                out.InsertOrAssign("https_port", Object(endpoint.https_port));
                out.InsertOrAssign("path", Object(endpoint.path));
                out.InsertOrAssign("schema", Object(endpoint.schema));
                break;
            }
            return out;
        }
    }
    ObjectMap fallback;
    fallback.InsertOrAssign("host", Object(SdkSettings::Current().fallbackChatHost));
    fallback.InsertOrAssign("https_port", Object("7666"));
    fallback.InsertOrAssign("path", Object(""));
    fallback.InsertOrAssign("schema", Object("tcp"));
    return fallback;
}

std::optional<Names::UsingServers> Names::GetUsingServers() const {
    if (!_servicesDict) return std::nullopt;
    UsingServers out;
    for (const auto& [name, endpoints] : *_servicesDict) {
        if (IsBlank(name)) continue;
        std::vector<std::string> urls;
        for (const auto& endpoint : endpoints) {
            if (!endpoint.isCurrentUsing) continue;
            const std::string url = endpoint.GetURL();
            if (!IsBlank(url)) urls.push_back(url);
        }
        if (!urls.empty()) out[name] = std::move(urls);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::string Names::GenerateNameServerAddrInClient(const std::string& gameId, Env infoEnv) {
    if (IsBlank(gameId)) {
        Log("Failed to generate server url, game id is null or empty.");
        return "";
    }
    std::string clean = Lower(gameId);
    std::erase_if(clean, [](char c) { return c == '_' || c == '-'; });
    const SdkSettings::Values settings = SdkSettings::Current();
    const std::string label = Last16(Lower(Sha1Hex(settings.nameSalt + clean) + clean));
    switch (infoEnv) {
        case Env::beta:
            return "https://" + label + ".beta." + settings.nameServiceDomain + "/zel/name";
        case Env::gold:
            return "https://" + label + "." + settings.nameServiceDomain + "/zel/name";
        default:
            return settings.devNameServiceUrl;
    }
}

std::string Names::GetPrefix(const std::string& gameId, const std::string& service) {
    const std::string salt = SdkSettings::Current().nameSalt;
    return Last16(Sha1Hex(salt + gameId + service) + gameId + service);
}

}  // namespace Zel
