// The web-asset cache index read from the device: any bytes give entries or an empty index,
// never a crash or an allocation the input does not pay for; what was read writes back to
// the same bytes' entries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/Log.hpp"
#include "resources/Runtime/WebAssets/WebAssetsCaching.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Engine::Log::SetConsole(false), true);
    (void)quiet;
    Qvn::WebAssetsCachingManifest manifest;
    manifest.Read(std::span<const uint8_t>(data, size));
    if (manifest.assetCaches.empty()) return 0;
    std::vector<uint8_t> written = manifest.Write();
    Qvn::WebAssetsCachingManifest again;
    again.Read(written);
    if (again.assetCaches != manifest.assetCaches) std::abort();
    return 0;
}
