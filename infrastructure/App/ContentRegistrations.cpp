/*
 * Gathers the registration of settings assets and scene components behind one entry point,
 * RegisterContentTypes, which runs it once per process. Asset types register through static
 * functions of their own classes. Components are either defined here, with a text name and
 * accessors for their fields, or left to the registration function of their own module. A new type
 * therefore needs a line in one of the two helpers or a call inside the call_once block.
 */
#include "infrastructure/App/ContentRegistrations.hpp"

#include <memory>
#include <mutex>

#include "core/Runtime/Config/GameConfigDef.hpp"
#include "core/Runtime/Debug/LogFileSettings.hpp"
#include "core/Runtime/Device/GameQuality.hpp"
#include "core/Runtime/Device/ShaderVariantMgr.hpp"
#include "core/Runtime/Device/Wwise/SDKWwiseMgr.hpp"
#include "core/Runtime/Localization/LocalizationSetting.hpp"
#include "core/Runtime/MergeUI/MergeUIMgr.hpp"
#include "core/Runtime/Scene/CoreComponentFields.hpp"
#include "core/Runtime/Scene/Track.hpp"
#include "engine/ComponentFields.hpp"
#include "infrastructure/App/InputMappingProviderBehaviour.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "infrastructure/Boot/GameBootConfig.hpp"
#include "infrastructure/Boot/UI/BootUIComponentFields.hpp"
#include "infrastructure/CityMap/Ground/CityGroundCtrl.hpp"
#include "infrastructure/GM/PavorGMAPISettings.hpp"
#include "infrastructure/HotFix/CallbackBridge.hpp"
#include "infrastructure/HotFix/HotUpdateConfig.hpp"
#include "infrastructure/HotFix/PatchSettings.hpp"
#include "infrastructure/Input/CustomInput.hpp"
#include "resources/Runtime/DisplayKey/DisplayKeyResources.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"
#include "sdkhost/Analytics/AdjustSettings.hpp"
#include "sdkhost/Analytics/SLSConfig.hpp"
#include "sdkhost/SDK/BaiduAppSettings.hpp"
#include "sdkhost/Settings/NamesSettings.hpp"
#include "vertexanim/VertexAnimComponentFields.hpp"

namespace Qvn {

namespace {

// Each class knows its own asset description; this list only decides that it gets registered. A
// settings class left out here is not registered by this file's entry point.
void RegisterSettingsAssetTypes() {
    QvnConfig::GameConfigDef::RegisterAssetType();
    ResourceManagement::ResourceSettings::RegisterAssetType();
    StreamingSettings::RegisterAssetType();
    LogFileSettings::RegisterAssetType();
    Localization::LocalizationSetting::RegisterAssetType();
    GameBootConfig::RegisterAssetType();
    HotUpdateConfig::RegisterAssetType();
    HotFix::PatchSettingData::RegisterAssetType();
    SLSConfig::RegisterAssetType();
    K5::PavorGMAPISettings::RegisterAssetType();
    SDK::Wwise::WwiseSettings::RegisterAssetType();
    ResourceManagement::ShaderVariantMgr::RegisterAssetTypes();
    QualityConfig::RegisterAssetType();
    MergeUI::MergeUISetting::RegisterAssetTypes();
    TrackMgr::RegisterAssetTypes();
    Displaykey::DisplayKeyFacadeResources::RegisterAssetTypes();
    NamesSettings::RegisterAssetType();
    QvnConfig::AdjustSettings::RegisterAssetType();
    BaiduAppSettings::RegisterAssetType();
}

// Links each C++ component type to a text name and, where it has fields, to a getter and setter
// for each.
void RegisterShellComponentFields() {
    using Engine::ComponentFields;
    // Defined by name alone: no fields are listed for this type or the next ones.
    ComponentFields::Define<InputMappingProviderBehaviour>("Qvn.InputMappingProviderBehaviour");
    ComponentFields::Define<AttachCustomInput>("Qvn.AttachCustomInput");
    ComponentFields::Define<GameActionRunnerOwner>("Qvn.GameActionRunnerOwner");
    // The second template argument names the base class, Engine::BaseInput, along with the
    // component itself.
    ComponentFields::Define<CustomInput, Engine::BaseInput>("Qvn.CustomInput");
    using CB = HotFix::CallbackBridge;
    ComponentFields::Define<CB>("HotFix.CallbackBridge")
        .Value<std::string>(
            "targetClass", [](const CB& c) { return c.targetClass; },
            [](CB& c, const std::string& v) { c.targetClass = v; });
    // The object reference arrives as a raw pointer, while SetFixAssetButton takes what
    // Engine::Weak(o).lock() yields, so the setter converts it first. The load type needs no
    // lambda because GameBoot's own accessors fit.
    ComponentFields::Define<GameBoot>("Qvn.GameBoot")
        .Reference<Engine::SceneObject>(
            "m_FixAssetButton", [](const GameBoot& c) { return c.FixAssetButton(); },
            [](GameBoot& c, Engine::SceneObject* o) { c.SetFixAssetButton(Engine::Weak(o).lock()); })
        .Value<AssetType>("m_LoadType", &GameBoot::LoadType, &GameBoot::SetLoadType);
    ComponentFields::Define<Logic::CityGroundCtrl>("Logic.CityGroundCtrl");
    using VC = Logic::VolumeClouds;
    // The field texts repeat the members' spelling, "Hgiht" included. Text and member are
    // separate, so renaming a member leaves the registered name unchanged, and editing the text
    // changes the name that must be matched.
    ComponentFields::Define<VC>("Logic.VolumeClouds")
        .Value<int>(
            "drawLayer", [](const VC& c) { return c.drawLayer; }, [](VC& c, int v) { c.drawLayer = v; })
        .Value<float>(
            "alphaEnhance", [](const VC& c) { return c.alphaEnhance; },
            [](VC& c, float v) { c.alphaEnhance = v; })
        .Value<float>(
            "cloudStartHgiht", [](const VC& c) { return c.cloudStartHgiht; },
            [](VC& c, float v) { c.cloudStartHgiht = v; })
        .Value<float>(
            "cloudHgiht", [](const VC& c) { return c.cloudHgiht; }, [](VC& c, float v) { c.cloudHgiht = v; });
}

}  // namespace

// May be called repeatedly and from several threads: call_once lets one caller run the block while
// the others wait for it to finish. If a registration throws, the flag stays unset and the next
// call starts again from the first line, repeating those that had already succeeded.
void RegisterContentTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterSettingsAssetTypes();
        UI::RegisterBootUIComponentFields();
        RegisterCoreComponentFields();
        VertexAnimation::RegisterVertexAnimComponentFields();
        RegisterShellComponentFields();
    });
}

}  // namespace Qvn
