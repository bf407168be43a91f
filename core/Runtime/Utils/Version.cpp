/*
 * Parses dotted text into three integers, writes them back as text, and derives a weighted number
 * and a hash from them. Parsing assigns the fields only after the whole text has passed, and every
 * failure leaves through one exception.
 */
#include "core/Runtime/Utils/Version.hpp"

#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/Text/NumberParse.hpp"

namespace Qvn {

namespace {

[[noreturn]] void Illegal() { throw std::invalid_argument("Illegal version string."); }

}  // namespace

Version::Version(std::string_view text) {
    // Every part must parse, also those past the third; empty parts are kept (and fail).
    int32_t parts[3] = {0, 0, 0};
    size_t count = 0;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        auto value = Engine::TryParseInt32(part);
        if (!value) Illegal();
        if (count < 3) parts[count] = *value;
        ++count;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // "1" is refused, while "1.2" passes and keeps low at 0.
    if (count < 2) Illegal();
    high = parts[0];
    middle = parts[1];
    low = parts[2];
}

int32_t Version::GetVersionValue() const {
    // Unsigned arithmetic makes an overflow wrap instead of being undefined; 1.2.3 gives 10203.
    uint32_t v = static_cast<uint32_t>(high) * 10000u + static_cast<uint32_t>(middle) * 100u +
                 static_cast<uint32_t>(low);
    return static_cast<int32_t>(v);
}

std::string Version::ToString() const {
    return std::to_string(high) + "." + std::to_string(middle) + "." + std::to_string(low);
}

size_t Version::GetHashCode() const {
    size_t h = std::hash<int32_t>{}(high);
    h = h * 31 + std::hash<int32_t>{}(middle);
    h = h * 31 + std::hash<int32_t>{}(low);
    return h;
}

}  // namespace Qvn
