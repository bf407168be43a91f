/*
 * Turns the JSON fields of a "NamesSettings" asset into a NamesSettings object. RegisterAssetType
 * hands the asset reader a factory that fills the two texts and calls ReadGames once per edition
 * list. ReadGames builds each game with its addresses and passes an "env" number through ReadEnv.
 */
#include "sdkhost/Settings/NamesSettings.hpp"

#include <nlohmann/json.hpp>

#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn {

namespace {

using Settings::SettingsAssetTypes;

Zel::Names::Env ReadEnv(const nlohmann::json& value) {
    int number = value.get<int>();
    // Checked before the cast, since casting alone would accept a number that names no
    // environment: 2 passes, 3 throws.
    if (number < 0 || number > 2)
        throw nlohmann::json::other_error::create(501, "unknown environment " + std::to_string(number),
                                                  &value);
    return static_cast<Zel::Names::Env>(number);
}

std::vector<GameNamesAddress> ReadGames(const nlohmann::json& fields, const char* name) {
    std::vector<GameNamesAddress> games;
    auto list = fields.find(name);
    // An absent list gives an empty vector, whereas a value that is not an array makes get_ref
    // throw.
    if (list == fields.end()) return games;
    for (const auto& item : list->get_ref<const nlohmann::json::array_t&>()) {
        GameNamesAddress game;
        SettingsAssetTypes::Read(item, "gameID", game.gameID);
        auto addresses = item.find("namesAddresses");
        if (addresses != item.end()) {
            for (const auto& entry : addresses->get_ref<const nlohmann::json::array_t&>()) {
                NamesAddress address;
                auto env = entry.find("env");
                // An entry without "env" keeps the default of NamesAddress, gold.
                if (env != entry.end()) address.env = ReadEnv(*env);
                SettingsAssetTypes::Read(entry, "namesAddress", address.namesAddress);
                game.namesAddresses.push_back(std::move(address));
            }
        }
        games.push_back(std::move(game));
    }
    return games;
}

}  // namespace

void NamesSettings::RegisterAssetType() {
    SettingsAssetTypes::Register("NamesSettings", [](const nlohmann::json& fields) {
        auto settings = std::make_shared<NamesSettings>();
        SettingsAssetTypes::Read(fields, "BaiduAppKey", settings->BaiduAppKey);
        SettingsAssetTypes::Read(fields, "BaiduAppSecret", settings->BaiduAppSecret);
        settings->DomesticNamesAddresses = ReadGames(fields, "DomesticNamesAddresses");
        settings->NamesAddresses = ReadGames(fields, "NamesAddresses");
        return settings;
    });
}

}  // namespace Qvn
