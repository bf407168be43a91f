/*
 * Finds the asset path for a display key by searching tables that are loaded on first use and kept
 * per type value. The first lookup builds the map from the settings' groups: each group's list
 * asset names its tables, and tables of the same type are merged. A group whose list is not
 * available yet is loaded later, when one of its streaming groups arrives. The tables, type names,
 * resource provider and subscriptions all live in one static state object.
 */
#include "resources/Runtime/DisplayKey/DisplayKeyExtension.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Text/Format.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"

namespace Qvn::Displaykey {

namespace {

// Holds the provider weakly, so a waiting subscription does not keep a replaced provider alive.
struct GroupSubscription {
    std::weak_ptr<IDisplayKeyResources> resources;
    Engine::EventHandle handle = 0;
};

// The asset types are registered once, before the facade object exists. Creating the state calls
// this, so any use of S() has the types registered.
std::shared_ptr<IDisplayKeyResources> FacadeResources() {
    static const auto facade = [] {
        DisplayKeyFacadeResources::RegisterAssetTypes();
        return std::make_shared<DisplayKeyFacadeResources>();
    }();
    return facade;
}

// An unset optional means "not loaded yet"; a set but empty one means the load ran and found
// nothing, and it is not tried again.
struct ExtensionState {
    std::shared_ptr<IDisplayKeyResources> resources = FacadeResources();
    std::optional<DisplayKeyExtension::TableMap> tables;
    std::optional<std::vector<std::string>> typeNames;
    std::vector<GroupSubscription> subscriptions;
};

ExtensionState& S() {
    static ExtensionState state;
    return state;
}

// Null when there is no provider, the asset is missing or no longer alive, or it is of another
// type than T.
template <class T>
std::shared_ptr<T> Load(const std::string& path) {
    auto& resources = S().resources;
    if (!resources) return nullptr;
    auto asset = std::dynamic_pointer_cast<T>(resources->LoadResource(path));
    return Engine::IsAlive(asset) ? asset : nullptr;
}

std::string Slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Joins path parts as the platform's path combination does: empty parts are skipped, a
// rooted part starts the path anew, one separator between parts.
std::string Combine(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) {
        if (part.empty()) continue;
        // Joining "a", "b" and "c" gives "a/b/c"; joining "a", "/b" and "c" gives "/b/c", because
        // the rooted part drops what came before.
        if (IsSeparator(part.front()) || out.empty()) {
            out = part;
            continue;
        }
        if (!IsSeparator(out.back())) out += '/';
        out += part;
    }
    return out;
}

std::string_view FolderOf(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view FileNameOf(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::shared_ptr<DisplayKeySettings> Settings() {
    S();  // the settings classes are registered before the settings load
    return Settings::ProjectSettings::Get<DisplayKeySettings>();
}

bool IsMainGroup(const DisplayKeySettings& settings, const std::string& groupName) {
    return groupName == settings.mainGroup;
}

// The map, made empty on first use; building it (from the groups) is the caller's part.
DisplayKeyExtension::TableMap& Tables() {
    auto& tables = S().tables;
    if (!tables) {
        // Must be set before any group is fetched: fetching leads to LoadDisplayKeyPathAsset,
        // which calls Tables() again. That inner call then gets the partly filled map instead of
        // starting a second build without end.
        tables.emplace();
        auto settings = Settings();
        if (!settings) return *tables;
        // The main group goes to the front of the settings' own list.
        settings->groups.insert(settings->groups.begin(), settings->mainGroup);
        // A copy, so the loop stays valid if loading a group touches the settings' list.
        const std::vector<std::string> groups = settings->groups;
        for (const auto& group : groups) DisplayKeyExtension::FetchDisplayKeyPathAsset(group);
    }
    return *tables;
}

void Merge(DisplayKeyExtension::TableMap& tables, int32_t typeValue,
           const std::shared_ptr<DisplayKeyPathAsset>& table) {
    auto found = tables.find(typeValue);
    if (found == tables.end()) {
        // The first table of a type becomes the entry; later ones merge into it.
        tables.InsertOrAssign(typeValue, table);
        return;
    }
    // Loading the same list again can bring the same table object; merging it into itself would
    // set rows in the container being walked.
    if (found->second == table) return;
    // The rows go into the first table object itself, not into a copy, so other holders of that
    // asset see them too.
    for (const auto& row : table->paths) found->second->paths.Set(row.first, row.second);
}

}  // namespace

std::string DisplayKeyPath::ToString() const {
    return Engine::Format("DisplayPath[key:{0}, obj:{1}]", key, objPath);
}

void DisplayKeyExtension::SetResources(std::shared_ptr<IDisplayKeyResources> resources) {
    // Null brings back the facade. Tables and type names already loaded from the former provider
    // stay as they are.
    S().resources = resources ? std::move(resources) : FacadeResources();
}

std::shared_ptr<IDisplayKeyResources> DisplayKeyExtension::Resources() { return S().resources; }

const DisplayKeyExtension::TableMap& DisplayKeyExtension::DisplayKeyAsset() { return Tables(); }

const std::vector<std::string>& DisplayKeyExtension::DisplayKeyTypeNames() {
    auto& names = S().typeNames;
    if (!names) {
        auto settings = Settings();
        auto def = settings ? Load<DKTypeDef>(settings->typeNamePath) : nullptr;
        // A failed load is kept as an empty list, so later calls do not load again until
        // ResetForTests.
        names.emplace(def ? def->typeNames : std::vector<std::string>());
    }
    return *names;
}

std::string DisplayKeyExtension::ResRoot() {
    auto settings = Settings::ProjectSettings::Get<ResourceManagement::ResourceSettings>();
    return settings ? settings->resRoot : std::string();
}

std::string DisplayKeyExtension::ToDisplayKeyAssetPath(int32_t displayKey) {
    return SearchPathInAll(displayKey);
}

std::string DisplayKeyExtension::ToDisplayKeyAssetPath(int32_t displayKey, int32_t type) {
    return SearchPathByType(displayKey, type);
}

// False only for an empty name. With the names "Hero" and "Item", "Item" gives 2 and "Pet", which
// is not listed, gives 0 with true; tables of unlisted types therefore share the entry 0.
bool DisplayKeyExtension::GetDKTypeValue(std::string_view typeName, int32_t& value) {
    if (typeName.empty()) {
        value = -1;
        return false;
    }
    const auto& names = DisplayKeyTypeNames();
    auto found = std::find(names.begin(), names.end(), typeName);
    value = found == names.end() ? 0 : static_cast<int32_t>(found - names.begin()) + 1;
    return true;
}

bool DisplayKeyExtension::GetDKTypeName(int32_t value, std::string& name) {
    const auto& names = DisplayKeyTypeNames();
    // Values are 1-based, so 2 reads names[1]; 0 and negative values have no name.
    if (value >= 1 && static_cast<size_t>(value) <= names.size()) {
        name = names[static_cast<size_t>(value) - 1];
        return true;
    }
    name.clear();
    return false;
}

// Other groups keep the main list's file name in a subfolder of their own: "DK/List.asset" with
// the group "Event" becomes "DK/Event/List.asset". Empty without settings.
std::string DisplayKeyExtension::GetManifestPath(const std::string& groupName) {
    auto settings = Settings();
    if (!settings) return {};
    if (IsMainGroup(*settings, groupName)) return Slashes(settings->manifestPath);
    std::string_view manifest = settings->manifestPath;
    return Slashes(Combine({FolderOf(manifest), groupName, FileNameOf(manifest)}));
}

std::string DisplayKeyExtension::GetGroupResFolder(const std::string& groupName) {
    auto settings = Settings();
    if (!settings) return {};
    if (IsMainGroup(*settings, groupName)) return Slashes(settings->resPath);
    return Slashes(Combine({settings->resPath, groupName}));
}

std::vector<std::string> DisplayKeyExtension::GetStreamingGroups(const std::string& assetListPath) {
    auto& resources = S().resources;
    return resources ? resources->GetBundleGroups(assetListPath) : std::vector<std::string>();
}

void DisplayKeyExtension::FetchDisplayKeyPathAsset(const std::string& groupName) {
    std::string path = GetManifestPath(groupName);
    auto resources = S().resources;
    // Waiting happens only if the list does not exist and the provider names groups for it.
    // Otherwise the load runs at once, and a list that is truly missing is logged there.
    if (resources && !resources->Exists(path, true)) {
        std::vector<std::string> groups = GetStreamingGroups(path);
        if (!groups.empty()) {
            if (auto* d = D::I()) d->Log("Add dynamic displayKey: " + path, "FetchDisplayKeyPathAsset");
            // Captured by value along with the path, since the handler runs after this call has
            // returned.
            std::set<std::string> waited(groups.begin(), groups.end());
            Engine::EventHandle handle =
                resources->OnGroupRetrieveCompleted().Add([path, waited](const std::string& group) {
                    if (!waited.contains(group)) return;
                    if (auto* d = D::I())
                        d->Log("Load dynamic displayKey: " + path + ", StreamingGroup = " + group,
                               "FetchDisplayKeyPathAsset");
                    // Runs again for each waited group that completes, so tables skipped by an
                    // earlier run get another chance.
                    LoadDisplayKeyPathAsset(path);
                });
            // The handle is kept so that ResetForTests can remove the handler.
            S().subscriptions.push_back({resources, handle});
            return;
        }
    }
    LoadDisplayKeyPathAsset(path);
}

void DisplayKeyExtension::LoadDisplayKeyPathAsset(const std::string& assetListPath) {
    auto list = Load<DKPathAssetList>(assetListPath);
    if (!list) {
        D::Error("DisplayKey列表文件加载失败: " + assetListPath);
        return;
    }
    // Fetched only after the list has loaded. If this is the first use of the map, the call builds
    // the configured groups before this list is merged.
    TableMap& tables = Tables();
    // The list may be replaced while its tables load; walk a copy.
    const std::vector<std::string> paths = list->paths;
    for (const auto& tablePath : paths) {
        auto table = Load<DisplayKeyPathAsset>(tablePath);
        // A table that cannot be loaded is skipped without a message; the rest of the list still
        // loads.
        if (!table) continue;
        int32_t typeValue = 0;
        if (!GetDKTypeValue(table->type, typeValue)) {
            D::Error(tablePath + " " + table->type + " 类型错误，无法解析");
            continue;
        }
        Merge(tables, typeValue, table);
    }
}

// Types are tried in the map's order and the first table with the key wins, so a key used by two
// types needs the overload that takes a type.
std::string DisplayKeyExtension::SearchPathInAll(int32_t displayKey) {
    for (const auto& [type, table] : Tables()) {
        DisplayKeyPath row;
        if (table->paths.TryGetValue(displayKey, row)) return row.objPath;
    }
    D::Error("dk:{0} 在所有的dk表中找不到", displayKey);
    return {};
}

std::string DisplayKeyExtension::SearchPathByType(int32_t displayKey, int32_t type) {
    const TableMap& tables = Tables();
    auto found = tables.find(type);
    if (found != tables.end()) {
        DisplayKeyPath row;
        if (found->second->paths.TryGetValue(displayKey, row)) return row.objPath;
    }
    std::string typeName;
    // The name serves only the message; a type without one is shown as its number.
    if (!GetDKTypeName(type, typeName)) typeName = std::to_string(type);
    // Tells a table that lacks the key from a type that has no table at all.
    if (found != tables.end())
        D::Error("dk:{0} 在类型{1}的dk表中找不到", displayKey, typeName);
    else
        D::Error("dk:{0} 没有找到类型{1}的dk表", displayKey, typeName);
    return {};
}

// Handlers go first, so a late group cannot fill the cleared tables; a provider that is already
// gone is skipped. The provider itself stays set, and the next lookup loads everything anew.
void DisplayKeyExtension::ResetForTests() {
    auto& state = S();
    for (const auto& subscription : state.subscriptions)
        if (auto resources = subscription.resources.lock())
            resources->OnGroupRetrieveCompleted().Remove(subscription.handle);
    state.subscriptions.clear();
    state.tables.reset();
    state.typeNames.reset();
}

}  // namespace Qvn::Displaykey
