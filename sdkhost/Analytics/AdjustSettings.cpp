/*
 * Turns a settings asset's JSON into attribution configurations and picks the one for the running
 * application. RegisterAssetType supplies the reader that builds the object, and Config later
 * looks that object up through ProjectSettings.
 */
#include "sdkhost/Analytics/AdjustSettings.hpp"

#include <nlohmann/json.hpp>

#include "engine/Application.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace QvnConfig {

namespace {

using Qvn::Settings::SettingsAssetTypes;

// Absent "traceEvent" leaves its four tokens empty.
AdjustConfig ReadConfig(const nlohmann::json& fields) {
    AdjustConfig config;
    SettingsAssetTypes::Read(fields, "appToken", config.appToken);
    SettingsAssetTypes::Read(fields, "extraArgs", config.extraArgs);
    auto events = fields.find("traceEvent");
    if (events != fields.end()) {
        SettingsAssetTypes::Read(*events, "dnu", config.traceEvent.dnu);
        SettingsAssetTypes::Read(*events, "login", config.traceEvent.login);
        SettingsAssetTypes::Read(*events, "purchase", config.traceEvent.purchase);
        SettingsAssetTypes::Read(*events, "retainPrediction", config.traceEvent.retainPrediction);
    }
    return config;
}

}  // namespace

// Hands out a reference to one shared list, so a change by one caller is seen by the others.
std::vector<std::string>& AdjustConfig::CpeTokens() {
    static std::vector<std::string> tokens;
    return tokens;
}

AdjustConfig AdjustSettings::Config() {
    auto settings = Qvn::Settings::ProjectSettings::Get<AdjustSettings>();
    // Without an asset the result is a blank configuration, so AppToken() is then an empty string.
    if (!settings) return {};
    auto found = settings->configs.find(Engine::Application::Identifier());
    // Returns a copy made anew on each call. An identifier must match its key exactly; otherwise
    // defaultConfig is used.
    return found != settings->configs.end() ? found->second : settings->defaultConfig;
}

void AdjustSettings::RegisterAssetType() {
    SettingsAssetTypes::Register("AdjustSettings", [](const nlohmann::json& fields) {
        auto settings = std::make_shared<AdjustSettings>();
        auto fallback = fields.find("defaultConfig");
        if (fallback != fields.end()) settings->defaultConfig = ReadConfig(*fallback);
        auto byApp = fields.find("configs");
        // get_ref throws a type error if "configs" is present but not an object.
        if (byApp != fields.end())
            for (const auto& [id, config] : byApp->get_ref<const nlohmann::json::object_t&>())
                settings->configs[id] = ReadConfig(config);
        return settings;
    });
}

}  // namespace QvnConfig
