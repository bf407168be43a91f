#pragma once
// Display keys: game data names assets by an integer key within a display type; per type a
// table maps keys to asset paths. The tables come in groups, each with a list asset; the
// first read builds the type-to-table map from the main group and the settings' groups, in
// that order. A group whose list is not yet on the device (it lives in a streaming group)
// is merged in each time one of its streaming groups has been retrieved.
//
//   std::string path = Displaykey::DisplayKeyExtension::ToDisplayKeyAssetPath(15110353);
//
// Lookups never fail: a missing key answers "" after an error line. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "resources/Runtime/DisplayKey/DisplayKeyAssets.hpp"
#include "resources/Runtime/DisplayKey/DisplayKeyResources.hpp"

namespace Qvn::Displaykey {

class DisplayKeyExtension {
public:
    // Type value -> the merged table of that type, in the order the types were first added.
    using TableMap = InsertionOrderedMap<int32_t, std::shared_ptr<DisplayKeyPathAsset>>;

    // Where lists and tables are loaded from: the resource facade unless replaced (null
    // restores the facade).
    static void SetResources(std::shared_ptr<IDisplayKeyResources> resources);
    static std::shared_ptr<IDisplayKeyResources> Resources();

    // Built on first read.
    static const TableMap& DisplayKeyAsset();
    // The DKTypeDef's names (empty when it does not load); read once.
    static const std::vector<std::string>& DisplayKeyTypeNames();
    // The resource settings' resRoot.
    static std::string ResRoot();

    // The path of the key in the first table (in the order types were added) that has it.
    static std::string ToDisplayKeyAssetPath(int32_t displayKey);
    // The path of the key in the table of that type value.
    static std::string ToDisplayKeyAssetPath(int32_t displayKey, int32_t type);

    // An empty name fails (value -1); any other succeeds with its position in the type
    // names plus one, so an unknown name gives 0.
    static bool GetDKTypeValue(std::string_view typeName, int32_t& value);
    // 1 to the number of names succeeds with that name; other values fail with "".
    static bool GetDKTypeName(int32_t value, std::string& name);

    // The group's list asset: manifestPath for the main group, else manifestPath's folder /
    // group / manifestPath's file name.
    static std::string GetManifestPath(const std::string& groupName);
    // resPath for the main group, else resPath / group.
    static std::string GetGroupResFolder(const std::string& groupName);

    // Loads the group's list now, or, when it is not on the device and streaming groups hold
    // it, each time one of those groups has been retrieved.
    static void FetchDisplayKeyPathAsset(const std::string& groupName);
    // Loads a list and merges its tables into the map (a later row replaces an earlier one).
    static void LoadDisplayKeyPathAsset(const std::string& assetListPath);
    static std::vector<std::string> GetStreamingGroups(const std::string& assetListPath);

    // Forgets the map, the type names and the group subscriptions (a reload of the
    // resources; tests).
    static void ResetForTests();

private:
    static std::string SearchPathInAll(int32_t displayKey);
    static std::string SearchPathByType(int32_t displayKey, int32_t type);
};

}  // namespace Qvn::Displaykey
