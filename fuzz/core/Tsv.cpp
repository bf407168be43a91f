// Typed TSV reader on arbitrary bytes: a table or a cut-short table, never a crash.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/Runtime/Utils/XsvReader.hpp"
#include "engine/Log.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Engine::Log::SetConsole(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    XsvReader::Table table = XsvReader::Parse(in);
    (void)table;
    return 0;
}
