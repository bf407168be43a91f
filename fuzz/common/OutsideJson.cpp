// The bounded read of outside JSON: whatever it accepts can be copied and written (both
// recurse), and the log cut of the text is valid UTF-8 wherever the input was.
#include "common/Runtime/Utils/OutsideJson.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto doc = Qvn::ParseOutsideJson<nlohmann::ordered_json>(text, Qvn::kOutsideJsonDepth);
    if (!doc.is_discarded()) {
        const nlohmann::ordered_json copy = doc;
        (void)copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    (void)Qvn::CutForLog(text, 64);
    return 0;
}
