#pragma once
// The hot-update settings asset: which downloaded script assemblies load, in what order,
// and where their files lie among the resources. The build-only fields are carried for the
// content tools and unused at run time.

#include <string>
#include <vector>

#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn {

class HotUpdateConfig : public Settings::QvnProjectSetting<HotUpdateConfig> {
public:
    // When false, HotFix::HotFixMgr::Initialize loads nothing. Default true.
    static inline bool bUseHotFix = true;

    std::vector<std::string> CannotAutoLoadDllNames;
    std::vector<std::string> HotupdateDllNames;
    std::vector<std::string> HotupdateAsmdefNames;
    std::vector<std::string> AOTAssemblys;
    std::string HotUpdateDllPath;
    std::string MetadataAOTDllPath;
    std::string BundlePath = "Assets/Domain/";
    std::string MetaBundlePath = "Assets/Domain/";
    std::vector<std::string> PreserveSkipAssembly;
    std::vector<std::string> PreserveSkipAssemblyPrefix;
    std::vector<std::string> MetaSkipList{"Kvo.Zel.dll"};
    std::vector<std::string> ComponentDllList;
    std::vector<std::string> BaseAotMetaAssemblyFiles{"mscorlib.dll", "System.dll", "System.Core.dll"};
    static inline std::string defaultPackageURL;

    // Teaches the settings-asset reader this class (idempotent): every field above but the
    // two static ones, under its own name, as a string or a list of strings.
    static void RegisterAssetType();
};

}  // namespace Qvn
