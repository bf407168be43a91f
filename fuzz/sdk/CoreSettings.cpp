// The SDK settings file, from arbitrary bytes: the parse into the settings and their checks.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../FuzzSupport.hpp"
#include "sdk/core/SdkSettings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    Zel::SdkSettings::Values values;
    (void)Zel::SdkSettings::Parse(std::string_view(reinterpret_cast<const char*>(data), size), values);
    return 0;
}
