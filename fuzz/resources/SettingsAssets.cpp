// Settings assets as bundles carry them (a class name and JSON fields) through the decoder of
// each registered class. Input: one byte picking the class, then the JSON text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Bundle/AssetObjects.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "resources/Runtime/DisplayKey/DisplayKeyResources.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FuzzSupport::QuietLog();
        Qvn::Displaykey::DisplayKeyFacadeResources::RegisterAssetTypes();
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    static const char* const kClasses[] = {"DisplayKeyPathAsset", "DKPathAssetList", "DKTypeDef",
                                           "DisplayKeySettings", "NotRegistered"};
    const char* className = kClasses[data[0] % (sizeof kClasses / sizeof kClasses[0])];
    auto asset = std::make_shared<Engine::DataAsset>(
        "fuzz", className, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    auto object = Qvn::Settings::SettingsAssetTypes::Decode(asset);
    // The same data asset gives the same object while it lives.
    if (object && Qvn::Settings::SettingsAssetTypes::Decode(asset) != object) __builtin_trap();
    return 0;
}
