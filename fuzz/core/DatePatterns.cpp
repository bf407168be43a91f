// The date formatters' use of a downloaded localized pattern: arbitrary patterns (and points
// in time) through the composite formatter, in UTC and local time. A malformed pattern may
// throw the formatter's error; nothing may crash or read past the three arguments.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>

#include "core/Runtime/UI/Helper/UIHelper.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (FuzzSupport::QuietLog(), true);
    (void)quiet;
    if (size < 5) return 0;
    uint32_t seconds;
    std::memcpy(&seconds, data, 4);
    const std::string_view pattern(reinterpret_cast<const char*>(data + 4), size - 4);
    for (bool local : {false, true}) {
        try {
            (void)Qvn::UI::UIHelper::ApplyDatePattern(pattern, int64_t{seconds} * 1000, local);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
