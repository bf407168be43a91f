// The boot settings asset's decoder on arbitrary JSON text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Bundle/AssetObjects.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "infrastructure/Boot/GameBootConfig.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

// Wraps each input as a GameBootConfig asset and decodes it, with no catch, so an escaping
// exception ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs on the first input only, so registration precedes every decode and is not repeated.
    static bool ready = [] {
        FuzzSupport::QuietLog();
        Qvn::GameBootConfig::RegisterAssetType();
        return true;
    }();
    (void)ready;
    const std::string json(reinterpret_cast<const char*>(data), size);
    (void)Qvn::Settings::SettingsAssetTypes::Decode(
        std::make_shared<Engine::DataAsset>("b", "GameBootConfig", json));
    return 0;
}
