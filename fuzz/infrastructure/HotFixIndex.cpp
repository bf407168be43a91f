// The index of downloaded code files on arbitrary bytes: parsing, and checking a file
// against every entry it accepted.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/Module/ModuleIndex.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        FuzzSupport::QuietLog();
        return true;
    }();
    (void)ready;
    const std::span<const uint8_t> bytes(data, size);
    std::string error;
    const auto index = Engine::ModuleIndex::Parse(bytes, &error);
    if (!index) return 0;
    for (const auto& entry : index->Entries()) (void)index->Verify(entry.fileName, bytes);
    return 0;
}
