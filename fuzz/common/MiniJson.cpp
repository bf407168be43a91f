// Mini JSON reader on arbitrary text; whatever reads must write as printable ASCII and
// read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/Runtime/Utils/TMiniJSON.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Qvn::JsonValue value;
    try {
        value = Qvn::TMiniJSON::Deserialize(text);
    } catch (const Qvn::JsonParseException&) {
        return 0;
    }
    std::string json = Qvn::TMiniJSON::Serialize(value);
    for (char c : json) {
        if (c < 0x20 || c > 0x7E) std::abort();
    }
    // The writer's text is always complete: reading it never runs out of input.
    (void)Qvn::TMiniJSON::Deserialize(json);
    return 0;
}
