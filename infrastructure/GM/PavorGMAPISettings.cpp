/*
 * Registers a reader that builds the environment-to-endpoint map from a settings asset, rejecting
 * the asset by exception when an entry is unusable.
 */
#include "infrastructure/GM/PavorGMAPISettings.hpp"

#include <nlohmann/json.hpp>

#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace K5 {

void PavorGMAPISettings::RegisterAssetType() {
    Qvn::Settings::SettingsAssetTypes::Register("PavorGMAPISettings", [](const nlohmann::json& fields) {
        auto settings = std::make_shared<PavorGMAPISettings>();
        if (auto listed = fields.find("hosts"); listed != fields.end()) {
            // An absent "hosts" leaves the map empty, but one that is not an object makes get_ref
            // throw, as a URL that is not a string does in get below.
            for (const auto& [env, url] : listed->get_ref<const nlohmann::json::object_t&>()) {
                const std::string text = url.get<std::string>();
                // A setting is checked when it is set: commands go nowhere but a web endpoint.
                if (!text.starts_with("https://") && !text.starts_with("http://"))
                    throw nlohmann::json::other_error::create(
                        501, "GM host of " + env + " is not an http(s) URL", &url);
                settings->hosts[env] = text;
            }
        }
        return settings;
    });
}

}  // namespace K5
