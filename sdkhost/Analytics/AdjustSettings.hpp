#pragma once
// The attribution service's settings: one configuration per application identifier, and a
// default one. The values (app token, app secret, event tokens) are deployment settings,
// authored with the project as a settings asset; none is built into the code.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace QvnConfig {

class AdjustConfig {
public:
    struct TraceEvent {
        std::string dnu, login, purchase, retainPrediction;
    };
    std::string appToken;
    // The app secret: its id, then its four info numbers, as decimal texts.
    std::vector<std::string> extraArgs;
    TraceEvent traceEvent;
    // Further event tokens offered to the gameplay (a deployment list; empty here).
    static std::vector<std::string>& CpeTokens();
};

class AdjustSettings : public Qvn::Settings::QvnProjectSetting<AdjustSettings> {
public:
    AdjustConfig defaultConfig;
    std::map<std::string, AdjustConfig> configs;

    // The running application's entry, else the default; the default when no asset exists.
    static AdjustConfig Config();
    static std::string AppToken() { return Config().appToken; }
    static std::vector<std::string> AppSecret() { return Config().extraArgs; }
    static AdjustConfig::TraceEvent TraceEvent() { return Config().traceEvent; }

    // Teaches the settings-asset reader this class (idempotent). Fields: "defaultConfig" and
    // "configs" (an object from application identifier to configuration); a configuration
    // has "appToken", "extraArgs" (texts) and "traceEvent" ("dnu", "login", "purchase",
    // "retainPrediction").
    static void RegisterAssetType();
};

}  // namespace QvnConfig
