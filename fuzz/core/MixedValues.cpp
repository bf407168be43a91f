// Mixed values (a text and a type name from authored or server data) and version texts
// from the entrance service. Input: the type name, a NUL, then the value; without a NUL
// the whole input is tried with every type and as a version. Never a crash; a version
// that reads prints back as one that reads the same.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Runtime/Utils/MixedValueParser.hpp"
#include "core/Runtime/Utils/Version.hpp"
#include "fuzz/FuzzSupport.hpp"

namespace {

void Mixed(std::string_view value, std::string_view type) {
    try {
        (void)Qvn::MixedValueParser::FromString(value, type);
    } catch (const std::out_of_range&) {
        // A vector3_array element of fewer than three components.
    }
}

void VersionText(std::string_view text) {
    Qvn::Version v;
    try {
        v = Qvn::Version(text);
    } catch (const std::invalid_argument&) {
        return;
    }
    Qvn::Version again(v.ToString());
    if (!(again == v)) __builtin_trap();
    (void)v.GetVersionValue();
    (void)v.GetHashCode();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        Mixed(text.substr(nul + 1), text.substr(0, nul));
        return 0;
    }
    static const std::vector<std::string> types = Qvn::MixedValueParser::GetRegisteredTypes();
    for (const std::string& type : types) Mixed(text, type);
    VersionText(text);
    return 0;
}
