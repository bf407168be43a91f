// The device support's readers of bundle content on arbitrary bytes: shader-variant
// collections and the quality and warm-up settings assets (each through its registered
// decoder). The first byte picks the reader; the rest is the JSON text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Runtime/Device/GameQuality.hpp"
#include "core/Runtime/Device/ShaderVariantMgr.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/ShaderVariants.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        FuzzSupport::QuietLog();
        Qvn::QualityConfig::RegisterAssetType();
        Qvn::ResourceManagement::ShaderVariantMgr::RegisterAssetTypes();
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    const std::string json(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            Engine::DataAsset asset("c", Engine::ShaderVariantCollection::kClassName, json);
            if (auto collection = Engine::ShaderVariantCollection::FromData(asset)) collection->WarmUp();
            Engine::ShaderVariantCollection::Reset();
            break;
        }
        case 1:
            (void)Qvn::Settings::SettingsAssetTypes::Decode(
                std::make_shared<Engine::DataAsset>("q", "QualityConfig", json));
            break;
        default:
            (void)Qvn::Settings::SettingsAssetTypes::Decode(
                std::make_shared<Engine::DataAsset>("w", "ShaderVariantWarmUpConfig", json));
            break;
    }
    return 0;
}
