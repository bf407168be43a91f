// The data-stream deployment settings file (pool id, region, endpoints) read from any bytes:
// refused with a reason or taken, without a crash or deep recursion.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "sdkhost/Statistics/KinesisConfig.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        (FuzzSupport::QuietLog(), FuzzSupport::ScratchFolder("deployment")) + "/kinesis.json";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)QvnConfig::KinesisSettings::LoadFile(path);
    QvnConfig::KinesisSettings::ResetForTests();
    return 0;
}
