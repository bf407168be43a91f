// The identity pool's and the data stream's answer readers on arbitrary bytes: they never
// throw, and credentials they accept carry all three texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/Analytics/DataStream.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        FuzzSupport::QuietLog();
        return true;
    }();
    (void)ready;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto credentials = Engine::DataStream::ReadCredentialsAnswer(text))
        if (credentials->AccessKeyId.empty() || credentials->SecretKey.empty() ||
            credentials->SessionToken.empty())
            std::abort();
    Engine::DataStream::PutRecordResponse response;
    Engine::DataStream::ReadPutRecordAnswer(text, response);
    return 0;
}
