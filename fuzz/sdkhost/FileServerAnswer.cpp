// The game's file-server wrapper reading the public address out of an upload answer: any
// bytes read without a crash or deep recursion.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "sdkhost/SDK/FileServer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    (void)Qvn::FileServer::VisitUrl(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
