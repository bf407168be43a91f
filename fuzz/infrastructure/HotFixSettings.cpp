// The hot-update and method-patch settings assets' decoders on arbitrary JSON text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Bundle/AssetObjects.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "infrastructure/HotFix/HotUpdateConfig.hpp"
#include "infrastructure/HotFix/PatchSettings.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

// Decodes each input twice, as two assets that differ only in type name; the result is dropped, so
// only a crash or an escaping exception counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        FuzzSupport::QuietLog();
        Qvn::HotUpdateConfig::RegisterAssetType();
        HotFix::PatchSettingData::RegisterAssetType();
        return true;
    }();
    (void)ready;
    // The explicit length matters: the input has no terminator and may hold NUL bytes, which stay
    // in the text.
    const std::string json(reinterpret_cast<const char*>(data), size);
    for (const char* type : {"HotUpdateConfig", "PatchSettingData"})
        (void)Qvn::Settings::SettingsAssetTypes::Decode(std::make_shared<Engine::DataAsset>("s", type, json));
    return 0;
}
