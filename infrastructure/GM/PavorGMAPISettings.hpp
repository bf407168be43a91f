#pragma once
// The GM web endpoint of each game-service environment ("dev", "beta", "gold"): deployment
// settings authored with the project; none is built in.

#include <map>
#include <string>

#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace K5 {

class PavorGMAPISettings : public Qvn::Settings::QvnProjectSetting<PavorGMAPISettings> {
public:
    std::map<std::string, std::string> hosts;
    // Teaches the settings-asset reader this class (idempotent): field "hosts", an object of
    // environment name to endpoint URL; each URL must be http(s).
    static void RegisterAssetType();
};

}  // namespace K5
