#pragma once
// Project setting of the localization: the split files, each a folder of "<lang>.bytes"
// patch files (keys with the split's prefixes) delivered in optional download groups.
// The run time reads `splits` with each `outputFolder`.

#include <string>
#include <vector>

#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn::Localization {

struct LocalizationSplit {
    std::vector<std::string> prefixes;
    std::string outputFolder;
};

class LocalizationSetting : public Qvn::Settings::QvnProjectSetting<LocalizationSetting> {
public:
    std::string rootPath;
    bool withHeader = false;
    std::vector<LocalizationSplit> splits;

    static void RegisterAssetType();
};

// A settings asset holding a table as a key-to-text map; nothing at run time reads it.
class LocalizationAsset : public Qvn::Settings::ScriptableObject {
public:
    std::vector<std::string> keys;
    std::vector<std::string> values;
};

}  // namespace Qvn::Localization
