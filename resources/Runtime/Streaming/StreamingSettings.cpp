/*
 * Registers a loader that builds a StreamingSettings from a JSON object, starting from a
 * default-constructed object so that a field missing from the JSON keeps its default. Enum fields
 * pass through a range check before the cast, and the per-group settings are rebuilt from two
 * parallel arrays. A malformed value raises a JSON exception out of the loader instead of giving a
 * half-filled object.
 */
#include <nlohmann/json.hpp>

#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"

namespace Qvn {

namespace {

// `last` is the highest valid enumerator, so with last = 1 the numbers 0 and 1 pass while -1 and 2
// throw. A missing field returns `value` unchanged.
template <class Enum>
Enum ReadEnum(const nlohmann::json& fields, const char* name, Enum value, int32_t last) {
    auto found = fields.find(name);
    if (found == fields.end()) return value;
    const auto number = found->get<int32_t>();
    if (number < 0 || number > last)
        throw nlohmann::json::other_error::create(501, std::string(name) + " out of range", &*found);
    return static_cast<Enum>(number);
}

}  // namespace

void StreamingSettings::RegisterAssetType() {
    using ResourceManagement::RetrieveTiming;
    using ResourceManagement::RetrieveType;
    Settings::SettingsAssetTypes::Register("StreamingSettings", [](const nlohmann::json& fields) {
        auto settings = std::make_shared<StreamingSettings>();
        Settings::SettingsAssetTypes::Read(fields, "hotfixGroup", settings->hotfixGroup);
        settings->defaultRetrieveTiming =
            ReadEnum(fields, "defaultRetrieveTiming", settings->defaultRetrieveTiming, 1);
        Settings::SettingsAssetTypes::Read(fields, "streamingThreshold", settings->streamingThreshold);
        // A serialised dictionary: names and settings index for index, in stored order.
        auto groups = fields.find("streamingGroups");
        if (groups != fields.end()) {
            // at() and get_ref throw when an array is missing or of another type, so the loop
            // below indexes two real arrays.
            const auto& keys = groups->at("m_keys").get_ref<const nlohmann::json::array_t&>();
            const auto& values = groups->at("m_values").get_ref<const nlohmann::json::array_t&>();
            if (keys.size() != values.size())
                throw nlohmann::json::other_error::create(
                    501, "streamingGroups: keys and values differ in number", &*groups);
            for (size_t i = 0; i < keys.size(); ++i) {
                RetrieveSetting setting;
                // Each group starts from RetrieveSetting's own defaults, not from the
                // defaultRetrieveTiming read above.
                setting.retrieveTiming = ReadEnum(values[i], "retrieveTiming", setting.retrieveTiming, 1);
                setting.retrieveType = ReadEnum(values[i], "retrieveType", setting.retrieveType, 1);
                settings->streamingGroups.emplace_back(keys[i].get<std::string>(), setting);
            }
        }
        return settings;
    });
}

}  // namespace Qvn
