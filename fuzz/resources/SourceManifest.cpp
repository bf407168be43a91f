// Source manifest files from the package or the cache: any bytes give a list or an error,
// never a crash or an allocation the input does not pay for.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

#include "resources/Runtime/Bundle/BundleSource.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto list =
            Qvn::ResourceManagement::BundleSourceManifest::Deserialize(std::span<const uint8_t>(data, size));
        for (const auto& s : list->sources) {
            (void)s->SplitVersions();
            try {
                (void)s->LatestVersion();
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
