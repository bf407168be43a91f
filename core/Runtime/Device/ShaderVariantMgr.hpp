#pragma once
// Compiles ahead of use the shader variants a named group of content needs, so the first
// frames that use them do not stall. Groups list collections tagged with the lowest render
// level that needs them; a device warms what its level uses, and a level change lets
// groups of several levels warm again. Main thread only; a warm-up blocks the frame.
// Missing settings, unknown or empty groups and collections that fail to load are skipped
// silently (the resource system logs its own failures).

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Runtime/Device/GameQuality.hpp"
#include "resources/Runtime/Asset/AssetRef.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn::ResourceManagement {

struct ShaderVariant {
    RenderQuality Quality = RenderQuality::LowQuality;
    AssetRef Variant;
};

struct ShaderVariantGroup {
    std::string GroupName;
    std::optional<std::vector<ShaderVariant>> ShaderVariants;
};

class ShaderVariantWarmUpConfig : public Settings::QvnProjectSetting<ShaderVariantWarmUpConfig> {
public:
    std::vector<ShaderVariantGroup> Groups;
    bool enable = false;
};

class ShaderVariantMgr {
public:
    static void WarmUp(const std::string& groupName);
    static bool IsWarmedUp(const std::string& groupName);
    static bool IsMultiQuality(const std::string& groupName);

    // The settings asset's decoder for bundles: {"enable": bool, "Groups": [{"GroupName": s,
    // "ShaderVariants": [{"Quality": 0..3, "Variant": {"assetPath": s}}]}]}.
    static void RegisterAssetTypes();
    static void ResetForTests();

private:
    static void Prepare();
    static void WarmUpInternal(const std::string& groupName, RenderQuality quality);
    static void MarkMultiQualityGroup(const ShaderVariantGroup& group);
    static void AddWarmedUp(const std::string& groupName);
    static void RemoveWarmedUp(const std::string& groupName);
    static void OnQualityChanged(RenderQuality from, RenderQuality to);
};

}  // namespace Qvn::ResourceManagement
