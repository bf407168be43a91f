/*
 * Connects display keys to the resource system in two ways. Registered decoders turn the JSON
 * fields of a settings asset into tables, lists, type definitions and settings, and thin forwards
 * pass loading, existence checks and group queries to the resource, bundle and streaming managers.
 * Registration has to come before the first such asset is decoded, because
 * SettingsAssetTypes::Decode answers null with an error line for a class it does not know. The
 * object itself holds no state.
 */
#include "resources/Runtime/DisplayKey/DisplayKeyResources.hpp"

#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/DisplayKey/DisplayKeyAssets.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"

namespace Qvn::Displaykey {

namespace {

using nlohmann::json;
using Settings::SettingsAssetTypes;

// A table's rows as the engine stores the sorted dictionary: parallel "keys" and "values";
// a value is {"key", "objPath"}.
void ReadRows(const json& fields, PathDictionary& paths) {
    // A table without "paths" stays as constructed; the early return skips OnAfterDeserialize as
    // well.
    auto found = fields.find("paths");
    if (found == fields.end()) return;
    SettingsAssetTypes::Read(*found, "keys", paths.keys);
    auto values = found->find("values");
    // Array order must be kept, since the two lists pair up by position: keys [5, 8] go with
    // values[0] and values[1]. A "values" that is not an array makes get_ref throw, and Decode
    // turns that into an error line and null.
    if (values != found->end()) {
        for (const auto& v : values->get_ref<const json::array_t&>()) {
            DisplayKeyPath row;
            SettingsAssetTypes::Read(v, "key", row.key);
            SettingsAssetTypes::Read(v, "objPath", row.objPath);
            paths.values.push_back(std::move(row));
        }
    }
    // Has to stay last, when both lists are filled.
    paths.OnAfterDeserialize();
}

}  // namespace

// The class strings are what Decode compares with a data asset's TypeName, so they must match it
// exactly. Registering again replaces the earlier decoder.
void DisplayKeyFacadeResources::RegisterAssetTypes() {
    SettingsAssetTypes::Register("DisplayKeyPathAsset", [](const json& fields) {
        auto table = std::make_shared<DisplayKeyPathAsset>();
        SettingsAssetTypes::Read(fields, "type", table->type);
        ReadRows(fields, table->paths);
        return table;
    });
    SettingsAssetTypes::Register("DKPathAssetList", [](const json& fields) {
        auto list = std::make_shared<DKPathAssetList>();
        SettingsAssetTypes::Read(fields, "paths", list->paths);
        return list;
    });
    SettingsAssetTypes::Register("DKTypeDef", [](const json& fields) {
        auto def = std::make_shared<DKTypeDef>();
        SettingsAssetTypes::Read(fields, "typeNames", def->typeNames);
        return def;
    });
    SettingsAssetTypes::Register("DisplayKeySettings", [](const json& fields) {
        auto settings = std::make_shared<DisplayKeySettings>();
        SettingsAssetTypes::Read(fields, "resPath", settings->resPath);
        SettingsAssetTypes::Read(fields, "manifestPath", settings->manifestPath);
        SettingsAssetTypes::Read(fields, "ScriptPath", settings->ScriptPath);
        SettingsAssetTypes::Read(fields, "typeNamePath", settings->typeNamePath);
        SettingsAssetTypes::Read(fields, "groups", settings->groups);
        SettingsAssetTypes::Read(fields, "mainGroup", settings->mainGroup);
        return settings;
    });
}

// Asks for the common base so that one call serves lists, tables and type definitions; the caller
// has to cast to the class it expects.
std::shared_ptr<Settings::ScriptableObject> DisplayKeyFacadeResources::LoadResource(const std::string& path) {
    return ResourceMgr::LoadResource<Settings::ScriptableObject>(path);
}

bool DisplayKeyFacadeResources::Exists(const std::string& path, bool localExist) {
    return ResourceMgr::Exists(path, localExist);
}

std::vector<std::string> DisplayKeyFacadeResources::GetBundleGroups(const std::string& path) {
    return ResourceManagement::BundleManager::GetBundleGroups(path);
}

// Hands out the streaming manager's own event, so subscriptions are held there and stay when
// SetResources installs another object.
Engine::Event<const std::string&>& DisplayKeyFacadeResources::OnGroupRetrieveCompleted() {
    return ResourceManagement::StreamingManager::OnGroupRetrieveCompleted();
}

}  // namespace Qvn::Displaykey
