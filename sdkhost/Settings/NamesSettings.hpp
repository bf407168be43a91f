#pragma once
// The name-server addresses of the game service, per edition, game and environment. The
// values are deployment settings, authored with the project as a settings asset.

#include <string>
#include <vector>

#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "sdk/core/Names/Names.hpp"

namespace Qvn {

struct NamesAddress {
    Zel::Names::Env env = Zel::Names::Env::gold;
    std::string namesAddress;
};

struct GameNamesAddress {
    std::string gameID;
    std::vector<NamesAddress> namesAddresses;
};

class NamesSettings : public Settings::QvnProjectSetting<NamesSettings> {
public:
    // Carried by the asset; the client does not read them.
    std::string BaiduAppKey;
    std::string BaiduAppSecret;
    // The mainland-China edition's addresses, and those of the other editions.
    std::vector<GameNamesAddress> DomesticNamesAddresses;
    std::vector<GameNamesAddress> NamesAddresses;

    // Teaches the settings-asset reader this class (idempotent). Fields: "BaiduAppKey",
    // "BaiduAppSecret" (texts), "DomesticNamesAddresses" and "NamesAddresses" (lists of
    // objects of "gameID" and "namesAddresses", the latter a list of objects of "env", the
    // environment's number: gold 0, beta 1, dev 2, and "namesAddress"). An environment
    // number outside those is refused.
    static void RegisterAssetType();
};

}  // namespace Qvn
