#pragma once
// The settings assets of display keys: a table maps the keys of one display type to asset
// paths, a list names the tables of one group, and the type definition names the types
// (a type's value is its 1-based position there).

#include <cstdint>
#include <string>
#include <vector>

#include "common/Runtime/Collection/SerializableDictionary.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn::Displaykey {

// One table row.
struct DisplayKeyPath {
    int32_t key = 0;
    std::string objPath;

    // "DisplayPath[key:{0}, obj:{1}]"
    std::string ToString() const;
    bool operator==(const DisplayKeyPath&) const = default;
};

// Rows by key, kept sorted.
class PathDictionary : public SerializabledSortedDictionary<int32_t, DisplayKeyPath> {};

class DisplayKeyPathAsset : public Settings::ScriptableObject {
public:
    std::string type;  // the display type's name
    PathDictionary paths;
};

class DKPathAssetList : public Settings::ScriptableObject {
public:
    std::vector<std::string> paths;  // asset paths of the group's tables
};

class DKTypeDef : public Settings::ScriptableObject {
public:
    std::vector<std::string> typeNames;
};

class DisplayKeySettings : public Settings::QvnProjectSetting<DisplayKeySettings> {
public:
    std::string resPath;       // the main group's resource folder
    std::string manifestPath;  // the main group's list asset
    std::string ScriptPath;    // editor only
    std::string typeNamePath;  // the DKTypeDef asset
    std::vector<std::string> groups;
    std::string mainGroup = "Main";
};

}  // namespace Qvn::Displaykey
