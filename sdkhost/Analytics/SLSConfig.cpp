#include "sdkhost/Analytics/SLSConfig.hpp"

#include <cctype>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "engine/Application.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn {

namespace {

using Settings::SettingsAssetTypes;

bool IsHostText(const std::string& text, bool portAllowed) {
    const auto colon = text.find(':');
    if (colon != std::string::npos && !portAllowed) return false;
    const std::string host = text.substr(0, colon);
    if (host.empty() || host.front() == '.' || host.back() == '.') return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '-' && c != '.') return false;
    if (colon == std::string::npos) return true;
    const std::string port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (unsigned char c : port)
        if (!std::isdigit(c)) return false;
    return true;
}

void ReadEvent(const nlohmann::json& fields, const char* name, SLSConfig::EventInfo& event) {
    auto found = fields.find(name);
    if (found == fields.end()) return;
    SettingsAssetTypes::Read(*found, "logstore", event.logstore);
    SettingsAssetTypes::Read(*found, "body", event.body);
}

const std::pair<const char*, SLSConfig::EventInfo SLSConfig::*> kEvents[] = {
    {"eventUserFte", &SLSConfig::eventUserFte},
    {"eventUserClick", &SLSConfig::eventUserClick},
    {"eventUserEvent", &SLSConfig::eventUserEvent},
    {"eventUserSetting", &SLSConfig::eventUserSetting},
    {"eventApplicationLog", &SLSConfig::eventApplicationLog},
    {"eventInGameMail", &SLSConfig::eventInGameMail},
    {"eventClientNetworkInfo", &SLSConfig::eventClientNetworkInfo},
    {"eventClientHttpRequest", &SLSConfig::eventClientHttpRequest},
    {"eventClientTcpConnect", &SLSConfig::eventClientTcpConnect},
    {"eventClientTcpDisconnect", &SLSConfig::eventClientTcpDisconnect},
    {"eventClientHeartbeatLatency", &SLSConfig::eventClientHeartbeatLatency},
    {"eventClientFps", &SLSConfig::eventClientFps},
};

}  // namespace

std::string SLSConfig::CachedDataDir() {
    return Engine::Application::PersistentDataPath() + "/SLSCachedData";
}

void SLSConfig::RegisterAssetType() {
    SettingsAssetTypes::Register("SLSConfig", [](const nlohmann::json& fields) {
        auto config = std::make_shared<SLSConfig>();
        SettingsAssetTypes::Read(fields, "enabled", config->enabled);
        SettingsAssetTypes::Read(fields, "projectName", config->projectName);
        SettingsAssetTypes::Read(fields, "serviceAddr", config->serviceAddr);
        if (!config->projectName.empty() && !IsHostText(config->projectName, false))
            throw std::invalid_argument("SLSConfig.projectName is not a host name part: " +
                                        config->projectName);
        if (!config->serviceAddr.empty() && !IsHostText(config->serviceAddr, true))
            throw std::invalid_argument("SLSConfig.serviceAddr is not a host address: " +
                                        config->serviceAddr);
        for (const auto& [name, event] : kEvents) ReadEvent(fields, name, (*config).*event);
        return config;
    });
}

}  // namespace Qvn
