// Battle-log lines from the server: the first byte picks the width, the rest is the text.
// Never a crash, never more lines than characters, never a line longer than a carried tag,
// the text and a closing tag together.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/Runtime/Scene/Common.hpp"
#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzSupport::QuietLog();
    const float width = static_cast<float>(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto lines =
        Qvn::Common::SplitBattleLogText(width, text, [](char32_t cp) { return static_cast<float>(cp % 17); });
    if (lines.size() > text.size() + 1) __builtin_trap();
    for (const auto& line : lines)
        if (line.size() > 3 * text.size()) __builtin_trap();
    return 0;
}
